// The started program driven by a script of pointer and keyboard steps, as a
// user would: typed text becomes a font window, its status shows while the
// pointer rests on it, and closing the main form ends the program.
#include "ground/status.h"
#include "platform/desktop/script.h"
#include "platform/forms/shell.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

TEST(Road, TypedTextBecomesAFontWindowAndClosingTheMainFormEnds) {
  TempCurrentDir cwd(true);
  ResetAll();
  // Positions on the default screen: the main form's outer corner is at
  // (163, 164); EDIT9 and BUTTON5 lie in the panel at the left.
  std::string statusName;
  Seams().HandleWindowMouse = [&] {
    // Record what the status bar shows once the pointer is on the window.
    ShowWindowStatus();
    statusName = U8(vforms::StatusBarText(StatusHwnd[0], 0));
    ClearWindowStatus();
  };
  vplat::Script s;
  const int fx = 163 + 4, fy = 164 + 4 + vplat::GetSystemMetrics(vplat::SM_CYCAPTION);  // client origin, roughly
  s.Move(fx + 38 + 20, fy + 260 + 8, 200)
      .Press(vplat::MK_LBUTTON)
      .Release(vplat::MK_LBUTTON)
      .Text("x2", 50)
      .Move(fx + 70 + 20, fy + 296 + 10, 50)
      .Press(vplat::MK_LBUTTON)
      .Release(vplat::MK_LBUTTON)
      .Wait(500);
  vplat::RunScript(s);
  RunOptions o;
  o.frames = 3000;
  EXPECT_EQ(RunVelmora(o), 0);
  vplat::StopScript();
  ASSERT_EQ(NextWinIdx, 16) << "no font window was made";
  ASSERT_NE(FormHwnd[15], 0u);
  RECT r{};
  vplat::GetWindowRect(FormHwnd[15], &r);
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  EXPECT_EQ(r.left - client.left, 224);
  EXPECT_EQ(r.top - client.top, 8);
  EXPECT_NE(U8(Forms[0]->Caption()).find("：　1"), std::string::npos);

  // The pointer onto the new window hands it to its mouse handling.
  vplat::InjectPointerMove(r.left + 3, r.top + 3);
  TrackPointer();
  EXPECT_EQ(CurWin, 15);
  EXPECT_EQ(statusName, U8(FieldText(WinRec[15].FileName, sizeof WinRec[15].FileName)));
  EXPECT_FALSE(statusName.empty());

  // Closing the main form ends the loop.
  EXPECT_TRUE(Forms[0]->RequestClose());
  EXPECT_TRUE(ProgramEnding());
  vforms::ResetForms();
}
