// Playing test scripts on the virtual clock, with the watchdog.
#include "platform/desktop/script.h"

#include <cctype>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/desktop/backend_internal.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"

namespace vplat {

namespace {

// Builds lists of timed input steps, from calls or from text, and plays them as the virtual clock
// moves. Parse goes through the same building methods a test uses; RunScript copies the steps into
// the one shared Player and installs a clock listener. From then on a clock tick leads to OnTick,
// which injects the steps that have fallen due and then checks the idle limit. ScriptPump and
// RunScriptToEnd play nothing themselves: they move the clock and leave the rest to the listener.
// As the Player is shared, starting a script replaces the one before.
struct Player {
  bool running = false;
  std::vector<ScriptStep> steps;
  std::size_t next = 0;
  DWORD nextDue = 0;      // tick at which steps[next] falls due
  DWORD lastPlayed = 0;   // tick of the last step played
  ScriptOptions options;
  bool fired = false;
  bool inPump = false;
  std::function<void(const std::string&, const std::string&)> answerSink;
  std::deque<std::pair<std::string, std::string>> answers;
};

Player& P() {
  static Player p;
  return p;
}

// Ticks wrap at 2^32; a difference below 2^31 counts as "not before".
bool Reached(DWORD now, DWORD due) { return static_cast<std::int32_t>(now - due) >= 0; }

void Play(const ScriptStep& s) {
  switch (s.kind) {
    case ScriptStep::Kind::Move: InjectPointerMove(s.x, s.y); break;
    case ScriptStep::Kind::Press: InjectButton(s.button, true); break;
    case ScriptStep::Kind::Release: InjectButton(s.button, false); break;
    case ScriptStep::Kind::KeyDown: InjectKey(s.vk, true); break;
    case ScriptStep::Kind::KeyUp: InjectKey(s.vk, false); break;
    case ScriptStep::Kind::Text: InjectText(s.text, s.lossy); break;
    case ScriptStep::Kind::Drop: InjectDropFiles(s.x, s.y, {s.text}); break;
    case ScriptStep::Kind::Answer:
      // With a sink the answer is handed over at once; otherwise it waits in the list for
      // TakeScriptAnswer.
      if (P().answerSink) P().answerSink(s.answerKind, s.text);
      else P().answers.emplace_back(s.answerKind, s.text);
      break;
    case ScriptStep::Kind::Wait: break;
    case ScriptStep::Kind::Call:
      if (s.call) {
        // Starting a script assigns p.steps and so destroys the step `s` refers to; without the
        // copy the function would be destroyed while it runs.
        const std::function<void()> f = s.call;  // the call may start another script
        f();
      }
      break;
  }
}

// Ends the run before reporting it: with `running` cleared and the listener gone, later polls
// cannot fire the watchdog again, even if the handler returns and the program goes on.
void Fire(const std::string& why) {
  Player& p = P();
  p.fired = true;
  p.running = false;
  SetClockListener({});
  if (p.options.onWatchdog) {
    p.options.onWatchdog(why);
    return;
  }
  throw WatchdogExpired(why);
}

// Plays every step that is due at `now`, then checks the watchdog.
void OnTick(DWORD now) {
  Player& p = P();
  // A step may move the clock itself and so come back here. The inner call does nothing; the outer
  // loop carries on with its own `now`, and steps that fell due meanwhile wait for the next tick.
  if (!p.running || p.inPump) return;
  // (A step whose playing runs out of memory, say, leaves the player able to
  // play the next.)
  struct Pumping {
    bool& flag;
    explicit Pumping(bool& f) : flag(f) { flag = true; }
    ~Pumping() { flag = false; }
  };
  {
    const Pumping pumping(p.inPump);
    while (p.next < p.steps.size() && Reached(now, p.nextDue)) {
      const ScriptStep& s = p.steps[p.next];
      // The position moves on before the step is played, so a step that throws is not repeated,
      // and a Call that starts another script does not have its fresh position overwritten. Delays
      // count from the previous due time, not from `now`: with steps due at 100 and 110, a tick at
      // 150 plays both and leaves lastPlayed at 110.
      ++p.next;
      p.lastPlayed = p.nextDue;
      if (p.next < p.steps.size()) p.nextDue = p.lastPlayed + p.steps[p.next].delay;
      Play(s);
    }
  }
  // Fires only when `now` is past the limit: with the last step at 5000 and a limit of 30000, tick
  // 35000 still passes and 35001 fires. The pumping flag is already down here, so a handler can
  // start a new script and have its due steps played.
  if (p.next >= p.steps.size() && !Reached(p.lastPlayed + p.options.idleLimitMs, now)) {
    Fire("script watchdog: the program kept running " + std::to_string(now - p.lastPlayed) +
         " ms after the last of " + std::to_string(p.steps.size()) + " steps");
  }
}

bool ParseButton(const std::string& w, int& b) {
  if (w == "left") b = MK_LBUTTON;
  else if (w == "right") b = MK_RBUTTON;
  else if (w == "middle") b = MK_MBUTTON;
  else return false;
  return true;
}

bool ParseKey(std::string w, int& vk) {
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Single letters and digits come first, so "5" is the key of the digit 5 and not key code 5;
  // that code can be written "0x05".
  if (w.size() == 1 && (std::isalnum(static_cast<unsigned char>(w[0])))) {
    vk = w[0];
    return true;
  }
  static const std::pair<const char*, int> names[] = {
      {"LBUTTON", VK_LBUTTON}, {"RBUTTON", VK_RBUTTON}, {"MBUTTON", VK_MBUTTON},
      {"RETURN", VK_RETURN},   {"ENTER", VK_RETURN},    {"END", VK_END},
      {"ESCAPE", VK_ESCAPE},   {"ESC", VK_ESCAPE},      {"SPACE", VK_SPACE},
      {"TAB", VK_TAB},         {"BACK", VK_BACK},       {"DELETE", VK_DELETE},
      {"LEFT", VK_LEFT},       {"RIGHT", VK_RIGHT},     {"UP", VK_UP},
      {"DOWN", VK_DOWN},       {"HOME", VK_HOME},       {"SHIFT", VK_SHIFT},
      {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL},
  };
  for (const auto& n : names) {
    if (w == n.first) {
      vk = n.second;
      return true;
    }
  }
  // "F5" gives VK_F1 + 4. A number outside 1 to 12 is refused here and does not go on to the
  // numeric form.
  if (w.size() >= 2 && w[0] == 'F' && std::isdigit(static_cast<unsigned char>(w[1]))) {
    int f = std::atoi(w.c_str() + 1);
    if (f >= 1 && f <= 12) {
      vk = VK_F1 + f - 1;
      return true;
    }
    return false;
  }
  char* end = nullptr;
  // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so "010" is 8. Codes from
  // 1 to 255 pass.
  long v = std::strtol(w.c_str(), &end, 0);
  if (end && *end == 0 && !w.empty() && v > 0 && v < 256) {
    vk = static_cast<int>(v);
    return true;
  }
  return false;
}

// Takes a whole decimal word within 100000 either side of zero; "12a" and the empty word fail, and
// `v` is then left as it was.
bool ParseInt(const std::string& w, int& v) {
  char* end = nullptr;
  long n = std::strtol(w.c_str(), &end, 10);
  if (w.empty() || !end || *end || n < -100000 || n > 100000) return false;
  v = static_cast<int>(n);
  return true;
}

}  // namespace

// The reference points into steps_ and may dangle after the next Add, so a caller fills in its
// step before adding another.
ScriptStep& Script::Add(ScriptStep::Kind kind, DWORD delay) {
  ScriptStep& s = steps_.emplace_back();
  s.kind = kind;
  s.delay = delay;
  return s;
}

Script& Script::Move(int x, int y, DWORD delay) {
  ScriptStep& s = Add(ScriptStep::Kind::Move, delay);
  s.x = x;
  s.y = y;
  return *this;
}
Script& Script::Press(int button, DWORD delay) {
  Add(ScriptStep::Kind::Press, delay).button = button;
  return *this;
}
Script& Script::Release(int button, DWORD delay) {
  Add(ScriptStep::Kind::Release, delay).button = button;
  return *this;
}
Script& Script::KeyDown(int vk, DWORD delay) {
  Add(ScriptStep::Kind::KeyDown, delay).vk = vk;
  return *this;
}
Script& Script::KeyUp(int vk, DWORD delay) {
  Add(ScriptStep::Kind::KeyUp, delay).vk = vk;
  return *this;
}
// Adds two steps, and ScriptStepsPlayed counts them as two.
Script& Script::Key(int vk, DWORD delay) { return KeyDown(vk, delay).KeyUp(vk, 10); }
Script& Script::Text(const std::string& cp932, DWORD delay) {
  Add(ScriptStep::Kind::Text, delay).text = cp932;
  return *this;
}
Script& Script::TextUtf8(const std::string& utf8, DWORD delay) {
  ScriptStep& s = Add(ScriptStep::Kind::Text, delay);
  // Converted when the step is built, so playing it only passes on the finished bytes and the
  // lossy mark.
  s.text = Utf8ToCp932(utf8, s.lossy);
  return *this;
}
Script& Script::Drop(int x, int y, const std::string& utf8Path, DWORD delay) {
  ScriptStep& s = Add(ScriptStep::Kind::Drop, delay);
  s.x = x;
  s.y = y;
  s.text = utf8Path;
  return *this;
}
Script& Script::Answer(const std::string& kind, const std::string& value, DWORD delay) {
  ScriptStep& s = Add(ScriptStep::Kind::Answer, delay);
  s.answerKind = kind;
  s.text = value;
  return *this;
}
// As the last step, a wait also moves the point from which the idle limit counts.
Script& Script::Wait(DWORD delay) {
  Add(ScriptStep::Kind::Wait, delay);
  return *this;
}
Script& Script::Call(std::function<void()> f, DWORD delay) {
  Add(ScriptStep::Kind::Call, delay).call = std::move(f);
  return *this;
}

// Takes each line apart into an optional delay, a command word and its arguments. The arguments
// are kept both as split words, for checking, and as raw text, for values that may hold blanks.
// Text without any step gives an empty script and succeeds.
bool Script::Parse(const std::string& text, Script& out, std::string& error) {
  Script sc;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // getline removes only the line feed, and Load reads in binary mode, so the carriage return of
    // a CRLF file is still here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    // '#' starts a comment only as the first non-blank character; further on it belongs to the
    // step, as in "text a # b".
    if (start == std::string::npos || line[start] == '#') continue;
    std::string rest = line.substr(start);
    DWORD delay = 10;
    if (rest[0] == '+') {
      size_t sp = rest.find_first_of(" \t");
      // For "+250 move 3 4" the blank is at 4, `num` is "250" and `rest` becomes "move 3 4".
      std::string num = rest.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
      int d = 0;
      if (!ParseInt(num, d) || d < 0) return fail("bad delay \"" + num + "\"");
      delay = static_cast<DWORD>(d);
      size_t step = sp == std::string::npos ? sp : rest.find_first_not_of(" \t", sp);
      if (step == std::string::npos) return fail("a delay without a step");
      rest = rest.substr(step);
    }
    size_t sp = rest.find_first_of(" \t");
    std::string cmd = rest.substr(0, sp);
    // Only one separator is skipped, so further blanks before typed text are kept as part of it.
    std::string args = sp == std::string::npos ? "" : rest.substr(sp + 1);
    std::istringstream as(args);
    std::vector<std::string> words;
    for (std::string w; as >> w;) words.push_back(w);
    if (cmd == "move" || cmd == "drop") {
      int x = 0, y = 0;
      if (words.size() < 2 || !ParseInt(words[0], x) || !ParseInt(words[1], y)) return fail(cmd + " needs X Y");
      if (cmd == "move") {
        if (words.size() != 2) return fail("move takes X Y only");
        sc.Move(x, y, delay);
      } else {
        // The path is the rest of the line after the two numbers (it may hold blanks).
        size_t p = args.find(words[1], args.find(words[0]) + words[0].size()) + words[1].size();
        // The second number is searched for after the end of the first, so equal numbers are told
        // apart: in "10 10 a b.txt" `p` is 5 and the path starts at 6.
        size_t q = args.find_first_not_of(" \t", p);
        if (q == std::string::npos) return fail("drop needs a path");
        sc.Drop(x, y, args.substr(q), delay);
      }
    } else if (cmd == "press" || cmd == "release") {
      int b = 0;
      if (words.size() != 1 || !ParseButton(words[0], b)) return fail(cmd + " needs left, right or middle");
      if (cmd == "press") sc.Press(b, delay);
      else sc.Release(b, delay);
    } else if (cmd == "keydown" || cmd == "keyup" || cmd == "key") {
      int vk = 0;
      if (words.size() != 1 || !ParseKey(words[0], vk)) return fail("unknown key");
      if (cmd == "keydown") sc.KeyDown(vk, delay);
      else if (cmd == "keyup") sc.KeyUp(vk, delay);
      else sc.Key(vk, delay);
    } else if (cmd == "text") {
      if (args.empty()) return fail("text needs some text");
      sc.TextUtf8(args, delay);
    } else if (cmd == "answer") {
      if (words.empty()) return fail("answer needs a kind");
      size_t p = args.find(words[0]) + words[0].size();
      size_t q = args.find_first_not_of(" \t", p);
      // A kind without a value is accepted and queues an empty answer.
      sc.Answer(words[0], q == std::string::npos ? "" : args.substr(q), delay);
    } else if (cmd == "wait") {
      if (!words.empty()) return fail("wait takes only a delay");
      sc.Wait(delay);
    } else {
      return fail("unknown step \"" + cmd + "\"");
    }
  }
  out = std::move(sc);
  return true;
}

