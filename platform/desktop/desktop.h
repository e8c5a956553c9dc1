// The virtual desktop: the window tree, z-order, the screen framebuffer and the
// visible region of every window. This is the internal interface the graphics
// and forms parts of the layer draw through; the Win32-shaped calls the program
// uses (CreateWindow-like creation, ShowWindow, MoveWindow, WindowFromPoint ...)
// are declared in user32.h.
#pragma once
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

// The window's persistent client image (repainted from when exposed). Never null
// for an existing window; sized to the client area.
Surface* PersistentImage(HWND hwnd);

// Tells the back end that a screen area changed and should be presented.
void ScreenChanged(const RECT& screenRect);

// Repaints the exposed area of hwnd from its persistent image (and its frame).
void RepaintWindow(HWND hwnd);

}  // namespace vplat
