// Composing font windows: which elements are taken, where they go, the
// picture and colours of the new window, and what stays of the sources.
#include <cstring>

#include "platform/desktop/surface.h"
#include "tests/editing/fixture.h"

using namespace edittest;

namespace {

class ComposeTest : public EditTest {
 protected:
  // Composes SelList = wins with the band given in main-form client
  // coordinates (converted to the host-window coordinates composing reads).
  void Compose(std::vector<int> wins, RECT clientBand) {
    SelCount = 0;
    for (int w : wins) SelList[SelCount++] = static_cast<std::int16_t>(w);
    const POINT a = HostPoint(MainPoint(clientBand.left, clientBand.top));
    const POINT b = HostPoint(MainPoint(clientBand.right, clientBand.bottom));
    BandL = a.x, BandT = a.y, BandR = b.x, BandB = b.y;
    editing::ComposeWindowsInBand();
  }
  // The client rectangle of an element of window n (inclusive edges).
  static RECT ElementBox(int n, int index) {
    const ElementHeader h = Hdr(n, 1, index);
    const WindowState& st = WinRec[n].States[1];
    const RECT w = WindowRect(FormHwnd[n]);
    const POINT o = HostPoint(POINT{w.left, w.top});
    // Host-window coordinates back to client ones.
    const int x = o.x - FrameCX + st.InsetX + h.X, y = o.y - FrameCY - CaptionCY + st.InsetY + h.Y;
    return RECT{x, y, x + h.W - 1, y + h.H - 1};
  }
  static std::vector<std::uint8_t> ListOf(int n, int state) {
    const std::uint8_t* p = ListBytesOf(WinRec[n], state);
    return p ? std::vector<std::uint8_t>(p, p + WinRec[n].ListBytes) : std::vector<std::uint8_t>{};
  }
};

TEST_F(ComposeTest, TwoWindowsBecomeOneHoldingBothAt224And8) {
  const int a = Type("ab", 400, 300);
  const int b = Type("cd", 470, 340);
  const FontWindowRecord srcA = WinRec[a];
  const auto listA = ListOf(a, 1);
  const RECT wa = WindowRect(FormHwnd[a]);
  Compose({a, b}, RECT{390, 290, 600, 400});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, b + 1);
  const FontWindowRecord& r = WinRec[n];
  EXPECT_EQ(r.Origin, kOriginComposed);
  EXPECT_EQ(+r.ElementCount, 2);
  EXPECT_EQ(r.TypeBits, kTypeText);
  EXPECT_EQ(+r.Bold, 0);
  // Both lists hold the same bytes in heaps of their own.
  EXPECT_EQ(ListOf(n, 0), ListOf(n, 1));
  EXPECT_NE(+r.States[0].ListHeap, +r.States[1].ListHeap);
  EXPECT_EQ(+r.ListBytes, 2 * kTextElementLength);
  // The elements lie as on the screen: b's is 70 right and 40 below a's.
  const ElementHeader e0 = Hdr(n, 0, 0), e1 = Hdr(n, 0, 1);
  EXPECT_EQ(+e0.X, 0);
  EXPECT_EQ(+e0.Y, 0);
  EXPECT_EQ(e1.X - e0.X, 70);
  EXPECT_EQ(e1.Y - e0.Y, 40);
  EXPECT_EQ(ReadTextBytes(ListBytesOf(r, 0) + kElementHeaderBytes).Text[0], 'a');
  // At (224, 8), margins 2, the picture of both contents.
  const RECT nw = WindowRect(FormHwnd[n]);
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  EXPECT_EQ(nw.left - client.left, 224);
  EXPECT_EQ(nw.top - client.top, 8);
  EXPECT_EQ(+r.States[1].InsetX, 2);
  EXPECT_EQ(+r.States[1].ContentW, 70 + e1.W);
  // A pixel of a's content shows at the same place within the new window.
  int same = 0, ink = 0;
  for (int y = 0; y < e0.H; ++y)
    for (int x = 0; x < e0.W; ++x) {
      const std::uint32_t p = WindowPixel(n, 2 + x, 2 + y);
      same += p == ScreenAt(POINT{wa.left + 2 + x, wa.top + 2 + y});
      ink += p != 0xFFFFFF;
    }
  EXPECT_EQ(same, e0.W * e0.H);
  EXPECT_GT(ink, 10);
  // The sources are unchanged.
  EXPECT_EQ(std::memcmp(&WinRec[a], &srcA, sizeof srcA), 0);
  EXPECT_EQ(ListOf(a, 1), listA);
  EXPECT_EQ(CurWin, n);
  EXPECT_EQ(Forms[0]->MousePointer(), vforms::kPointerArrow);
}

