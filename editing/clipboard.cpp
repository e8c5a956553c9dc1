#include "editing/clipboard.h"

#include "correction/capture.h"
#include "editing/properties.h"
#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "ground/text.h"
#include "ground/workfiles.h"
#include "platform/core/kernel32.h"
#include "platform/forms/clipboard.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

std::string CutPastedText(std::string_view text) {
  return std::string(text.substr(0, Cp932CutLength(text, kPasteMaxBytes)));
}

void CopyFontWindowToClipboard() {
  const FontWindowRecord& rec = WinRec.at(CurWin);
  if (rec.TypeBits == kTypeText && rec.ElementCount == 1) {
    bool found = false;
    ForEachElement(CurWin, 1, [&found](std::uint8_t* e, const ElementHeader& h) {
      if (found || h.Type != kTypeText) return;
      ElemText = ReadTextBytes(e + kElementHeaderBytes);
      SymbolText = ElementText(e);
      found = true;
    });
    if (found) vforms::PutClipboardText(SymbolText);
    return;
  }
  CaptureWindowBitmap();
  if (Bmp[18].Empty()) return;
  vplat::WorkFileFault fault = vplat::WorkFileFault::None;
  const bool saved = Bmp[18].SaveWorkFile(TempBmpFile, &fault);
  Bmp[18].Release();
  if (!saved) {
    // The clipboard is left as it was.
    TellWorkFileNotWritten(TempBmpFile, fault);
    return;
  }
  WorkBmp[0] = static_cast<HBITMAP>(
      vplat::LoadImageA(0, TempBmpFile.c_str(), vplat::IMAGE_BITMAP, 0, 0, vplat::LR_LOADFROMFILE));
  if (WorkBmp[0] == 0) return;
  vforms::OpenClipboard(FormHwnd.at(CurWin));
  vforms::EmptyClipboard();
  const HANDLE taken = vforms::SetClipboardData(vforms::CF_BITMAP, WorkBmp[0]);
  vforms::CloseClipboard();
  // Once set, the bitmap belongs to the clipboard; one the clipboard did not
  // take (it could not be opened) is ours to delete.
  if (taken == 0) vplat::DeleteObject(WorkBmp[0]);
  WorkBmp[0] = 0;
}

void PasteAsFontWindow() {
  if (ClipFormat == 1) {
    const std::string text = CutPastedText(vforms::ClipboardText());
    if (IsBlankText(text)) {
      vplat::Beep(3560, 500);
      return;
    }
    TextIsSingleByte = Cp932CharCount(text) == static_cast<int>(text.size()) ? 1.0f : 0.0f;
    if (!FontWindowNumberFree()) return;
    WinRec.at(NextWinIdx).Origin = kOriginPaste;
    NewElemKind = kKindTyped;
    NewElemAux = 0;
    NewText = text;
    CreateTextFontWindow();
  } else if (ClipFormat == 2) {
    PasteClipboardBitmap();
    if (PasteReady != -1) return;
    if (!FontWindowNumberFree()) return;
    WinRec.at(NextWinIdx).Origin = kOriginPaste;
    NewElemKind = kKindTyped;
    NewElemAux = 0;
    CreateBitmapFontWindow();
  }
}

}  // namespace velmora::editing
