// Scripted answers for the layer's modal windows, and the record of every
// modal window shown.
//
// Under test (and whenever an answer is waiting) message boxes, popup menus
// and the common dialogs take their answer from this queue instead of the
// user: the next answer of the matching kind is used. A modal window that finds
// no answer of its kind on the headless back end gets its "dismissed" answer
// (the Cancel/No/OK button that Esc would give, Chr(27) for a menu, cancel for
// a dialog). Every modal window shown is recorded in the UI log with what it
// showed and how it was answered.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vforms {

enum class AnswerKind { MessageBox, Menu, OpenFile, SaveFile, Color, Font };

struct FontAnswer {
  std::string face;   // CP932
  int height = 0;     // LOGFONT height (negative: em height in pixels)
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  int charSet = 0;
  int pointSize10 = 0;  // size in tenths of a point (0: from the height)
};

struct Answer {
  AnswerKind kind = AnswerKind::MessageBox;
  bool cancel = false;
  int button = 0;          // message box: IDOK, IDYES ...
  std::string text;        // menu item name; chosen file path (CP932)
  bool lossy = false;      // file path: given in UTF-8 with characters CP932 cannot spell
  COLORREF color = 0;
  FontAnswer font;
};

void QueueAnswer(const Answer& a);
void AnswerMessageBox(int buttonId);
void AnswerMenu(const std::string& itemName);  // "\x1b" dismisses
void AnswerFile(AnswerKind openOrSave, const std::string& path);  // empty = cancel
void AnswerColor(COLORREF c);
void AnswerFont(const FontAnswer& f);
void AnswerCancel(AnswerKind kind);
// Takes the first waiting answer of this kind.
std::optional<Answer> TakeAnswer(AnswerKind kind);
std::size_t PendingAnswers();
void ClearAnswers();

// One modal window as shown: its kind ("messagebox", "menu", "open", "save",
// "color", "font"), what it showed (fields such as "title", "text",
// "buttons", "icon", "owner") and the answer ("answer").
struct UiRecord {
  std::string kind;
  std::map<std::string, std::string> fields;
  std::string Get(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
};

void LogUi(UiRecord r);
const std::vector<UiRecord>& UiLog();
void ClearUiLog();

// True when modal windows must not wait for a user: any back end but SDL
// (the headless desktop of tests), unless set explicitly.
bool Unattended();
void SetUnattended(bool on);

}  // namespace vforms
