// The started program on its main road, driven as a user would with the
// mouse: a "2" written in the drawing window, the right button to recognise
// it, 終了 in the recognition dialog, then 終了 of the correction dialog that
// follows (reached with Tab from the size field, pressed with Space).
// Afterwards the ink window must still show its white strokes and the new
// font window its black glyph, although the dialogs covered both while they
// were open.
#include <algorithm>

#include "ink/ink.h"
#include "platform/desktop/script.h"
#include "recogdialog/dialog.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

// Pixels of a window's kept client picture that satisfy `pick`.
template <class Pick>
int KeptPixels(HWND hwnd, Pick pick) {
  const vplat::Surface* s = vplat::PersistentImage(hwnd);
  if (s == nullptr) return 0;
  return static_cast<int>(std::count_if(s->px.begin(), s->px.end(), pick));
}

// The same for what the screen shows of the window's client area.
template <class Pick>
int ShownPixels(HWND hwnd, Pick pick) {
  std::vector<RECT> visible;
  vplat::VisibleRegion(hwnd, false, visible);
  const vplat::Surface& screen = vplat::Screen();
  int n = 0;
  for (const RECT& r : visible)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (screen.Contains(x, y) && pick(screen.At(x, y))) ++n;
  return n;
}

bool White(std::uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; }
bool Dark(std::uint32_t p) {
  return ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
}

}  // namespace

TEST(HandwritingRoad, RecognisedTwoLeavesInkAndGlyphVisible) {
  TempCurrentDir cwd(true);
  ResetKeepingSubsystems([] {
    ink::InstallIntoShell();
    recog::InstallRecognitionHandOvers();
  });
  // Screen positions on the default desktop: the drawing window's client area
  // holds (450, 340) .. (535, 460); 終了 of the recognition dialog is at
  // (642, 676).
  vplat::Script s;
  s.Move(450, 360, 1500).Press(vplat::MK_LBUTTON, 200);
  for (auto [x, y] : {std::pair{470, 345}, {495, 340}, {515, 350}, {520, 370}, {510, 395}, {490, 420},
                      {465, 445}, {450, 460}, {480, 460}, {510, 460}, {535, 460}})
    s.Move(x, y, 50);
  s.Release(vplat::MK_LBUTTON, 50)
      .Move(600, 500, 500)
      .Press(vplat::MK_RBUTTON, 300)
      .Release(vplat::MK_RBUTTON, 300)
      .Move(642, 676, 2000)
      .Press(vplat::MK_LBUTTON, 200)
      .Release(vplat::MK_LBUTTON, 200)
      .Key(vplat::VK_TAB, 2000)
      .Key(vplat::VK_SPACE, 300)
      .Wait(2000);
  // The run ends by its count of main-loop passes, not by the watchdog.
  vplat::ScriptOptions so;
  so.idleLimitMs = 100000000;
  vplat::RunScript(s, so);
  RunOptions o;
  o.frames = 20000;
  EXPECT_EQ(RunVelmora(o), 0);
  vplat::StopScript();

  ASSERT_EQ(NextInkWinIdx, 1) << "no ink window was made";
  const HWND ink = InkFormHwnd[0];
  ASSERT_NE(ink, 0u);
  ASSERT_TRUE(vplat::IsWindowVisible(ink));
  ASSERT_EQ(NextWinIdx, 16) << "no font window was made";
  const HWND font = FormHwnd[15];
  ASSERT_NE(font, 0u);
  ASSERT_TRUE(vplat::IsWindowVisible(font));

  // White strokes on the dark ground, kept and on the screen.
  EXPECT_GT(KeptPixels(ink, White), 100);
  EXPECT_GT(ShownPixels(ink, White), 100);
  // A black glyph on the white ground of the font window.
  EXPECT_GT(KeptPixels(font, Dark), 50);
  EXPECT_GT(ShownPixels(font, Dark), 20);
  vforms::ResetForms();
}
