// The main loop and the event procedures of the shell.
//
// Event procedures do no work: each stores an event code (and at most one
// value beside it) and returns; the loop that reads the code does the work.
// Close requests run at once, with a cancel flag.
#include <new>

#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/refusal.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "ground/status.h"
#include "platform/core/clock.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"
#include "platform/gdi/gdi32.h"
#include "shell/program.h"

namespace velmora {

namespace {

// The recognition icon lies at (116, 8) of the drawing window's whole-window
// area; its pixel (5, 0) is the marker that tells whether it is still there.
constexpr int kIconX = 116;
constexpr int kIconY = 8;
constexpr int kIconSize = 18;
constexpr COLORREF kIconMarker = 0x4FD8FF;
constexpr COLORREF kIconTransparent = 0xF3F3F3;

vforms::Form* Win(int n) {
  vforms::Form* f = Forms[static_cast<std::size_t>(n)];
  return f && f->Exists() ? f : nullptr;
}

void KeepCaptionIcon() {
  const HWND draw = FormHwnd[kDrawWin];
  if (draw == 0) return;
  const HDC dc = vplat::GetWindowDC(draw);
  const COLORREF c = vplat::GetPixel(dc, kIconX + 5, kIconY) & 0xFFFFFF;
  if (c != 0xFFFFFF && c != kIconMarker) {
    vforms::Picture& icon = ResPicture(3);
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        const COLORREF p = icon.GetPixel(x, y);
        if (p != kIconTransparent && p != CLR_INVALID) vplat::SetPixelV(dc, kIconX + x, kIconY + y, p);
      }
  }
  vplat::ReleaseDC(draw, dc);
}

void HandleResize(int i) {
  vforms::Form* f = Win(i);
  if (!f) return;
  const int w = f->ScaleWidth();
  const int h = f->ScaleHeight();
  if (w == 0 || h == 0) return;
  if (w == LastClientW[static_cast<std::size_t>(i)] && h == LastClientH[static_cast<std::size_t>(i)]) return;
  vforms::SendMessageA(StatusHwnd[static_cast<std::size_t>(i)], vforms::WM_SIZE, 0, 0);
  if (i == 0) DrawMainBackground();
  else DrawDrawingBackground();
  vplat::Sleep(300);
  LastClientW[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(w);
  LastClientH[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(h);
}

void Dispatch(int code) {
  switch (code) {
    case kEvMainResize:
    case kEvDrawResize:
      HandleResize(code - 1);
      break;
    case kEvDropFiles:
      NewElemKind = 2;
      NewElemAux = 0;
      OpenFile = FilePath;
      OpenSymbolOrImage();
      break;
    case kEvFraction: {
      vforms::Form* num = Edits[7];
      vforms::Form* den = Edits[8];
      if (!num || !den || num->Text().empty() || den->Text().empty()) vplat::Beep(3560, 500);
      else BuildFraction();
      break;
    }
    case kEvTextEnter:
      SubmitTextInput();
      break;
    default:
      break;  // not the main loop's code: dropped
  }
}

// Deletes a work file when a file (not a directory) of that name exists; a
// delete that fails is ignored.
void DeleteWorkFile(const std::string& name) {
  if (!name.empty() && vplat::FileExists(name)) vplat::DeleteFileA(name.c_str());
}

HWND WindowUnderPointer() {
  vplat::GetCursorPos(&CursorPos);
  return vplat::WindowFromPoint(CursorPos);
}

}  // namespace

void RegisterEventProcedures() {
  using vforms::RegisterProcedure;
  RegisterProcedure("MAINFORM_RESIZE", vforms::Procedure([] { EventCode = kEvMainResize; }));
  RegisterProcedure("INPWND_RESIZE", vforms::Procedure([] { EventCode = kEvDrawResize; }));
  RegisterProcedure("MAINFORM_DROPFILES", vforms::ParamProcedure([](std::int32_t drop) {
                      const auto h = static_cast<vforms::HDROP>(drop);
                      const UINT count = vforms::DragQueryFileA(h, 0xFFFFFFFFu, nullptr, 0);
                      if (count > 0) {
                        EventCode = kEvDropFiles;
                        FilePath = vforms::DragQueryFile(h, 0);
                      }
                      vforms::DragFinish(h);
                    }));
  RegisterProcedure("BUTTON4_ON", vforms::Procedure([] { EventCode = kEvFraction; }));
  RegisterProcedure("BUTTON5_ON", vforms::Procedure([] { EventCode = kEvTextEnter; }));
  // The buttons of the dialog window 8 and the lowercase choice (window 7).
  RegisterProcedure("BUTTON3_ON", vforms::Procedure([] { EventCode = kEvFinish; }));
  RegisterProcedure("BUTTON6_ON", vforms::Procedure([] { EventCode = kEvCancel; }));
  RegisterProcedure("RADIO1_ON", vforms::Procedure([] { EventCode = kEvItalicLower; }));
  RegisterProcedure("RADIO2_ON", vforms::Procedure([] { EventCode = kEvPlainLower; }));

  vforms::RegisterCloseProcedure("MAINFORM_QUERYCLOSE", [](std::int16_t& cancel) {
    cancel = 0;
    RemoveWorkFiles();
  });
  vforms::RegisterCloseProcedure("FORM5_QUERYCLOSE", [](std::int16_t& cancel) {
    cancel = 1;
    EventCode = kEvCloseRequest;
    EventHwnd = vplat::GetFocus();
    if (WindowUnderPointer() == FormHwnd[kPanelWin] && FormHwnd[kPanelWin] != 0)
      if (vforms::Form* panel = Win(kPanelWin)) panel->Hide();
  });
  vforms::RegisterCloseProcedure("NMAX_QUERYCLOSE", [](std::int16_t& cancel) {
    cancel = 1;
    const HWND under = WindowUnderPointer();
    for (int n : {kSymbolPalette, kExtPalette, kMainHelpWin, kSubHelpWin}) {
      if (under != 0 && FormHwnd[static_cast<std::size_t>(n)] == under) {
        if (vforms::Form* f = Win(n)) f->Hide();
      }
    }
  });
}

namespace {

// The end request (SIGTERM, the display closed) ends the program as closing
// the main form does. Every loop the request came through has given up by the
// time control is back here, so the main form's close request, which removes
// the work files, is the last thing that runs.
bool EndOnRequest() {
  if (!vplat::QuitRequested()) return false;
  if (vforms::Form* main = Win(kMainForm)) main->RequestClose();
  return true;
}

}  // namespace

void MainLoopPass() {
  if (EndOnRequest()) {
    // A close that was refused leaves the request standing: wait on.
    vforms::DoEventsAndRest();
    return;
  }
  KeepCaptionIcon();
  if (vplat::GetFocus() != FormHwnd[kDrawWin]) DrawArmed = 0;
  if (EventCode == kEvCloseRequest) {
    if (EventHwnd != 0 && EventHwnd == FormHwnd[kSymbolPalette]) {
      if (vforms::Form* f = Win(kSymbolPalette)) f->Unload();
    }
    EventCode = kEvNone;
  }
  // What the user starts (through the pointer or a queued event) and cannot
  // get the memory for is refused; each command leaves the windows as they
  // were, and the program goes on.
  RunUserCommand([] { TrackPointer(); });
  ForgetStatusNoteAfterNewWindow();
  // Every pass gives the processor back for a moment, or until input comes.
  vforms::DoEventsAndRest();
  if (!vforms::EventQueued()) return;
  EventCode = kEvNone;
  RunUserCommand([] {
    vforms::RunOneEvent();
    Dispatch(EventCode);
  });
}

bool RunUserCommand(const std::function<void()>& command) { return RunDrawingCommand(command); }

void RemoveWorkFiles() {
  DeleteWorkFile(WorkBmpFile);
  DeleteWorkFile(TempBmpFile);
  // "WK.SYM" is written into WorkFileDir; it is deleted there.
  if (!WorkSymFile.empty()) DeleteWorkFile(WorkFileDir + WorkSymFile);
}

void MainLoop(long maxPasses) {
  for (long n = 0; maxPasses < 0 || n < maxPasses; ++n) {
    if (ProgramEnding()) {
      EndOnRequest();
      return;
    }
    MainLoopPass();
  }
}

}  // namespace velmora
