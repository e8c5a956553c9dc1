#include "editing/menu.h"

#include <cstring>
#include <new>

#include "correction/capture.h"
#include "editing/clipboard.h"
#include "editing/fraction.h"
#include "editing/keep.h"
#include "editing/properties.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/bookkeeping.h"
#include "ground/seams.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ground/text.h"
#include "ink/ink.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"

namespace velmora::editing {

namespace {

vforms::Form* ExistingForm(int n) {
  if (n < 0 || n > kLastWin) return nullptr;
  vforms::Form* f = Forms[static_cast<std::size_t>(n)];
  return f != nullptr && f->Exists() && FormHwnd[static_cast<std::size_t>(n)] != 0 ? f : nullptr;
}

bool IsFontWindowNumber(int n) { return n >= kFirstFontWin && n < kFontWinLimit; }

}  // namespace

// ---------------------------------------------------------------------------
// Item states

void ProbeClipboardFormat() {
  // Without the memory to look, the clipboard is closed again and nothing
  // is offered to paste; the failure goes on to the command's guard.
  ClipFormat = 0;
  PasteReady = 0;
  const bool opened = vforms::OpenClipboard(FormHwnd[kMainForm]) != FALSE;
  std::int32_t format = 0;
  try {
    do {
      format = static_cast<std::int32_t>(vforms::EnumClipboardFormats(static_cast<UINT>(format)));
    } while (format != 0 && format != 1 && format != 2);
  } catch (const std::bad_alloc&) {
    if (opened) vforms::CloseClipboard();  // nothing changed: nothing handed to the system
    throw;
  }
  if (opened) vforms::CloseClipboard();
  ClipFormat = format;
  PasteReady = (ClipFormat == 1 || ClipFormat == 2) ? -1 : 0;
}

void UncheckLineWidthItems(std::string_view k) {
  for (int t = 1; t <= 4; ++t) FontWinMenu->SetChecked("sel4" + std::string(k) + std::to_string(t), false);
}

void CheckLineWidthItem(std::string_view submenu, std::string_view k, const ElementHeader& hdr) {
  FontWinMenu->SetEnabled("sel4", true);
  FontWinMenu->SetEnabled(submenu, true);
  const int t = (hdr.Thickness >= 1 && hdr.Thickness <= 3) ? hdr.Thickness : 4;
  FontWinMenu->SetChecked("sel4" + std::string(k) + std::to_string(t), true);
}

void UpdateLineWidthMenu() {
  for (const char* s : {"sel4", "sel41", "sel42", "sel43"}) FontWinMenu->SetEnabled(s, false);
  for (const char* k : {"1", "2", "3"}) UncheckLineWidthItems(k);
  ForEachElement(CurWin, 1, [](std::uint8_t*, const ElementHeader& h) {
    ElemHdr = h;
    switch (h.Kind) {
      case kKindSquareRoot: CheckLineWidthItem("sel41", "1", h); break;
      case kKindHorizontalBar: CheckLineWidthItem("sel42", "2", h); break;
      case kKindVerticalBar: CheckLineWidthItem("sel43", "3", h); break;
      default: break;
    }
  });
}

// ---------------------------------------------------------------------------
// The show

void ShowFontWindowMenu() {
  vplat::GetCursorPos(&CursorPos);
  HwndUnder = vplat::WindowFromPoint(CursorPos);
  if (HwndUnder == FormHwnd[kMainForm]) return;
  vforms::Form* win = ExistingForm(CurWin);
  if (win == nullptr || !IsFontWindowNumber(CurWin) || !FontWinMenu) return;
  const FontWindowRecord& rec = WinRec[static_cast<std::size_t>(CurWin)];
  const bool hasText = (rec.TypeBits & kTypeText) != 0;

  FontWinMenu->SetEnabled("sel10", true);
  if (rec.SourceSlot == 0) FontWinMenu->SetEnabled("sel10", false);
  ProbeClipboardFormat();
  FontWinMenu->SetEnabled("sel23", PasteReady == -1);
  FontWinMenu->SetEnabled("sel31", hasText);
  FontWinMenu->SetChecked("sel31", false);
  if (rec.Bold == -1) FontWinMenu->SetChecked("sel31", true);
  UpdateLineWidthMenu();
  FontWinMenu->SetEnabled("sel841", true);
  if (!hasText) FontWinMenu->SetEnabled("sel841", false);
  FontWinMenu->SetEnabled("sel840", true);
  FontWinMenu->SetEnabled("sel842", true);

  POINT at = win->LastMousePos();
  vplat::ClientToScreen(FormHwnd[static_cast<std::size_t>(CurWin)], &at);
  MenuChoice = FontWinMenu->Show("sel", win, at.x, at.y, vforms::MenuButton::Right);
  if (MenuChoice == vforms::kMenuDismissed) return;
  DispatchMenuChoice();
}

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// "sel4" + k + t: the kind of submenu k and the thickness of item t.
bool LineWidthItem(const std::string& name, std::int16_t& kind, std::uint8_t& value) {
  if (name.size() != 6 || name.compare(0, 4, "sel4") != 0) return false;
  const char k = name[4], t = name[5];
  if (k < '1' || k > '3' || t < '1' || t > '4') return false;
  kind = static_cast<std::int16_t>(7 + (k - '0'));
  value = t == '4' ? kThicknessAuto : static_cast<std::uint8_t>(t - '0');
  return true;
}

// The save commands hand the window's capture to the files subsystem; what
// it leaves of the capture (a cancelled dialog, say) is released here.
void SaveCommand() {
  CaptureWindowBitmapToSave();
  SaveFontWindow();
  Bmp[18].Release();
}

void SaveAsCommand() {
  CaptureWindowBitmapToSave();
  SaveFontWindowAs();
  Bmp[18].Release();
}

void RunMenuChoice();

void CorrectionCommand() {
  const InkHandOvers& h = HandOvers();
  if (!h.RunCorrectionDialog) {
    ReportNotBuilt(J("位置及び大きさの補正"));
    TellNotBuilt(false, J("位置及び大きさの補正"));
    return;
  }
  vforms::Form* dialog = Forms[kDialogWin];
  const bool shown = dialog != nullptr && dialog->Exists() && dialog->Visible();
  const HWND active = vplat::GetActiveWindow();
  try {
    if (dialog != nullptr) dialog->Show();
    h.RunCorrectionDialog();
  } catch (const std::bad_alloc&) {
    // The dialog does not stay for a correction that could not be had, and
    // the window that was active before it is so again.
    try {
      if (!shown && dialog != nullptr && dialog->Exists()) dialog->Hide();
      if (active != 0 && vplat::IsWindow(active) && vplat::IsWindowVisible(active) &&
          vplat::GetActiveWindow() != active)
        vplat::SetActiveWindow(active);
      // The screen shown from the windows again, past what the dialog drew.
      vplat::InvalidateRect(0, nullptr, TRUE);
    } catch (const std::bad_alloc&) {
      // Hidden all the same; the screen is painted anew with the refusal.
    }
    throw;
  }
}

}  // namespace

