// The user's road through the font-window menu in the started program: a
// typed text becomes a window, and right clicks on it (through the main
// loop, the window's mouse handling and the right-drag) open its menu to
// colour it, make it bold, copy it, paste a second window and delete that.
#include "ink/ink.h"
#include "tests/editing/menu_fixture.h"

using namespace velmora;
using namespace edtest;

namespace {

class Road : public Editing {
 protected:
  void SetUp() override {
    Editing::SetUp();
    ink::InstallIntoShell();
    ResetInkState();
    HandOvers() = InkHandOvers{};
    editing::InstallMenuAndFraction();
  }
  void TearDown() override {
    HandOvers() = InkHandOvers{};
    Editing::TearDown();
  }
  // A right click at (x, y) inside window n, played through the main loop.
  void RightClick(int n, int x, int y) {
    RECT r{};
    vplat::GetWindowRect(FormHwnd[n], &r);
    vplat::Script s;
    s.Move(r.left + x, r.top + y, 30).Press(vplat::MK_RBUTTON, 30).Release(vplat::MK_RBUTTON, 30);
    s.Move(r.left + x, r.top + y + 300, 30).Wait(60);  // away onto the bare main form
    vplat::RunScript(s);
    for (int i = 0; i < 4000 && !vplat::ScriptFinished(); ++i) MainLoopPass();
    for (int i = 0; i < 20; ++i) MainLoopPass();
    vplat::StopScript();
  }
  int MenusShown() const {
    int n = 0;
    for (const auto& u : vforms::UiLog()) n += u.kind == "menu" ? 1 : 0;
    return n;
  }
};

TEST_F(Road, ColourBoldCopyPasteDelete) {
  const int n = Typed("Ab");
  const std::string oneWindow = Caption();
  vforms::ClearUiLog();

  vforms::AnswerMenu("sel0820");
  vforms::AnswerColor(0x0000FF);
  RightClick(n, 6, 5);
  ASSERT_EQ(MenusShown(), 1) << "the right click opened no menu";
  EXPECT_EQ(+WinRec[n].States[1].InkColorRef, 0x0000FF);
  int red = 0;
  for (std::uint32_t p : Picture(n)) red += (p & 0xFFFFFF) == vplat::PixelFromColor(0x0000FF) ? 1 : 0;
  EXPECT_GT(red, 0);

  vforms::AnswerMenu("sel31");
  RightClick(n, 6, 5);
  EXPECT_EQ(+WinRec[n].Bold, -1);
  EXPECT_EQ(+Text(n, 1, 0).Weight, 700);

  vforms::AnswerMenu("sel22");
  RightClick(n, 6, 5);
  EXPECT_EQ(vforms::ClipboardText(), "Ab");

  const int slot = NextWinIdx;
  vforms::AnswerMenu("sel23");
  RightClick(n, 6, 5);
  ASSERT_EQ(NextWinIdx, slot + 1) << "paste made no second window";
  EXPECT_EQ(GetTextField(Text(slot, 0, 0).Text), "Ab");
  EXPECT_EQ(+WinRec[slot].Origin, kOriginPaste);
  EXPECT_EQ(Caption(), MainCaption + "2");

  vforms::AnswerMenu("sel24");
  RightClick(slot, 4, 4);
  EXPECT_EQ(FormHwnd[slot], 0u);
  EXPECT_EQ(Caption(), oneWindow);
  EXPECT_EQ(MenusShown(), 5);
  EXPECT_NE(FormHwnd[n], 0u);

  // A right click on the bare main form opens nothing, whatever CurWin holds.
  const POINT bare = ScreenOf(FormHwnd[0], 600, 400);
  vplat::Script s;
  s.Move(bare.x, bare.y, 30).Press(vplat::MK_RBUTTON, 30).Release(vplat::MK_RBUTTON, 30).Wait(60);
  vplat::RunScript(s);
  vforms::AnswerMenu("sel24");
  for (int i = 0; i < 4000 && !vplat::ScriptFinished(); ++i) MainLoopPass();
  vplat::StopScript();
  vforms::ClearAnswers();
  EXPECT_EQ(MenusShown(), 5);
  EXPECT_NE(FormHwnd[n], 0u);
}

}  // namespace
