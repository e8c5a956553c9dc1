// Input: scripted pointer and keys on the virtual clock, per-window pointer
// state with implicit capture, queued keys, text and dropped files, watchdog.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"

using namespace vplat;

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesktop();
    UseVirtualClock(true);
  }
  void TearDown() override { StopScript(); }
};

HWND Popup(int x, int y, int w, int h, DWORD ex = 0) {
  return CreateWindowExA(ex, "Form", "", WS_POPUP | WS_VISIBLE, x, y, w, h);
}

TEST_F(InputTest, ScriptedDragIsSeenPollByPoll) {
  HWND w = Popup(100, 100, 200, 200);
  HWND other = Popup(400, 100, 200, 200);
  Script s;
  s.Move(150, 150).Press(MK_LBUTTON, 20);
  for (int k = 1; k <= 25; ++k) s.Move(150 + 10 * k, 150, 20);  // ends over `other`
  s.Release(MK_LBUTTON, 20).Move(500, 250, 20);
  DWORD start = GetTickCount();
  RunScript(s);

  struct Seen {
    POINT pos;
    bool down;
    MouseState mine;
    DWORD tick;
  };
  std::vector<Seen> seen;
  int polls = 0;
  while (!ScriptFinished() && polls < 100000) {
    POINT p;
    GetCursorPos(&p);
    bool down = GetAsyncKeyState(VK_LBUTTON) < 0;
    ++polls;
    if (seen.empty() || !(seen.back().pos == p) || seen.back().down != down) {
      seen.push_back({p, down, WindowMouse(w), GetTickCount()});
    }
  }
  ASSERT_TRUE(ScriptFinished());
  // Every position of the drag was seen, in order, with the button held.
  std::vector<int> xs;
  for (const Seen& v : seen) {
    if (v.down) xs.push_back(v.pos.x);
  }
  ASSERT_EQ(xs.size(), 26u);
  for (int k = 0; k <= 25; ++k) EXPECT_EQ(xs[k], 150 + 10 * k);
  // The window the press began on keeps receiving the pointer (client
  // coordinates beyond its edge) until the release.
  for (const Seen& v : seen) {
    if (!v.down) continue;
    EXPECT_EQ(v.mine.pos.x, v.pos.x - 100);
    EXPECT_EQ(v.mine.buttons, MK_LBUTTON);
  }
  MouseState after = WindowMouse(w);
  EXPECT_EQ(after.pos, (POINT{400 - 100, 50}));  // the release point, then stale
  EXPECT_EQ(after.buttons, 0);
  EXPECT_EQ(WindowMouse(other).pos, (POINT{100, 150}));
  // The virtual clock moved by the script's delays, polls taking a millisecond
  // each: the 29 steps span 10 + 28 x 20 ms.
  DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 570u);
  EXPECT_LE(elapsed, 572u);
  EXPECT_GE(polls, 280);
  // Each drag position was seen within a poll of the moment it fell due.
  int k = 0;
  for (const Seen& v : seen) {
    if (!v.down) continue;
    DWORD due = start + 30 + 20 * k++;
    EXPECT_LE(v.tick - due, 2u) << k;
  }
}

TEST_F(InputTest, ImplicitCaptureAndStaleState) {
  HWND a = Popup(0, 0, 100, 100);
  HWND b = Popup(200, 0, 100, 100);
  InjectPointerMove(50, 50);
  EXPECT_EQ(WindowMouse(a).pos, (POINT{50, 50}));
  InjectButton(MK_RBUTTON, true);
  InjectPointerMove(250, 50);
  EXPECT_EQ(PointerWindow(), a);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(WindowFromPoint(POINT{250, 50}), b);
  EXPECT_EQ(WindowMouse(a).pos, (POINT{250, 50}));
  EXPECT_EQ(WindowMouse(a).buttons, MK_RBUTTON);
  EXPECT_FALSE(WindowMouse(b).seen);
  InjectButton(MK_RBUTTON, false);
  EXPECT_EQ(WindowMouse(a).buttons, 0);
  InjectPointerMove(260, 60);
  EXPECT_EQ(WindowMouse(b).pos, (POINT{60, 60}));
  EXPECT_EQ(WindowMouse(a).pos, (POINT{250, 50}));  // stale once the pointer left
  // Both buttons: the capture lasts until the last one is released.
  InjectButton(MK_LBUTTON, true);
  InjectButton(MK_RBUTTON, true);
  InjectButton(MK_LBUTTON, false);
  InjectPointerMove(10, 10);
  EXPECT_EQ(PointerWindow(), b);
  InjectButton(MK_RBUTTON, false);
  EXPECT_EQ(PointerWindow(), a);
  // The pointer stays on the screen.
  InjectPointerMove(-50, 5000);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p, (POINT{0, GetSystemMetrics(SM_CYSCREEN) - 1}));
}