bool Script::Load(const std::string& path, Script& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return Parse(ss.str(), out, error);
}

// Switches to the virtual clock before reading the tick, since due times must be on the clock that
// the listener reports. The closing OnTick plays steps with no delay before this returns. Called
// from a Call step, it leaves them to the loop already playing. Answers still queued from an
// earlier script are kept.
void RunScript(const Script& script, const ScriptOptions& options) {
  Player& p = P();
  p.steps = script.Steps();
  p.options = options;
  p.next = 0;
  p.fired = false;
  p.running = true;
  UseVirtualClock(true);
  DWORD now = GetTickCount();
  p.lastPlayed = now;
  p.nextDue = now + (p.steps.empty() ? 0 : p.steps[0].delay);
  SetClockListener([](DWORD tick) { OnTick(tick); });
  OnTick(now);
}

// The position stays, so ScriptFinished and ScriptStepsPlayed still tell how far the script got.
void StopScript() {
  Player& p = P();
  if (p.running) SetClockListener({});
  p.running = false;
}

bool ScriptRunning() { return P().running; }
// Also true before any script has been started, when there are no steps.
bool ScriptFinished() { return P().next >= P().steps.size(); }
std::size_t ScriptStepsPlayed() { return P().next; }

bool RunScriptToEnd() {
  Player& p = P();
  while (p.running && !ScriptFinished()) {
    if (p.next < p.steps.size()) {
      DWORD now = GetTickCount();
      // With `now` at 480 and the step due at 500 the clock moves by 20. A step already due still
      // needs a move of 1, because only a tick plays it.
      DWORD wait = Reached(now, p.nextDue) ? 0 : p.nextDue - now;
      AdvanceVirtualClock(wait ? wait : 1);
    }
  }
  // A script stopped halfway also gives true; only a fired watchdog gives false.
  return !p.fired;
}

// Answers already in the list stay there when a sink is installed; an empty function sends later
// ones to the list again.
void SetScriptAnswerSink(std::function<void(const std::string&, const std::string&)> sink) {
  P().answerSink = std::move(sink);
}

// Takes the oldest answer of this kind and leaves those of other kinds in order; without a match
// `value` is not touched.
bool TakeScriptAnswer(const std::string& kind, std::string& value) {
  auto& a = P().answers;
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (it->first == kind) {
      value = it->second;
      a.erase(it);
      return true;
    }
  }
  return false;
}

namespace detail {
void ScriptPump() {
  Player& p = P();
  if (!p.running) return;
  // A poll takes a little virtual time, so a program that only polls still
  // reaches the next step (the clock listener plays it).
  AdvanceVirtualClock(p.options.pollStepMs ? p.options.pollStepMs : 1);
}
}  // namespace detail

}  // namespace vplat
