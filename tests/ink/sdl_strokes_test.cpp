// Quick strokes written in the drawing window of the started program on the
// SDL back end (SDL's dummy video driver; the mouse's events pushed into
// SDL's queue as a mouse brings them, a few milliseconds apart): a stroke
// shorter than the shortest press, its release held back, and the next
// press coming 10 to 35 ms after it, stay two strokes, each with its own
// points, with no line joining them; and the second, whose press and first
// moves wait behind the held release, starts where it was pressed and keeps
// every move after it; and a stroke whose first moves come in the same
// instant as its press keeps them all.
#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "ink/ink.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/input.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "tests/shell/shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

// One event of the mouse and how long after the one before it comes; one
// `together` with the one before comes in the same instant (SDL has both in
// its queue at once).
struct Step {
  SDL_Event event;
  Uint32 afterMs;
  bool together = false;
};

SDL_Event Move(POINT p) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = e.type;
  e.motion.x = p.x;
  e.motion.y = p.y;
  return e;
}

SDL_Event Button(POINT p, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.type = e.type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = p.x;
  e.button.y = p.y;
  return e;
}

class SdlStrokes : public Started, public ::testing::WithParamInterface<Uint32> {
 protected:
  void SetUp() override {
    Started::SetUp();
    ink::InstallIntoShell();
    ResetInkState();
    HandOvers() = InkHandOvers{};
    // SDL's dummy video driver: no display is needed, and the events come
    // from the test alone.
    ::setenv("VELMORA_DISPLAY", "sdl", 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(vplat::StartBackend(vplat::BackendKind::Sdl), vplat::BackendKind::Sdl);
    // The drawing window's pen, whose every pass first lets the mouse bring
    // its next event when it is due.
    PenSource pen = Pen();
    pen.Pump = [this, pump = pen.Pump] {
      Feed();
      pump();
    };
    Pen() = pen;
  }
  void TearDown() override {
    vforms::SetPumpHook(vforms::PumpMessages);
    UseDrawingWindowPen();
    vplat::StopBackend();
    HandOvers() = InkHandOvers{};
    Started::TearDown();
  }

  // Pushes the next step into SDL's queue once it is due: one at a time, so
  // that however slow a pass is, the mouse brings its events one by one.
  void Feed() {
    if (next_ >= steps_.size() || SDL_GetTicks() - last_ < steps_[next_].afterMs) return;
    do {
      SDL_PushEvent(&steps_[next_].event);
      ++next_;
    } while (next_ < steps_.size() && steps_[next_].together);
    last_ = SDL_GetTicks();
  }

  // A stroke from `from`, `moves` moves of (dx, dy) each 2 ms apart, and the
  // release 2 ms after the last, the press `afterMs` after the step before.
  // Returns the positions of the press and of each move, in order.
  std::vector<POINT> AddStroke(POINT from, int moves, int dx, int dy, Uint32 afterMs) {
    steps_.push_back({Button(from, true), afterMs});
    std::vector<POINT> path{from};
    POINT p = from;
    for (int i = 0; i < moves; ++i) {
      p.x += dx;
      p.y += dy;
      steps_.push_back({Move(p), 2});
      path.push_back(p);
    }
    steps_.push_back({Button(p, false), 2});
    return path;
  }

  // Runs the main loop until every step is in and the last has been taken
  // well past the shortest press.
  void Play() {
    last_ = SDL_GetTicks();
    Uint32 done = 0;
    for (int pass = 0; pass < 100000; ++pass) {
      if (!feedAfterPump_) Feed();
      MainLoopPass();
      if (next_ < steps_.size()) continue;
      if (done == 0) done = SDL_GetTicks();
      if (SDL_GetTicks() - done > 3 * vplat::kShortestPressMs) break;
    }
  }

  // The mouse brings its events right after the forms layer's pump instead
  // of before each pass: the program is then at rest, waiting for input,
  // when they come, as a program at idle is.
  void FeedAfterPump() {
    feedAfterPump_ = true;
    vforms::SetPumpHook([this] {
      vforms::PumpMessages();
      Feed();
    });
  }

  bool feedAfterPump_ = false;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  Uint32 last_ = 0;
};

// The strokes the buffer holds, as lists of client positions.
std::vector<std::vector<POINT>> StoredStrokes() {
  std::vector<std::vector<POINT>> strokes(1);
  for (int i = 0; i + 1 < static_cast<int>(StrokeLen); i += 2) {
    if (StrokeBuffer[i] == kStrokeEnd && StrokeBuffer[i + 1] == kStrokeEnd) {
      strokes.emplace_back();
      continue;
    }
    strokes.back().push_back(POINT{StrokeBuffer[i], StrokeBuffer[i + 1]});
  }
  strokes.pop_back();  // after the last end pair
  return strokes;
}

TEST_P(SdlStrokes, TwoQuickStrokesStayTwoEachWithItsOwnPoints) {
  const Uint32 gap = GetParam();
  Forms[kDrawWin]->Show();
  Forms[kDrawWin]->SetFocus();
  DrawArmed = 1;
  // The first stroke, 10 ms long, on the left of client column 200; the
  // second on its right, long enough to go on after its press is taken.
  const POINT a = ScreenOf(FormHwnd[kDrawWin], 100, 100);
  const POINT b = ScreenOf(FormHwnd[kDrawWin], 300, 100);
  steps_.push_back({Move(a), 0});
  const std::vector<POINT> first = AddStroke(a, 4, 5, 3, 20);
  steps_.push_back({Move(b), gap});
  const std::vector<POINT> second = AddStroke(b, 40, 2, 1, 0);
  Play();
  ASSERT_EQ(next_, steps_.size()) << "the main loop did not take every step";
  ASSERT_EQ(StrokeLenUp, StrokeLen);
  const std::vector<std::vector<POINT>> strokes = StoredStrokes();
  ASSERT_EQ(strokes.size(), 2u) << "the two strokes were stored as " << strokes.size();
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_GE(strokes[s].size(), 2u) << "stroke " << s;
    for (const POINT& p : strokes[s]) EXPECT_EQ(p.x < 200, s == 0) << "stroke " << s << " has (" << p.x << ", " << p.y << ")";
  }
  // Each stroke starts at its press and then holds every move of the mouse,
  // in order, to its release: none of its shape is lost.
  const POINT origin = ScreenOf(FormHwnd[kDrawWin], 0, 0);
  const std::vector<POINT>* paths[] = {&first, &second};
  for (std::size_t s = 0; s < 2; ++s) {
    const std::vector<POINT>& path = *paths[s];
    const std::vector<POINT>& got = strokes[s];
    ASSERT_FALSE(got.empty());
    const POINT press{path[0].x - origin.x, path[0].y - origin.y};
    EXPECT_TRUE(got[0].x == press.x && got[0].y == press.y)
        << "stroke " << s << " starts at (" << got[0].x << ", " << got[0].y << "), pressed at (" << press.x << ", "
        << press.y << ")";
    // The path from the stored start on.
    std::vector<POINT> want;
    for (const POINT& p : path) {
      const POINT c{p.x - origin.x, p.y - origin.y};
      if (!want.empty() || (c.x == got[0].x && c.y == got[0].y)) want.push_back(c);
    }
    ASSERT_EQ(got.size(), want.size()) << "stroke " << s << " holds " << got.size() << " of the "
                                       << want.size() << " positions from its start";
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y)
          << "stroke " << s << " point " << i << " is (" << got[i].x << ", " << got[i].y << "), the mouse was at ("
          << want[i].x << ", " << want[i].y << ")";
  }
}

