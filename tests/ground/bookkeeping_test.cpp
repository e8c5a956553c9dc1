#include "ground/bookkeeping.h"

#include <functional>
#include <numeric>

#include "platform/core/kernel32.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

// A recent list holding `n` windows numbered from 100, most recent first.
void FillRecent(int n) {
  FontRecent.fill(kEmptySlot);
  for (int i = 0; i < n; ++i) FontRecent[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(100 + i);
  FontRecentCount = static_cast<std::int16_t>(n);
}

std::vector<int> Front(int count) {
  return std::vector<int>(FontRecent.begin(), FontRecent.begin() + count);
}

}  // namespace

TEST(RecentLists, PushMovesTheWindowToTheFrontAndKeepsTheOthersInOrder) {
  struct Case {
    int listed;      // windows in the list before
    int push;        // window pushed
    int count;       // count afterwards
    int atOld300;    // window expected at entry 300 afterwards (-1: not checked)
  };
  const Case cases[] = {
      {5, 100, 5, -1},     // already first: unchanged
      {5, 103, 5, -1},     // at entry 3: to the front
      {301, 999, 301, 399},  // new window into a full list: the last (400) drops
      {301, 150, 301, 400},  // listed at 50 of a full list: nothing drops
      {301, 400, 301, 399},  // listed at 300 of a full list: to the front
      {0, 15, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    ResetState();
    FillRecent(c.listed);
    std::vector<int> before = Front(c.listed);
    CurWin = static_cast<std::int16_t>(c.push);
    PushRecentFontWindow();
    EXPECT_EQ(FontRecentCount, c.count);
    EXPECT_EQ(FontRecent[0], c.push);
    // The others keep their order, without the pushed window.
    std::vector<int> expected{c.push};
    for (int w : before)
      if (w != c.push) expected.push_back(w);
    expected.resize(static_cast<std::size_t>(c.count));
    EXPECT_EQ(Front(c.count), expected);
    if (c.atOld300 >= 0) {
      EXPECT_EQ(FontRecent[300], c.atOld300);
    }
  }
}

TEST(RecentLists, InkListWorksTheSameOnItsOwnList) {
  ResetState();
  InkRecent.fill(kEmptySlot);
  for (int w : {0, 1, 2, 1}) {
    CurInkWin = static_cast<std::int16_t>(w);
    PushRecentInkWindow();
  }
  EXPECT_EQ(InkRecentCount, 3);
  EXPECT_EQ(InkRecent[0], 1);
  EXPECT_EQ(InkRecent[1], 2);
  EXPECT_EQ(InkRecent[2], 0);
  EXPECT_EQ(FontRecentCount, 0);
}

TEST(SelectionSort, OrdersByRecencyAndKeepsUnlistedWindowsInAscendingOrder) {
  struct Case {
    std::vector<int> recent;  // most recent first
    std::vector<int> selection;
    std::vector<int> sorted;
  };
  const Case cases[] = {
      {{20, 18, 15}, {15, 18, 20}, {15, 18, 20}},
      {{15, 18, 20}, {15, 18, 20}, {20, 18, 15}},
      {{18}, {18}, {18}},
      // 16 and 17 fell out of the list: they follow, ascending.
      {{20, 15}, {15, 16, 17, 20}, {15, 20, 16, 17}},
  };
  for (const Case& c : cases) {
    ResetState();
    FontRecent.fill(kEmptySlot);
    for (std::size_t i = 0; i < c.recent.size(); ++i) FontRecent[i] = static_cast<std::int16_t>(c.recent[i]);
    FontRecentCount = static_cast<std::int16_t>(c.recent.size());
    for (std::size_t i = 0; i < c.selection.size(); ++i) SelList[i] = static_cast<std::int16_t>(c.selection[i]);
    SelCount = static_cast<std::int16_t>(c.selection.size());
    SortSelectionByRecency();
    EXPECT_EQ(std::vector<int>(SelList.begin(), SelList.begin() + SelCount), c.sorted);
  }
}

TEST(SelectionSort, AFullListAndAFullSelection) {
  ResetState();
  // 301 windows 15..315 selected; the recent list holds 301 windows of which
  // 16..315 are selected ones (most recent first: 315, 314, ... 16) and one
  // window (900) is not; window 15 is missing from it.
  FontRecent[0] = 900;
  for (int i = 1; i < kListSize; ++i) FontRecent[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(316 - i);
  FontRecentCount = kListSize;
  for (int i = 0; i < kListSize; ++i) SelList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(15 + i);
  SelCount = kListSize;
  SortSelectionByRecency();
  EXPECT_EQ(SelCount, kListSize);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(SelList[static_cast<std::size_t>(i)], 16 + i) << i;
  EXPECT_EQ(SelList[300], 15);
}

class Bookkeeping : public Started {
 protected:
  // A font window: a child of the main form at (x, y) of its client area.
  HWND MakeFontWindow(int n, int x, int y, int w, int h) {
    const HWND hw = vplat::CreateWindowExA(0, "Form", "", vplat::WS_CHILD | vplat::WS_VISIBLE, x, y, w, h,
                                           FormHwnd[0]);
    FormHwnd[static_cast<std::size_t>(n)] = hw;
    if (NextWinIdx <= n) NextWinIdx = static_cast<std::int16_t>(n + 1);
    return hw;
  }
  // The window's left edge relative to the main form's outer left.
  static int OuterLeft(HWND h) {
    RECT r{}, m{};
    vplat::GetWindowRect(h, &r);
    vplat::GetWindowRect(FormHwnd[0], &m);
    return r.left - m.left;
  }
};

TEST_F(Bookkeeping, SelectionTakesWindowsThatShareAPixelWithTheRectangle) {
  const HWND a = MakeFontWindow(15, 300, 100, 40, 30);
  MakeFontWindow(16, 500, 100, 40, 30);
  const int left = OuterLeft(a);
  RECT ra{}, m{};
  vplat::GetWindowRect(a, &ra);
  vplat::GetWindowRect(FormHwnd[0], &m);
  BandT = ra.top - m.top;
  BandB = BandT + 5;
  BandL = 0;
  for (int right : {left, left - 1}) {
    BandR = right;
    SelCount = 0;
    SelectFontWindowsInRect();
    EXPECT_EQ(SelCount, right == left ? 1 : 0) << right;
  }
  // A rectangle over both takes them in ascending number; a destroyed
  // window is skipped.
  BandR = 2000;
  SelCount = 0;
  SelectFontWindowsInRect();
  EXPECT_EQ(SelCount, 2);
  EXPECT_EQ(SelList[0], 15);
  EXPECT_EQ(SelList[1], 16);
  vplat::DestroyWindow(a);
  SelCount = 0;
  SelectFontWindowsInRect();
  EXPECT_EQ(SelCount, 1);
  EXPECT_EQ(SelList[0], 16);
}

TEST_F(Bookkeeping, SelectionHoldsAtMost301Windows) {
  for (int n = 15; n < 15 + 310; ++n) MakeFontWindow(n, 300, 100, 10, 10);
  BandL = 0;
  BandT = 0;
  BandR = 5000;
  BandB = 5000;
  SelCount = 0;
  SelectFontWindowsInRect();
  EXPECT_EQ(SelCount, kListSize);
  EXPECT_EQ(SelList[300], 315);
}

TEST_F(Bookkeeping, WithoutFontWindowsTheSelectionStaysEmpty) {
  BandL = BandT = 0;
  BandR = BandB = 5000;
  SelCount = 0;
  SelectFontWindowsInRect();
  EXPECT_EQ(SelCount, 0);
}

TEST_F(Bookkeeping, PollMouseActionGivesUpUnlessAButtonIsHeld) {
  // Right of the drawing window, where the main form lies on top.
  const HWND w = MakeFontWindow(15, 740, 100, 60, 40);
  CurWin = 15;
  HoverWin = w;
  const POINT p = ScreenOf(w, 10, 10);
  vplat::InjectPointerMove(p.x, p.y);
  vforms::DoEvents();
  struct Case {
    bool end, left, right;
    int expected;
  };
  const Case cases[] = {
      {false, false, false, 0}, {true, false, false, 1}, {true, true, false, 3},
      {false, true, true, 3},   {false, false, true, 4},
  };
  for (const Case& c : cases) {
    if (c.end) vplat::InjectKey(vplat::VK_END, true);
    if (c.left) vplat::InjectButton(vplat::MK_LBUTTON, true);
    if (c.right) vplat::InjectButton(vplat::MK_RBUTTON, true);
    vforms::DoEvents();
    MouseAction = 0;
    PollMouseAction();
    EXPECT_EQ(MouseAction, c.expected) << c.end << c.left << c.right;
    if (c.end) vplat::InjectKey(vplat::VK_END, false);
    if (c.left) vplat::InjectButton(vplat::MK_LBUTTON, false);
    if (c.right) vplat::InjectButton(vplat::MK_RBUTTON, false);
    vforms::DoEvents();
  }
  // The pointer away from the window gives up.
  const POINT away = ScreenOf(FormHwnd[0], 700, 500);
  vplat::InjectPointerMove(away.x, away.y);
  MouseAction = 0;
  PollMouseAction();
  EXPECT_EQ(MouseAction, 1);
}

// A key, typed text or the end request waiting for the forms layer is an
// event pending: the wait on the window gives up so that the main loop takes
// it. Pointer moves over the window are not.
TEST_F(Bookkeeping, PollMouseActionGivesUpOnPendingKeysAndTheEndRequest) {
  const HWND w = MakeFontWindow(15, 740, 100, 60, 40);
  CurWin = 15;
  HoverWin = w;
  const POINT p = ScreenOf(w, 10, 10);
  vplat::InjectPointerMove(p.x, p.y);
  vforms::DoEvents();
  struct Case {
    const char* name;
    std::function<void()> inject;
    int pending, afterPump;  // MouseAction while it waits, and once pumped
  };
  const Case cases[] = {
      {"pointer move", [&] { vplat::InjectPointerMove(p.x + 3, p.y + 2); }, 0, 0},
      {"key", [] { vplat::InjectKey('A', true); vplat::InjectKey('A', false); }, 1, 0},
      // A key held down: its key-down without a key-up, and the key-downs
      // that auto-repeat sends while it stays down.
      {"held key", [] { vplat::InjectKey('B', true); }, 1, 0},
      {"held key repeating", [] { vplat::InjectKey('B', true); }, 1, 0},
      {"typed text", [] { vplat::InjectText("a"); }, 1, 0},
      {"end request", [] { vplat::InjectQuit(); }, 1, 1},
  };
  for (const Case& c : cases) {
    c.inject();
    MouseAction = 0;
    PollMouseAction();
    EXPECT_EQ(MouseAction, c.pending) << c.name;
    vforms::DoEvents();
    MouseAction = 0;
    PollMouseAction();
    EXPECT_EQ(MouseAction, c.afterPump) << c.name << ", pumped";
  }
}

TEST_F(Bookkeeping, RestackActivatesFromTheLeastToTheMostRecent) {
  // Three overlapping windows, and a recent list that puts them in the
  // order 15, 16, 17 from the top.
  const HWND a = MakeFontWindow(15, 300, 100, 60, 40);
  const HWND b = MakeFontWindow(16, 320, 110, 60, 40);
  const HWND c = MakeFontWindow(17, 340, 120, 60, 40);
  const HWND top = FormHwnd[0];
  FontRecent[0] = 15;  // most recent
  FontRecent[1] = 16;
  FontRecent[2] = 18;  // a number without a window
  FontRecent[3] = 17;  // least recent
  FontRecentCount = 4;
  RestackFontWindows();
  EXPECT_EQ(vplat::GetActiveWindow(), a);
  EXPECT_EQ(vplat::WindowFromPoint(ScreenOf(top, 345, 125)), a);  // all three
  EXPECT_EQ(vplat::WindowFromPoint(ScreenOf(top, 365, 145)), b);  // b over c
  EXPECT_EQ(vplat::WindowFromPoint(ScreenOf(top, 390, 155)), c);  // c alone
  // The list's order, not the order of making, decides.
  FontRecent[0] = 17;
  FontRecent[3] = 15;
  RestackFontWindows();
  EXPECT_EQ(vplat::GetActiveWindow(), c);
  EXPECT_EQ(vplat::WindowFromPoint(ScreenOf(top, 345, 125)), c);
  EXPECT_EQ(vplat::WindowFromPoint(ScreenOf(top, 325, 115)), b);  // a and b: b over a
}

TEST_F(Bookkeeping, FreeingAWindowsHeapsHappensOnlyWhileItExists) {
  const HWND w = MakeFontWindow(15, 300, 100, 60, 40);
  FontWindowRecord& rec = WinRec[15];
  for (int s = 0; s < 2; ++s) {
    const HANDLE heap = vplat::HeapCreate(0, 93, 0);
    rec.States[s].ListHeap = static_cast<std::int32_t>(heap);
    rec.States[s].ListData = static_cast<std::int32_t>(vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, 93));
  }
  const DWORD data0 = static_cast<DWORD>(rec.States[0].ListData);
  FreeFontWindowData(15);
  EXPECT_FALSE(vplat::IsValidRange(data0, 1));
  EXPECT_FALSE(vplat::HeapDestroy(static_cast<HANDLE>(rec.States[1].ListHeap)));
  // Once the window is gone nothing is released again.
  vplat::DestroyWindow(w);
  const HANDLE fresh = vplat::HeapCreate(0, 16, 0);
  rec.States[0].ListHeap = static_cast<std::int32_t>(fresh);
  FreeFontWindowData(15);
  EXPECT_TRUE(vplat::HeapDestroy(fresh));
}
