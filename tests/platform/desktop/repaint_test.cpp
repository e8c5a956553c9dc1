// The desktop repaints only what a change exposes or alters. Whatever it
// leaves out, the screen must be exactly what painting everything again from
// nothing gives: these cases compare the two pixel by pixel after every step of
// scripted and of random sequences of window operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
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

  void Check(const std::string& step) { ASSERT_EQ(Difference(), "") << "after " << step; }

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
        Surface* img = PersistentImage(h);
        RECT part{pick(100), pick(100), 0, 0};
        part.right = part.left + 1 + pick(120), part.bottom = part.top + 1 + pick(120);
        for (int y = part.top; y < std::min<int>(part.bottom, img->height); ++y) {
          for (int x = part.left; x < std::min<int>(part.right, img->width); ++x) img->At(x, y) = static_cast<std::uint32_t>(step * 977);
        }
        InvalidateRect(h, &part, FALSE), what = "invalidate";
        break;
      }
    }
    Check("step " + std::to_string(step) + " (" + what + ")");
  }
}
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRepaintTest, ::testing::Values(20261219u, 7u, 31337u));

}  // namespace
