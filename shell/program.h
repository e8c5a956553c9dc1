// The program Velmora: start-up, the main loop, pointer tracking and the
// event procedures of the shell, and the global run-time error handler.
//
//   StartUp();            // forms, window table, resources, library open
//   while (...) MainLoopPass();   // or MainLoop()
//
// RunVelmora does both inside the error handler, as the executable does.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ground/startup_objects.h"
#include "platform/core/wintypes.h"

namespace velmora {

// ---- Objects made at start-up (the menus and the pictures behind ResBmp(0..6)
// are in ground/startup_objects.h)
// The picture behind Bmp(0) ("htmlbkg"); its handle is in Bmp[0].
vforms::Picture& BackgroundPicture();
// Where the bitmap resources lie: <program directory>\bitmaps\<name>.bmp.
std::string BitmapResourcePath(const std::string& cp932Name);

// ---- Start-up
// The whole start-up in order, up to the library open; the main form
// (MAINFORM) must have been loaded first. Returns when the main loop may
// start. A failed library open shows its report and ends the program
// (ProgramExit).
void StartUp();
// Loads MAINFORM as the main form (the forms layer's first form).
void LoadMainForm();
// Registers the shell's event procedures with the forms layer.
void RegisterEventProcedures();

// ---- The grid-paper backgrounds of the main form and the drawing window
// The main form's work area right of the panel: the paper picture Bmp(0) at
// (216, 0), W x (H - 20), with grey lines every 32 pixels.
void DrawMainBackground();
// Empties the stroke indices, then DrawDrawingBackground.
void ResetDrawingWindow();
// The drawing window, over its whole width.
void DrawDrawingBackground();

// ---- Main loop
// One pass: caption icon, focus, a pending close request, TrackPointer, then
// at most one queued event and its dispatch.
void MainLoopPass();
// Passes until the program ends (or `maxPasses` passes when not negative).
void MainLoop(long maxPasses = -1);
// Runs a command the user started: a std::bad_alloc that leaves it releases
// what a drawing, a capture and the pointer capture held and is refused
// (RunRefusingForMemory, ground/refusal.h), instead of reaching the run-time
// error handler. False then. The main loop runs the pointer's handling and
// each queued event's work through it.
bool RunUserCommand(const std::function<void()>& command);
// Removes the program's work files (the work pictures and WK.SYM), as the
// end of the program does, by a close of the main form or a run-time error.
void RemoveWorkFiles();

// ---- Pointer tracking
void TrackPointer();
// Whether the pointer (CursorPos) lies in the caption rows of a window whose
// outer top-left is (left, top); when the position is in range, its offset
// from that corner in x, y.
bool TestCaptionZone(std::int16_t left, std::int16_t top, std::int16_t& x, std::int16_t& y);

// ---- Run-time error handler
// Shows the report on the main form (line and number on row 3, MenuChoice on
// row 4, from column 80), halts with the break notice (without waiting in
// the no-wait mode) and returns; the caller then ends with a non-zero status.
void ReportRuntimeError(int number, int line);
// The row-3 text of the report: " 12  5 " for line 12, error 5.
std::string ErrorReportLine(int number, int line);

// ---- The executable
struct RunOptions {
  long frames = -1;        // main-loop passes before leaving (-1: until closed)
  std::string screenshot;  // PNG written before leaving (disk path)
  bool noWait = false;     // the error report does not wait for a key
};
// Start-up and main loop inside the global error handler. Returns the exit
// status: 0 when the main form closed, 1 after a run-time error, 2 after a
// failed library open.
int RunVelmora(const RunOptions& options);

}  // namespace velmora
