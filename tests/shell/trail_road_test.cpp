// A font window dragged across the main form by a user leaves no trail: what
// it passed over shows the main form's own picture again, and nothing else on
// the main form changes.
#include "ink/ink.h"
#include "platform/desktop/script.h"
#include "recogdialog/dialog.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Play(const vplat::Script& s, long passes) {
  vplat::ScriptOptions so;
  so.idleLimitMs = 100000000;
  vplat::RunScript(s, so);
  MainLoop(passes);
  vplat::StopScript();
}

}  // namespace

TEST(TrailRoad, AFontWindowDraggedAcrossTheMainFormLeavesNoTrail) {
  TempCurrentDir cwd(true);
  ResetKeepingSubsystems([] {
    ink::InstallIntoShell();
    recog::InstallRecognitionHandOvers();
  });
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();
  // Typed text in EDIT9, then Enter (BUTTON5): a font window at (224, 8).
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  vplat::Script make;
  make.Move(client.right - 20, client.top + 300, 100)
      .Move(client.left + 58, client.top + 268, 100)
      .Press(vplat::MK_LBUTTON)
      .Release(vplat::MK_LBUTTON)
      .Text("x2", 50)
      .Move(client.left + 90, client.top + 306, 50)
      .Press(vplat::MK_LBUTTON)
      .Release(vplat::MK_LBUTTON)
      .Wait(300);
  Play(make, 3000);
  ASSERT_EQ(NextWinIdx, 16);
  const HWND win = FormHwnd[15];
  RECT from{};
  vplat::GetWindowRect(win, &from);
  const vplat::Surface before = vplat::Screen();

  // Dragged by its middle to the right and down, in small steps.
  vplat::Script drag;
  const int sx = (from.left + from.right) / 2, sy = (from.top + from.bottom) / 2;
  drag.Move(sx, sy, 100).Press(vplat::MK_LBUTTON, 50);
  for (int k = 1; k <= 40; ++k) drag.Move(sx + 8 * k, sy + 6 * k, 20);
  drag.Release(vplat::MK_LBUTTON, 50).Move(client.right - 20, client.bottom - 60, 100).Wait(300);
  Play(drag, 4000);
  RECT to{};
  vplat::GetWindowRect(win, &to);
  ASSERT_GT(to.left - from.left, 200) << "the window was not dragged";

  const vplat::Surface& now = vplat::Screen();
  const vplat::Surface* kept = vplat::PersistentImage(FormHwnd[0]);
  ASSERT_NE(kept, nullptr);
  // The path of the drag: the band between the first and the last place.
  const RECT path{from.left, from.top, to.right, to.bottom};
  int trail = 0, changed = 0;
  for (int y = client.top; y < client.bottom - 40; ++y) {
    for (int x = client.left + 216; x < client.right; ++x) {
      if (In(to, x, y) || vplat::WindowFromPoint(POINT{x, y}) != FormHwnd[0]) continue;
      if (In(path, x, y)) {
        trail += now.At(x, y) != kept->At(x - client.left, y - client.top);
      } else {
        changed += now.At(x, y) != before.At(x, y);
      }
    }
  }
  EXPECT_EQ(trail, 0) << "pixels of the window stayed where it passed";
  EXPECT_EQ(changed, 0);
  vforms::ResetForms();
  vforms::ResetEvents();
}
