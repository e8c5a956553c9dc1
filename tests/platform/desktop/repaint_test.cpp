// The desktop repaints only what a change exposes or alters. Whatever it
// leaves out, the screen must be exactly what painting everything again from
// nothing gives: these cases compare the two pixel by pixel after every step of
// scripted and of random sequences of window operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_internal.h"
#include "platform/desktop/user32.h"

using namespace vplat;

namespace {

// A caption painter that draws the caption's bytes as bit columns, clipped
// exactly, in a colour that tells active from inactive: a caption painted
// with a stale text, state or clip shows in the comparison.
void BitCaption(Surface& s, const RECT& band, const std::vector<RECT>& clip, const std::string& text, bool active) {
  const std::uint32_t ink = active ? 0x00FFFF00 : 0x00C0C0C0;
  for (const RECT& r : clip) {
    for (int y = std::max(r.top, band.top + 3); y < std::min(r.bottom, band.top + 11); ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const int col = (x - band.left) / 8, bit = (x - band.left) % 8;
        if (col < 0 || col >= static_cast<int>(text.size())) continue;
        if ((static_cast<unsigned char>(text[col]) >> bit) & 1) s.At(x, y) = ink ^ static_cast<std::uint32_t>(y);
      }
    }
  }
}

// Fills the window's persistent image with a pattern of its own, so that a
// window painted at a wrong place or from a wrong picture shows.
void Pattern(HWND h, std::uint32_t seed) {
  Surface* img = PersistentImage(h);
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) img->At(x, y) = (seed * 2654435761u) ^ static_cast<std::uint32_t>(x * 7 + y * 131);
  }
  InvalidateRect(h, nullptr, FALSE);
}

// Where the screen differs from painting everything again ("" when nowhere).
std::string Difference() {
  const Surface ref = RepaintedScreen();
  const Surface& scr = Screen();
  if (ref.width != scr.width || ref.height != scr.height) return "screen size";
  for (int y = 0; y < scr.height; ++y) {
    for (int x = 0; x < scr.width; ++x) {
      if (scr.At(x, y) != ref.At(x, y)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "pixel (%d, %d): shown %06X, repainted %06X", x, y, scr.At(x, y), ref.At(x, y));
        return buf;
      }
    }
  }
  return "";
}

// A region as rows of merged spans (y, left, right): the same pixels give the
// same rows, however the rectangles cut them.
using Spans = std::vector<std::tuple<int, int, int>>;
Spans SpansOf(const std::vector<RECT>& rects) {
  std::map<int, std::vector<std::pair<int, int>>> rows;
  for (const RECT& r : rects) {
    for (int y = r.top; y < r.bottom && r.left < r.right; ++y) rows[y].emplace_back(r.left, r.right);
  }
  Spans out;
  for (auto& [y, spans] : rows) {
    std::sort(spans.begin(), spans.end());
    std::pair<int, int> cur = spans.front();
    for (const auto& sp : spans) {
      if (sp.first > cur.second) {
        out.emplace_back(y, cur.first, cur.second);
        cur = sp;
      } else {
        cur.second = std::max(cur.second, sp.second);
      }
    }
    out.emplace_back(y, cur.first, cur.second);
  }
  return out;
}

class RepaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELMORA_SCREEN", "640x480", 1);
    ResetDesktop();
    SetCaptionTextPainter(BitCaption);
  }
  void TearDown() override {
    SetCaptionTextPainter(nullptr);
    ::unsetenv("VELMORA_SCREEN");
    ResetDesktop();
  }

  HWND Make(DWORD ex, DWORD style, const char* caption, int x, int y, int w, int h, HWND parent = 0) {
    HWND hw = CreateWindowExA(ex, "Form", caption, style, x, y, w, h, parent);
    Pattern(hw, static_cast<std::uint32_t>(hw));
    all.push_back(hw);
    return hw;
  }

  // A main window with controls and part windows, a child with its own
  // children, an owned dialog, a topmost tool window and a plain pop-up.
  void Scene() {
    main = Make(0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "main", 10, 10, 560, 400);
    edit = Make(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE, "", 20, 20, 120, 24, main);
    panel = Make(0, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN, "", 200, 40, 220, 160, main);
    inner = Make(0, WS_CHILD | WS_VISIBLE, "", 30, 30, 80, 60, panel);
    part = Make(0, WS_POPUP | WS_CAPTION | WS_SYSMENU, "part", 0, 0, 160, 110);
    SetParent(part, main);
    MoveWindow(part, 60, 120, 160, 110, TRUE);
    ShowWindow(part, SW_SHOWNA);
    dialog = Make(WS_EX_DLGMODALFRAME, WS_POPUP | WS_CAPTION | WS_SYSMENU, "dialog", 150, 150, 260, 150, main);
    tool = Make(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WS_POPUP | WS_CAPTION | WS_VISIBLE, "tool", 480, 60, 120, 200);
    popup = Make(0, WS_POPUP | WS_VISIBLE, "", 400, 300, 100, 80);
    ASSERT_EQ(Difference(), "");
  }

  // The first window whose visible region, as the desktop keeps it from one
  // change to the next, differs from the one cut afresh ("" when none does).
  std::string RegionDifference() const {
    for (HWND h : all) {
      if (!IsWindow(h)) continue;
      for (bool nonClient : {false, true}) {
        std::vector<RECT> kept, fresh;
        VisibleRegion(h, nonClient, kept);
        VisibleRegionAfresh(h, nonClient, fresh);
        if (SpansOf(kept) != SpansOf(fresh))
          return "window " + std::to_string(h) + (nonClient ? " with its frame" : ", client area");
      }
    }
    return "";
  }

  // The first window that a repaint would pass over as at rest although it
  // is not ("" when none): every window of a sibling list that the list's
  // book of unsettled windows leaves out must have no children, show nothing
  // and, if shown, lie where it was last painted (if hidden, nowhere).
  static std::string RestDifference() {
    using namespace vplat::detail;
    std::vector<HWND> owners{0};
    for (size_t i = 0; i < owners.size(); ++i) {
      const HWND owner = owners[i];
      const std::vector<HWND> list = owner ? ChildWindows(owner) : TopLevelWindows();
      owners.insert(owners.end(), list.begin(), list.end());
      const RestBook& book = owner ? Find(owner)->childRest : D().topRest;
      const RECT client = owner ? ClientScreenRect(owner) : RECT{};
      if (!book.known || !(book.origin == POINT{client.left, client.top})) continue;
      for (HWND h : list) {
        const Window& w = *Find(h);
        const bool listed = w.listed && w.listedParent == owner &&
                            std::find(book.unsettled.begin(), book.unsettled.end(), h) != book.unsettled.end();
        if (listed) continue;
        const RECT now = WindowScreenRect(h);
        const bool atRest = w.children.empty() && w.shownVis.empty() &&
                            ((w.style & WS_VISIBLE) ? w.shownRect == now : w.shownRect == RECT{});
        if (!atRest) return "window " + std::to_string(h) + " of " + std::to_string(owner);
      }
    }
    return "";
  }

  void Check(const std::string& step) {
    ASSERT_EQ(Difference(), "") << "after " << step;
    ASSERT_EQ(RegionDifference(), "") << "visible region after " << step;
    ASSERT_EQ(RestDifference(), "") << "windows at rest after " << step;
  }

  // A part of the window's kept picture (client coordinates) drawn again in
  // one colour and shown.
  static void Redraw(HWND h, const RECT& part, std::uint32_t px) {
    Surface* img = PersistentImage(h);
    for (int y = part.top; y < std::min<int>(part.bottom, img->height); ++y) {
      for (int x = part.left; x < std::min<int>(part.right, img->width); ++x) img->At(x, y) = px;
    }
    InvalidateRect(h, &part, FALSE);
  }

  HWND main = 0, edit = 0, panel = 0, inner = 0, part = 0, dialog = 0, tool = 0, popup = 0;
  std::vector<HWND> all;
};

