// The correction dialog's driver: the font window taken off the main form and
// shown as a copy in window 8, the polling loop, and the window put back at
// its place, corrected after finish and unchanged after cancel.
#include <cstring>
#include <new>
#include <vector>

#include "correction/capture.h"
#include "correction/dialog.h"
#include "correction/internal.h"
#include "correction/rules.h"
#include "fontwin/creation.h"
#include "fontwin/layout.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ground/text.h"
#include "platform/core/clock.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"

namespace velmora::correction {

std::vector<std::uint8_t> SavedOrigList, SavedCurList;
WindowState SavedOrigState{}, SavedCurState{};
std::int32_t SavedCapW = 0, SavedCapH = 0;
float FirstSelect = 0.0f;
std::int16_t PanelW = 0, PanelH = 0, ParentForm = 0;
bool DialogOpen = false;
namespace {
// Set once the window's lists, states and picture are copied, so that the
// dialog can end as a cancel does.
bool CopiesSaved = false;
// Set once the window is taken off the main form, so that it is put back.
bool TakenOff = false;
// The window's whole record as the dialog found it: a cancel, or an end for
// want of memory after the finish had begun to store the window's geometry,
// gives it back.
FontWindowRecord SavedRecord{};
}  // namespace

// ---------------------------------------------------------------------------
// Helpers

vforms::Form* Win(int n) {
  if (n < 0 || n >= kTableSize) return nullptr;
  vforms::Form* f = Forms[static_cast<std::size_t>(n)];
  return f != nullptr && f->Exists() ? f : nullptr;
}

std::uint8_t* InitialList() { return ListBytesOf(WinRec.at(CurWin), 0); }
std::uint8_t* CurrentList() { return ListBytesOf(WinRec.at(CurWin), 1); }
std::size_t ListSize() {
  const std::int32_t n = WinRec.at(CurWin).ListBytes;
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool LeftButtonDown() { return vplat::GetAsyncKeyState(vplat::VK_LBUTTON) < 0; }

void ListSnapshot::Take() {
  const std::uint8_t* init = InitialList();
  const std::uint8_t* cur = CurrentList();
  initial.assign(init, init != nullptr ? init + ListSize() : init);
  current.assign(cur, cur != nullptr ? cur + ListSize() : cur);
}

void ListSnapshot::Restore() const {
  std::uint8_t* init = InitialList();
  std::uint8_t* cur = CurrentList();
  if (init != nullptr && initial.size() == ListSize()) std::memcpy(init, initial.data(), initial.size());
  if (cur != nullptr && current.size() == ListSize()) std::memcpy(cur, current.data(), current.size());
}

namespace {

// What the dialog changes of window 8 for its own texts, given back at the end.
struct DialogLook {
  double fontSize = 16;
  COLORREF fore = 0, fill = 0;
};
DialogLook SavedLook;

void Show(int n) {
  if (vforms::Form* f = Win(n)) f->Show();
}
void Hide(int n) {
  if (vforms::Form* f = Win(n)) f->Hide();
}
void HideControl(vforms::Form* f) {
  if (f != nullptr && f->Exists()) f->Hide();
}

void SetTopmost(HWND h, bool on) {
  constexpr UINT kFlags = vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_SHOWWINDOW;
  vplat::SetWindowPos(h, on ? vplat::HWND_TOPMOST : vplat::HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
}

// A font window whose lists hold its elements can be corrected.
bool Correctable() {
  if (CurWin < kFirstFontWin || CurWin >= kTableSize || Win(CurWin) == nullptr) return false;
  if (Win(kMainForm) == nullptr || Win(kDialogWin) == nullptr || Win(kMarkerWin) == nullptr) return false;
  const FontWindowRecord& rec = WinRec[static_cast<std::size_t>(CurWin)];
  if (rec.ElementCount <= 0 || InitialList() == nullptr || CurrentList() == nullptr) return false;
  const std::size_t n = ListSize();
  return static_cast<int>(ListBoxes(InitialList(), n, rec.ElementCount).size()) == rec.ElementCount &&
         static_cast<int>(ListBoxes(CurrentList(), n, rec.ElementCount).size()) == rec.ElementCount;
}

// The main form with its panel, then the drawing window in front of them.
// The panel is a form set into the main form: showing it as a form would
// activate it and raise it over the main form's status bar, so it is only
// made visible where it lies.
void ShowMainWindows() {
  Show(kMainForm);
  if (Win(kPanelWin) != nullptr) vplat::ShowWindow(FormHwnd[kPanelWin], vplat::SW_SHOWNA);
  Show(kDrawWin);
}

void Refuse() {
  ShowMainWindows();
  if (StatusHwnd[0] != 0)
    vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0, J("この記号ウィンドウは位置及び大きさの補正ができません"));
}

void MakeSavedCopies() {
  const FontWindowRecord& rec = WinRec.at(CurWin);
  SavedOrigList.assign(InitialList(), InitialList() + ListSize());
  SavedCurList.assign(CurrentList(), CurrentList() + ListSize());
  Bmp[19].Release();
  Bmp[19] = vforms::Picture::New(CapW, CapH);
  Bmp[19].CopyFrom(Bmp[18], 0, 0, CapW, CapH, 0, 0);
  SavedCapW = CapW;
  SavedCapH = CapH;
  SavedOrigState = rec.States[0];
  SavedCurState = rec.States[1];
  SavedRecord = rec;
  CopiesSaved = true;
}

void RestoreSavedCopies() {
  FontWindowRecord& rec = WinRec.at(CurWin);
  rec = SavedRecord;
  rec.States[0] = SavedOrigState;
  rec.States[1] = SavedCurState;
  std::uint8_t* init = InitialList();
  std::uint8_t* cur = CurrentList();
  if (init != nullptr && SavedOrigList.size() == ListSize()) std::memcpy(init, SavedOrigList.data(), ListSize());
  if (cur != nullptr && SavedCurList.size() == ListSize()) std::memcpy(cur, SavedCurList.data(), ListSize());
}

}  // namespace

// ---------------------------------------------------------------------------
// The dialog

bool PrepareCorrectionDialog() {
  if (!Correctable()) return false;
  const HWND main = FormHwnd[kMainForm];
  Forms[kMainForm]->Show();
  SetTopmost(main, true);
  CaptureWindowBitmap();
  vforms::Form* font = Win(CurWin);
  if (CapW < 1 || CapH < 1 || font == nullptr) {
    SetTopmost(main, false);
    return false;
  }
  // The window's place in the main form's client area, where it goes back.
  RECT r{};
  vplat::GetWindowRect(font->hWnd(), &r);
  POINT client{0, 0};
  vplat::ClientToScreen(main, &client);
  WinPosX = static_cast<std::int16_t>(r.left - client.x);
  WinPosY = static_cast<std::int16_t>(r.top - client.y);
  // (Marked first: a repaint that fails for memory on the window's way out
  // leaves it gone all the same.)
  TakenOff = true;
  font->Unload();
  FormHwnd[static_cast<std::size_t>(CurWin)] = 0;
  SetTopmost(main, false);
  for (int n : {kMainForm, kDrawWin, kPanelWin, kSymbolPalette, kDialogWin}) Hide(n);
  ParentForm = kDialogWin;
  LoadWindowCopy();
  return true;
}

void PollCorrectionInput() {
  EventCode = 0;
  vforms::DoEvents();
  vplat::GetCursorPos(&CursorPos);
  HwndUnder = vplat::WindowFromPoint(CursorPos);
  if (vforms::EventQueued()) vforms::RunOneEvent();
  if (LeftButtonDown()) {
    if (HwndUnder == FormHwnd[kDialogWin]) EventCode = kEvDialogLeft;
    if (FormHwnd.at(CurWin) != 0 && HwndUnder == FormHwnd[static_cast<std::size_t>(CurWin)])
      EventCode = kEvCurWinLeft;
    return;
  }
  if (vplat::GetAsyncKeyState(vplat::VK_RETURN) < 0) {
    const HWND focus = vplat::GetFocus();
    for (int e = 3; e <= 5; ++e)
      if (EditHwnd[static_cast<std::size_t>(e)] != 0 && focus == EditHwnd[static_cast<std::size_t>(e)]) {
        EventCode = static_cast<std::int16_t>(kEvEnterEdit3 + (e - 3));
        FocusEditHwnd = focus;
      }
    while (vplat::GetAsyncKeyState(vplat::VK_RETURN) < 0 && !vforms::ProgramEnded()) vforms::DoEventsAndRest();
  }
}

namespace {

// The dialog could not go on for want of memory: it ends as a cancel does,
// the window as it was before it (or, before the copies were made, back
// where it was with the picture captured for it); what cannot be had for
// that either is left to the next drawing.
void EndForMemory() {
  try {
    SetTopmost(FormHwnd[kMainForm], false);
    if (CopiesSaved) {
      EventCode = kEvCancel;
      EndCorrectionDialog();
    } else if (TakenOff && !Bmp[18].Empty()) {
      // The copy standing in for the window, whole or in part (not yet set
      // into the dialog, not yet painted), goes first, making room for the
      // window loaded again from the picture captured for it.
      if (vforms::Form* copy = Win(CurWin)) copy->Unload();
      FormHwnd.at(CurWin) = 0;
      EventCode = kEvCancel;
      CapW = Bmp[18].Width();
      CapH = Bmp[18].Height();
      Bmp[19].Release();
      Bmp[19] = vforms::Picture::New(CapW, CapH);
      Bmp[19].CopyFrom(Bmp[18], 0, 0, CapW, CapH, 0, 0);
      SavedCapW = CapW;
      SavedCapH = CapH;
      CloseCorrectionDialog();
    } else {
      ShowMainWindows();
    }
  } catch (const std::bad_alloc&) {
    ParentForm = kMainForm;
  }
  Bmp[19].Release();
  SavedOrigList.clear();
  SavedCurList.clear();
  DialogOpen = false;
  CopiesSaved = false;
  TakenOff = false;
}

// The top-level windows front to back, the active one, and the corrected
// window's place among the main form's windows (which its making anew would
// change), as the dialog found them: a dialog that ends for want of memory
// leaves them so.
struct TopLevelOrder {
  std::vector<HWND> order;
  HWND active = 0;
  int window = 0;
  HWND above = 0;  // the window just above it; 0 when it was in front

  void Take() {
    for (HWND h = vplat::GetTopWindow(0); h != 0; h = vplat::GetWindow(h, vplat::GW_HWNDNEXT)) order.push_back(h);
    active = vplat::GetActiveWindow();
    window = CurWin;
    const HWND h = window >= kFirstFontWin && window < kTableSize ? FormHwnd[static_cast<std::size_t>(window)] : 0;
    above = h != 0 ? vplat::GetWindow(h, vplat::GW_HWNDPREV) : 0;
  }
  void Restore() const {
    try {
      const HWND h = window >= kFirstFontWin && window < kTableSize ? FormHwnd[static_cast<std::size_t>(window)] : 0;
      const HWND after = above != 0 && vplat::IsWindow(above) ? above : vplat::HWND_TOP;
      if (h != 0 && vplat::IsWindow(h) && vplat::GetWindow(h, vplat::GW_HWNDPREV) != above)
        vplat::SetWindowPos(h, after, 0, 0, 0, 0, vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE);
      if (active != 0 && vplat::IsWindow(active) && vplat::IsWindowVisible(active)) vplat::SetActiveWindow(active);
      constexpr UINT kFlags = vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE;
      for (auto h = order.rbegin(); h != order.rend(); ++h)
        if (vplat::IsWindow(*h) && vplat::GetWindow(*h, vplat::GW_HWNDPREV) != 0)
          vplat::SetWindowPos(*h, vplat::HWND_TOP, 0, 0, 0, 0, kFlags);
      // What the dialog drew past the windows' pictures (its frames, the
      // windows it raised) goes: the screen is shown from them again.
      vplat::InvalidateRect(0, nullptr, TRUE);
    } catch (const std::bad_alloc&) {
      // Left where they stand; the refusal paints the screen anew.
    }
  }
};

}  // namespace

void RunCorrectionDialog() {
  if (DialogOpen) return;
  CopiesSaved = false;
  TakenOff = false;
  TopLevelOrder found;
  found.Take();
  try {
    if (!PrepareCorrectionDialog()) {
      Refuse();
      return;
    }
    OpenCorrectionDialog();
    RunCorrectionLoop();
    EndCorrectionDialog();
  } catch (const std::bad_alloc&) {
    EndForMemory();
    found.Restore();
    throw;
  }
  Bmp[19].Release();
  CopiesSaved = false;
  TakenOff = false;
}

void OpenCorrectionDialog() {
  DialogOpen = true;
  vforms::Form& d = *Forms[kDialogWin];
  vforms::Form& copy = *Forms.at(CurWin);
  // The copies first: whatever fails after them ends as a cancel does.
  SavedLook = DialogLook{d.FontSize(), d.ForeColor(), d.FillColor()};
  MakeSavedCopies();
  Forms[kMarkerWin]->SetBackColor(0xFFFFFF);
  d.SetCaption(J("記号要素の位置及び大きさの修正"));
  Forms[kMainForm]->SetMousePointer(vforms::kPointerArrow);
  copy.SetMousePointer(vforms::kPointerArrow);
  for (int e : {3, 4}) {
    if (vforms::Form* f = Edits[static_cast<std::size_t>(e)]) {
      f->SetIMEOpen(false);
      f->Show();
    }
  }
  FirstSelect = 1.0f;
  d.SetFontSize(12);
  const vforms::Picture& panel = ResPicture(1);
  PanelW = static_cast<std::int16_t>(panel.Empty() ? 448 : panel.Width());
  PanelH = static_cast<std::int16_t>(panel.Empty() ? 163 : panel.Height());
  CopyCurrentToOriginalList();
  // The initial state takes the current margins and content size with the
  // current list, so that a later border resize, which scales the initial
  // list by the initial content size, starts from sizes that belong to it.
  FontWindowRecord& rec = WinRec.at(CurWin);
  const WindowState& cur = rec.States[1];
  StoreBox(rec.States[0], cur.InsetX, cur.InsetY, cur.ContentW, cur.ContentH);
  SelectionValid = false;
}

void RunCorrectionLoop() {
  vforms::Form& d = *Forms[kDialogWin];
  for (;;) {
    PollCorrectionInput();
    if (vforms::ProgramEnded()) {
      EventCode = kEvCancel;
      break;
    }
    if (EventCode == kEvCurWinLeft || FirstSelect == 1.0f) {
      SelectElementAtCursor();
      FirstSelect = 0.0f;
    }
    if (!d.Visible()) d.Show();
    if (vforms::Form* c = Win(CurWin); c != nullptr && !c->Visible()) c->Show();
    if (EventCode == kEvEnterEdit3 || EventCode == kEvEnterEdit4 || EventCode == kEvEnterEdit5)
      CheckAndApplyValues();
    if (EventCode == kEvFinish || EventCode == kEvCancel) break;
    vforms::DoEventsAndRest();
  }
}

void EndCorrectionDialog() {
  vforms::Form& d = *Forms[kDialogWin];
  while (LeftButtonDown() && !vforms::ProgramEnded()) vforms::DoEventsAndRest();
  if (EventCode == kEvCancel) {
    RestoreSavedCopies();
  } else {
    std::uint8_t* init = InitialList();
    std::uint8_t* cur = CurrentList();
    if (init != nullptr && cur != nullptr) std::memmove(cur, init, ListSize());
  }
  Hide(kMarkerWin);
  HideControl(Edits[5]);
  // The dialog's own fields and labels do not stay behind in window 8, which
  // the recognition dialog shows next.
  for (vforms::Form* f : {Edits[3], Edits[4], Win(kLabelWin), Win(kLabelWin + 1), Win(kLabelWin + 2)})
    HideControl(f);
  d.SetFontSize(SavedLook.fontSize);
  d.SetForeColor(SavedLook.fore);
  d.SetFillColor(SavedLook.fill);
  CloseCorrectionDialog();
  // (Kept until the dialog has closed: one that fails for memory on the way
  // ends as a cancel, from them.)
  SavedOrigList.clear();
  SavedCurList.clear();
  SelectionValid = false;
  DialogOpen = false;
}

void CloseCorrectionDialog() {
  const bool cancelled = EventCode == kEvCancel;
  if (vforms::Form* copy = Win(CurWin)) copy->Unload();
  Hide(kDialogWin);
  ParentForm = kMainForm;
  if (cancelled) {
    CapW = SavedCapW;
    CapH = SavedCapH;
    Bmp[18].Release();
    Bmp[18] = vforms::Picture::New(CapW, CapH);
    Bmp[18].CopyFrom(Bmp[19], 0, 0, CapW, CapH, 0, 0);
  }
  LoadWindowCopy();
  Bmp[18].Release();
  vforms::Form& font = *Forms.at(CurWin);
  font.Move(WinPosX, WinPosY);
  font.Show();
  if (!cancelled) StoreWindowGeometry();
  // The drawing window comes last, so that it stays in front of the main
  // form, ready for the next symbol.
  ShowMainWindows();
}

void ResetCorrectionState() {
  SavedOrigList.clear();
  SavedCurList.clear();
  SavedOrigState = WindowState{};
  SavedCurState = WindowState{};
  SavedCapW = SavedCapH = 0;
  FirstSelect = 0.0f;
  PanelW = PanelH = ParentForm = 0;
  DialogOpen = false;
  PanelX = PanelY = CopyX = CopyY = 0;
  SelChr.clear();
  EditMode = 1;
  SelPtr0 = SelPtr1 = 0;
  SelectionValid = false;
  RootZoneX = RootZoneY = 0;
  DragL = DragT = DragR = DragB = 0;
  DragMoved = 0;
  FocusEditHwnd = 0;
  EditW = EditH = 0;
  MinW = 8, MaxW = 400, MinH = 8, MaxH = 250, MinThick = 1, MaxThick = 3;
  MinWText = MaxWText = MinHText = MaxHText = MinThickText = MaxThickText = "";
  NormListPtr = nullptr;
  RenderCount = 0;
  BeforeChange = ListSnapshot{};
  RangeMsg.clear();
  TestFailed = 0;
}

}  // namespace velmora::correction