TEST_F(InputTest, KeysAndTextGoToTheFocusedWindow) {
  HWND form = CreateWindowExA(0, "Form", "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, form);
  SetFocus(edit);
  EXPECT_EQ(GetActiveWindow(), form);
  ClearInputMessages();
  struct KeyCase {
    const char* line;
    int vk;
  } keys[] = {{"key RETURN", VK_RETURN}, {"key END", VK_END}, {"key F8", VK_F8},
              {"key q", 'Q'},          {"key 7", '7'},      {"key 0x23", VK_END}};
  std::string text;
  for (const KeyCase& k : keys) text += std::string(k.line) + "\n";
  text += "+5 text x\xE3\x81\x82\n";  // "xあ" in UTF-8
  Script s;
  std::string err;
  ASSERT_TRUE(Script::Parse(text, s, err)) << err;
  RunScript(s);
  ASSERT_TRUE(RunScriptToEnd());
  InputMessage m;
  for (const KeyCase& k : keys) {
    ASSERT_TRUE(PeekInputMessage(m));
    EXPECT_EQ(m.kind, InputKind::KeyDown) << k.line;
    EXPECT_EQ(m.vk, k.vk) << k.line;
    EXPECT_EQ(m.hwnd, edit);
    ASSERT_TRUE(PeekInputMessage(m));
    EXPECT_EQ(m.kind, InputKind::KeyUp) << k.line;
  }
  ASSERT_TRUE(PeekInputMessage(m));
  EXPECT_EQ(m.kind, InputKind::Text);
  EXPECT_EQ(m.hwnd, edit);
  EXPECT_EQ(m.text, std::string("x\x82\xA0"));  // CP932
  EXPECT_FALSE(PeekInputMessage(m));
  // "Pressed since the last call" survives the release, once.
  EXPECT_EQ(GetAsyncKeyState(VK_F8), 1);
  EXPECT_EQ(GetAsyncKeyState(VK_F8), 0);
  InjectKey('A', true);
  EXPECT_LT(GetAsyncKeyState('A'), 0);
  EXPECT_LT(GetKeyState('A'), 0);
  InjectKey('A', false);
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

TEST_F(InputTest, DroppedFilesGoToTheWindowThatAcceptsThem) {
  HWND main = CreateWindowExA(WS_EX_ACCEPTFILES, "Form", "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  HWND child = CreateWindowExA(0, "Picture", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, main);
  HWND plain = Popup(500, 0, 100, 100);
  (void)child;
  (void)plain;
  ClearInputMessages();
  Script s;
  std::string err;
  ASSERT_TRUE(Script::Parse("drop 30 50 /tmp/a b.bmp\ndrop 550 50 /tmp/c.bmp\n", s, err)) << err;
  RunScript(s);
  ASSERT_TRUE(RunScriptToEnd());
  InputMessage m;
  std::vector<InputMessage> drops;
  while (PeekInputMessage(m)) {
    if (m.kind == InputKind::DropFiles) drops.push_back(m);
  }
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].hwnd, main);
  ASSERT_EQ(drops[0].files.size(), 1u);
  EXPECT_EQ(drops[0].files[0], "/tmp/a b.bmp");
  POINT c{30, 50};
  ScreenToClient(main, &c);
  EXPECT_EQ(drops[0].pos, c);
}

TEST_F(InputTest, AnswersGoToTheSink) {
  std::vector<std::string> got;
  Script s;
  std::string err;
  ASSERT_TRUE(Script::Parse("answer msgbox Yes\n+100 answer save C:\\tmp\\x.bmp\n", s, err)) << err;
  RunScript(s);
  ASSERT_TRUE(RunScriptToEnd());
  std::string v;
  ASSERT_TRUE(TakeScriptAnswer("save", v));
  EXPECT_EQ(v, "C:\\tmp\\x.bmp");
  ASSERT_TRUE(TakeScriptAnswer("msgbox", v));
  EXPECT_EQ(v, "Yes");
  EXPECT_FALSE(TakeScriptAnswer("msgbox", v));
  SetScriptAnswerSink([&](const std::string& k, const std::string& val) { got.push_back(k + "=" + val); });
  RunScript(s);
  ASSERT_TRUE(RunScriptToEnd());
  SetScriptAnswerSink({});
  EXPECT_EQ(got, (std::vector<std::string>{"msgbox=Yes", "save=C:\\tmp\\x.bmp"}));
}

TEST_F(InputTest, WatchdogStopsAProgramThatMakesNoProgress) {
  Script s;
  s.Move(10, 10);
  ScriptOptions o;
  o.idleLimitMs = 200;
  std::string why;
  o.onWatchdog = [&](const std::string& w) { why = w; };
  RunScript(s, o);
  // A loop waiting for a button that the script never presses.
  int polls = 0;
  while (GetAsyncKeyState(VK_LBUTTON) >= 0 && why.empty() && polls < 100000) ++polls;
  EXPECT_FALSE(why.empty());
  EXPECT_LT(polls, 400);
  // Without a handler the watchdog throws from the poll (or Sleep) that noticed.
  RunScript(Script().Move(20, 20), ScriptOptions{1, 50, {}});
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) Sleep(10);
      },
      WatchdogExpired);
  EXPECT_FALSE(ScriptRunning());
}

