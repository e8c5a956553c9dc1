/*
 * Tests what TrackPointer does for the window under the pointer and the buttons held. PointerAt
 * and HoldButtons inject input and let the forms handle it; Track then runs TrackPointer and
 * returns the names of the seams it reached, which the fixture has replaced by recorders. The
 * pointer must be in place before a button goes down, or the press lands on another window. Focus,
 * activation and window order are read from the desktop instead.
 */
#include "platform/desktop/script.h"
#include "platform/forms/answers.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

class PointerTest : public Started {
 protected:
  void SetUp() override {
    Started::SetUp();
    auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    Seams().CaptureStroke = record("CaptureStroke");
    Seams().ConvertNewStrokes = record("ConvertNewStrokes");
    Seams().EncloseAndCompose = record("EncloseAndCompose");
    // HostForm tells which number is meant: CurWin for a font window on the main form (0),
    // CurInkWin otherwise.
    Seams().HandleWindowMouse = [this] {
      calls.push_back(HostForm == 0 ? "HandleWindowMouse font " + std::to_string(CurWin)
                                    : "HandleWindowMouse ink " + std::to_string(CurInkWin));
    };
    Seams().StartRightDragSelection = record("StartRightDragSelection");
    Seams().HandleMainToolbarHover = record("HandleMainToolbarHover");
    Seams().HandlePaletteHover = [this] { calls.push_back("HandlePaletteHover " + std::to_string(FormIdx)); };
  }
  void PointerAt(POINT p) {
    vplat::InjectPointerMove(p.x, p.y);
    vforms::DoEvents();
  }
  void HoldButtons(int mask) {
    for (int b : {vplat::MK_LBUTTON, vplat::MK_RBUTTON}) {
      const bool down = (mask & b) != 0;
      // Only a button whose state differs is injected: going from left to left and right sends one
      // press, for the right button.
      if (down != ((vplat::ButtonsDown() & b) != 0)) vplat::InjectButton(b, down);
    }
    vforms::DoEvents();
  }
  std::string Track() {
    calls.clear();
    TrackPointer();
    std::string s;
    // An empty result means that no recorder ran; two calls would read as A;B, so a case also
    // fails on an extra call.
    for (const auto& c : calls) s += (s.empty() ? "" : ";") + c;
    return s;
  }
  std::vector<std::string> calls;
};

}  // namespace

