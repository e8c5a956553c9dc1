// Headless test scripts: timed steps of pointer moves, button presses and
// releases, keys, typed text, dropped files and answers for the next dialog,
// played on the virtual clock. Each poll of the input (GetCursorPos,
// GetAsyncKeyState, DoEvents) moves the virtual clock on by a small step, and
// Sleep moves it by its full length, so a script runs without real waiting.
// A watchdog fails a run that stops making progress: once the last step has
// been played, a program still polling after the idle limit is stopped.
//
// Text form, one step per line ('#' starts a comment):
//   [+MS] move X Y            pointer to screen point (X, Y)
//   [+MS] press left|right|middle
//   [+MS] release left|right|middle
//   [+MS] keydown KEY | keyup KEY | key KEY   (key = down, then up 10 ms later)
//   [+MS] text UTF-8 TEXT     typed text for the focused edit control
//   [+MS] drop X Y PATH       a file dropped at (X, Y)
//   [+MS] answer KIND VALUE   queued for the next dialog of that kind
//   [+MS] wait                nothing but the delay
// Answer kinds are the forms layer's: msgbox BUTTON (OK, Yes, No, Cancel ...),
// menu ITEM, open PATH, save PATH (empty = cancel), color RRGGBB, font ...
// +MS is the delay after the previous step (default 10 ms). KEY is a number, a
// letter or digit, or one of LBUTTON RBUTTON RETURN ENTER END F1..F12 ESCAPE
// SPACE TAB BACK DELETE LEFT RIGHT UP DOWN HOME SHIFT CONTROL.
#pragma once
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vplat {

struct ScriptStep {
  enum class Kind { Move, Press, Release, KeyDown, KeyUp, Text, Drop, Answer, Wait, Call };
  Kind kind = Kind::Wait;
  DWORD delay = 10;  // ms after the previous step
  int x = 0, y = 0;
  int button = 0;    // MK_ bit
  int vk = 0;
  std::string text;  // Text: CP932; Answer: value; Drop: UTF-8 path
  bool lossy = false;  // Text: typed as UTF-8 with characters CP932 cannot spell
  std::string answerKind;
  std::function<void()> call;  // Call: run when the step falls due
};

class Script {
 public:
  Script& Move(int x, int y, DWORD delay = 10);
  Script& Press(int button, DWORD delay = 10);
  Script& Release(int button, DWORD delay = 10);
  Script& KeyDown(int vk, DWORD delay = 10);
  Script& KeyUp(int vk, DWORD delay = 10);
  Script& Key(int vk, DWORD delay = 10);  // down, then up 10 ms later
  Script& Text(const std::string& cp932, DWORD delay = 10);
  // Text typed as UTF-8, as a keyboard delivers it: characters without a
  // CP932 spelling reach the program as "?" with the text marked lossy.
  Script& TextUtf8(const std::string& utf8, DWORD delay = 10);
  Script& Drop(int x, int y, const std::string& utf8Path, DWORD delay = 10);
  Script& Answer(const std::string& kind, const std::string& value, DWORD delay = 10);
  Script& Wait(DWORD delay);
  // Runs `f` when the step falls due, from inside the program's poll: a test
  // looks at what the program shows at that moment. Code only (no text form).
  Script& Call(std::function<void()> f, DWORD delay = 10);

  // Reads the text form. On a bad line returns false and sets `error` to
  // "line N: ..."; `out` is left unchanged.
  static bool Parse(const std::string& text, Script& out, std::string& error);
  static bool Load(const std::string& path, Script& out, std::string& error);

  const std::vector<ScriptStep>& Steps() const { return steps_; }

 private:
  // Appends a step of the given kind and delay; the caller fills in the rest.
  ScriptStep& Add(ScriptStep::Kind kind, DWORD delay);

  std::vector<ScriptStep> steps_;
};

class WatchdogExpired : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptOptions {
  DWORD pollStepMs = 1;      // virtual time one input poll takes
  DWORD idleLimitMs = 30000; // virtual time allowed after the last step
  // Called when the watchdog fires; without it WatchdogExpired is thrown from
  // the poll or Sleep that noticed.
  std::function<void(const std::string& why)> onWatchdog;
};

// Starts playing the script (switching to the virtual clock); the first step
// falls due `delay` ms after now. Replaces a running script.
void RunScript(const Script& script, const ScriptOptions& options = {});
void StopScript();
bool ScriptRunning();             // started and not stopped (finished or not)
bool ScriptFinished();            // every step played
std::size_t ScriptStepsPlayed();
// Plays the virtual clock forward (as polls would) until the script has
// finished, then returns; false if the watchdog fired instead.
bool RunScriptToEnd();

// Where "answer" steps go. The forms layer installs one that queues the answer
// for its dialogs; without one they wait in TakeScriptAnswer's list.
void SetScriptAnswerSink(std::function<void(const std::string& kind, const std::string& value)> sink);
bool TakeScriptAnswer(const std::string& kind, std::string& value);

}  // namespace vplat