TEST(ScriptParse, RejectsBadLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;  // prefix; nullptr = valid
  } cases[] = {
      {"# nothing\n\nmove 1 2\n+0 press left\nrelease left\n+250 wait\n", nullptr},
      {"key f12\nkeydown SHIFT\nkeyup 16\n", nullptr},
      {"move 1\n", "line 1: move needs X Y"},
      {"move 1 2\nmove a b\n", "line 2: move needs X Y"},
      {"press thumb\n", "line 1: press needs"},
      {"+x move 1 2\n", "line 1: bad delay"},
      {"+5\n", "line 1: a delay without a step"},
      // A delay followed only by blanks once ran past the end of the line.
      {"+5 \n", "line 1: a delay without a step"},
      {"move 1 2\n+7 \t \r\n", "line 2: a delay without a step"},
      {"key NOSUCH\n", "line 1: unknown key"},
      {"key F13\n", "line 1: unknown key"},
      {"fly 1 2\n", "line 1: unknown step"},
      {"drop 1 2\n", "line 1: drop needs a path"},
      {"text\n", "line 1: text needs"},
  };
  for (const Case& c : cases) {
    Script s;
    s.Wait(1);
    std::string err;
    bool ok = Script::Parse(c.text, s, err);
    if (!c.error) {
      EXPECT_TRUE(ok) << c.text << err;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << " -> " << err;
      EXPECT_EQ(s.Steps().size(), 1u);  // unchanged
    }
  }
  Script s;
  std::string err;
  ASSERT_TRUE(Script::Parse("+0 press left\nkey a\n", s, err));
  ASSERT_EQ(s.Steps().size(), 3u);
  EXPECT_EQ(s.Steps()[0].delay, 0u);
  EXPECT_EQ(s.Steps()[1].kind, ScriptStep::Kind::KeyDown);
  EXPECT_EQ(s.Steps()[2].kind, ScriptStep::Kind::KeyUp);
  EXPECT_FALSE(Script::Load("/nonexistent/script.txt", s, err));
}

TEST_F(InputTest, PointerMovesCoalesceAndTheQueueStaysBounded) {
  HWND a = Popup(0, 0, 100, 100);
  ClearInputMessages();
  InjectPointerMove(10, 10);
  InjectPointerMove(20, 20);
  InjectButton(MK_LBUTTON, true);
  InjectPointerMove(30, 30);
  InjectPointerMove(40, 40);
  InjectButton(MK_LBUTTON, false);
  std::vector<InputMessage> got;
  InputMessage m;
  while (PeekInputMessage(m)) got.push_back(m);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].kind, InputKind::MouseMove);
  EXPECT_EQ(got[0].pos, (POINT{20, 20}));
  EXPECT_EQ(got[1].kind, InputKind::ButtonDown);
  EXPECT_EQ(got[2].pos, (POINT{40, 40}));
  EXPECT_EQ(got[2].buttons, MK_LBUTTON);
  EXPECT_EQ(got[3].kind, InputKind::ButtonUp);
  EXPECT_EQ(got[3].hwnd, a);
  SetFocus(a);
  for (int i = 0; i < 10000; ++i) InjectKey('A', i % 2 == 0);
  size_t n = 0;
  while (PeekInputMessage(m)) ++n;
  EXPECT_GT(n, 1000u);
  EXPECT_LE(n, 4096u);
}