TEST_F(RepaintTest, ScriptedOperationsLeaveWhatAFullRepaintShows) {
  Scene();
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"show the dialog", [&] { ShowWindow(dialog, SW_SHOW); }},
      {"show the dialog again", [&] { ShowWindow(dialog, SW_SHOW); }},
      {"activate the dialog again", [&] { SetActiveWindow(dialog); }},
      {"change the dialog's caption", [&] { SetWindowTextA(dialog, "dialog, longer caption"); }},
      {"change the main caption while covered", [&] { SetWindowTextA(main, "main - file.sym"); }},
      {"move the dialog", [&] { MoveWindow(dialog, 40, 90, 260, 150, TRUE); }},
      {"grey the dialog's close box", [&] { SetCloseBoxEnabled(dialog, false); }},
      {"hide the dialog", [&] { ShowWindow(dialog, SW_HIDE); }},
      {"activate the part window", [&] { SetActiveWindow(part); }},
      {"change the part caption", [&] { SetWindowTextA(part, "part 2"); }},
      {"shorten the part caption", [&] { SetWindowTextA(part, "p"); }},
      {"raise the panel", [&] { SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"raise the panel again", [&] { BringWindowToTop(panel); }},
      {"move the inner child", [&] { MoveWindow(inner, 120, 90, 80, 60, TRUE); }},
      {"move the inner child partly out", [&] { MoveWindow(inner, 180, 130, 80, 60, TRUE); }},
      {"resize the panel", [&] { MoveWindow(panel, 190, 30, 260, 200, TRUE); }},
      {"lower the panel", [&] { SetWindowPos(panel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"no-op position", [&] { SetWindowPos(part, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER); }},
      {"move the part window", [&] { SetWindowPos(part, 0, 90, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
      {"deactivate the part window", [&] { DeactivateWindow(part); }},
      {"activate main", [&] { SetActiveWindow(main); }},
      {"activate the tool window", [&] { SetActiveWindow(tool); }},
      {"activate the pop-up", [&] { SetActiveWindow(popup); }},
      {"move the tool window over main", [&] { MoveWindow(tool, 300, 20, 120, 200, TRUE); }},
      {"part window to top level", [&] { SetParent(part, 0); }},
      {"move the part window", [&] { MoveWindow(part, 250, 250, 160, 110, TRUE); }},
      {"activate the part window", [&] { SetActiveWindow(part); }},
      {"part window back into main", [&] { SetParent(part, main); }},
      {"inner child into main", [&] { SetParent(inner, main); }},
      {"frame style change", [&] { SetWindowLongA(panel, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_THICKFRAME); }},
      {"draw into the edit", [&] { Pattern(edit, 99); }},
      {"clear the panel", [&] { ClearPersistentImage(panel); }},
      {"disable the edit", [&] { EnableWindow(edit, FALSE); }},
      {"show the dialog", [&] { ShowWindow(dialog, SW_SHOW); }},
      {"destroy the dialog", [&] { DestroyWindow(dialog); }},
      {"topmost pop-up", [&] { SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"hide main", [&] { ShowWindow(main, SW_HIDE); }},
      {"show main", [&] { ShowWindow(main, SW_SHOW); }},
      {"destroy the part window", [&] { DestroyWindow(part); }},
      {"destroy main", [&] { DestroyWindow(main); }},
  };
  for (const auto& [name, op] : steps) {
    op();
    Check(name);
  }
}

// The fraction builder's pattern: part windows made inside the main window,
// shown, activated, captions changed and destroyed again, several times.
// Windows wholly covered where they were painted are passed over: one that
// gets a child, moves, hides or is drawn into while covered is looked at
// again, and shows what it has once uncovered.
TEST_F(RepaintTest, CoveredWindowsThatChangeShowWhatTheyHaveOnceUncovered) {
  Scene();
  auto pileWindow = [&] {
    HWND w = Make(0, WS_POPUP, "", 0, 0, 80, 50);
    SetParent(w, main);
    MoveWindow(w, 300, 220, 80, 50, TRUE);
    ShowWindow(w, SW_SHOWNA);
    return w;
  };
  HWND back = pileWindow(), middle = pileWindow(), front = pileWindow();
  Check("the pile");
  Make(0, WS_CHILD | WS_VISIBLE, "", 10, 10, 30, 20, back);
  Check("a child for the covered window");
  MoveWindow(middle, 302, 221, 80, 50, TRUE);
  Check("the middle window moved under cover");
  Pattern(back, 77);
  Check("the covered window drawn into");
  ShowWindow(middle, SW_HIDE);
  Check("the middle window hidden");
  MoveWindow(front, 20, 260, 80, 50, TRUE);
  Check("the front window moved away");
  ShowWindow(middle, SW_SHOWNA);
  Check("the middle window shown");
  DestroyWindow(middle);
  Check("the middle window destroyed");
}

TEST_F(RepaintTest, PartWindowsComingAndGoingLeaveWhatAFullRepaintShows) {
  Scene();
  for (int round = 0; round < 3; ++round) {
    std::vector<HWND> parts;
    for (int i = 0; i < 3; ++i) {
      HWND p = Make(0, WS_POPUP | WS_CAPTION | WS_SYSMENU, "", 0, 0, 120, 90);
      SetParent(p, main);
      MoveWindow(p, 40 + 70 * i + 10 * round, 60 + 30 * i, 120, 90, TRUE);
      ShowWindow(p, SW_SHOW);
      Check("show part " + std::to_string(i));
      SetWindowTextA(main, "main " + std::to_string(round * 10 + i));
      Check("main caption " + std::to_string(i));
      SetWindowTextA(p, "part " + std::to_string(i));
      Check("part caption " + std::to_string(i));
      parts.push_back(p);
    }
    SetActiveWindow(parts[0]);
    Check("activate the first part");
    for (HWND p : parts) {
      DestroyWindow(p);
      Check("destroy a part");
    }
  }
}

class RandomRepaintTest : public RepaintTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomRepaintTest, RandomOperationsLeaveWhatAFullRepaintShows) {
  Scene();
  std::mt19937 rng(GetParam());
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 400; ++step) {
    std::vector<HWND> live;
    for (HWND h : all) {
      if (IsWindow(h)) live.push_back(h);
    }
    if (live.size() < 4) {
      HWND p = Make(0, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, "new", pick(500), pick(400), 60 + pick(200),
                    40 + pick(200));
      live.push_back(p);
    }
    HWND h = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
    HWND other = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
    RECT r;
    GetWindowRect(h, &r);
    std::string what;
    switch (pick(16)) {
      case 0: ShowWindow(h, SW_SHOW), what = "show"; break;
      case 1: ShowWindow(h, SW_HIDE), what = "hide"; break;
      case 2: ShowWindow(h, SW_SHOWNA), what = "show without activating"; break;
      case 3: {
        const int w = 20 + pick(250), ht = 20 + pick(200);
        MoveWindow(h, pick(600) - 100, pick(450) - 100, w, ht, TRUE), what = "move and size";
        break;
      }
      case 4: SetWindowPos(h, 0, pick(500), pick(400), 0, 0, SWP_NOSIZE | SWP_NOZORDER), what = "move"; break;
      case 5: SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), what = "raise"; break;
      case 6: SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), what = "lower"; break;
      case 7: SetActiveWindow(h), what = "activate"; break;
      case 8: SetWindowTextA(h, std::string(static_cast<size_t>(pick(12)), static_cast<char>('A' + pick(26)))), what = "caption"; break;
      case 9: {
        bool cycle = false;
        for (HWND a = other; a; a = GetParent(a)) cycle = cycle || a == h;
        if (!cycle && pick(3) == 0) SetParent(h, 0), what = "to top level";
        else if (!cycle) SetParent(h, other), what = "set parent";
        break;
      }
      case 10: Pattern(h, static_cast<std::uint32_t>(step)), what = "draw"; break;
      case 11: DeactivateWindow(h), what = "deactivate"; break;
      case 12: SetCloseBoxEnabled(h, pick(2) == 0), what = "close box"; break;
      case 13:
        if (pick(4) == 0) DestroyWindow(h), what = "destroy";
        else SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), what = "topmost";
        break;
      case 14: {
        // A frame of another kind, or clipping of the children switched.
        const DWORD frames[] = {WS_CAPTION | WS_SYSMENU, WS_BORDER, WS_THICKFRAME, WS_CLIPCHILDREN, 0};
        const DWORD keep = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & (WS_CHILD | WS_POPUP | WS_VISIBLE);
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(keep | frames[pick(5)])), what = "style";
        break;
      }
      case 15: {
        // A part of the kept picture drawn again and shown.
        RECT part{pick(100), pick(100), 0, 0};
        part.right = part.left + 1 + pick(120), part.bottom = part.top + 1 + pick(120);
        Redraw(h, part, static_cast<std::uint32_t>(step * 977)), what = "invalidate";
        break;
      }
    }
    Check("step " + std::to_string(step) + " (" + what + ")");
  }
}
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRepaintTest, ::testing::Values(20261219u, 7u, 31337u));