// A stroke whose press and its first 1, 3 or 8 moves come in one instant (a
// quick hand, or another program driving the pointer), so that they all wait
// in SDL's queue when the program takes the press: the stroke starts at the
// press and holds every move, those that came with the press and those
// after them.
class SdlQuickStart : public SdlStrokes {};

TEST_P(SdlQuickStart, AStrokeWhoseFirstMovesComeWithItsPressKeepsThemAll) {
  const int together = static_cast<int>(GetParam());
  FeedAfterPump();
  Forms[kDrawWin]->Show();
  Forms[kDrawWin]->SetFocus();
  DrawArmed = 1;
  const POINT a = ScreenOf(FormHwnd[kDrawWin], 150, 120);
  steps_.push_back({Move(a), 0});
  std::vector<POINT> path{a};
  steps_.push_back({Button(a, true), 20});
  POINT p = a;
  for (int i = 1; i <= 30; ++i) {
    p.x += 3;
    p.y += i % 2 == 0 ? 2 : -1;
    // The first few with the press, the rest a little apart.
    steps_.push_back({Move(p), i <= together ? 0u : 2u, i <= together});
    path.push_back(p);
  }
  steps_.push_back({Button(p, false), 2});
  Play();
  ASSERT_EQ(next_, steps_.size()) << "the main loop did not take every step";
  const std::vector<std::vector<POINT>> strokes = StoredStrokes();
  ASSERT_EQ(strokes.size(), 1u);
  const POINT origin = ScreenOf(FormHwnd[kDrawWin], 0, 0);
  const std::vector<POINT>& got = strokes[0];
  ASSERT_EQ(got.size(), path.size()) << "the stroke holds " << got.size() << " of the " << path.size()
                                     << " positions of the press and its moves";
  for (std::size_t i = 0; i < path.size(); ++i)
    EXPECT_TRUE(got[i].x == path[i].x - origin.x && got[i].y == path[i].y - origin.y)
        << "point " << i << " is (" << got[i].x << ", " << got[i].y << "), the mouse was at ("
        << path[i].x - origin.x << ", " << path[i].y - origin.y << ")";
}

INSTANTIATE_TEST_SUITE_P(GapsBetweenStrokes, SdlStrokes, ::testing::Values(10u, 20u, 35u),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

INSTANTIATE_TEST_SUITE_P(MovesWithThePress, SdlQuickStart, ::testing::Values(1u, 3u, 8u),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
