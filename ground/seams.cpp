// The hand-over points to the other subsystems and their defaults (seams.h).
#include "ground/seams.h"

#include <memory>

#include "ground/bookkeeping.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ground/text.h"
#include "platform/core/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/shell.h"

namespace velmora {

namespace {

// Set together by EndProgram before it throws, so both stay readable after the exception has been
// caught; ResetProgramEnding clears both.
bool ending = false;
int exitStatus = 0;

// Null stands both for an empty slot and for a form that no longer exists, so callers need one
// test. The index goes through at(), which throws when n is outside the table.
vforms::Form* Win(int n) {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(n));
  return f && f->Exists() ? f : nullptr;
}

// Default stroke capture: the pointer path while the left button is held on
// the drawing window, as x, y pairs in its client pixels, ended by the pair
// 32767, 32767; a stroke of one point is dropped.
void DefaultCaptureStroke() {
  vforms::Form* draw = Win(kDrawWin);
  if (!draw || !draw->LeftButtonDown()) return;
  // The first call with the button down only arms; recording starts with the next call. Nothing in
  // this routine disarms again.
  if (DrawArmed == 0) {
    DrawArmed = 1;
    return;
  }
  // The stores below index the buffer unchecked, so it must already have its full size; otherwise
  // no stroke is taken.
  if (StrokeBuffer.size() < static_cast<std::size_t>(kStrokeBufferSize)) return;
  const std::size_t start = static_cast<std::size_t>(StrokeLen);
  std::size_t pos = start;
  POINT prev{-1, -1};
  bool first = true;
  // DoEventsAndRest lets other events run inside the loop, so the form's existence is tested anew
  // on each pass before it is asked for its button.
  while (draw->Exists() && draw->LeftButtonDown()) {
    POINT p;
    vplat::GetCursorPos(&p);
    vplat::ScreenToClient(FormHwnd[kDrawWin], &p);
    if (first || p.x != prev.x || p.y != prev.y) {
      // Four places are needed, not two: the point itself and the end pair that must still fit
      // after it. With 10 places and pos 6 the point goes to 6 and 7 and the end pair to 8 and 9;
      // at pos 8 the stroke stops.
      if (pos + 4 > static_cast<std::size_t>(kStrokeBufferSize)) break;  // buffer full
      if (!first) draw->Line(prev.x, prev.y, p.x, p.y, 0x000000);
      StrokeBuffer[pos++] = static_cast<std::int16_t>(p.x);
      StrokeBuffer[pos++] = static_cast<std::int16_t>(p.y);
      prev = p;
      first = false;
    }
    vforms::DoEventsAndRest();
  }
  // One point advances pos by exactly 2, so a longer distance means at least two points. Otherwise
  // pos goes back to start, and the next stroke overwrites the single point.
  if (pos - start > 2) {
    StrokeBuffer[pos++] = kStrokeEnd;
    StrokeBuffer[pos++] = kStrokeEnd;
  } else {
    pos = start;
  }
  StrokeLen = static_cast<float>(pos);
  StrokeLenUp = StrokeLen;
}

void DefaultConvertNewStrokes() {
  if (StrokeDone >= StrokeLenUp) return;
  StrokeDone = StrokeLenUp;
}

void DefaultEncloseAndCompose() {
  if (StrokeDone < StrokeLenUp) {
    // Called by its public name rather than as the default, so an installed hook or a replacing
    // definition does the conversion.
    ConvertNewStrokes();
    return;
  }
  while (vplat::GetAsyncKeyState(vplat::VK_RBUTTON) < 0 && !vforms::ProgramEnded()) vforms::DoEventsAndRest();
}

void DefaultHandleWindowMouse() {
  ShowWindowStatus();
  // Cleared first, so an action left from an earlier call cannot end the loop before
  // PollMouseAction has run.
  MouseAction = kMouseNothing;
  while (MouseAction == kMouseNothing && !vforms::ProgramEnded()) {
    PollMouseAction();
    vforms::DoEventsAndRest();
  }
  if (MouseAction == kMouseLeft || MouseAction == kMouseRight) {
    if (MouseAction == kMouseLeft) {
      if (HostForm == 0) PushRecentFontWindow();
      else PushRecentInkWindow();
    }
    while (vplat::ButtonsDown() != 0 && !vforms::ProgramEnded()) vforms::DoEventsAndRest();
  }
  ClearWindowStatus();
}

void DefaultStartRightDragSelection() {
  RestackFontWindows();
  RECT host{};
  vplat::GetWindowRect(FormHwnd[kMainForm], &host);
  const POINT start = CursorPos;
  POINT last = start;
  int moves = 0;
  while (vplat::GetAsyncKeyState(vplat::VK_RBUTTON) < 0 && !vforms::ProgramEnded()) {
    POINT p;
    vplat::GetCursorPos(&p);
    if (p.x != last.x || p.y != last.y) {
      // Counts the polls that found the pointer elsewhere, not the distance covered; the test
      // against 3 after the release uses this count.
      ++moves;
      last = p;
    }
    vforms::DoEventsAndRest();
  }
  if (moves < 3) {
    ShowFontWindowMenu();
    return;
  }
  // The drag may run in any direction, so the smaller coordinate becomes left or top. The origin
  // is the main form's window corner, not its client area. With the form at 100, 50, a drag from
  // 300, 200 to 250, 260 gives L 150, R 200, T 150, B 210.
  BandL = std::min(start.x, last.x) - host.left;
  BandR = std::max(start.x, last.x) - host.left;
  BandT = std::min(start.y, last.y) - host.top;
  BandB = std::max(start.y, last.y) - host.top;
  SelCount = 0;
  SelectFontWindowsInRect();
  if (SelCount > 0) SortSelectionByRecency();
}

void DefaultReportLibraryOpenFailure() {
  std::string text;
  switch (LibraryOpenResult) {
    case -11: text = J("ライブラリーが見当たりません。"); break;
    case -12: text = J("ファイルマップエラー   "); break;
    case -13: text = J("マップビューエラー     "); break;
    case -14: text = J("メモリーが確保出来ません。"); break;
    default: text = J("ライブラリーが見当たりません。"); break;
  }
  vforms::MessageBoxA(FormHwnd[kMainForm], text, J("DLL OPEN エラー"), vforms::MB_OK);
  // Throws, so the message box has to come before it and control never returns to the caller.
  EndProgram(2);
}

template <class F>
void Call(const std::function<void()>& hook, F fallback) {
  // An empty std::function tests false; calling it would throw std::bad_function_call, so the
  // fallback runs instead.
  if (hook) hook();
  else fallback();
}

}  // namespace

