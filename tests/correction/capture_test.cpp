// The capture of a font window: the whole window from its kept picture, even
// where other windows cover it on the screen.
#include <gtest/gtest.h>

#include "correction/capture.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "platform/core/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "tests/support/program_start.h"

using namespace velmora;

namespace {

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    progstart::ResetDesktopAndForms();
    vplat::UseVirtualClock(true);
    ResetState();
    ResetRenderState();
    progstart::LoadMainForm(10, 10, 600, 400);
  }
  void TearDown() override {
    for (auto& p : Bmp) p.Release();
    vforms::ResetForms();
    vplat::UseVirtualClock(false);
  }
  // A borderless child window of the main form at (x, y), w x h.
  static vforms::Form* Child(const char* name, int x, int y, int w, int h, bool autoRedraw) {
    vforms::FormDescription d;
    d.name = name;
    d.border = vforms::BorderStyle::None;
    d.width = w;
    d.height = h;
    vforms::Form* f = vforms::Form::Load(d);
    vplat::SetParent(f->hWnd(), FormHwnd[0]);
    f->SetAutoRedraw(autoRedraw);
    f->Move(x, y);
    f->Show();
    return f;
  }
};

TEST_F(CaptureTest, CoveredWindowIsCapturedFromItsKeptPicture) {
  for (bool autoRedraw : {true, false}) {
    SCOPED_TRACE(autoRedraw);
    vforms::Form* win = Child("FONTWIN", 40, 30, 120, 50, autoRedraw);
    win->SetBackColor(0xFFFFFF);
    win->Cls();
    win->LineBox(0, 0, 119, 49, 0x0000FF);              // a red rim
    win->LineBox(10, 10, 30, 20, 0x00FF00, true, 0x00FF00);  // a green block
    Forms[20] = win;
    FormHwnd[20] = win->hWnd();
    CurWin = 20;
    // A black window over the right half of the font window.
    vforms::Form* cover = Child("COVER", 100, 20, 200, 100, true);
    cover->SetBackColor(0x000000);
    cover->Cls();
    MarginX = 7;
    MarginY = 9;
    CaptureWindowBitmap();
    EXPECT_EQ(MarginX, 0);
    EXPECT_EQ(MarginY, 0);
    ASSERT_EQ(CapW, 120);
    ASSERT_EQ(CapH, 50);
    ASSERT_EQ(Bmp[18].Width(), 120);
    ASSERT_EQ(Bmp[18].Height(), 50);
    EXPECT_EQ(Bmp[18].GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(Bmp[18].GetPixel(119, 49), 0x0000FFu);  // under the cover
    EXPECT_EQ(Bmp[18].GetPixel(80, 25), 0xFFFFFFu);   // under the cover
    EXPECT_EQ(Bmp[18].GetPixel(15, 15), 0x00FF00u);
    EXPECT_EQ(Bmp[18].GetPixel(35, 25), 0xFFFFFFu);
    cover->Unload();
    win->Unload();
  }
}

TEST_F(CaptureTest, MissingWindowLeavesAnEmptyCapture) {
  Bmp[18] = vforms::Picture::New(4, 4);
  CurWin = 33;
  CaptureWindowBitmap();
  EXPECT_TRUE(Bmp[18].Empty());
  EXPECT_EQ(CapW, 0);
  EXPECT_EQ(CapH, 0);
}

}  // namespace
