// A headless desktop with the main form, the drawing window and the tooltip
// box, and a pen that plays a list of pointer samples.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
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
#include "tests/support/program_start.h"

namespace inktest {

using namespace velmora;

// One sample of the pen: button state and client position.
struct Sample {
  bool down;
  int x, y;
};

// Plays samples: each pump moves to the next one; the last one stays.
class SamplePen {
 public:
  explicit SamplePen(std::vector<Sample> s) : s_(std::move(s)) {}
  void Install() {
    PenSource& p = Pen();
    p.LeftDown = [this] { return Cur().down; };
    p.Position = [this] { return POINT{Cur().x, Cur().y}; };
    p.Pump = [this] {
      if (i_ + 1 < s_.size()) ++i_;
    };
    p.DrawLine = [this](POINT a, POINT b) { lines.push_back({a, b}); };
  }
  std::vector<std::pair<POINT, POINT>> lines;

 private:
  const Sample& Cur() const { return s_[i_]; }
  std::vector<Sample> s_;
  std::size_t i_ = 0;
};

// A pressed stroke through the points, then the release at the last one.
inline std::vector<Sample> Stroke(const std::vector<POINT>& pts) {
  std::vector<Sample> s;
  for (const POINT& p : pts) s.push_back({true, p.x, p.y});
  s.push_back({false, pts.back().x, pts.back().y});
  return s;
}

// Writes one stroke through CaptureStroke (armed).
inline void Write(const std::vector<POINT>& pts) {
  SamplePen pen(Stroke(pts));
  pen.Install();
  DrawArmed = 1;
  ink::CaptureStroke();
}

inline std::vector<std::int16_t> Values(int from, int to) {
  return std::vector<std::int16_t>(StrokeBuffer.begin() + from, StrokeBuffer.begin() + to);
}

inline int RefusalBeeps() {
  int n = 0;
  for (const auto& e : vplat::EventsOf(vplat::EventKind::Beep)) n += e.a == 3560 && e.b == 500;
  return n;
}

class InkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.emplace("ink_test_");
    progstart::ResetHeadless(INK_RESOURCE_DIR);
    ResetInkState();
    HandOvers() = InkHandOvers{};
    progstart::SetDrawingProgramDefaults();
    progstart::LoadMainForm(0, 0, 1000, 700);
    progstart::LoadDrawingWindow(240, 100, 600, 500);
  }
  void TearDown() override {
    progstart::ReleaseFontWindows();
    HandOvers() = InkHandOvers{};
    ResetInkState();
    vforms::ResetForms();
    vplat::UseVirtualClock(false);
    work_.reset();
  }
  // A pixel of an ink window as the screen shows it.
  static std::uint32_t InkPixel(int n, int x, int y) {
    POINT p{x, y};
    vplat::ClientToScreen(InkFormHwnd[n], &p);
    return vplat::Screen().At(p.x, p.y) & 0xFFFFFF;
  }
  static RECT WindowRect(HWND h) {
    RECT r{};
    vplat::GetWindowRect(h, &r);
    return r;
  }

  std::optional<progstart::TempWorkDir> work_;
};

}  // namespace inktest