ShellSeams& Seams() {
  // Built on the first call, so static registration objects in other libraries can fill hooks
  // during start-up whatever order they are initialised in.
  static ShellSeams s;
  return s;
}

[[gnu::weak]] void CaptureStroke() { Call(Seams().CaptureStroke, DefaultCaptureStroke); }
[[gnu::weak]] void ConvertNewStrokes() { Call(Seams().ConvertNewStrokes, DefaultConvertNewStrokes); }
[[gnu::weak]] void EncloseAndCompose() { Call(Seams().EncloseAndCompose, DefaultEncloseAndCompose); }
[[gnu::weak]] void HandleWindowMouse() { Call(Seams().HandleWindowMouse, DefaultHandleWindowMouse); }
// Has a result to return, which Call would discard, so the hook is tested here directly.
[[gnu::weak]] std::vector<std::string> InkBoxCharacters(int n) {
  if (Seams().InkBoxCharacters) return Seams().InkBoxCharacters(n);
  return {};
}
[[gnu::weak]] void StartRightDragSelection() { Call(Seams().StartRightDragSelection, DefaultStartRightDragSelection); }
[[gnu::weak]] void BuildFraction() { Call(Seams().BuildFraction, [] {}); }
// Opening, saving and pasting files work without taking input: the pointer
// shows the wait shape meanwhile (a dialog they open shows its own).
template <class F>
void CallWaiting(const std::function<void()>& hook, F fallback) {
  // Lives to the end of the function, and its destructor also runs when the hook leaves by an
  // exception that is caught further up.
  const vplat::WaitPointer working;
  Call(hook, fallback);
}