TEST_F(PointerTest, DispatchesToTheOwnerOfTheWindowUnderThePointer) {
  // A font window 20 on the main form right of the drawing window, an ink
  // window 0 in the drawing window.
  const HWND font = vplat::CreateWindowExA(0, "Form", "", vplat::WS_CHILD | vplat::WS_VISIBLE, 740, 300, 60, 40,
                                           FormHwnd[0]);
  FormHwnd[20] = font;
  // NextWinIdx is one past the highest number in use, so it moves to 21 for window 20 to count.
  NextWinIdx = 21;
  const HWND ink = vplat::CreateWindowExA(0, "Form", "", vplat::WS_CHILD | vplat::WS_VISIBLE, 300, 300, 60, 40,
                                          FormHwnd[1]);
  InkFormHwnd[0] = ink;
  NextInkWinIdx = 1;

  struct Case {
    const char* what;
    POINT at;
    int buttons;
    std::string expected;
    int host;  // HostForm afterwards, -1 unchecked
  };
  // Left wins when both buttons are held. The caption band takes columns 117 to 163 inclusive, so
  // 116 and 164 are tried as its nearest misses. HostForm is set even where no seam runs, as over
  // the drawing window without a button.
  const Case cases[] = {
      {"panel", ScreenOf(MenbHwnd, 100, 220), 0, "HandleMainToolbarHover", -1},
      {"panel button", ScreenOf(velmora::Buttons[4]->hWnd(), 5, 5), 0, "", -1},
      {"drawing window, left", ScreenOf(FormHwnd[1], 200, 200), vplat::MK_LBUTTON, "CaptureStroke", 1},
      {"drawing window, both", ScreenOf(FormHwnd[1], 200, 200), vplat::MK_LBUTTON | vplat::MK_RBUTTON,
       "CaptureStroke", 1},
      {"drawing window, right", ScreenOf(FormHwnd[1], 200, 200), vplat::MK_RBUTTON, "EncloseAndCompose", 1},
      {"drawing window, no button", ScreenOf(FormHwnd[1], 200, 200), 0, "", 1},
      {"caption band at 117", OuterOf(FormHwnd[1], 117, 12), 0, "ConvertNewStrokes", 1},
      {"caption band at 163", OuterOf(FormHwnd[1], 163, 20), 0, "ConvertNewStrokes", 1},
      {"left of the band", OuterOf(FormHwnd[1], 116, 12), 0, "", 1},
      {"right of the band", OuterOf(FormHwnd[1], 164, 12), 0, "", 1},
      // Below the caption rows the band does not react.
      {"band columns in the client area", OuterOf(FormHwnd[1], 140, 120), 0, "", 1},
      {"font window", ScreenOf(font, 10, 10), 0, "HandleWindowMouse font 20", 0},
      {"ink window", ScreenOf(ink, 10, 10), 0, "HandleWindowMouse ink 0", 1},
      {"bare main form, left", ScreenOf(FormHwnd[0], 760, 100), vplat::MK_LBUTTON, "", 0},
      {"bare main form, right", ScreenOf(FormHwnd[0], 760, 100), vplat::MK_RBUTTON, "StartRightDragSelection", 0},
      {"nothing", POINT{1270, 1010}, 0, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldButtons(0);
    // No form has this number, so a host left by the case before cannot pass for this one's.
    HostForm = -1;
    PointerAt(c.at);
    HoldButtons(c.buttons);
    EXPECT_EQ(Track(), c.expected);
    if (c.host >= 0) {
      EXPECT_EQ(HostForm, c.host);
    }
  }
  HoldButtons(0);
}

TEST_F(PointerTest, PalettesAndEditBoxes) {
  Forms[9]->Show();
  PointerAt(ScreenOf(FormHwnd[9], 100, 100));
  EXPECT_EQ(Track(), "HandlePaletteHover 9");
  EXPECT_EQ(vplat::GetActiveWindow(), FormHwnd[9]);
  Forms[9]->Hide();
  Forms[6]->Show();
  PointerAt(ScreenOf(FormHwnd[6], 100, 100));
  EXPECT_EQ(Track(), "HandlePaletteHover 6");
  Forms[0]->Show();
  // Over EDIT8 the edit box takes the focus without a click.
  vplat::SetFocus(EditHwnd[9]);
  PointerAt(ScreenOf(EditHwnd[8], 5, 5));
  EXPECT_EQ(Track(), "");
  EXPECT_EQ(vplat::GetFocus(), EditHwnd[8]);
}

TEST_F(PointerTest, ACaptionFarOffTheScreenNeverConverts) {
  Forms[1]->Move(-600, 100);
  std::int16_t x = 0, y = 0;
  CursorPos = POINT{-600 + 120, 110};
  // The pointer is at column 120 of the window both here and at -400, inside the band, so the
  // window's position alone makes the difference.
  EXPECT_FALSE(TestCaptionZone(-600, 100, x, y));
  CursorPos = POINT{-400 + 120, 110};
  EXPECT_TRUE(TestCaptionZone(-400, 100, x, y));
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 10);
  // Row 131 - 100 = 31 is already below the caption rows.
  CursorPos = POINT{-400 + 120, 131};
  EXPECT_FALSE(TestCaptionZone(-400, 100, x, y));
}

TEST_F(PointerTest, ARightClickOnTheBareMainFormOpensTheFontWindowMenu) {
  // The default seams come back, so that the right button leads to the menu and not to a recorder.
  Seams() = ShellSeams{};
  const POINT p = ScreenOf(FormHwnd[0], 760, 100);
  PointerAt(p);
  HoldButtons(vplat::MK_RBUTTON);
  vplat::Script s;
  // The release has to come from the script, 30 ms on, since the test cannot inject it while it is
  // inside TrackPointer.
  s.Release(vplat::MK_RBUTTON, 30);
  vplat::RunScript(s);
  TrackPointer();
  vplat::StopScript();
  EXPECT_EQ(MenuChoice, "\x1b");
  bool shown = false;
  for (const auto& r : vforms::UiLog()) shown |= r.kind == "menu";
  EXPECT_TRUE(shown);
}

TEST_F(PointerTest, AStrokeDraggedOutOfTheDrawingWindowDoesNotRaiseTheMainForm) {
  // The drawing window in front of the main form; a press in it, then the
  // pointer out over the bare main form with the button still held.
  vplat::SetActiveWindow(FormHwnd[1]);
  ASSERT_EQ(vplat::GetTopWindow(0), FormHwnd[1]);
  PointerAt(ScreenOf(FormHwnd[1], 100, 100));
  HoldButtons(vplat::MK_LBUTTON);
  // This call sees the press inside the drawing window, so the next one meets a drag that began
  // there.
  Track();
  RECT d{};
  vplat::GetWindowRect(FormHwnd[1], &d);
  const POINT out{d.right + 40, d.top + 100};
  ASSERT_EQ(vplat::WindowFromPoint(out), FormHwnd[0]);
  PointerAt(out);
  Track();
  EXPECT_EQ(vplat::GetTopWindow(0), FormHwnd[1]);
  EXPECT_EQ(vplat::GetActiveWindow(), FormHwnd[1]);
  // Released, the main form under the pointer is activated again.
  HoldButtons(0);
  Track();
  EXPECT_EQ(vplat::GetActiveWindow(), FormHwnd[0]);
}
