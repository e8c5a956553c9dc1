// The event log: what the program made the user hear or answer (beeps, message
// boxes, common dialogs), in order, with the tick count when it happened.
// The platform layer writes it; tests read it. Texts are CP932 as the program
// passed them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vplat {

enum class EventKind {
  Beep,        // a = frequency in Hz, b = duration in ms
  MessageBox,  // title, text, a = the MB_ style flags, answer = the button chosen ("OK", "Yes" ...)
  Dialog,      // title = dialog kind ("open", "save", "colour", "font" ...), text, answer
  Note,        // anything else a layer wants tests to see
};

struct LoggedEvent {
  EventKind kind = EventKind::Note;
  DWORD tick = 0;  // GetTickCount() when logged
  std::string title;
  std::string text;
  long long a = 0;
  long long b = 0;
  std::string answer;
};

// Appends an event; its tick is set here.
void LogEvent(LoggedEvent e);
// All events since the last ClearEventLog, oldest first.
const std::vector<LoggedEvent>& EventLog();
// The events of one kind, oldest first.
std::vector<LoggedEvent> EventsOf(EventKind kind);
void ClearEventLog();

}  // namespace vplat