void DispatchMenuChoice() {
  RunDrawingCommand([] { RunMenuChoice(); });
}

namespace {

void RunMenuChoice() {
  const std::string& c = MenuChoice;
  // The correction dialog takes input throughout; every other command works
  // without (its dialogs apart), a save or a redrawing of a large picture for
  // seconds: the pointer shows the wait shape meanwhile.
  if (c == "sel32") {
    CorrectionCommand();
    return;
  }
  const vplat::WaitPointer working;
  std::int16_t kind = 0;
  std::uint8_t value = 0;
  if (c == "sel10") SaveCommand();
  else if (c == "sel11") SaveAsCommand();
  else if (c == "sel21") RestoreInitialState();
  else if (c == "sel22") CopyFontWindowToClipboard();
  else if (c == "sel23") PasteAsFontWindow();
  else if (c == "sel24") DeleteFontWindow();
  else if (c == "sel31") ToggleBold();
  else if (LineWidthItem(c, kind, value)) {
    LineWidthKind = kind;
    LineWidthValue = value;
    SetLineWidth();
  } else if (c == "sel0820") ChooseTextColor();
  else if (c == "sel0830") ChooseBackColor();
  else if (c == "sel841") {
    NewFaceName = std::string(kFaceTimes);
    FontCharSet = 0.0f;
    FontItalic = -1;
    ChangeFontName();
  } else if (c == "sel842") {
    ChooseWindowFont();
    if (ApiRet == 0) return;
    NewFaceName = GetTextField(FontDialogRec.Face, sizeof FontDialogRec.Face);
    FontCharSet = 128.0f;
    FontItalic = 0;
    ChangeFontName();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Restore and delete

void RestoreInitialState() {
  KeepingWindow([] {
    RestoreOriginalState();
    const FontWindowRecord& rec = WinRec.at(CurWin);
    std::uint8_t* initial = ListBytesOf(rec, 0);
    std::uint8_t* current = ListBytesOf(rec, 1);
    if (initial != nullptr && current != nullptr)
      std::memmove(current, initial, static_cast<std::size_t>(rec.ListBytes));
    LoadWindowColors();
    if (RenderFontWindowUnscaled()) ShowFontWindowBitmap();
  });
}

void DiscardFontWindow(int n) {
  vforms::Form* f = ExistingForm(n);
  if (f == nullptr) return;
  // The title first: one that cannot be shown for memory is put back, and
  // the window stays.
  if (vforms::Form* main = Forms[kMainForm]) {
    const std::string caption = MainCaption + std::to_string(WinCount - 1);
    const std::string old = main->Caption();
    try {
      main->SetCaption(caption);
    } catch (const std::bad_alloc&) {
      try {
        main->SetCaption(old);
      } catch (const std::bad_alloc&) {
        // The title keeps what it had; its painting waits for the next.
      }
      throw;
    }
  }
  WinCount = static_cast<std::int16_t>(WinCount - 1);
  DropWindow(n);
}

void DropWindow(int n) {
  vforms::Form* f = ExistingForm(n);
  if (f == nullptr) return;
  FreeFontWindowData(n);
  // The freed heaps are forgotten, so that nothing reads them again.
  for (int s = 0; s < 2; ++s) {
    WinRec[static_cast<std::size_t>(n)].States[s].ListHeap = 0;
    WinRec[static_cast<std::size_t>(n)].States[s].ListData = 0;
  }
  try {
    f->Unload();
  } catch (const std::bad_alloc&) {
    // Its storage is gone: the window goes all the same, and what lay under
    // it is painted again (when there is the memory for that).
    try {
      f->Unload();
      const HWND main = FormHwnd[kMainForm];
      if (main != 0) {
        vplat::InvalidateRect(main, nullptr, TRUE);
        vplat::UpdateWindow(main);
      }
    } catch (const std::bad_alloc&) {
      // The next painting of the main form shows it.
    }
  }
  Forms[static_cast<std::size_t>(n)] = nullptr;
  FormHwnd[static_cast<std::size_t>(n)] = 0;
}

void DeleteFontWindow() { DiscardFontWindow(CurWin); }

void TellNotBuilt(bool built, const std::string& what) {
  if (built) return;
  vforms::MessageBoxA(FormHwnd.at(CurWin), what + J(" は未実装です"), J("未実装"),
                      vforms::MB_OK | vforms::MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------
// Registration

void InstallMenuAndFraction() {
  ShellSeams& s = Seams();
  s.RunFontWindowMenu = &editing::ShowFontWindowMenu;
  s.BuildFraction = &editing::BuildFraction;
  // A right press inside a font window goes through the mouse handling to
  // the right-drag selection. Where no selection of its own is installed
  // there, the shell's right-drag (which opens this menu on a click) serves.
  InkHandOvers& h = HandOvers();
  if (!h.StartRightDragSelection) h.StartRightDragSelection = [] { velmora::StartRightDragSelection(); };
}

namespace {
const bool installed = [] {
  InstallMenuAndFraction();
  return true;
}();
}  // namespace

}  // namespace velmora::editing
