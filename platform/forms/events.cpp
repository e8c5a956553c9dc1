/*
 * Keeps one process-wide table of procedures under upper-case names, and a first-in, first-out
 * queue of names waiting to run. QueueEvent looks a name up before it queues it and RunOneEvent
 * looks it up again, so a procedure may be replaced or dropped in between. Close procedures bypass
 * the queue and run at once in RunQueryClose. DoEvents calls the installed pump hook; running what
 * is queued is left to RunOneEvent. There is no locking, so all calls belong on one thread.
 */
#include "platform/forms/events.h"

#include <algorithm>
#include <deque>
#include <map>
#include <variant>

#include "platform/desktop/input.h"
#include "platform/forms/internal.h"

namespace vforms {

namespace {

using AnyProc = std::variant<Procedure, ParamProcedure, CloseProcedure>;

// Holds the name and not the procedure, so an event runs whatever is registered under that name
// when its turn comes.
struct Queued {
  std::string name;
  std::int32_t param;
};

struct EventState {
  std::map<std::string, AnyProc, std::less<>> procs;
  std::deque<Queued> queue;
  std::function<void()> pump;
  int pumpDepth = 0;
  std::uint64_t rests = 0;
};

EventState& S() {
  static EventState s;
  return s;
}

}  // namespace

std::string ProcedureName(std::string_view object, std::string_view event) {
  return detail::Upper(object) + "_" + detail::Upper(event);
}

void RegisterProcedure(std::string_view name, Procedure proc) { S().procs[detail::Upper(name)] = std::move(proc); }
void RegisterProcedure(std::string_view name, ParamProcedure proc) {
  S().procs[detail::Upper(name)] = std::move(proc);
}
void RegisterCloseProcedure(std::string_view name, CloseProcedure proc) {
  S().procs[detail::Upper(name)] = std::move(proc);
}

bool HasProcedure(std::string_view name) { return S().procs.count(detail::Upper(name)) != 0; }

void ResetEvents() {
  S().procs.clear();
  S().queue.clear();
}

bool QueueEvent(std::string_view object, std::string_view event, std::int32_t param) {
  std::string name = ProcedureName(object, event);
  auto it = S().procs.find(name);
  // A close procedure needs a cancel flag, which a queue entry cannot carry, so its name is
  // refused here.
  if (it == S().procs.end() || std::holds_alternative<CloseProcedure>(it->second)) return false;
  S().queue.push_back({std::move(name), param});
  return true;
}

bool EventQueued() { return !S().queue.empty(); }
std::size_t QueuedEventCount() { return S().queue.size(); }
void ClearEventQueue() { S().queue.clear(); }

std::size_t DiscardQueuedEvents(std::string_view name) {
  const std::string full = detail::Upper(name);
  auto& q = S().queue;
  const std::size_t before = q.size();
  q.erase(std::remove_if(q.begin(), q.end(), [&](const Queued& e) { return e.name == full; }), q.end());
  return before - q.size();
}

bool RunOneEvent() {
  auto& s = S();
  if (s.queue.empty()) return false;
  // Taken off before the procedure runs: the procedure may itself queue or clear events, and one
  // that throws is not run again.
  Queued ev = std::move(s.queue.front());
  s.queue.pop_front();
  auto it = s.procs.find(ev.name);
  if (it == s.procs.end()) return true;  // unregistered meanwhile: the event is spent
  // Copy the procedure: it may re-register itself while it runs.
  AnyProc proc = it->second;
  if (auto* p = std::get_if<Procedure>(&proc)) (*p)();
  else if (auto* q = std::get_if<ParamProcedure>(&proc)) (*q)(ev.param);
  return true;
}

bool RunQueryClose(std::string_view object) {
  auto it = S().procs.find(ProcedureName(object, kEvQueryClose));
  if (it == S().procs.end()) return true;
  AnyProc proc = it->second;
  std::int16_t cancel = 0;
  // A plain Procedure under this name runs too, but it cannot set cancel, so the close goes ahead.
  if (auto* c = std::get_if<CloseProcedure>(&proc)) (*c)(cancel);
  else if (auto* p = std::get_if<Procedure>(&proc)) (*p)();
  return cancel == 0;
}

void DoEvents() {
  auto& s = S();
  if (!s.pump || s.pumpDepth > 0) return;  // no re-entry from inside a pump
  ++s.pumpDepth;
  try {
    s.pump();
  } catch (...) {
    // Without this a throwing pump would leave the depth above 0, and each later DoEvents would
    // return at once.
    --s.pumpDepth;
    throw;
  }
  --s.pumpDepth;
}

void DoEventsAndRest() {
  DoEvents();
  RestForInput();
}

void RestForInput() {
  ++S().rests;
  vplat::WaitForInput(kRestMs);
}

std::uint64_t RestsTaken() { return S().rests; }

void SetPumpHook(std::function<void()> pump) { S().pump = std::move(pump); }

}  // namespace vforms