// The program's font windows: many borderless pop-ups inside the main window,
// most of them piled at the one place where new ones appear, of a few sizes,
// so that most of the pile is covered by the windows in front of it; some
// have children of their own. Windows are made there, hidden, shown, dragged
// a few pixels or far, raised, lowered, resized, given children or other
// parents, drawn into and destroyed, and the main window itself moves and
// changes its frame.
class RandomPileRepaintTest : public RepaintTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  static constexpr int kPileX = 150, kPileY = 8;

  void TearDown() override {
    SetVisitCoveredWindows(false);
    SetExposeListener(nullptr);
    RepaintTest::TearDown();
  }

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  HWND MakePileWindow(int kind) {
    static const SIZE sizes[] = {{70, 40}, {70, 40}, {90, 30}, {50, 60}};
    const SIZE s = sizes[kind % 4];
    const DWORD frames[] = {0, 0, 0, WS_BORDER, WS_CAPTION | WS_SYSMENU, WS_CLIPCHILDREN};
    HWND w = Make(0, WS_POPUP | frames[kind % 6], kind % 6 == 4 ? "pile" : "", 0, 0, s.cx, s.cy);
    SetParent(w, main);
    MoveWindow(w, kPileX, kPileY, s.cx, s.cy, TRUE);
    ShowWindow(w, SW_SHOW);
    if (kind % 6 == 5) {
      HWND c = Make(0, WS_CHILD | WS_VISIBLE, "", 5, 5, 30, 20, w);
      pile.push_back(c);
    }
    pile.push_back(w);
    return w;
  }

  // The scene with a pile of 30 windows.
  void Pile(unsigned seed) {
    rng_.seed(seed);
    Scene();
    for (int i = 0; i < 30; ++i) MakePileWindow(Pick(12));
  }

  // One random operation on the pile; returns what it did.
  std::string PileStep(int step) {
    std::vector<HWND> live;
    for (HWND h : pile) {
      if (IsWindow(h)) live.push_back(h);
    }
    if (live.size() < 8) live.push_back(MakePileWindow(Pick(12)));
    // Half of the time one of the windows at the front, as the user meets them.
    HWND h = live[static_cast<size_t>(Pick(static_cast<int>(live.size())))];
    const std::vector<HWND> order = ChildWindows(main);
    if (Pick(2) == 0 && !order.empty()) {
      const HWND f = order[static_cast<size_t>(Pick(static_cast<int>(std::min<size_t>(6, order.size()))))];
      if (std::find(live.begin(), live.end(), f) != live.end()) h = f;
    }
    const HWND other = live[static_cast<size_t>(Pick(static_cast<int>(live.size())))];
    RECT r;
    GetWindowRect(h, &r);
    POINT at{r.left, r.top};
    if (HWND p = GetParent(h)) ScreenToClient(p, &at);
    const int w = r.right - r.left, ht = r.bottom - r.top;
    switch (Pick(18)) {
      case 0:
      case 1: MakePileWindow(Pick(12)); return "make one more";
      case 2: ShowWindow(h, SW_HIDE); return "hide";
      case 3: ShowWindow(h, SW_SHOWNA); return "show without activating";
      case 4: MoveWindow(h, kPileX, kPileY, w, ht, TRUE); return "back to the pile";
      case 5:
      case 6: {
        const int dx = Pick(17) - 8, dy = Pick(17) - 8;
        SetWindowPos(h, 0, at.x + dx, at.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return "drag step";
      }
      case 7: MoveWindow(h, Pick(500), Pick(350), w, ht, TRUE); return "move far";
      case 8: SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); return "raise";
      case 9: SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); return "lower";
      case 10: SetActiveWindow(h); return "activate";
      case 11: DestroyWindow(h); return "destroy";
      case 12: {
        bool cycle = false;
        for (HWND a = other; a; a = GetParent(a)) cycle = cycle || a == h;
        if (cycle || Pick(3) == 0) {
          SetParent(h, main);
          return "into main";
        }
        if (Pick(4) == 0) {
          SetParent(h, 0);
          return "to top level";
        }
        SetParent(h, other);
        MoveWindow(h, Pick(30), Pick(20), w, ht, TRUE);
        return "into another";
      }
      case 13: {
        RECT part{Pick(40), Pick(30), 0, 0};
        part.right = part.left + 1 + Pick(50), part.bottom = part.top + 1 + Pick(40);
        Redraw(h, part, static_cast<std::uint32_t>(step * 977));
        return "invalidate";
      }
      case 14: {
        static const SIZE sizes[] = {{70, 40}, {90, 30}, {50, 60}, {120, 80}};
        const SIZE s = sizes[Pick(4)];
        MoveWindow(h, at.x, at.y, s.cx, s.cy, TRUE);
        return "resize";
      }
      case 15: Pattern(h, static_cast<std::uint32_t>(step)); return "draw";
      case 16: {
        const DWORD frames[] = {0, WS_BORDER, WS_CLIPCHILDREN, WS_CAPTION | WS_SYSMENU};
        const DWORD keep = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & (WS_POPUP | WS_CHILD | WS_VISIBLE);
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(keep | frames[Pick(4)]));
        return "style";
      }
      default:
        switch (Pick(4)) {
          case 0: MoveWindow(main, 10 + Pick(20), 10 + Pick(20), 560, 400, TRUE); return "move main";
          case 1: ShowWindow(main, SW_HIDE), ShowWindow(main, SW_SHOWNA); return "hide and show main";
          case 2: {
            const DWORD clip = Pick(2) ? WS_CLIPCHILDREN : 0;
            SetWindowLongA(main, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE | clip));
            return "main style";
          }
          default: SetActiveWindow(main); return "activate main";
        }
    }
  }

  // What each window gave back from its picture in one step.
  using Exposed = std::map<HWND, Spans>;
  // The pile and `steps` operations on it, with what every step exposed.
  std::vector<Exposed> ExposedBySteps(unsigned seed, int steps) {
    std::vector<std::map<HWND, std::vector<RECT>>> rects(1);
    SetExposeListener([&](HWND h, const std::vector<RECT>& exposed) {
      std::vector<RECT>& to = rects.back()[h];
      to.insert(to.end(), exposed.begin(), exposed.end());
    });
    Pile(seed);
    for (int step = 0; step < steps; ++step) {
      rects.emplace_back();
      PileStep(step);
    }
    SetExposeListener(nullptr);
    std::vector<Exposed> out;
    for (const auto& byWindow : rects) {
      out.emplace_back();
      for (const auto& [h, rs] : byWindow) out.back()[h] = SpansOf(rs);
    }
    return out;
  }

  std::vector<HWND> pile;
  std::mt19937 rng_;
};