[[gnu::weak]] void OpenSymbolOrImage() {
  CallWaiting(Seams().OpenSymbolOrImage, [] { ReportNotBuilt(J("ファイルを開く")); });
}
[[gnu::weak]] void ChooseSymbolFile() {
  CallWaiting(Seams().ChooseSymbolFile, [] { ReportNotBuilt(J("ファイルを開く")); });
}
[[gnu::weak]] void SaveFontWindow() {
  CallWaiting(Seams().SaveFontWindow, [] { ReportNotBuilt(J("上書き保存")); });
}
[[gnu::weak]] void SaveFontWindowAs() {
  CallWaiting(Seams().SaveFontWindowAs, [] { ReportNotBuilt(J("名前を付けて保存")); });
}
[[gnu::weak]] void PasteClipboardBitmap() {
  CallWaiting(Seams().PasteClipboardBitmap, [] {
    PasteReady = 0;
    ReportNotBuilt(J("画像の貼り付け"));
  });
}
[[gnu::weak]] void CreateBitmapFontWindow() {
  CallWaiting(Seams().CreateBitmapFontWindow, [] { ReportNotBuilt(J("画像のフォントウィンドウ")); });
}
[[gnu::weak]] void LoadSymbolFile() {
  Call(Seams().LoadSymbolFile, [] {
    FailFlag = 1;
    ReportNotBuilt(J("シンボルファイルの読み込み"));
  });
}
[[gnu::weak]] void LoadSymbolBytes(const std::uint8_t* data, std::size_t size) {
  if (Seams().LoadSymbolBytes) return Seams().LoadSymbolBytes(data, size);
  FailFlag = 1;
  ReportNotBuilt(J("シンボルファイルの読み込み"));
}

void ReportNotBuilt(const std::string& what) {
  if (StatusHwnd[0] == 0) return;
  vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0, what + J(" は未実装です"));
}
[[gnu::weak]] void HandleMainToolbarHover() { Call(Seams().HandleMainToolbarHover, [] {}); }
[[gnu::weak]] void HandlePaletteHover() { Call(Seams().HandlePaletteHover, [] {}); }
[[gnu::weak]] void SetMainFormHelpTexts() { Call(Seams().SetMainFormHelpTexts, [] {}); }
[[gnu::weak]] void CreateSubFormHelpWindow() {
  Call(Seams().CreateSubFormHelpWindow, [] {
    Title = J("SubForm (＝記号描画ウィンドウ ) に於ける操作");
    CreateToolWindow();
  });
}
[[gnu::weak]] void CreateMainFormHelpWindow() {
  Call(Seams().CreateMainFormHelpWindow, [] {
    Title = J("MainbForm に於けるフォントウィンドウの操作");
    CreateToolWindow();
  });
}
[[gnu::weak]] void ReportLibraryOpenFailure() { Call(Seams().ReportLibraryOpenFailure, DefaultReportLibraryOpenFailure); }

[[gnu::weak]] void CreateToolWindow() {
  vforms::Form* f = vforms::Form::Load("NMAX");
  const std::size_t n = static_cast<std::size_t>(FormIdx);
  Forms.at(n) = f;
  FormHwnd.at(n) = f->hWnd();
  // Outer size minus client size is what the frame and caption take. With Width 120 and ScaleWidth
  // 112 the difference is 8, so a ToolWinW of 300 is set as 308 and leaves 300 for the client
  // area.
  const int ncw = f->Width() - f->ScaleWidth();
  const int nch = f->Height() - f->ScaleHeight();
  f->SetSize(ToolWinW + ncw, ToolWinH + nch);
  f->SetBackColor(0xF3F3F3);
  f->Cls();
  f->SetCaption(Title);
}

[[gnu::weak]] void ShowFontWindowMenu() {
  if (Seams().RunFontWindowMenu) {
    Seams().RunFontWindowMenu();
    return;
  }
  POINT p;
  vplat::GetCursorPos(&p);
  if (!FontWinMenu) {
    // Without a menu the choice reads as dismissed, so a choice kept from an earlier menu is not
    // taken for a new one.
    MenuChoice = vforms::kMenuDismissed;
    return;
  }
  MenuChoice = FontWinMenu->Show("sel", Forms[kMainForm], p.x, p.y, vforms::MenuButton::Right);
}

void EndProgram(int status) {
  ending = true;
  exitStatus = status;
  // Not a std::bad_alloc, so it passes through RunRefusingForMemory instead of being told as a
  // lack of memory.
  throw ProgramExit{status};
}

// Also true when the forms layer ended the program without EndProgram; the exit status then keeps
// its earlier value, 0 after a reset.
bool ProgramEnding() { return ending || vforms::ProgramEnded(); }
int ProgramExitStatus() { return exitStatus; }
// Resets only the state kept here; ProgramEnding stays true while vforms::ProgramEnded does.
void ResetProgramEnding() {
  ending = false;
  exitStatus = 0;
}

}  // namespace velmora