// The moves a window sees while a button is held are kept one by one for a
// loop that follows the pointer, though the queue coalesces them: from the
// press (the moves before it and those with no button held are not among
// them), outside the window too while it holds the capture, oldest first; a
// take empties the list, and a list nobody takes stays bounded and ends
// where the pointer is.
TEST_F(InputTest, MovesWhileAButtonIsHeldAreKeptOneByOne) {
  HWND a = Popup(100, 100, 100, 100);
  InjectPointerMove(110, 110);
  InjectPointerMove(120, 120);
  InjectButton(MK_LBUTTON, true);
  for (POINT p : {POINT{121, 120}, POINT{123, 121}, POINT{130, 125}, POINT{250, 90}}) InjectPointerMove(p.x, p.y);
  std::vector<POINT> got;
  TakeHeldMoves(a, got);
  EXPECT_EQ(got, (std::vector<POINT>{{21, 20}, {23, 21}, {30, 25}, {150, -10}}));
  InjectPointerMove(140, 140);
  InjectButton(MK_LBUTTON, false);
  InjectPointerMove(150, 150);  // no button held
  TakeHeldMoves(a, got);
  EXPECT_EQ(got, (std::vector<POINT>{{40, 40}}));
  TakeHeldMoves(a, got);
  EXPECT_TRUE(got.empty());
  // Moves of an earlier press nobody took are gone at the next press.
  InjectButton(MK_LBUTTON, true);
  InjectPointerMove(151, 150);
  InjectButton(MK_LBUTTON, false);
  InjectButton(MK_LBUTTON, true);
  InjectPointerMove(152, 150);
  TakeHeldMoves(a, got);
  EXPECT_EQ(got, (std::vector<POINT>{{52, 50}}));
  for (int i = 0; i < 10000; ++i) InjectPointerMove(101 + i % 2, 101 + (i / 2) % 90);
  InjectPointerMove(170, 180);
  TakeHeldMoves(a, got);
  ASSERT_GT(got.size(), 1000u);
  EXPECT_LE(got.size(), 4096u);
  EXPECT_EQ(got.front(), (POINT{1, 1}));
  EXPECT_EQ(got.back(), (POINT{70, 80}));
  InjectButton(MK_LBUTTON, false);
}

// Each first press in a window (no button down before it) counts there,
// with where it went down, however soon it follows the last release; a
// second button pressed while one is held, or a press taken elsewhere, does
// not. The ink capture tells one press from the next by this count.
TEST_F(InputTest, EveryFirstPressInAWindowIsCountedThere) {
  HWND a = Popup(100, 100, 100, 100);
  HWND b = Popup(300, 100, 100, 100);
  EXPECT_EQ(WindowMouse(a).presses, 0u);
  EXPECT_FALSE(WindowMouse(a).downSeen);
  InjectPointerMove(110, 120);
  InjectButton(MK_LBUTTON, true);
  EXPECT_EQ(WindowMouse(a).presses, 1u);
  EXPECT_EQ(WindowMouse(a).downPos, (POINT{10, 20}));
  InjectButton(MK_RBUTTON, true);  // a second button while one is held
  EXPECT_EQ(WindowMouse(a).presses, 1u);
  InjectButton(MK_RBUTTON, false);
  InjectButton(MK_LBUTTON, false);
  // A quick press at the same place right after: a press of its own.
  InjectButton(MK_LBUTTON, true);
  InjectButton(MK_LBUTTON, false);
  EXPECT_EQ(WindowMouse(a).presses, 2u);
  EXPECT_EQ(WindowMouse(a).downPos, (POINT{10, 20}));
  InjectPointerMove(130, 140);
  InjectButton(MK_RBUTTON, true);
  EXPECT_EQ(WindowMouse(a).presses, 3u);
  EXPECT_EQ(WindowMouse(a).downPos, (POINT{30, 40}));
  InjectButton(MK_RBUTTON, false);
  // A press in the other window counts there only.
  InjectPointerMove(350, 150);
  InjectButton(MK_LBUTTON, true);
  InjectButton(MK_LBUTTON, false);
  EXPECT_EQ(WindowMouse(a).presses, 3u);
  EXPECT_EQ(WindowMouse(b).presses, 1u);
}

