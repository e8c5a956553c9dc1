#include "editing/clipboard.h"

#include <new>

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
#include "platform/core/fileio.h"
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
  // The picture is made whole (capture, work file, bitmap) before the
  // clipboard is touched: without the memory for it the clipboard keeps what
  // it held, and nothing of the copy stays.
  bool writing = false;
  try {
    CaptureWindowBitmap();
    if (Bmp[18].Empty()) return;
    writing = true;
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
    HANDLE taken = 0;
    if (vforms::OpenClipboard(FormHwnd.at(CurWin))) {
      vforms::EmptyClipboard();
      taken = vforms::SetClipboardData(vforms::CF_BITMAP, WorkBmp[0]);
      // Once set, the bitmap belongs to the clipboard.
      if (taken != 0) WorkBmp[0] = 0;
      vforms::CloseClipboard();
    }
  } catch (const std::bad_alloc&) {
    Bmp[18].Release();
    // No part of the work picture it was writing stays.
    if (writing && vplat::FileExists(TempBmpFile)) vplat::DeleteFileA(TempBmpFile.c_str());
    // One the clipboard did not take is ours to delete.
    if (WorkBmp[0] != 0) vplat::DeleteObject(WorkBmp[0]);
    WorkBmp[0] = 0;
    throw;
  }
  if (WorkBmp[0] != 0) vplat::DeleteObject(WorkBmp[0]);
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
    MakingWindow([&text] {
      WinRec.at(NextWinIdx).Origin = kOriginPaste;
      NewElemKind = kKindTyped;
      NewElemAux = 0;
      NewText = text;
      CreateTextFontWindow();
    });
  } else if (ClipFormat == 2) {
    PasteClipboardBitmap();
    if (PasteReady != -1) return;
    if (!FontWindowNumberFree()) return;
    const std::int16_t next = NextWinIdx;
    const std::uint8_t origin = WinRec.at(next).Origin;
    MakingWindow([] {
      WinRec.at(NextWinIdx).Origin = kOriginPaste;
      NewElemKind = kKindTyped;
      NewElemAux = 0;
      CreateBitmapFontWindow();
    });
    // A window the maker refused (it says why) leaves its record as it was
    // and no work picture of the pasted bitmap.
    if (NextWinIdx == next) {
      WinRec.at(next).Origin = origin;
      if (vplat::FileExists(TempBmpFile)) vplat::DeleteFileA(TempBmpFile.c_str());
    }
  }
}

}  // namespace velmora::editing
