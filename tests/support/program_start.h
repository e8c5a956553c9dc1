// Pieces of a started program on the headless desktop, shared by the tests
// and benchmarks that set one up by hand: a private current directory, the
// program's window defaults, the frame metrics, and the main form, drawing
// window and text panel as the program loads them.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "platform/core/clock.h"
#include "platform/core/eventlog.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/description.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "tests/support/temp_folder.h"

namespace progstart {

// A fresh directory in the temporary folder named by `prefix` (such as
// "editing_test_"), made current for the owner's lifetime, removed afterwards.
class TempWorkDir {
 public:
  explicit TempWorkDir(const std::string& prefix) {
    dir_ = testtmp::MakeTempFolder(prefix);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  ~TempWorkDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_, old_;
};

// The desktop, the forms and their event queue, empty.
inline void ResetDesktopAndForms() {
  vplat::ResetDesktop();
  vforms::ResetForms();
  vforms::ResetEvents();
}

// The headless desktop with no forms, no events, an empty log and the virtual
// clock; the forms' resources from `resourceDir`; the program's state and its
// drawing state reset.
inline void ResetHeadless(const char* resourceDir) {
  ResetDesktopAndForms();
  vforms::ClearUiLog();
  vplat::UseVirtualClock(true);
  vplat::ClearEventLog();
  vforms::SetResourceDir(resourceDir);
  velmora::ResetState();
  velmora::ResetRenderState();
}

// The window numbering, work file, caption and date the program starts with.
inline void SetWindowDefaults() {
  using namespace velmora;
  NextWinIdx = 15;
  DefaultWinX = 224;
  TempBmpFile = "wkkk&oo1&.bmp";
  MainCaption = "Main:";
  DateYY = "26";
  DateMM = "01";
  DateDD = "02";
}

// The frame and caption sizes the program reads from the system.
inline void SetFrameMetrics() {
  using namespace velmora;
  FrameCX = static_cast<std::int16_t>(vplat::GetSystemMetrics(vplat::SM_CXFRAME));
  FrameCY = static_cast<std::int16_t>(vplat::GetSystemMetrics(vplat::SM_CYFRAME));
  CaptionCY = static_cast<std::int16_t>(vplat::GetSystemMetrics(vplat::SM_CYCAPTION));
}

// The start-up's settings for a program with the drawing window: an empty
// stroke buffer, the window defaults with window 15 current, the ink caption,
// the frame metrics and the status bar's height.
inline void SetDrawingProgramDefaults() {
  using namespace velmora;
  StrokeBuffer.assign(kStrokeBufferSize, 0);
  SetWindowDefaults();
  CurWin = 15;
  InkCaption = "Ink:";
  SetFrameMetrics();
  StatusBarH = 20;
}

// Loads and shows form `slot` (0 the main form, 1 the drawing window).
inline void LoadHostForm(int slot, const char* name, int left, int top, int width, int height,
                         bool autoRedraw = false) {
  using namespace velmora;
  vforms::FormDescription d;
  d.name = name;
  d.left = left;
  d.top = top;
  d.width = width;
  d.height = height;
  d.autoRedraw = autoRedraw;
  Forms[slot] = vforms::Form::Load(d);
  FormHwnd[slot] = Forms[slot]->hWnd();
  Forms[slot]->Show();
}

inline void LoadMainForm(int left, int top, int width, int height) {
  LoadHostForm(0, "MAINFORM", left, top, width, height);
}

inline void LoadDrawingWindow(int left, int top, int width, int height) {
  LoadHostForm(1, "INPWND", left, top, width, height);
}

// The main form over the whole screen, kept picture on, with its grid.
inline void LoadScreenMainForm() {
  using namespace velmora;
  LoadHostForm(0, "MAINFORM", 0, 0, vplat::GetSystemMetrics(vplat::SM_CXSCREEN),
               vplat::GetSystemMetrics(vplat::SM_CYSCREEN), true);
  for (int x = 216; x < Forms[0]->ScaleWidth(); x += 32) Forms[0]->Line(x, 0, x, Forms[0]->ScaleHeight(), 0xC0C0C0);
}

// The borderless panel with the text box EDIT9 that typed text comes from.
inline void LoadTextPanel() {
  using namespace velmora;
  vforms::FormDescription panel;
  panel.name = "MENB";
  panel.border = vforms::BorderStyle::None;
  panel.width = 216;
  panel.height = 400;
  vforms::ControlDescription edit;
  edit.name = "EDIT9";
  edit.kind = vforms::ControlKind::Edit;
  edit.left = 38;
  edit.top = 260;
  edit.width = 140;
  edit.height = 22;
  panel.controls.push_back(edit);
  MenbForm = vforms::Form::Load(panel);
  Edits[9] = MenbForm->Control("EDIT9");
}

// A one-element font window of typed text (CP932) at (224, 8), made as the
// text entry makes one; CurWin names it. False when none could be made.
inline bool MakeTypedTextWindow(const std::string& cp932) {
  using namespace velmora;
  NewText = cp932;
  TextIsSingleByte = 0;
  WinRec.at(NextWinIdx).Origin = kOriginTextEntry;
  NewElemKind = kKindTyped;
  NewElemAux = 0;
  return CreateTextFontWindow();
}

// Frees what the font windows hold and the pictures in the Bmp slots.
inline void ReleaseFontWindows() {
  using namespace velmora;
  for (auto& r : WinRec) FreeFontWindowHeaps(r);
  for (auto& p : Bmp) p.Release();
}

}  // namespace progstart
