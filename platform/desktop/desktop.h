// The virtual desktop: the window tree, z-order, the screen framebuffer and the
// visible region of every window. This is the internal interface the graphics
// and forms parts of the layer draw through; the Win32-shaped calls the program
// uses (CreateWindow-like creation, ShowWindow, MoveWindow, WindowFromPoint ...)
// are declared in user32.h.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/desktop/surface.h"

namespace vplat {

// The screen framebuffer (the truth of what is shown).
Surface& Screen();

bool WindowExists(HWND hwnd);
// Outer rectangle (frame and caption included) and client rectangle, both in
// screen coordinates. HWND 0 is the screen itself.
RECT WindowScreenRect(HWND hwnd);
RECT ClientScreenRect(HWND hwnd);

// The parts of the screen where drawing to hwnd shows: disjoint rectangles in
// screen coordinates. nonClient = false gives the client area only, true the
// whole window (what a window DC draws on). Empty when hidden or off-screen.
void VisibleRegion(HWND hwnd, bool nonClient, std::vector<RECT>& out);
// The same, cut from the window tree as it is now without any region kept
// from before (tests compare the two).
void VisibleRegionAfresh(HWND hwnd, bool nonClient, std::vector<RECT>& out);

// The window's persistent client image (repainted from when exposed). Never null
// for an existing window; sized to the client area.
Surface* PersistentImage(HWND hwnd);

// Tells the back end that a screen area changed and should be presented.
void ScreenChanged(const RECT& screenRect);

// Repaints the exposed area of hwnd from its persistent image (and its frame).
void RepaintWindow(HWND hwnd);

// ---- Beyond the graphics contract ----------------------------------------

// What the screen would show if it were painted again from nothing: the
// desktop, every window back to front from its persistent image and frame,
// and the task bar. The screen itself and what the desktop notes of it are
// left as they are (tests compare the screen with it after every change).
Surface RepaintedScreen();
// Paints the whole screen anew when a change that an exception cut short
// (an allocation that failed part way) owes it; the refusal of the work that
// failed calls it, so that the screen shows the windows at once again.
void RepaintIfOwed();
// A repaint after a change passes over the windows that those in front of
// them cover wherever anything changed: they show nothing new, and only note
// what they no longer show. With `every` set it visits them as well, so that
// tests can compare what the two repaint and note (false by default).
void SetVisitCoveredWindows(bool every);

// Destroys every window, clears input state and makes a fresh screen (size from
// VELMORA_SCREEN=WxH, default 1280 x 1024). Tests call it before each case.
void ResetDesktop();

// Writes the screen framebuffer as a 24-bit PNG. False (and nothing written)
// when the file cannot be created.
bool SaveScreenshot(const std::string& path);
bool SaveSurfacePng(const Surface& s, const std::string& path);

// The colour a window's persistent image is filled with when created or
// enlarged (default white).
void SetWindowBackground(HWND hwnd, COLORREF color);
COLORREF GetWindowBackground(HWND hwnd);
// Fills the whole persistent image with the background colour and repaints.
void ClearPersistentImage(HWND hwnd);

// Moves and sizes hwnd as MoveWindow does, except that where its persistent
// image is made for a new client size, cover.rect (client coordinates) is
// written by cover.append as the image is made, in place of the background
// or the pixels kept there, before anything is repainted: for a caller that
// paints that part whole, which is then written once. True when the image was
// made so; false when the client size stayed, and the caller paints as it
// would have.
bool MoveWindowCovering(HWND hwnd, int x, int y, int width, int height, const Surface::Cover& cover);

// The windows whose client size changed since the last call (created ones
// included), oldest change first; the list is emptied.
std::vector<HWND> TakeResizedWindows();

// Non-client insets of a window in its own coordinates: the client area is
// (left, top) .. (width - right, height - bottom) of the outer rectangle.
RECT NonClientInsets(HWND hwnd);
// The caption band (outer-rectangle coordinates), empty without a caption.
RECT CaptionRect(HWND hwnd);
// The close box drawn at the right end of the caption of a window with
// WS_SYSMENU (outer-rectangle coordinates), empty when there is none.
RECT CloseBoxRect(HWND hwnd);
// A disabled close box (the system menu's close command greyed) is drawn grey.
void SetCloseBoxEnabled(HWND hwnd, bool enabled);
bool CloseBoxEnabled(HWND hwnd);

// Draws the caption text (CP932) into the caption band of the screen, clipped
// to `clip` (screen coordinates). The graphics layer installs one that uses
// real fonts; without it the caption shows no text.
using CaptionTextPainter = std::function<void(Surface& screen, const RECT& band,
                                              const std::vector<RECT>& clip,
                                              const std::string& cp932, bool active)>;
void SetCaptionTextPainter(CaptionTextPainter painter);

// Called after an exposed part of a window was repainted from its persistent
// image (screen rectangles). It may draw; it must not change windows.
using ExposeListener = std::function<void(HWND hwnd, const std::vector<RECT>& exposed)>;
void SetExposeListener(ExposeListener listener);

// Passes activation from hwnd to the next visible window below it among its
// siblings (or among the top-level windows); hwnd stays where it is.
void DeactivateWindow(HWND hwnd);

// The cursor shown while the pointer is over the window (0: the class default,
// the arrow), and the cursor the pointer shows right now.
void SetWindowCursor(HWND hwnd, std::uint32_t cursor);
std::uint32_t GetWindowCursor(HWND hwnd);
std::uint32_t CurrentCursorShape();

// A scope of the program's work that takes no input meanwhile (an open, a
// save, a paste): while it runs the pointer shows the system's wait shape
// (IDC_WAIT) over every window, whatever cursors they have, and afterwards
// the shape of the window under it again, also when the work leaves by an
// exception. Input that arrives meanwhile stays queued for the program's next
// look at it; nothing about its delivery changes (no capture). A modal window
// opened inside the scope (a message box that reports a refusal, a dialog
// that asks for a name) shows the usual shapes until it closes. Beginning
// presents what changed on the screen at once, so that the real window shows
// the state the work starts from (a closed menu or dialog gone). Scopes nest.
class WaitPointer {
 public:
  WaitPointer();
  ~WaitPointer();
  WaitPointer(const WaitPointer&) = delete;
  WaitPointer& operator=(const WaitPointer&) = delete;
};

// Top-level windows front to back, and a window's children front to back.
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildWindows(HWND hwnd);

// The task bar: a strip along the bottom of the screen, drawn by the desktop
// over every window, with one button per shown top-level window that has a
// caption (in the order the windows were made; the active one pressed in). A
// click on a button raises and activates its window. The work area is the
// screen above it; windows show only there.
RECT GetTaskBarRect();
RECT GetWorkArea();
HWND TaskBarButtonAt(POINT screenPt);  // 0 off the buttons
// While a modal window runs (a message box, a common dialog), its owner is
// out of reach as on Windows: a press elsewhere raises and activates no other
// window, and any task-bar button brings the modal window forward. 0 ends it.
// Returns the modal window set before.
HWND SetModalWindow(HWND hwnd);

// Bumped at every change of the window tree, z-order, geometry or visibility:
// a cached VisibleRegion is valid while this number stays the same.
std::uint64_t WindowTreeGeneration();

}  // namespace vplat
