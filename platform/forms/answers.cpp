/*
 * Supplies modal windows with prepared answers and keeps a record of what was shown. Answers come
 * from direct calls or from desktop script steps; both end up in one queue, where TakeAnswer picks
 * the oldest of the kind asked for. The queue, the UI log and the unattended override share a
 * single state object reached through S(). LogUi works apart from the queue, passing each record
 * to the shared event log before keeping it here.
 */
#include "platform/forms/answers.h"

#include <cstdlib>
#include <cstring>

#include "platform/core/cp932.h"
#include "platform/core/eventlog.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/script.h"
#include "platform/forms/description.h"

namespace vforms {

namespace {

// Entries wait in `queue` in arrival order until taken or cleared. An empty `unattended` means
// nothing was set explicitly, which differs from a stored false.
struct AnswerState {
  std::deque<Answer> queue;
  std::vector<UiRecord> log;
  std::optional<bool> unattended;
};

AnswerState& S() {
  static AnswerState s;
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// An "answer KIND VALUE" step of a desktop script. Values: message box
// "ok" "cancel" "yes" "no" "abort" "retry" "ignore" (or the id); menu an item
// name or "esc"; open/save a path (UTF-8) or "cancel"; color "&HBBGGRR" or
// "cancel"; font "FACE,HEIGHT[,WEIGHT[,italic]]" or "cancel".
bool FromScript(const std::string& kind0, const std::string& value, Answer& a) {
  std::string kind = Lower(kind0), lv = Lower(value);
  bool cancel = lv == "cancel" || lv == "esc" || value.empty();
  if (kind == "messagebox" || kind == "msgbox") {
    static const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    a.kind = AnswerKind::MessageBox;
    // The position in the table is the Win32 button id: "yes" is found at 6, which is IDYES.
    for (int i = 1; i <= 7; ++i)
      if (lv == names[i]) a.button = i;
    // A word outside the table is read as a number, so "6" also gives 6. Text that is no number
    // gives 0 and the step is refused.
    if (!a.button) a.button = std::atoi(value.c_str());
    return a.button > 0;
  }
  if (kind == "menu") {
    a.kind = AnswerKind::Menu;
    a.cancel = cancel;
    a.text = cancel ? std::string("\x1b") : value;
    return true;
  }
  if (kind == "open" || kind == "save") {
    a.kind = kind == "open" ? AnswerKind::OpenFile : AnswerKind::SaveFile;
    a.cancel = cancel;
    if (!cancel) a.text = vplat::Utf8ToCp932(value, a.lossy);
    return true;
  }
  if (kind == "color" || kind == "colour") {
    a.kind = AnswerKind::Color;
    a.cancel = cancel;
    if (!cancel) {
      std::string v = value;
      int base = 10;
      // With the prefix the digits are hexadecimal in BGR order: "&H0000FF" becomes 255, pure red.
      // Without it the value is read as decimal.
      if (v.size() > 2 && v[0] == '&' && (v[1] == 'H' || v[1] == 'h')) {
        v = v.substr(2);
        base = 16;
      }
      a.color = static_cast<COLORREF>(std::strtoul(v.c_str(), nullptr, base)) & 0xFFFFFF;
    }
    return true;
  }
  if (kind == "font") {
    a.kind = AnswerKind::Font;
    a.cancel = cancel;
    if (!cancel) {
      std::vector<std::string> parts;
      std::string cur;
      for (char c : value) {
        if (c == ',') {
          parts.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      // The piece after the last comma is added here, so parts[0] exists even without a comma.
      // Pieces left out keep the FontAnswer defaults: "Arial,-16" has weight 400.
      parts.push_back(cur);
      a.font.face = vplat::Utf8ToCp932(parts[0]);
      if (parts.size() > 1) a.font.height = std::atoi(parts[1].c_str());
      if (parts.size() > 2) a.font.weight = std::atoi(parts[2].c_str());
      if (parts.size() > 3) a.font.italic = Lower(parts[3]) == "italic";
    }
    return true;
  }
  return false;
}

// TakeAnswer uses these names both to fetch a script's answers and to parse them, so each must be
// a spelling FromScript accepts.
const char* ScriptKindName(AnswerKind k) {
  switch (k) {
    case AnswerKind::MessageBox: return "messagebox";
    case AnswerKind::Menu: return "menu";
    case AnswerKind::OpenFile: return "open";
    case AnswerKind::SaveFile: return "save";
    case AnswerKind::Color: return "color";
    case AnswerKind::Font: return "font";
  }
  return "";
}

void ConnectScript() {
  static bool done = false;
  if (done) return;
  done = true;
  vplat::SetScriptAnswerSink([](const std::string& kind, const std::string& value) {
    Answer a;
    if (FromScript(kind, value, a)) QueueAnswer(a);
  });
}

}  // namespace

void QueueAnswer(const Answer& a) { S().queue.push_back(a); }

void AnswerMessageBox(int buttonId) {
  Answer a;
  a.kind = AnswerKind::MessageBox;
  a.button = buttonId;
  QueueAnswer(a);
}

void AnswerMenu(const std::string& itemName) {
  Answer a;
  a.kind = AnswerKind::Menu;
  a.text = itemName;
  a.cancel = itemName == "\x1b";
  QueueAnswer(a);
}

void AnswerFile(AnswerKind openOrSave, const std::string& path) {
  Answer a;
  a.kind = openOrSave;
  a.text = path;
  a.cancel = path.empty();
  QueueAnswer(a);
}

void AnswerColor(COLORREF c) {
  Answer a;
  a.kind = AnswerKind::Color;
  a.color = c;
  QueueAnswer(a);
}

void AnswerFont(const FontAnswer& f) {
  Answer a;
  a.kind = AnswerKind::Font;
  a.font = f;
  QueueAnswer(a);
}

void AnswerCancel(AnswerKind kind) {
  Answer a;
  a.kind = kind;
  a.cancel = true;
  if (kind == AnswerKind::Menu) a.text = "\x1b";
  QueueAnswer(a);
}

std::optional<Answer> TakeAnswer(AnswerKind kind) {
  ConnectScript();
  // Answers a script played before the sink was connected.
  std::string value;
  // Drained before the search, so a script's answer can serve this very call. They join the end of
  // the queue, behind answers already waiting.
  while (vplat::TakeScriptAnswer(ScriptKindName(kind), value)) {
    Answer a;
    if (FromScript(ScriptKindName(kind), value, a)) QueueAnswer(a);
  }
  auto& q = S().queue;
  // Other kinds are passed over and keep their place: with Menu, Yes, No queued, asking for
  // MessageBox returns Yes and leaves Menu, No.
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (it->kind == kind) {
      // Copied out first, because erase destroys the element `it` points to.
      Answer a = *it;
      q.erase(it);
      return a;
    }
  }
  return std::nullopt;
}

std::size_t PendingAnswers() { return S().queue.size(); }
void ClearAnswers() { S().queue.clear(); }

void LogUi(UiRecord r) {
  // The shared event log gets message boxes and dialogs too.
  vplat::LoggedEvent e;
  if (r.kind == "messagebox") {
    static const char* names[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    e.kind = vplat::EventKind::MessageBox;
    e.title = r.Get("title");
    e.text = r.Get("text");
    e.a = std::atoll(r.Get("type").c_str());
    int id = std::atoi(r.Get("answer").c_str());
    // An answer of "6" is logged as "Yes"; an id outside 1 to 7 stays as the text it came in.
    e.answer = id >= 1 && id <= 7 ? names[id] : r.Get("answer");
  } else if (r.kind == "menu") {
    e.kind = vplat::EventKind::Note;
    e.title = "menu";
    e.text = r.Get("menu") + " " + r.Get("popup");
    e.a = std::atoll(r.Get("x").c_str());
    e.b = std::atoll(r.Get("y").c_str());
    e.answer = r.Get("answer");
  } else {
    e.kind = vplat::EventKind::Dialog;
    e.title = r.kind == "color" ? "colour" : r.kind;
    e.text = r.Get("title");
    e.answer = r.Get("answer");
  }
  vplat::LogEvent(std::move(e));
  S().log.push_back(std::move(r));
}
// Refers to the live log, so references to its records hold only until the next LogUi or
// ClearUiLog.
const std::vector<UiRecord>& UiLog() { return S().log; }
void ClearUiLog() { S().log.clear(); }

bool Unattended() {
  auto& s = S();
  if (s.unattended) return *s.unattended;
  return vplat::CurrentBackend() != vplat::BackendKind::Sdl;
}

// From then on the back end is no longer consulted.
void SetUnattended(bool on) { S().unattended = on; }

}  // namespace vforms
