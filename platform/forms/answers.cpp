#include "platform/forms/answers.h"

#include <cstdlib>
#include <cstring>

namespace vforms {

namespace {

struct AnswerState {
  std::deque<Answer> queue;
  std::vector<UiRecord> log;
  std::optional<bool> unattended;
};

AnswerState& S() {
  static AnswerState s;
  return s;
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
  auto& q = S().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (it->kind == kind) {
      Answer a = *it;
      q.erase(it);
      return a;
    }
  }
  return std::nullopt;
}

std::size_t PendingAnswers() { return S().queue.size(); }
void ClearAnswers() { S().queue.clear(); }

void LogUi(UiRecord r) { S().log.push_back(std::move(r)); }
const std::vector<UiRecord>& UiLog() { return S().log; }
void ClearUiLog() { S().log.clear(); }

bool Unattended() {
  auto& s = S();
  if (!s.unattended) {
    const char* d = std::getenv("VELMORA_DISPLAY");
    s.unattended = !(d && std::strcmp(d, "sdl") == 0);
  }
  return *s.unattended;
}

void SetUnattended(bool on) { S().unattended = on; }

}  // namespace vforms