struct TouchCase {
  const char* name;
  int offset;  // band left minus the second element's left column
  int taken;
};

class Touching : public ComposeTest, public ::testing::WithParamInterface<TouchCase> {};

// A composed window of two elements; a band over the first and up to the
// second's first column takes both; one pixel short takes the first only,
// moved to (0, 0).
TEST_P(Touching, AnElementTouchingTheBandIsTaken) {
  const int a = Type("ab", 400, 300);
  const int b = Type("cd", 470, 340);
  Compose({a, b}, RECT{390, 290, 600, 400});
  const int c = NextWinIdx - 1;
  Forms[c]->Move(300, 150);
  const RECT e0 = ElementBox(c, 0), e1 = ElementBox(c, 1);
  // The band runs from above the first element to the left of the second
  // (its right edge at e1.left - offset), over every row of both.
  Compose({c}, RECT{e0.left - 5, e0.top - 5, e1.left - GetParam().offset, e1.bottom + 5});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, c + 1);
  EXPECT_EQ(+WinRec[n].ElementCount, GetParam().taken);
  if (GetParam().taken == 1) {
    const ElementHeader h = Hdr(n, 0, 0);
    EXPECT_EQ(+h.X, 0);
    EXPECT_EQ(+h.Y, 0);
    EXPECT_EQ(+WinRec[n].States[0].ContentW, e0.right - e0.left + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, Touching,
                         ::testing::Values(TouchCase{"OnTheFirstColumn", 0, 2}, TouchCase{"OnePixelShort", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposeTest, WhereContentsOverlapTheMoreRecentWindowsPixelsShow) {
  const int a = Type("ab", 400, 300);
  const int b = Type("cd", 410, 305);
  // Plain colours to tell them apart; the older window lies on top.
  Forms[a]->SetBackColor(0x0000FF);
  Forms[a]->Cls();
  Forms[b]->SetBackColor(0x00FF00);
  Forms[b]->Cls();
  vplat::SetActiveWindow(FormHwnd[a]);
  Compose({a, b}, RECT{390, 290, 600, 400});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, b + 1);
  // The union's corner is a's content corner; b's starts 10, 5 further.
  EXPECT_EQ(WindowPixel(n, 2 + 3, 2 + 2), vplat::PixelFromColor(0x0000FF) & 0xFFFFFF);
  EXPECT_EQ(WindowPixel(n, 2 + 12, 2 + 7), vplat::PixelFromColor(0x00FF00) & 0xFFFFFF);
}

TEST_F(ComposeTest, APartHiddenOffTheScreenComesOutInTheBackColour) {
  const int a = Type("ab", 400, 300);
  Forms[a]->SetBackColor(0x0000FF);
  Forms[a]->Cls();
  Forms[0]->Move(-410, 0);  // a's left part leaves the screen
  const RECT w = WindowRect(FormHwnd[a]);
  ASSERT_LT(w.left, 0);
  Compose({a}, RECT{390, 290, 600, 400});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, a + 1);
  Forms[0]->Move(0, 0);
  const int hidden = -w.left - 2;  // content columns off the screen
  EXPECT_EQ(WindowPixel(n, 2, 2), 0xFFFFFFu);
  EXPECT_EQ(WindowPixel(n, 2 + hidden + 1, 2), vplat::PixelFromColor(0x0000FF) & 0xFFFFFF);
}

TEST_F(ComposeTest, APartUnderAnotherTopLevelWindowComesOutInTheBackColour) {
  const int a = Type("ab", 400, 300);
  Forms[a]->SetBackColor(0x0000FF);
  Forms[a]->Cls();
  // The drawing window over a's right half.
  const RECT w = WindowRect(FormHwnd[a]);
  const int half = (w.right - w.left) / 2;
  Forms[1]->Move(w.left + half, w.top - 50);
  vplat::SetActiveWindow(FormHwnd[1]);
  const std::uint32_t red = vplat::PixelFromColor(0x0000FF) & 0xFFFFFF;
  ASSERT_NE(ScreenAt(POINT{w.left + half + 3, w.top + 3}), red);
  Compose({a}, RECT{390, 290, 600, 400});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, a + 1);
  Forms[1]->Move(300, 720);
  EXPECT_EQ(WindowPixel(n, 2 + 1, 2 + 1), red);
  EXPECT_EQ(WindowPixel(n, half + 2, 2 + 1), 0xFFFFFFu);
}