TEST_P(RandomPileRepaintTest, OperationsOnAPileOfWindowsLeaveWhatAFullRepaintShows) {
  Pile(GetParam());
  Check("the pile");
  for (int step = 0; step < 300; ++step) {
    const std::string what = PileStep(step);
    Check("step " + std::to_string(step) + " (" + what + ")");
  }
}

// Passing over the covered windows changes nothing that is painted: every
// step gives back the same pixels of the same windows as visiting them all.
TEST_P(RandomPileRepaintTest, PassingOverCoveredWindowsExposesWhatVisitingThemAllDoes) {
  const std::vector<Exposed> passedOver = ExposedBySteps(GetParam(), 800);
  const Surface passedOverScreen = Screen();
  ResetDesktop();
  SetCaptionTextPainter(BitCaption);
  all.clear();
  pile.clear();
  SetVisitCoveredWindows(true);
  const std::vector<Exposed> visited = ExposedBySteps(GetParam(), 800);
  ASSERT_EQ(passedOver.size(), visited.size());
  for (size_t i = 0; i < visited.size(); ++i) {
    ASSERT_EQ(passedOver[i].size(), visited[i].size()) << "windows exposed in step " << i;
    for (const auto& [h, mask] : visited[i]) {
      ASSERT_TRUE(passedOver[i].count(h)) << "step " << i << ": window " << h;
      ASSERT_TRUE(passedOver[i].at(h) == mask) << "step " << i << ": pixels of window " << h;
    }
  }
  EXPECT_TRUE(Screen().px == passedOverScreen.px);
}
INSTANTIATE_TEST_SUITE_P(Seeds, RandomPileRepaintTest, ::testing::Values(20261219u, 7u, 31337u, 4242u));

}  // namespace
