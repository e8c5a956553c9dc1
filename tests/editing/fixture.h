// A headless desktop with the main form, the drawing window and the panel's
// text box, font windows made from typed text, and pointer drags played from
// scripts on the virtual clock.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/core/clock.h"
#include "platform/core/eventlog.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"
#include "tests/support/program_start.h"

namespace edittest {

using namespace velmora;

inline RECT WindowRect(HWND h) {
  RECT r{};
  vplat::GetWindowRect(h, &r);
  return r;
}

inline int Beeps() {
  int n = 0;
  for (const auto& e : vplat::EventsOf(vplat::EventKind::Beep)) n += e.a == 3560 && e.b == 500;
  return n;
}

// GDI objects alive, less the pictures the program keeps in its Bmp slots (a
// resize leaves the window's new picture in Bmp[20], composing its canvas in
// Bmp[22]) and those the font windows hold.
inline int LiveObjects() {
  int kept = 0;
  for (const auto& p : Bmp) kept += !p.Empty();
  return vplat::GdiObjectCount() - kept;
}

// The whole screen, for comparisons.
inline std::vector<std::uint32_t> ScreenPixels() { return vplat::Screen().px; }

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.emplace("editing_test_");
    progstart::ResetHeadless(EDITING_RESOURCE_DIR);
    vforms::ClearAnswers();
    vforms::SetUnattended(true);
    ResetInkState();
    ResetEditingState();
    HandOvers() = InkHandOvers{};
    Seams() = ShellSeams{};
    editing::InstallEditing();
    progstart::SetDrawingProgramDefaults();
    LoadHosts(MainWidth());
  }
  void TearDown() override {
    progstart::ReleaseFontWindows();
    HandOvers() = InkHandOvers{};
    Seams() = ShellSeams{};
    ResetInkState();
    ResetEditingState();
    vforms::ResetForms();
    vplat::UseVirtualClock(false);
    work_.reset();
  }
  virtual int MainWidth() const { return 1000; }
  void LoadHosts(int mainWidth) {
    progstart::LoadMainForm(0, 0, mainWidth, 700);
    progstart::LoadDrawingWindow(300, 720, 600, 280);
    progstart::LoadTextPanel();
  }

  // A font window from typed text, moved to (x, y) of the main form's client
  // area; its number.
  int Type(const std::string& text, int x, int y) {
    Edits[9]->SetText(text);
    SubmitTextInput();
    const int n = NextWinIdx - 1;
    Forms[n]->Move(x, y);
    CurWin = static_cast<std::int16_t>(n);
    StoreWindowGeometry();
    return n;
  }
  // A point of the main form's client area on the screen.
  static POINT MainPoint(int x, int y) {
    POINT p{x, y};
    vplat::ClientToScreen(FormHwnd[0], &p);
    return p;
  }
  // The main form's window coordinates of a screen point.
  static POINT HostPoint(POINT screen, int host = 0) {
    const RECT r = WindowRect(FormHwnd[host]);
    return POINT{screen.x - r.left, screen.y - r.top};
  }
  static ElementHeader Hdr(int win, int state, int index = 0) {
    const std::uint8_t* list = ListBytesOf(WinRec[win], state);
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) at += static_cast<std::size_t>(ReadHeaderBytes(list + at).Length);
    return ReadHeaderBytes(list + at);
  }
  static std::uint32_t ScreenAt(POINT p) { return vplat::Screen().At(p.x, p.y) & 0xFFFFFF; }
  static std::uint32_t WindowPixel(int win, int x, int y) {
    POINT p{x, y};
    vplat::ClientToScreen(FormHwnd[win], &p);
    return ScreenAt(p);
  }

  // Plays a drag with `button` from `from` through the points (screen),
  // releasing at the last, while `run` polls.
  static void Drag(int button, POINT from, const std::vector<POINT>& path, const std::function<void()>& run) {
    vplat::SetCursorPos(from.x, from.y);
    vplat::Script s;
    s.Press(button, 0);
    for (const POINT& p : path) s.Move(p.x, p.y);
    s.Release(button);
    vplat::RunScript(s);
    vplat::PumpInput();
    CursorPos = from;
    run();
    vplat::RunScriptToEnd();
  }
  // The path of `moves` equal steps from `from` to `to`.
  static std::vector<POINT> Steps(POINT from, POINT to, int moves) {
    std::vector<POINT> p;
    for (int i = 1; i <= moves; ++i)
      p.push_back(POINT{from.x + (to.x - from.x) * i / moves, from.y + (to.y - from.y) * i / moves});
    return p;
  }

  std::optional<progstart::TempWorkDir> work_;
};

}  // namespace edittest