struct ColourCase {
  const char* name;
  std::int32_t ink1, back1, ink2, back2, ink, back;
};

class Colours : public ComposeTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(Colours, FollowTheRules) {
  const ColourCase& c = GetParam();
  const int a = Type("ab", 400, 300);
  const int b = Type("cd", 470, 340);
  WinRec[a].States[1].InkColorRef = c.ink1;
  WinRec[a].States[1].BackColorRef = c.back1;
  WinRec[b].States[1].InkColorRef = c.ink2;
  WinRec[b].States[1].BackColorRef = c.back2;
  Compose({a, b}, RECT{390, 290, 600, 400});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, b + 1);
  EXPECT_EQ(+WinRec[n].States[0].InkColorRef, c.ink);
  EXPECT_EQ(+WinRec[n].States[0].BackColorRef, c.back);
  EXPECT_EQ(+WinRec[n].States[1].InkColorRef, c.ink);
  EXPECT_EQ(+WinRec[n].States[1].BackColorRef, c.back);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Colours,
    ::testing::Values(ColourCase{"Carried", 0xFF, 0xE0E0E0, 0xFF, 0xE0E0E0, 0xFF, 0xE0E0E0},
                      ColourCase{"MixedInk", 0xFF, 0xE0E0E0, 0xFF00, 0xE0E0E0, 0, 0xE0E0E0},
                      ColourCase{"MixedBack", 0xFF, 0xE0E0E0, 0xFF, 0x00FFFF, 0xFF, 0xFFFFFF},
                      ColourCase{"WhiteInkOnMixedBacks", 0xFFFFFF, 0x404040, 0xFFFFFF, 0x000080, 0, 0xFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposeTest, TheSquareRootCountSumsAndStopsAt255) {
  const int a = Type("ab", 400, 300);
  const int b = Type("cd", 470, 340);
  WinRec[a].RootCount = 200;
  WinRec[b].RootCount = 100;
  Compose({a, b}, RECT{390, 290, 600, 400});
  ASSERT_EQ(NextWinIdx - 1, b + 1);
  EXPECT_EQ(WinRec[b + 1].RootCount, 255);
}

TEST_F(ComposeTest, AFullWindowTableIsRefusedWithTheBeep) {
  const int a = Type("ab", 400, 300);
  NextWinIdx = kFontWinLimit;
  Compose({a}, RECT{390, 290, 600, 400});
  EXPECT_EQ(NextWinIdx, kFontWinLimit);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Forms[kFontWinLimit], nullptr);
}

// One window under a band over all of its elements: the new window holds
// its current list as it is, the elements not moved to the origin, even
// where they do not start there (as after a correction).
TEST_F(ComposeTest, OneWindowTakenWholeKeepsItsElementsWhereTheyLie) {
  const int a = Type("ab", 400, 300);
  std::uint8_t* list = ListBytesOf(WinRec[a], 1);
  ElementHeader h = ReadHeaderBytes(list);
  h.X = 3, h.Y = 2;
  WriteHeaderBytes(h, list);
  Compose({a}, RECT{390, 290, 600, 400});
  const int n = NextWinIdx - 1;
  ASSERT_EQ(n, a + 1);
  EXPECT_EQ(ListOf(n, 0), ListOf(a, 1));
  EXPECT_EQ(ListOf(n, 1), ListOf(a, 1));
}

}  // namespace
