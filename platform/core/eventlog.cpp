/*
 * Collects events in one process-wide vector in the order of the calls. EventLog returns a
 * reference to that vector, so later logging or clearing shows through it, while EventsOf returns
 * copies.
 */
#include "platform/core/eventlog.h"

#include "platform/core/clock.h"

namespace vplat {
namespace {
std::vector<LoggedEvent>& Log() {
  static std::vector<LoggedEvent> log;
  return log;
}
}  // namespace

void LogEvent(LoggedEvent e) {
  e.tick = GetTickCount();
  Log().push_back(std::move(e));
}

const std::vector<LoggedEvent>& EventLog() { return Log(); }

std::vector<LoggedEvent> EventsOf(EventKind kind) {
  std::vector<LoggedEvent> out;
  for (const auto& e : Log())
    if (e.kind == kind) out.push_back(e);
  return out;
}

void ClearEventLog() { Log().clear(); }

}  // namespace vplat