TEST_F(InputTest, CursorFollowsTheWindowUnderThePointer) {
  HWND a = Popup(0, 0, 100, 100);
  HWND child = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, a);
  SetWindowCursor(a, LoadCursorA(0, IDC_SIZEALL));
  SetWindowCursor(child, LoadCursorA(0, IDC_IBEAM));
  InjectPointerMove(50, 50);
  EXPECT_EQ(CurrentCursorShape(), IDC_SIZEALL);
  InjectPointerMove(15, 15);
  EXPECT_EQ(CurrentCursorShape(), IDC_IBEAM);
  InjectPointerMove(500, 500);
  EXPECT_EQ(CurrentCursorShape(), IDC_ARROW);
  EXPECT_EQ(LoadCursorA(0, 12345), 0u);
}

TEST_F(InputTest, TheWaitPointerShowsOverEveryWindowWhileTheWorkRuns) {
  HWND a = Popup(0, 0, 100, 100);
  HWND b = Popup(200, 0, 100, 100);
  HWND box = Popup(400, 0, 100, 100);
  SetWindowCursor(a, LoadCursorA(0, IDC_SIZEALL));
  InjectPointerMove(50, 50);
  ASSERT_EQ(CurrentCursorShape(), IDC_SIZEALL);
  {
    const WaitPointer working;
    EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
    // Whatever window the pointer meets, and without taking the capture.
    InjectPointerMove(250, 50);
    EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
    EXPECT_EQ(GetCapture(), 0u);
    // A press meanwhile reaches the window under the pointer, queued for the
    // program's next look at its input.
    InjectButton(MK_LBUTTON, true);
    InjectButton(MK_LBUTTON, false);
    {
      const WaitPointer inner;
      EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
    }
    EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
    // A modal window asking the user shows the usual shapes until it closes.
    const HWND before = SetModalWindow(box);
    EXPECT_EQ(CurrentCursorShape(), IDC_ARROW);
    InjectPointerMove(50, 50);
    EXPECT_EQ(CurrentCursorShape(), IDC_SIZEALL);
    {
      // Work that the modal window starts waits again, until one more opens.
      const WaitPointer asked;
      EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
      const HWND outer = SetModalWindow(a);
      EXPECT_EQ(CurrentCursorShape(), IDC_SIZEALL);
      SetModalWindow(outer);
      EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
    }
    EXPECT_EQ(CurrentCursorShape(), IDC_SIZEALL);
    SetModalWindow(before);
    EXPECT_EQ(CurrentCursorShape(), IDC_WAIT);
  }
  EXPECT_EQ(CurrentCursorShape(), IDC_SIZEALL);
  std::vector<InputKind> got;
  InputMessage m;
  while (PeekInputMessage(m))
    if (m.hwnd == b) got.push_back(m.kind);
  EXPECT_EQ(got, (std::vector<InputKind>{InputKind::MouseMove, InputKind::ButtonDown, InputKind::ButtonUp}));

  // Work that leaves by an exception gives the shape back as well.
  InjectPointerMove(250, 50);
  try {
    const WaitPointer working;
    ASSERT_EQ(CurrentCursorShape(), IDC_WAIT);
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CurrentCursorShape(), IDC_ARROW);
}

}  // namespace

// A headless run resting on the real clock: SIGTERM ends the rest at once,
// however long it was to be, and becomes the end request.
TEST(HeadlessRun, AnEndSignalCutsTheRestShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartBackend(BackendKind::Headless);
        UseVirtualClock(true);
        const pthread_t waiter = ::pthread_self();
        std::thread signaller([waiter] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          ::pthread_kill(waiter, SIGTERM);
        });
        const auto t0 = std::chrono::steady_clock::now();
        WaitForInput(20000);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        signaller.join();
        PumpInput();
        std::fprintf(stderr, "rested %.3f s\n", took);
        std::_Exit(took < 5 && QuitRequested() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Text typed as UTF-8 in a script is marked where CP932 cannot spell it.
TEST(ScriptParse, TypedTextWithoutACp932SpellingIsMarked) {
  Script s;
  std::string error;
  ASSERT_TRUE(Script::Parse("text café\ntext cafe\n", s, error)) << error;
  ASSERT_EQ(s.Steps().size(), 2u);
  EXPECT_EQ(s.Steps()[0].text, "caf?");
  EXPECT_TRUE(s.Steps()[0].lossy);
  EXPECT_EQ(s.Steps()[1].text, "cafe");
  EXPECT_FALSE(s.Steps()[1].lossy);
}
