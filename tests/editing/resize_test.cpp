// Border drags of font and ink windows, each driven by a scripted pointer:
// the aspect-keeping resize of a text window, the free resize of a lone root
// or bar and of an ink window, the band resize of a composed window and the
// canvas enlargement.
#include <cstring>

#include "platform/core/numbers.h"
#include "tests/editing/fixture.h"
#include "tests/support/image_window.h"
#include "tests/support/pump_probe.h"

using namespace edittest;

namespace {

class ResizeTest : public EditTest {
 protected:
  // A press on window n's border (`edges`, at screen point `from`) and a drag
  // through `path` with `button`, as the mouse handling starts it.
  void BorderDrag(int n, int edges, int button, POINT from, const std::vector<POINT>& path) {
    CurWin = static_cast<std::int16_t>(n);
    HoverWin = FormHwnd[n];
    HostForm = 0;
    EdgeBits = static_cast<std::int16_t>(edges);
    EdgeCursor = static_cast<std::uint8_t>(CursorForEdges(edges));
    LoadFirstHeaderOf(n);
    Drag(button, from, path, [button] {
      if (button == vplat::MK_LBUTTON) StartBorderResize();
      else editing::ResizeCanvasByBand();
    });
    if (FormHwnd[n] != 0) StoreWindowGeometry();
  }
  static void LoadFirstHeaderOf(int n) { ElemHdr = Hdr(n, 1, 0); }
  static POINT Corner(int n) {  // the bottom-right pixel of the window
    const RECT r = WindowRect(FormHwnd[n]);
    return POINT{r.right - 1, r.bottom - 1};
  }
  static POINT Offset(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }
  static bool Visible(int n) { return vplat::IsWindowVisible(FormHwnd[n]); }
};


// ---------------------------------------------------------------------------
// Keeping the aspect ratio

struct EdgeCase {
  const char* name;
  int edges, dx, dy;
  int heightChange;
};

class AspectEdges : public ResizeTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(AspectEdges, TheGrabbedBorderChoosesTheAxis) {
  const EdgeCase& c = GetParam();
  const int n = Type("ab", 400, 300);
  Type("cd", 600, 400);  // another font window, hidden while the drag lasts
  const WindowState s0 = WinRec[n].States[0];
  const RECT before = WindowRect(FormHwnd[n]);
  const int h0 = before.bottom - before.top - 4;
  const int objects = LiveObjects(), dcs = vplat::GdiDcCount();
  const POINT from = Corner(n);
  BorderDrag(n, c.edges, vplat::MK_LBUTTON, from, {Offset(from, c.dx, c.dy)});
  // The status bar showed the size of the last frame: the requested height
  // and the width in the initial ratio, as far as the truncated element boxes
  // reach them.
  const int h = h0 + c.heightChange;
  const float aspect = static_cast<float>(s0.ContentW) / static_cast<float>(s0.ContentH);
  EXPECT_NEAR(ShowH, h, 1);
  EXPECT_NEAR(ShowW, vplat::CLng(static_cast<double>(h) * aspect), 1);
  EXPECT_NEAR(ScaleY, static_cast<float>(h) / s0.ContentH, 1.01f / s0.ContentH);
  // The top-left corner stays; the initial state is untouched; the window
  // shows its trimmed content inside its margins.
  const RECT after = WindowRect(FormHwnd[n]);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(std::memcmp(&WinRec[n].States[0], &s0, sizeof s0), 0);
  const WindowState& s1 = WinRec[n].States[1];
  EXPECT_EQ(after.right - after.left, 2 * s1.InsetX + s1.ContentW);
  EXPECT_EQ(after.bottom - after.top, 2 * s1.InsetY + s1.ContentH);
  if (c.heightChange > 0) {
    EXPECT_GT(+s1.ContentH, h0);
  }
  EXPECT_TRUE(Visible(n + 1));
  EXPECT_EQ(LiveObjects(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
  EXPECT_EQ(WinDC[11], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Borders, AspectEdges,
    ::testing::Values(EdgeCase{"Bottom", 8, 0, 10, 10}, EdgeCase{"BottomMovedSideways", 8, 10, 0, 0},
                      EdgeCase{"Right", 2, 10, 0, 10}, EdgeCase{"LeftOutwards", 1, -10, 0, 10},
                      EdgeCase{"TopOutwards", 4, 0, -10, 10}, EdgeCase{"TopLeftUp", 5, 0, -12, 12},
                      EdgeCase{"BottomLeftVertical", 9, 0, 10, 0}, EdgeCase{"BottomLeftLeftwards", 9, -10, 0, 10},
                      EdgeCase{"BottomRightSideways", 10, 10, 0, 0}, EdgeCase{"BottomRightDown", 10, 3, 15, 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResizeTest, AReleaseWithoutMovingChangesNothingAndDoesNotPause) {
  const int n = Type("ab", 400, 300);
  Type("cd", 600, 400);
  const FontWindowRecord rec = WinRec[n];
  const auto list = std::vector<std::uint8_t>(ListBytesOf(WinRec[n], 1), ListBytesOf(WinRec[n], 1) + 93);
  const RECT before = WindowRect(FormHwnd[n]);
  const DWORD t0 = vplat::GetTickCount();
  const int objects = LiveObjects(), dcs = vplat::GdiDcCount();
  BorderDrag(n, 8, vplat::MK_LBUTTON, Corner(n), {});
  EXPECT_LT(vplat::GetTickCount() - t0, 300u);
  EXPECT_EQ(std::memcmp(&WinRec[n], &rec, sizeof rec), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(ListBytesOf(WinRec[n], 1), ListBytesOf(WinRec[n], 1) + 93), list);
  const RECT after = WindowRect(FormHwnd[n]);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
  EXPECT_EQ(LiveObjects(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
}

// The finish trims to the ink by reading the window's pixels; where another
// window covers the drag room right of and below the content, those pixels
// cannot be read and count as background, also on a grey background.
TEST_F(ResizeTest, UnreadablePixelsDoNotWidenTheTrimmedContent) {
  const int n = Type("ab", 400, 300);
  WinRec[n].States[1].BackColorRef = 0xC0C0C0;
  const RECT r = WindowRect(FormHwnd[n]);
  const POINT from = Corner(n);
  // The drawing window over everything right of the content's grown width
  // and below its grown height.
  Forms[1]->Move(r.left + (r.right - r.left) + 8, r.top - 40);
  vplat::SetActiveWindow(FormHwnd[1]);
  BorderDrag(n, 8, vplat::MK_LBUTTON, from, {Offset(from, 0, 6)});
  const WindowState& s1 = WinRec[n].States[1];
  EXPECT_LE(+s1.ContentW, ShowW + 3);
  EXPECT_LE(+s1.ContentH, ShowH + 3);
}

TEST_F(ResizeTest, TheHeightStaysBetween5And220) {
  const int n = Type("ab", 400, 300);
  const POINT from = Corner(n);
  BorderDrag(n, 8, vplat::MK_LBUTTON, from, {Offset(from, 0, 400)});
  EXPECT_NEAR(ShowH, 220, 1);
  BorderDrag(n, 8, vplat::MK_LBUTTON, Corner(n), {Offset(Corner(n), 0, -400)});
  EXPECT_NEAR(ShowH, 5, 1);
}

// ---------------------------------------------------------------------------
// The width in the initial ratio, and the window while it is dragged

struct RoundCase {
  int height, width;
};

class AspectRounding : public ResizeTest, public ::testing::WithParamInterface<RoundCase> {};

// An initial content of 16 x 32 (ratio 0.5) filled by its element, so that
// the scaled box is exactly the width asked for: half a pixel goes to the
// even width.
TEST_P(AspectRounding, TheWidthIsRoundedHalfToEven) {
  const int n = Type("ab", 400, 300);
  WinRec[n].States[0].ContentW = 16;
  WinRec[n].States[0].ContentH = 32;
  std::uint8_t* initial = ListBytesOf(WinRec[n], 0);
  ElementHeader h = ReadHeaderBytes(initial);
  h.X = 0, h.Y = 0, h.W = 16, h.H = 32;
  WriteHeaderBytes(h, initial);
  const RECT r = WindowRect(FormHwnd[n]);
  const POINT from = Corner(n);
  BorderDrag(n, 8, vplat::MK_LBUTTON, from, {Offset(from, 0, GetParam().height - (r.bottom - r.top - 4))});
  EXPECT_EQ(ShowH, GetParam().height);
  EXPECT_EQ(ShowW, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Ratio, AspectRounding,
                         ::testing::Values(RoundCase{45, 22}, RoundCase{47, 24}, RoundCase{46, 23}),
                         [](const auto& info) { return "Height" + std::to_string(info.param.height); });

// While the border is dragged the window stands 30 pixels wider and higher
// than its content and every other font window is hidden; the finish shows
// them again.
TEST_F(ResizeTest, WhileDraggedTheWindowHas30PixelsOfRoomAndStandsAlone) {
  const int n = Type("ab", 400, 300);
  const int other = Type("cd", 600, 400);
  struct Frame {
    int roomW, roomH;
    bool otherShown;
  };
  std::vector<Frame> frames;
  {
    // Each move refreshes the main form: the window then shows the last frame.
    const progstart::PumpProbe probe([&] {
      if (ResizeMoved != 0 && frames.size() < 3) {
        const RECT r = WindowRect(FormHwnd[n]);
        frames.push_back(Frame{r.right - r.left - AppliedW, r.bottom - r.top - AppliedH, Visible(other)});
      }
    });
    const POINT from = Corner(n);
    BorderDrag(n, 8, vplat::MK_LBUTTON, from, Steps(from, Offset(from, 0, 12), 3));
  }
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_FALSE(frames[i].otherShown) << i;
    if (i == 0) continue;  // the first refresh comes before the first frame
    EXPECT_EQ(frames[i].roomW, 30) << i;
    EXPECT_EQ(frames[i].roomH, 30) << i;
  }
  EXPECT_TRUE(Visible(other));
}

TEST(AspectLimit, AVeryFlatTextStopsItsHeightBeforeTheWidthOverflows) {
  EXPECT_EQ(editing::MaxHeightForAspect(1.0f), 220);
  for (float aspect : {150.0f, 240.0f, 1000.0f, 7000.0f, 32000.0f}) {
    const int h = editing::MaxHeightForAspect(aspect);
    ASSERT_GE(h, 1);
    EXPECT_LE(vplat::CLng(static_cast<double>(h) * aspect) + 29, 32767) << aspect;
    if (h < 220 && aspect < 32737.0f) {
      EXPECT_GT(vplat::CLng(static_cast<double>(h + 1) * aspect) + 30, 32767) << aspect;
    }
  }
  EXPECT_EQ(editing::MaxHeightForAspect(240.0f), 136);
}

// ---------------------------------------------------------------------------
// Free resize of a lone root or bar

TEST_F(ResizeTest, ARootFollowsThePointerWithinItsLimits) {
  const int n = Type("\x81\xe3", 400, 300);  // √, 37 x 18
  ASSERT_EQ(+WinRec[n].States[1].ContentW, 37);
  Type("cd", 600, 400);
  const int objects = LiveObjects();
  const POINT from = Offset(Corner(n), 0, -8);  // the right edge
  // 313 to the right passes 320; 20 back stays at 320 (the sum is still
  // 30 over); 15 further back gives 315.
  BorderDrag(n, 2, vplat::MK_LBUTTON, from, {Offset(from, 313, 5), Offset(from, 293, 9), Offset(from, 278, 0)});
  EXPECT_EQ(ShowW, 315);
  EXPECT_EQ(ShowH, 18);  // the right edge changes the width only
  const WindowState& s1 = WinRec[n].States[1];
  EXPECT_GT(+s1.ContentW, 300);
  EXPECT_EQ(+Hdr(n, 1).W, +s1.ContentW);
  EXPECT_EQ(+WinRec[n].States[0].ContentW, 37);  // the initial state stays
  const RECT r = WindowRect(FormHwnd[n]);
  EXPECT_EQ(r.right - r.left, s1.ContentW + 2 * s1.InsetX);
  EXPECT_TRUE(Visible(n + 1));
  EXPECT_EQ(LiveObjects(), objects);
  EXPECT_EQ(WinDC[11], 0u);
}

TEST_F(ResizeTest, TheFreeDragGoesOnWhileTheOtherButtonIsHeld) {
  const int n = Type("\x81\xe3", 400, 300);  // √, 37 x 18
  CurWin = static_cast<std::int16_t>(n);
  HoverWin = FormHwnd[n];
  HostForm = 0;
  EdgeBits = 10;
  LoadFirstHeaderOf(n);
  const POINT from = Corner(n);
  vplat::SetCursorPos(from.x, from.y);
  vplat::Script s;
  s.Press(vplat::MK_LBUTTON, 0)
      .Move(from.x + 20, from.y + 10)
      .Press(vplat::MK_RBUTTON)
      .Release(vplat::MK_LBUTTON)
      .Move(from.x + 50, from.y + 30)  // only the right button is down now
      .Release(vplat::MK_RBUTTON)
      .Move(from.x + 90, from.y + 60);  // both up: no longer followed
  vplat::RunScript(s);
  vplat::PumpInput();
  StartBorderResize();
  vplat::RunScriptToEnd();
  EXPECT_EQ(ShowW, 37 + 50);
  EXPECT_EQ(ShowH, 18 + 30);
}

TEST_F(ResizeTest, ABarOfFixedThicknessKeepsItsHeight) {
  const int n = Type("\x81\x7c", 400, 300);  // －, a horizontal bar 16 x 1
  ASSERT_EQ(Hdr(n, 1).Kind, kKindHorizontalBar);
  std::uint8_t* list = ListBytesOf(WinRec[n], 1);
  list[15] = 2;  // line thickness 2
  const POINT from = Corner(n);
  BorderDrag(n, 10, vplat::MK_LBUTTON, from, {Offset(from, 40, 15), Offset(from, 44, 30)});
  EXPECT_EQ(ShowW, 16 + 44);
  EXPECT_EQ(ShowH, 2);
  EXPECT_EQ(+WinRec[n].States[1].ContentW, 60);
  EXPECT_EQ(+WinRec[n].States[1].ContentH, 2);
  EXPECT_EQ(+WinRec[n].LineWidth, 2);
}

struct BarCase {
  const char* name;
  const char* text;
  int thickness;  // 1 to 3 fixed, above 100 automatic
  int dx, dy;     // the bottom-right corner moved by
  int w, h;       // the size kept
};

class BarLimits : public ResizeTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarLimits, TheSizeStaysWithinTheLimitsOfItsKind) {
  const BarCase& c = GetParam();
  const int n = Type(c.text, 300, 200);
  ListBytesOf(WinRec[n], 1)[15] = static_cast<std::uint8_t>(c.thickness);
  const POINT from = Corner(n);
  BorderDrag(n, 10, vplat::MK_LBUTTON, from, {Offset(from, c.dx / 2, c.dy / 2), Offset(from, c.dx, c.dy)});
  EXPECT_EQ(ShowW, c.w);
  EXPECT_EQ(ShowH, c.h);
  EXPECT_EQ(+WinRec[n].States[1].ContentW, c.w);
  EXPECT_EQ(+WinRec[n].States[1].ContentH, c.h);
}

// A typed "－" is a horizontal bar 16 x 1, a typed "｜" a vertical bar 1 x 16.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BarLimits,
    ::testing::Values(BarCase{"VerticalOfThickness1KeepsItsWidth", "\x81\x62", 1, 30, 40, 1, 56},
                      BarCase{"HorizontalAtMost450By25", "\x81\x7c", 101, 600, 100, 450, 25},
                      BarCase{"HorizontalAtLeast8By1", "\x81\x7c", 101, -200, -200, 8, 1},
                      BarCase{"VerticalAtMost25By250", "\x81\x62", 101, 100, 400, 25, 250},
                      BarCase{"VerticalAtLeast1By8", "\x81\x62", 101, -200, -200, 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Free resize of an ink window

class InkResize : public ResizeTest {
 protected:
  // An ink window of ink 100 x 41 with two character boxes.
  void MakeInkWindow() {
    Forms[1]->Move(300, 40);  // room below for the longer drags
    StrokeBuffer.assign(kStrokeBufferSize, 0);
    const std::int16_t pts[] = {300, 200, 399, 240, kStrokeEnd, kStrokeEnd};
    std::copy(std::begin(pts), std::end(pts), StrokeBuffer.begin());
    StrokeLen = StrokeLenUp = 6;
    ink::ConvertNewStrokes();
    ASSERT_EQ(NextInkWinIdx, 1);
    InkWindowRecord& rec = InkWinRec[0];
    ASSERT_EQ(rec.SpanX[0] + 1, 100);
    for (int c = 0; c < 2; ++c) {
      const HANDLE heap = vplat::HeapCreate(0, 80, 0);
      rec.BoxHeap[c] = static_cast<std::uint32_t>(heap);
      rec.BoxPtr[c] = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, 80);
    }
    rec.BoxCount = 2;
    const std::int16_t boxes[2][4] = {{7, 3, 5, 20}, {50, 10, 33, 25}};
    for (int i = 0; i < 2; ++i)
      for (int c = 0; c < 2; ++c) vplat::RtlMoveMemory(rec.BoxPtr[c] + i * 40 + 24, boxes[i], 8);
  }
  std::array<std::int16_t, 4> Box(int copy, int i) {
    std::array<std::int16_t, 4> v{};
    vplat::RtlMoveMemory(v.data(), InkWinRec[0].BoxPtr[copy] + i * 40 + 24, 8);
    return v;
  }
  void InkDrag(int edges, const std::vector<POINT>& steps) {
    HoverWin = InkFormHwnd[0];
    HostForm = 1;
    CurInkWin = 0;
    EdgeBits = static_cast<std::int16_t>(edges);
    const RECT r = WindowRect(HoverWin);
    const POINT from{r.right - 1, r.bottom - 1};
    std::vector<POINT> path;
    for (const POINT& d : steps) path.push_back(Offset(from, d.x, d.y));
    Drag(vplat::MK_LBUTTON, from, path, [] { editing::ResizeInkWindow(); });
  }
};

TEST_F(InkResize, BoxesScaleFromTheirInitialExtentEachTime) {
  MakeInkWindow();
  const int objects = LiveObjects();
  InkDrag(2, {{30, 4}, {50, 0}});  // the right edge: 100 -> 150
  EXPECT_EQ(+InkWinRec[0].SpanX[1], 149);
  EXPECT_EQ(+InkWinRec[0].SpanY[1], 40);
  // x 7 * 1.5 = 10.5 -> 10, w 5 * 1.5 = 7.5 -> 8 (ties to even).
  EXPECT_EQ(Box(1, 0), (std::array<std::int16_t, 4>{10, 3, 8, 20}));
  EXPECT_EQ(Box(1, 1), (std::array<std::int16_t, 4>{75, 10, 50, 25}));
  const RECT r = WindowRect(InkFormHwnd[0]);
  EXPECT_EQ(r.right - r.left, 154);
  InkDrag(2, {{-50, 0}});  // back to 100: the initial boxes exactly
  EXPECT_EQ(Box(1, 0), (std::array<std::int16_t, 4>{7, 3, 5, 20}));
  EXPECT_EQ(Box(0, 0), (std::array<std::int16_t, 4>{7, 3, 5, 20}));
  EXPECT_EQ(LiveObjects(), objects);
}

TEST_F(InkResize, APressWithoutMovingKeepsTheRecordAfterAnotherWindowsDrag) {
  MakeInkWindow();
  // A root on the main form is dragged first, leaving its sizes behind.
  const int n = Type("\x81\xe3", 400, 300);
  BorderDrag(n, 10, vplat::MK_LBUTTON, Corner(n), {Offset(Corner(n), 60, 40)});
  ASSERT_NE(BandW, 100);
  const InkWindowRecord before = InkWinRec[0];
  InkDrag(2, {});
  EXPECT_EQ(std::memcmp(&InkWinRec[0], &before, sizeof before), 0);
  EXPECT_EQ(Box(1, 0), (std::array<std::int16_t, 4>{7, 3, 5, 20}));
}

TEST_F(InkResize, LimitsFollowTheInitialExtent) {
  MakeInkWindow();
  InkDrag(10, {{-200, -200}});
  EXPECT_EQ(InkWinRec[0].SpanX[1] + 1, 10);
  EXPECT_EQ(InkWinRec[0].SpanY[1] + 1, 10);
  InkDrag(10, {{400, 400}});
  EXPECT_EQ(InkWinRec[0].SpanX[1] + 1, 350);
  EXPECT_EQ(InkWinRec[0].SpanY[1] + 1, 300);
}

// ---------------------------------------------------------------------------
// Band resize and canvas enlargement of a composed window

class BandResize : public ResizeTest {
 protected:
  int Composed() {
    const int a = Type("ab", 400, 300);
    const int b = Type("cd", 470, 330);
    SelCount = 2;
    SelList[0] = static_cast<std::int16_t>(a);
    SelList[1] = static_cast<std::int16_t>(b);
    const POINT p = HostPoint(MainPoint(390, 290)), q = HostPoint(MainPoint(600, 400));
    BandL = p.x, BandT = p.y, BandR = q.x, BandB = q.y;
    editing::ComposeWindowsInBand();
    const int n = NextWinIdx - 1;
    Forms[n]->Move(500, 150);
    return n;
  }
};

TEST_F(BandResize, TheKeptSizeKeepsTheAspectAndStepsAddByTheirLargerPart) {
  const int n = Composed();
  const RECT r = WindowRect(FormHwnd[n]);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ASSERT_LE(h, w);
  const float aspect = static_cast<float>(h) / static_cast<float>(w);
  const WindowState s0 = WinRec[n].States[0];
  const int objects = LiveObjects(), dcs = vplat::GdiDcCount();
  const POINT from = Corner(n);
  // 30 down, then 50 to the right: both edges move by 80.
  BorderDrag(n, 10, vplat::MK_LBUTTON, from, {Offset(from, 0, 30), Offset(from, 50, 30)});
  EXPECT_EQ(ShowW, w + 80);
  EXPECT_EQ(ShowH, vplat::CLng(static_cast<double>(aspect) * (w + 80)));
  // Rendered from the initial list at that size, trimmed, inside its margins.
  EXPECT_FLOAT_EQ(ScaleX, static_cast<float>(w + 80) / s0.ContentW);
  const WindowState& s1 = WinRec[n].States[1];
  const RECT after = WindowRect(FormHwnd[n]);
  EXPECT_EQ(after.left, r.left);
  EXPECT_EQ(after.top, r.top);
  EXPECT_EQ(after.right - after.left, 2 * s1.InsetX + s1.ContentW);
  EXPECT_GT(+s1.ContentW, +s0.ContentW);
  EXPECT_EQ(std::memcmp(&WinRec[n].States[0], &s0, sizeof s0), 0);
  int ink = 0;
  for (int y = 0; y < s1.ContentH; ++y)
    for (int x = 0; x < s1.ContentW; ++x) ink += WindowPixel(n, s1.InsetX + x, s1.InsetY + y) != 0xFFFFFF;
  EXPECT_GT(ink, 40);
  EXPECT_EQ(LiveObjects(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
  EXPECT_EQ(Forms[0]->MousePointer(), vforms::kPointerArrow);
}

TEST_F(BandResize, TheKeptSizeStopsAt350And10) {
  const int n = Composed();
  const RECT r = WindowRect(FormHwnd[n]);
  const float aspect = static_cast<float>(r.bottom - r.top) / static_cast<float>(r.right - r.left);
  BorderDrag(n, 2, vplat::MK_LBUTTON, Corner(n), {Offset(Corner(n), 600, 0)});
  EXPECT_EQ(ShowW, 350);  // the aspect gives way at the limit
  EXPECT_EQ(ShowH, std::min(300, vplat::CLng(static_cast<double>(aspect) * (r.right - r.left + 600))));
  BorderDrag(n, 10, vplat::MK_LBUTTON, Corner(n), {Offset(Corner(n), -900, -900)});
  EXPECT_EQ(ShowW, 10);
  EXPECT_EQ(ShowH, 10);
}

struct KeptCase {
  const char* name;
  int w, h;     // the window's outer size
  bool images;  // a window of one image
  int edges, dx, dy;
  int keptW, keptH;
};

class KeptSize : public BandResize, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptSize, FollowsTheShapeOfTheWindow) {
  const KeptCase& c = GetParam();
  const int n = Composed();
  if (c.images) progstart::MakeImageOnly(n, c.w, c.h);
  Forms[n]->SetSize(c.w, c.h);
  BorderDrag(n, c.edges, vplat::MK_LBUTTON, Corner(n), {Offset(Corner(n), c.dx, c.dy)});
  EXPECT_EQ(ShowW, c.keptW);
  EXPECT_EQ(ShowH, c.keptH);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, KeptSize,
    ::testing::Values(KeptCase{"TallTextWidthFollowsHeight", 30, 60, false, 8, 0, 20, 40, 80},
                      KeptCase{"WideTextTieGoesToEven", 100, 50, false, 2, 5, 0, 105, 52},
                      KeptCase{"ImageKeepsNoAspect", 60, 40, true, 2, 30, 9, 90, 40},
                      KeptCase{"ImageCornerTakesBothSteps", 60, 40, true, 10, 30, 9, 90, 49}),
    [](const auto& info) { return std::string(info.param.name); });

// The canvas copy reads the window from the screen: what another window
// covers comes out white in the new canvas.
TEST_F(BandResize, ACanvasEnlargementLeavesCoveredPixelsWhite) {
  const int n = Composed();
  Forms[n]->SetBackColor(0x0000FF);
  Forms[n]->Cls();  // the content all red
  const RECT r = WindowRect(FormHwnd[n]);
  const int half = (r.right - r.left) / 2;
  Forms[1]->Move(r.left + half, r.top - 50);
  vplat::SetActiveWindow(FormHwnd[1]);
  BorderDrag(n, 8, vplat::MK_RBUTTON, Corner(n), {Offset(Corner(n), 0, 12)});
  Forms[1]->Move(300, 720);
  const WindowState& s1 = WinRec[n].States[1];
  const std::uint32_t red = vplat::PixelFromColor(0x0000FF) & 0xFFFFFF;
  EXPECT_EQ(WindowPixel(n, s1.InsetX + 2, s1.InsetY + 2), red);
  EXPECT_EQ(WindowPixel(n, half + 2, s1.InsetY + 2), 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(n, s1.InsetX + s1.ContentW - 2, s1.InsetY + s1.ContentH - 2), 0xFFFFFFu);
}

TEST_F(BandResize, APressWithoutMovingLeavesTheWindowAndReleasesItsDC) {
  const int n = Composed();
  const FontWindowRecord rec = WinRec[n];
  const int dcs = vplat::GdiDcCount();
  BorderDrag(n, 10, vplat::MK_LBUTTON, Corner(n), {});
  EXPECT_EQ(DragMoves, 0);
  EXPECT_EQ(WinDC[11], 0u);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
  FontWindowRecord now = WinRec[n];
  now.WinLeft = rec.WinLeft, now.WinTop = rec.WinTop;  // the press stores the geometry
  EXPECT_EQ(std::memcmp(&now, &rec, sizeof rec), 0);
}

TEST_F(BandResize, TheCanvasGrowsRoundTheUnchangedContent) {
  const int n = Composed();
  const WindowState s1 = WinRec[n].States[1];
  std::vector<std::uint32_t> content;
  for (int y = 0; y < s1.ContentH; ++y)
    for (int x = 0; x < s1.ContentW; ++x) content.push_back(WindowPixel(n, s1.InsetX + x, s1.InsetY + y));
  const RECT r = WindowRect(FormHwnd[n]);
  const int objects = LiveObjects(), dcs = vplat::GdiDcCount();
  // The bottom-right corner 45 right and 21 down (the right button).
  BorderDrag(n, 10, vplat::MK_RBUTTON, Corner(n), {Offset(Corner(n), 45, 0), Offset(Corner(n), 45, 21)});
  const RECT after = WindowRect(FormHwnd[n]);
  const int w = r.right - r.left + 45, h = r.bottom - r.top + 21;
  EXPECT_EQ(after.right - after.left, w);
  EXPECT_EQ(after.bottom - after.top, h);
  EXPECT_EQ(after.left, r.left);
  const WindowState& now = WinRec[n].States[1];
  EXPECT_EQ(+now.InsetX, vplat::CInt((w - s1.ContentW) / 2.0));
  EXPECT_EQ(+now.InsetY, vplat::CInt((h - s1.ContentH) / 2.0));
  EXPECT_EQ(+now.ContentW, +s1.ContentW);
  std::vector<std::uint32_t> moved;
  for (int y = 0; y < s1.ContentH; ++y)
    for (int x = 0; x < s1.ContentW; ++x) moved.push_back(WindowPixel(n, now.InsetX + x, now.InsetY + y));
  EXPECT_EQ(moved, content);
  EXPECT_EQ(LiveObjects(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
  // A band smaller than the content: exactly the content, margins 0.
  BorderDrag(n, 10, vplat::MK_RBUTTON, Corner(n), {Offset(Corner(n), -200, -200)});
  const RECT small = WindowRect(FormHwnd[n]);
  EXPECT_EQ(small.right - small.left, +s1.ContentW);
  EXPECT_EQ(+WinRec[n].States[1].InsetX, 0);
}

// Reading every pixel of the content back takes a second and more for a
// large picture: the pointer waits while the canvas is made again.
TEST_F(BandResize, TheNewCanvasIsMadeUnderTheWaitPointer) {
  const int n = Composed();
  const RECT r = WindowRect(FormHwnd[n]);
  const int w = r.right - r.left + 45;
  std::vector<std::uint32_t> atNewSize;
  vplat::SetExposeListener([&](HWND h, const std::vector<RECT>&) {
    if (h == FormHwnd[n] && WindowRect(h).right - WindowRect(h).left == w)
      atNewSize.push_back(vplat::CurrentCursorShape());
  });
  BorderDrag(n, 10, vplat::MK_RBUTTON, Corner(n), {Offset(Corner(n), 45, 0), Offset(Corner(n), 45, 21)});
  vplat::SetExposeListener(nullptr);
  ASSERT_EQ(WindowRect(FormHwnd[n]).right - WindowRect(FormHwnd[n]).left, w);
  ASSERT_FALSE(atNewSize.empty());
  for (std::uint32_t shape : atNewSize) EXPECT_EQ(shape, vplat::IDC_WAIT);
  EXPECT_NE(vplat::CurrentCursorShape(), vplat::IDC_WAIT);
}

}  // namespace

namespace {

struct SpareCase {
  int dx;       // right edge moved by
  int spare;    // canvas width less the content width
  int marginX;  // half of it, ties to even
};

class CanvasSpare : public BandResize, public ::testing::WithParamInterface<SpareCase> {};

TEST_P(CanvasSpare, TheLeftMarginIsHalfTheSpareRoom) {
  const int n = Composed();
  const WindowState s1 = WinRec[n].States[1];
  const RECT r = WindowRect(FormHwnd[n]);
  ASSERT_EQ(r.right - r.left, s1.ContentW + 4);
  BorderDrag(n, 2, vplat::MK_RBUTTON, Corner(n), {Offset(Corner(n), GetParam().dx, 0)});
  const RECT after = WindowRect(FormHwnd[n]);
  EXPECT_EQ(after.right - after.left - s1.ContentW, GetParam().spare);
  EXPECT_EQ(+WinRec[n].States[1].InsetX, GetParam().marginX);
  EXPECT_EQ(+WinRec[n].States[1].InsetY, 2);  // the height kept: 4 spare rows
}

INSTANTIATE_TEST_SUITE_P(Rounding, CanvasSpare,
                         ::testing::Values(SpareCase{1, 5, 2}, SpareCase{3, 7, 4}, SpareCase{-3, 1, 0},
                                           SpareCase{-1, 3, 2}));

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The stacking of the font windows after a finished resize

enum class Contents { Text, RootOrBar, Picture, SeveralElements };

struct StackCase {
  const char* name;
  Contents contents;
  bool onTop;  // the resized window in front of both others; else between them
};
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class StackAfterResize : public BandResize, public ::testing::WithParamInterface<StackCase> {
 protected:
  // The font windows among the main form's children, front to back.
  static std::vector<HWND> FontOrder() {
    std::vector<HWND> order;
    for (HWND h : vplat::ChildWindows(FormHwnd[0]))
      for (int i = kFirstFontWin; i < NextWinIdx; ++i)
        if (FormHwnd[i] == h) order.push_back(h);
    return order;
  }
  static void Raise(int n) {
    vplat::SetWindowPos(FormHwnd[n], vplat::HWND_TOP, 0, 0, 0, 0,
                        vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE);
  }
  // The screen points a region covers, as a mask over the whole screen.
  static std::vector<bool> Mask(const std::vector<RECT>& region) {
    const vplat::Surface& s = vplat::Screen();
    std::vector<bool> m(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), false);
    for (const RECT& r : region)
      for (int y = std::max<int>(0, r.top); y < std::min<int>(s.height, r.bottom); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(s.width, r.right); ++x)
          m[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x)] = true;
    return m;
  }
  // The window made for the case at (400, 300) of the main form's client
  // area, and the drag that resizes it: the bottom edge 50 pixels down for a
  // text, the right edge 40 pixels right otherwise.
  int Resized(Contents c) {
    int n = 0;
    switch (c) {
      case Contents::Text: n = Type("ii", 400, 300); break;
      case Contents::RootOrBar: n = Type("\x81\xE3", 400, 300); break;
      case Contents::Picture: {
        n = Type("ab", 400, 300);
        const WindowState& s1 = WinRec[n].States[1];
        progstart::MakeImageOnly(n, s1.ContentW, s1.ContentH);
        break;
      }
      case Contents::SeveralElements:
        n = Composed();
        Forms[n]->Move(400, 300);
        // The composed windows out of the way.
        Forms[n - 2]->Move(20, 20);
        Forms[n - 1]->Move(160, 20);
        break;
    }
    return n;
  }
  void DragBorder(int n, Contents c) {
    const RECT r = WindowRect(FormHwnd[n]);
    if (c == Contents::Text) {
      const POINT from{(r.left + r.right) / 2, r.bottom - 1};
      BorderDrag(n, 8, vplat::MK_LBUTTON, from, Steps(from, Offset(from, 0, 50), 5));
    } else {
      const POINT from{r.right - 1, (r.top + r.bottom) / 2};
      BorderDrag(n, 2, vplat::MK_LBUTTON, from, Steps(from, Offset(from, 40, 0), 4));
    }
  }
};

TEST_P(StackAfterResize, TheOrderStaysAndTheScreenShowsWhatThePointerHits) {
  const StackCase& c = GetParam();
  const int n = Resized(c.contents);
  // Two wide windows overlapping the resized one's top-left part, which
  // stays where it is: one made before and one after it.
  const int back = Type("WWWWWW", 370, 290);
  const int front = Type("WWWWWW", 410, 315);
  Raise(back);
  if (c.onTop) {
    Raise(front);
    Raise(n);
  } else {
    Raise(n);
    Raise(front);
  }
  const std::vector<HWND> before = FontOrder();
  ASSERT_GE(before.size(), 3u);
  ASSERT_EQ(before[c.onTop ? 0 : 1], FormHwnd[n]);
  const RECT r0 = WindowRect(FormHwnd[n]);

  DragBorder(n, c.contents);
  const RECT r1 = WindowRect(FormHwnd[n]);
  ASSERT_GT((r1.right - r1.left) * (r1.bottom - r1.top), (r0.right - r0.left) * (r0.bottom - r0.top))
      << "the window did not grow";
  EXPECT_TRUE(Visible(back));
  EXPECT_TRUE(Visible(front));
  EXPECT_EQ(FontOrder(), before) << "the stacking changed";

  // The screen as a repaint from nothing would paint it, every window's
  // visible region as cut afresh, and at every point of the three windows
  // the picture of the window the pointer's hit test finds there.
  EXPECT_TRUE(vplat::Screen().px == vplat::RepaintedScreen().px) << "the screen is not the stacking's";
  for (int w : {n, back, front}) {
    std::vector<RECT> kept, fresh;
    vplat::VisibleRegion(FormHwnd[w], true, kept);
    vplat::VisibleRegionAfresh(FormHwnd[w], true, fresh);
    EXPECT_TRUE(Mask(kept) == Mask(fresh)) << "window " << w;
  }
  RECT all = r1;
  for (int w : {back, front}) {
    const RECT r = WindowRect(FormHwnd[w]);
    all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
  }
  int wrong = 0, resizedShown = 0;
  for (int y = all.top; y < all.bottom; ++y)
    for (int x = all.left; x < all.right; ++x) {
      const HWND hit = vplat::WindowFromPoint(POINT{x, y});
      if (hit != FormHwnd[n] && hit != FormHwnd[back] && hit != FormHwnd[front]) continue;
      const RECT client = vplat::ClientScreenRect(hit);
      const vplat::Surface* kept = vplat::PersistentImage(hit);
      ASSERT_NE(kept, nullptr);
      const int cx = x - client.left, cy = y - client.top;
      if (!kept->Contains(cx, cy)) continue;
      wrong += (vplat::Screen().At(x, y) & 0xFFFFFF) != (kept->At(cx, cy) & 0xFFFFFF);
      resizedShown += hit == FormHwnd[n];
    }
  EXPECT_EQ(wrong, 0) << "points where the screen shows another window than the hit test finds";
  EXPECT_GT(resizedShown, 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, StackAfterResize,
    ::testing::Values(StackCase{"TextOnTop", Contents::Text, true},
                      StackCase{"TextInTheMiddle", Contents::Text, false},
                      StackCase{"RootOnTop", Contents::RootOrBar, true},
                      StackCase{"RootInTheMiddle", Contents::RootOrBar, false},
                      StackCase{"PictureOnTop", Contents::Picture, true},
                      StackCase{"PictureInTheMiddle", Contents::Picture, false},
                      StackCase{"SeveralElementsOnTop", Contents::SeveralElements, true},
                      StackCase{"SeveralElementsInTheMiddle", Contents::SeveralElements, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
