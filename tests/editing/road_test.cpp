// The started program driven as a user would with the mouse and keyboard:
// two texts typed in the panel become two font windows, moved apart; a
// right-drag around both leaves a third window holding both; a drag on its
// border makes it larger.
#include <algorithm>
#include <cstring>

#include "correction/dialog.h"
#include "editing/editing.h"
#include "fontwin/creation.h"
#include "ink/ink.h"
#include "platform/desktop/script.h"
#include "platform/forms/answers.h"
#include "shell/program.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/pump_probe.h"

using namespace velmora;
using namespace shelltest;

namespace {

RECT RectOf(HWND h) {
  RECT r{};
  vplat::GetWindowRect(h, &r);
  return r;
}
POINT Centre(HWND h) {
  const RECT r = RectOf(h);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// An empty place of the main form's work area, where the pointer rests
// between the steps (on a font window the mouse handling would wait for it).
POINT restPoint{};

// Plays the script through the main loop until every step has been played
// and the program has had a few more passes with the pointer at rest.
void Play(vplat::Script s) {
  s.Move(restPoint.x, restPoint.y, 50).Wait(100);
  vplat::ScriptOptions o;
  o.idleLimitMs = 60000;
  vplat::RunScript(s, o);
  for (int i = 0; i < 2000 && !vplat::ScriptFinished(); ++i) MainLoop(20);
  MainLoop(50);
  vplat::StopScript();
}

void Click(vplat::Script& s, POINT p, int button = vplat::MK_LBUTTON) {
  s.Move(p.x, p.y, 50).Press(button, 50).Release(button, 50);
}

// A drag through `moves` steps from p by (dx, dy).
void DragBy(vplat::Script& s, POINT p, int dx, int dy, int moves, int button) {
  s.Move(p.x, p.y, 80).Press(button, 80);
  for (int i = 1; i <= moves; ++i) s.Move(p.x + dx * i / moves, p.y + dy * i / moves, 20);
  s.Release(button, 50);
}

// Dark pixels the screen shows of a window's client area.
int DarkPixels(HWND h) {
  const RECT r = vplat::ClientScreenRect(h);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const std::uint32_t p = vplat::Screen().At(x, y);
      n += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
  return n;
}

std::string TextOf(int win, int index) {
  const std::uint8_t* list = ListBytesOf(WinRec[win], 0);
  std::size_t at = 0;
  for (int i = 0; i < index; ++i) at += static_cast<std::size_t>(ReadHeaderBytes(list + at).Length);
  return GetTextField(ReadTextBytes(list + at + kElementHeaderBytes).Text);
}

// The program started with every subsystem it was built with, the drawing
// window out of the way, right of the main form.
void StartProgram() {
  const ShellSeams installed = Seams();
  ResetAll();
  Seams() = installed;
  ink::InstallIntoShell();
  editing::InstallEditing();
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();
  const RECT main = RectOf(FormHwnd[0]);
  Forms[1]->Move(main.right + 10, main.top);
}

TEST(EditingRoad, TwoTypedTextsComposedByARightDragThenResizedByTheirBorder) {
  TempCurrentDir cwd(true);
  StartProgram();

  const POINT edit = Centre(Edits[9]->hWnd()), enter = Centre(Buttons[6]->hWnd());
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  restPoint = POINT{client.right - 30, client.bottom - 60};
  vplat::Script s;
  Click(s, edit);
  s.Text("ab", 50);
  Click(s, enter);
  Play(s);
  ASSERT_EQ(NextWinIdx, 16) << "no first window";
  // Moved away from (224, 8), where the next one comes.
  vplat::Script m1;
  DragBy(m1, Centre(FormHwnd[15]), 200, 150, 10, vplat::MK_LBUTTON);
  Click(m1, edit);
  m1.Key(vplat::VK_BACK, 30).Key(vplat::VK_BACK, 30).Text("xy", 50);
  Click(m1, enter);
  Play(m1);
  ASSERT_EQ(NextWinIdx, 17) << "no second window";
  vplat::Script m2;
  DragBy(m2, Centre(FormHwnd[16]), 280, 200, 10, vplat::MK_LBUTTON);
  Play(m2);
  const RECT a = RectOf(FormHwnd[15]), b = RectOf(FormHwnd[16]);
  ASSERT_GT(a.left - client.left, 300);
  ASSERT_GT(b.left - client.left, 400);

  // The right-drag from the empty form around both.
  const POINT from{std::min(a.left, b.left) - 20, std::min(a.top, b.top) - 20};
  const POINT to{std::max(a.right, b.right) + 20, std::max(a.bottom, b.bottom) + 20};
  vplat::Script band;
  DragBy(band, from, to.x - from.x, to.y - from.y, 12, vplat::MK_RBUTTON);
  Play(band);
  ASSERT_EQ(NextWinIdx, 18) << "nothing composed";
  const FontWindowRecord& c = WinRec[17];
  EXPECT_EQ(c.Origin, kOriginComposed);
  ASSERT_EQ(+c.ElementCount, 2);
  EXPECT_EQ(TextOf(17, 0), "ab");
  EXPECT_EQ(TextOf(17, 1), "xy");
  const ElementHeader e1 = [] {
    const std::uint8_t* list = ListBytesOf(WinRec[17], 0);
    return ReadHeaderBytes(list + ReadHeaderBytes(list).Length);
  }();
  EXPECT_EQ(+e1.X, b.left - a.left);
  EXPECT_EQ(+e1.Y, b.top - a.top);
  const RECT r = RectOf(FormHwnd[17]);
  EXPECT_EQ(r.left - client.left, 224);
  EXPECT_EQ(r.top - client.top, 8);
  const int inkBefore = DarkPixels(FormHwnd[17]);
  EXPECT_GT(inkBefore, 30);
  // The sources are still there and show their text.
  EXPECT_GT(DarkPixels(FormHwnd[15]), 10);
  EXPECT_GT(DarkPixels(FormHwnd[16]), 10);

  // A left drag on the composed window's bottom-right corner: the red band,
  // then the window drawn again at the band's size.
  vplat::Script grow;
  DragBy(grow, POINT{r.right - 1, r.bottom - 1}, 60, 30, 8, vplat::MK_LBUTTON);
  Play(grow);
  const RECT g = RectOf(FormHwnd[17]);
  EXPECT_EQ(g.left, r.left);
  EXPECT_EQ(g.top, r.top);
  EXPECT_GT(g.right - g.left, r.right - r.left + 30);
  EXPECT_GT(g.bottom - g.top, r.bottom - r.top + 10);
  EXPECT_GT(DarkPixels(FormHwnd[17]), inkBefore * 3 / 2);
  EXPECT_EQ(+WinRec[17].States[0].ContentW, r.right - r.left - 4);  // the initial list stays
  vforms::ResetForms();
}

// A short right click on a font window, played through the main loop, the
// window's mouse handling and the editing right-drag, opens the window's
// menu; its 位置及び大きさの補正 opens the correction dialog itself, which a
// click on 終了 closes.
TEST(EditingRoad, AShortRightClickOpensTheMenuWhoseCorrectionOpensTheDialog) {
  TempCurrentDir cwd(true);
  StartProgram();
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  restPoint = POINT{client.right - 30, client.bottom - 60};
  vplat::Script s;
  Click(s, Centre(Edits[9]->hWnd()));
  s.Text("ab", 50);
  Click(s, Centre(Buttons[6]->hWnd()));
  Play(s);
  ASSERT_EQ(NextWinIdx, 16) << "no window";

  // Once the dialog stands and the click has been played out, 終了.
  bool opened = false;
  {
    const progstart::PumpProbe probe([&opened] {
      if (!opened && correction::DialogOpen && Forms[kDialogWin]->Visible() &&
          !(vplat::ScriptRunning() && !vplat::ScriptFinished())) {
        opened = true;
        vplat::Script finish;
        Click(finish, Centre(Buttons[3]->hWnd()));
        finish.Wait(100);
        vplat::RunScript(finish);
      }
    });
    vforms::ClearUiLog();
    vforms::AnswerMenu("sel32");
    const RECT w = RectOf(FormHwnd[15]);
    vplat::Script click;
    Click(click, POINT{w.left + 6, w.top + 5}, vplat::MK_RBUTTON);
    Play(click);
  }
  int menus = 0, messages = 0;
  for (const auto& u : vforms::UiLog()) {
    menus += u.kind == "menu";
    messages += u.kind == "messagebox";
  }
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(opened) << "the correction dialog never opened";
  EXPECT_EQ(messages, 0);
  EXPECT_FALSE(correction::DialogOpen);
  EXPECT_EQ(NextWinIdx, 16);  // the click composed nothing
  EXPECT_EQ(vplat::GetParent(FormHwnd[15]), FormHwnd[0]);
  EXPECT_GT(DarkPixels(FormHwnd[15]), 10);
  vforms::ResetForms();
}

}  // namespace
