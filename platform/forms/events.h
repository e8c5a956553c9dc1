// Event procedures and the event queue of the forms layer.
//
// An event procedure is named after the object and the event, joined with an
// underscore: BUTTON4_ON, MAINFORM_RESIZE, FORM5_QUERYCLOSE. The object is a
// control's name or a form description's name, so a control name selects the
// same procedure in every form that holds a control of that name, and every
// window made from FORM5 runs FORM5_QUERYCLOSE.
//
// Events are queued one at a time and run only when the program asks:
// `EventQueued()` tells whether one waits, `RunOneEvent()` runs exactly one.
// An event whose procedure the program does not have is not queued. Close
// requests are not queued: `RequestClose` runs the QUERYCLOSE procedure at
// once with a cancel flag passed by reference.
//
// `DoEvents()` pumps the window system: it lets the input source advance, so
// clicks and keys become queued events, close requests run and windows are
// repainted. It does not run queued procedures.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vforms {

// Event names used by the layer.
inline constexpr std::string_view kEvClick = "ON";          // button pressed, radio chosen
inline constexpr std::string_view kEvEnter = "ENTER";       // Enter typed in an edit
inline constexpr std::string_view kEvResize = "RESIZE";     // a form's size changed
inline constexpr std::string_view kEvDropFiles = "DROPFILES";  // argument: the drop handle
inline constexpr std::string_view kEvQueryClose = "QUERYCLOSE";

using Procedure = std::function<void()>;
using ParamProcedure = std::function<void(std::int32_t)>;
using CloseProcedure = std::function<void(std::int16_t& cancel)>;

// "BUTTON4" + "ON" -> "BUTTON4_ON" (upper case).
std::string ProcedureName(std::string_view object, std::string_view event);

// Registers (or replaces) a procedure by its full name.
void RegisterProcedure(std::string_view name, Procedure proc);
void RegisterProcedure(std::string_view name, ParamProcedure proc);
void RegisterCloseProcedure(std::string_view name, CloseProcedure proc);
bool HasProcedure(std::string_view name);
// Forgets every procedure and empties the queue (tests, program end).
void ResetEvents();

// Queues the event of an object; false (nothing queued) when the program has
// no procedure of that name. `param` reaches a ParamProcedure.
bool QueueEvent(std::string_view object, std::string_view event, std::int32_t param = 0);

bool EventQueued();
std::size_t QueuedEventCount();
// Runs the oldest queued procedure; false when none was queued. A run-time
// error raised by the procedure passes through to the caller.
bool RunOneEvent();
void ClearEventQueue();
// Drops the queued events of one procedure (full name, as ProcedureName
// gives it), keeping the others in order; the number dropped.
std::size_t DiscardQueuedEvents(std::string_view name);

// Runs <object>_QUERYCLOSE at once. The cancel flag starts at 0; the result
// is true when the procedure left it 0 (or there is no procedure): the window
// may close.
bool RunQueryClose(std::string_view object);

// Message pumping. The windowed part of the layer installs the pump; without
// one DoEvents does nothing.
void DoEvents();
// One pass of a loop that waits on the user (the main loop, hovers, drags
// while a button is held, dialogs): DoEvents, then a rest of kRestMs, so
// that waiting does not keep the processor busy. With the SDL back end the
// rest is on the real clock and ends as soon as input arrives, so a moving
// pointer is still seen at once; headless it moves the virtual clock on.
inline constexpr unsigned kRestMs = 1;
void DoEventsAndRest();
// The rest of that pass alone, for a loop that reads the input messages
// itself instead of letting DoEvents hand them out (the modal windows).
void RestForInput();
// How many such rests the program has taken (measurements and tests).
std::uint64_t RestsTaken();
void SetPumpHook(std::function<void()> pump);

}  // namespace vforms
