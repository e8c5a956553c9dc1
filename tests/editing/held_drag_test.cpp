// Every loop that runs while a button is held rests on each pass: held still
// for a while, the stroke capture, the window move, the border resizes, the
// band resize, the right-drag selection and the bands of the drawing window
// spend a good share of the time resting, as the main loop does, instead of
// polling the pointer without a break. And a fast stroke keeps every point.
#include <functional>
#include <vector>

#include "tests/editing/fixture.h"

using namespace edittest;

namespace {

constexpr DWORD kHoldMs = 400;

// What holding the button still cost one loop.
struct Held {
  bool inLoop = false;     // the hold fell inside the loop under test
  std::uint64_t rests = 0;  // rests taken while the button was held still
  DWORD ms = 0;            // virtual time the hold lasted
};

// A press with `button` at screen point `from`, moves through `path`, then
// the button held still for kHoldMs and released, while `run` polls.
Held HeldDrag(int button, POINT from, const std::vector<POINT>& path, const std::function<void()>& run) {
  vplat::SetCursorPos(from.x, from.y);
  Held h;
  bool running = false;
  std::uint64_t rests0 = 0;
  DWORD t0 = 0;
  vplat::Script s;
  s.Press(button, 0);
  for (const POINT& p : path) s.Move(p.x, p.y);
  s.Call([&] {
    h.inLoop = running;
    rests0 = vforms::RestsTaken();
    t0 = vplat::GetTickCount();
  });
  s.Wait(kHoldMs).Call([&] {
    h.inLoop = h.inLoop && running;
    h.rests = vforms::RestsTaken() - rests0;
    h.ms = vplat::GetTickCount() - t0;
  });
  s.Release(button);
  vplat::RunScript(s);
  vplat::PumpInput();
  CursorPos = from;
  running = true;
  run();
  running = false;
  vplat::RunScriptToEnd();
  return h;
}

POINT Corner(int n) {  // the bottom-right pixel of font window n
  const RECT r = WindowRect(FormHwnd[n]);
  return POINT{r.right - 1, r.bottom - 1};
}

POINT DrawingPoint(int x, int y) {
  POINT p{x, y};
  vplat::ClientToScreen(FormHwnd[kDrawWin], &p);
  return p;
}

class HeldFixture : public EditTest {
 public:
  using EditTest::MainPoint;
  int TypeAt(const std::string& text, int x, int y) { return Type(text, x, y); }
  // A border press on font window n as the mouse handling starts it.
  static void OnBorder(int n, int edges) {
    CurWin = static_cast<std::int16_t>(n);
    HoverWin = FormHwnd[n];
    HostForm = 0;
    EdgeBits = static_cast<std::int16_t>(edges);
    EdgeCursor = static_cast<std::uint8_t>(CursorForEdges(edges));
    ElemHdr = Hdr(n, 1, 0);
  }
};

struct HeldCase {
  const char* name;
  // Makes what the drag needs and plays it through HeldDrag.
  std::function<Held(HeldFixture&)> play;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldDrags : public HeldFixture, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldDrags, RestWhileTheButtonIsHeldStill) {
  const Held h = GetParam().play(*this);
  ASSERT_TRUE(h.inLoop) << "the hold did not fall inside the loop";
  ASSERT_GE(h.ms, kHoldMs);
  // A rest at least every 8 ms (a poll of the pointer or of a button takes
  // a virtual millisecond, and a pass polls a few times); a loop that does
  // not rest takes none.
  EXPECT_GE(h.rests * 8, h.ms) << h.rests << " rests in " << h.ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    EveryHeldLoop, HeldDrags,
    ::testing::Values(
        HeldCase{"StrokeCapture",
                 [](HeldFixture&) {
                   UseDrawingWindowPen();
                   DrawArmed = 1;
                   const POINT a = DrawingPoint(40, 50);
                   return HeldDrag(vplat::MK_LBUTTON, a, {DrawingPoint(60, 50), DrawingPoint(60, 80)}, [] {
                     for (int i = 0; i < 50 && StrokeLen == 0; ++i) {
                       vforms::DoEvents();
                       ink::CaptureStroke();
                     }
                   });
                 }},
        HeldCase{"MovingAFontWindow",
                 [](HeldFixture& f) {
                   const int n = f.TypeAt("ab", 400, 300);
                   CurWin = static_cast<std::int16_t>(n);
                   HoverWin = FormHwnd[n];
                   HostForm = 0;
                   const RECT r = WindowRect(HoverWin);
                   const POINT a{r.left + 5, r.top + 5};
                   return HeldDrag(vplat::MK_LBUTTON, a, {POINT{a.x + 40, a.y}, POINT{a.x + 40, a.y + 25}},
                                   [] { DragMoveWindow(); });
                 }},
        HeldCase{"ResizeKeepingTheAspect",
                 [](HeldFixture& f) {
                   const int n = f.TypeAt("ab", 400, 300);
                   HeldFixture::OnBorder(n, 8);
                   const POINT a = Corner(n);
                   return HeldDrag(vplat::MK_LBUTTON, a, {POINT{a.x, a.y + 6}, POINT{a.x, a.y + 12}},
                                   [] { StartBorderResize(); });
                 }},
        HeldCase{"FreeResizeOfARoot",
                 [](HeldFixture& f) {
                   const int n = f.TypeAt("\x81\xe3", 400, 300);  // √
                   HeldFixture::OnBorder(n, 2);
                   const POINT a{Corner(n).x, Corner(n).y - 8};
                   return HeldDrag(vplat::MK_LBUTTON, a, {POINT{a.x + 20, a.y}, POINT{a.x + 40, a.y}},
                                   [] { StartBorderResize(); });
                 }},
        HeldCase{"BandResize",
                 [](HeldFixture& f) {
                   const int n = f.TypeAt("ab", 400, 300);
                   HeldFixture::OnBorder(n, 10);
                   const POINT a = Corner(n);
                   return HeldDrag(vplat::MK_RBUTTON, a, {POINT{a.x + 20, a.y + 10}, POINT{a.x + 40, a.y + 20}},
                                   [] { editing::ResizeCanvasByBand(); });
                 }},
        HeldCase{"RightDragSelection",
                 [](HeldFixture& f) {
                   f.TypeAt("ab", 400, 300);
                   f.TypeAt("cd", 520, 320);
                   HostForm = 0;
                   const POINT a = HeldFixture::MainPoint(380, 280);
                   return HeldDrag(vplat::MK_RBUTTON, a,
                                   {HeldFixture::MainPoint(450, 310), HeldFixture::MainPoint(550, 350), HeldFixture::MainPoint(640, 380)},
                                   [] { StartRightDragSelection(); });
                 }},
        HeldCase{"DrawingWindowBand",
                 [](HeldFixture&) {
                   const POINT a = DrawingPoint(40, 40);
                   return HeldDrag(vplat::MK_RBUTTON, a,
                                   {DrawingPoint(60, 50), DrawingPoint(90, 70), DrawingPoint(120, 90)},
                                   [] { ink::EncloseAndCompose(); });
                 }},
        HeldCase{"DrawingWindowPlainRightDrag",
                 [](HeldFixture&) {
                   HandOvers().TrackRightDragSelection = nullptr;
                   const POINT a = DrawingPoint(40, 40);
                   return HeldDrag(vplat::MK_RBUTTON, a,
                                   {DrawingPoint(60, 50), DrawingPoint(90, 70), DrawingPoint(120, 90)},
                                   [] { ink::EncloseAndCompose(); });
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A fast stroke, a new pointer position every 2 ms, keeps every point though
// the capture rests between its polls.
TEST_F(HeldFixture, AFastStrokeKeepsEveryPoint) {
  UseDrawingWindowPen();
  DrawArmed = 1;
  const int kPoints = 60;
  vplat::Script s;
  const POINT a = DrawingPoint(20, 30);
  vplat::SetCursorPos(a.x, a.y);
  s.Press(vplat::MK_LBUTTON, 0);
  for (int i = 1; i < kPoints; ++i) {
    const POINT p = DrawingPoint(20 + 4 * i, 30 + (i % 7) * 3);
    s.Move(p.x, p.y, i == 1 ? 10 : 2);  // the pen rests a moment where it went down
  }
  s.Release(vplat::MK_LBUTTON, 2).Wait(20);
  vplat::RunScript(s);
  vplat::PumpInput();
  for (int i = 0; i < 50 && StrokeLen == 0; ++i) {
    vforms::DoEvents();
    ink::CaptureStroke();
  }
  vplat::RunScriptToEnd();
  ASSERT_EQ(static_cast<int>(StrokeLen), 2 * kPoints + 2);
  for (int i = 0; i < kPoints; ++i) {
    EXPECT_EQ(StrokeBuffer[static_cast<std::size_t>(2 * i)], 20 + 4 * i) << i;
    EXPECT_EQ(StrokeBuffer[static_cast<std::size_t>(2 * i + 1)], 30 + (i % 7) * 3) << i;
  }
}

}  // namespace
