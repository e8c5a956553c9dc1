// The mouse on font and ink windows: border zones and cursors, moving a
// window inside its host, the start of a border resize and the right button.
#include <algorithm>
#include <new>

#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "ink/services.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"

namespace velmora {

using namespace vplat;

std::int16_t EdgeBits;
std::uint8_t EdgeCursor;
std::int16_t PrevCursorX, PrevCursorY, CursorX, CursorY;
std::int16_t ResizeLeft, ResizeTop;

namespace {

constexpr int kPanelWidth = 216;  // the main-menu panel strip left of every host

vforms::Form* HostFormObject() { return Forms[HostForm == 1 ? kDrawWin : kMainForm]; }

bool HoverExists() { return HoverWin != 0 && vplat::IsWindow(HoverWin); }

void SetHostPointer(int shape) {
  vforms::Form* host = HostFormObject();
  if (host != nullptr && host->Exists()) host->SetMousePointer(shape);
}

void SetHoverPointer(int shape) {
  if (!HoverExists()) return;
  if (vforms::Form* f = vforms::Form::FromHandle(HoverWin)) f->SetMousePointer(shape);
}

// The host's client position of a symbol window (outer rectangles on the
// screen, less the host's frame and caption).
POINT ClientPosition(HWND win, HWND host) {
  RECT w{}, h{};
  vplat::GetWindowRect(win, &w);
  vplat::GetWindowRect(host, &h);
  return POINT{w.left - h.left - FrameCX, w.top - h.top - FrameCY - CaptionCY};
}

// A press on a symbol window ends with its host active, in front and holding
// the keyboard focus. The move activates the window and the main-menu panel on
// its way (which raises the main form, over the drawing window), and a focus
// left on an ink window or on the panel would keep the drawing window's pen
// disarmed for good, since strokes are taken only while it has the focus.
void GiveHostTheFocus() {
  vforms::Form* host = HostFormObject();
  if (host == nullptr || !host->Exists() || !vplat::IsWindowVisible(host->hWnd())) return;
  const HWND h = host->hWnd();
  if (vplat::GetActiveWindow() != h) vplat::SetActiveWindow(h);
  if (vplat::GetFocus() != h) vplat::SetFocus(h);
}

void RepaintWindow(HWND win) {
  vplat::InvalidateRect(win, nullptr, TRUE);
  vplat::UpdateWindow(win);
  vforms::DoEvents();
}

}  // namespace

int BorderBand(int size) { return size < 10 ? 1 : (size <= 13 ? 2 : 3); }

int EdgeBitsAt(int x, int y, int left, int top, int w, int h) {
  const int bx = BorderBand(w), by = BorderBand(h);
  const int right = left + w - 1, bottom = top + h - 1;
  int bits = 0;
  if (left <= x && x <= left + bx) bits |= 1;
  if (right - bx <= x && x <= right) bits |= 2;
  if (top <= y && y <= top + by) bits |= 4;
  if (bottom - by <= y && y <= bottom) bits |= 8;
  return bits;
}

int CursorForEdges(int edges) {
  switch (edges) {
    case 1:
    case 2:
      return 9;
    case 4:
    case 8:
      return 10;
    case 5:
    case 10:
      return 7;
    case 6:
    case 9:
      return 8;
    default:
      return 0;
  }
}

MoveLimits MoveLimitsFor(int w, int h, int clientW, int clientH, int statusBarH) {
  MoveLimits m;
  m.left = kPanelWidth + 16 - w;
  m.top = 16 - h;
  m.right = clientW - 16;
  m.bottom = clientH - statusBarH - 16;
  m.repaintLine = clientH - statusBarH - h;
  return m;
}

POINT MoveStep(POINT pos, int dx, int dy, const MoveLimits& lim) {
  const int nx = pos.x + dx, ny = pos.y + dy;
  if (lim.left < nx && nx < lim.right) pos.x = nx;
  if (lim.top < ny && ny < lim.bottom) pos.y = ny;
  return pos;
}

bool BeginMoveDrag(MoveDrag& d) {
  vforms::Form* host = HostFormObject();
  if (!HoverExists() || host == nullptr || !host->Exists()) return false;
  d.win = HoverWin;
  RECT wr{};
  vplat::GetWindowRect(d.win, &wr);
  d.w = wr.right - wr.left;
  d.h = wr.bottom - wr.top;
  d.lim = MoveLimitsFor(d.w, d.h, host->ScaleWidth(), host->ScaleHeight(), StatusBarH);
  d.pos = ClientPosition(d.win, host->hWnd());
  if (d.pos.x < d.lim.left) d.pos.x = d.lim.left + 1;
  if (d.pos.y < d.lim.top) d.pos.y = d.lim.top + 1;
  vplat::MoveWindow(d.win, d.pos.x, d.pos.y, d.w, d.h, TRUE);
  vplat::SetActiveWindow(d.win);
  if (vforms::Form* form = vforms::Form::FromHandle(d.win)) form->SetMousePointer(5);
  host->SetMousePointer(5);
  if (MenbHwnd != 0) vplat::SetActiveWindow(MenbHwnd);
  ShowW = static_cast<std::int16_t>(d.w);
  ShowH = static_cast<std::int16_t>(d.h);
  POINT c{};
  vplat::GetCursorPos(&c);
  CursorPos = c;
  PrevCursorX = static_cast<std::int16_t>(c.x);
  PrevCursorY = static_cast<std::int16_t>(c.y);
  DragMoved = 0;
  return true;
}

void MoveDragPoll(MoveDrag& d) {
  POINT c{};
  vplat::GetCursorPos(&c);
  CursorPos = c;
  CursorX = static_cast<std::int16_t>(c.x);
  CursorY = static_cast<std::int16_t>(c.y);
  if (CursorX == PrevCursorX && CursorY == PrevCursorY) return;
  const int dx = CursorX - PrevCursorX, dy = CursorY - PrevCursorY;
  const int ny = d.pos.y + dy;
  PrevCursorX = CursorX;
  PrevCursorY = CursorY;
  d.pos = MoveStep(d.pos, dx, dy, d.lim);
  vplat::MoveWindow(d.win, d.pos.x, d.pos.y, d.w, d.h, TRUE);
  DragMoved = 1;
  if (ny > d.lim.repaintLine) RepaintWindow(d.win);
  HoverOffsetX = static_cast<std::int16_t>(d.pos.x + FrameCX);
  HoverOffsetY = static_cast<std::int16_t>(d.pos.y + FrameCY + CaptionCY);
  InkShowWindowGeometry();
}

void DragMoveWindow() {
  MoveDrag d;
  if (!BeginMoveDrag(d)) return;
  const HWND win = d.win;
  do {
    MoveDragPoll(d);
    vforms::DoEventsAndRest();
  } while (vplat::GetAsyncKeyState(VK_LBUTTON) < 0 && !vforms::ProgramEnded());
  RepaintWindow(win);
  if (DragMoved == 0) return;
  if (HostForm == 0) {
    const WindowState st = WinRec.at(CurWin).States[1];
    ListW = st.ContentW;
    ListH = st.ContentH;
    return;
  }
  BandW = ShowW - 4;
  BandH = ShowH - 4;
  const InkWindowRecord& rec = InkWinRec.at(CurInkWin);
  InkRefW = rec.SpanX[0] + 1;
  InkRefH = rec.SpanY[0] + 1;
  LoadInkPoints();
  DrawInkWindow();
}

void StartBorderResize() {
  LoadWindowColors();
  WinDC[11] = vplat::GetDC(FormHwnd.at(CurWin));
  DrawDC = WinDC[11];
  RECT w{}, m{};
  vplat::GetWindowRect(FormHwnd[CurWin], &w);
  vplat::GetWindowRect(FormHwnd[kMainForm], &m);
  HoverOffsetX = static_cast<std::int16_t>(w.left - m.left);
  HoverOffsetY = static_cast<std::int16_t>(w.top - m.top);
  ResizeLeft = static_cast<std::int16_t>(HoverOffsetX - FrameCX);
  ResizeTop = static_cast<std::int16_t>(HoverOffsetY - FrameCY - CaptionCY);
  const InkHandOvers& h = HandOvers();
  if (h.ResizeFontWindowBorder) {
    h.ResizeFontWindowBorder();  // releases WinDC[11]
    return;
  }
  vplat::ReleaseDC(FormHwnd[CurWin], WinDC[11]);
  WinDC[11] = 0;
  DrawDC = 0;
}

void ink::HandleWindowMouse() {
  MouseAction = kMouseNothing;
  InkShowWindowStatus();
  RECT r{};
  vplat::GetWindowRect(HoverWin, &r);
  const std::int16_t w = static_cast<std::int16_t>(r.right - r.left);
  const std::int16_t h = static_cast<std::int16_t>(r.bottom - r.top);
  const std::int16_t left = static_cast<std::int16_t>(r.left), top = static_cast<std::int16_t>(r.top);
  while (MouseAction == kMouseNothing) {
    POINT c{};
    vplat::GetCursorPos(&c);
    CursorPos = c;
    PrevCursorX = static_cast<std::int16_t>(c.x);
    PrevCursorY = static_cast<std::int16_t>(c.y);
    EdgeBits = static_cast<std::int16_t>(EdgeBitsAt(PrevCursorX, PrevCursorY, left, top, w, h));
    EdgeCursor = static_cast<std::uint8_t>(CursorForEdges(EdgeBits));
    SetHostPointer(EdgeCursor);
    SetHoverPointer(EdgeCursor);
    InkPollMouseAction();
    // The pointer resting on the window costs no more than the main loop.
    if (MouseAction == kMouseNothing) vforms::DoEventsAndRest();
  }
  if (MouseAction == kMouseLeft || MouseAction == kMouseRight) {
    // The zone is the one the button went down in: by the poll that sees the
    // press a quick hand may already have carried the pointer off the border
    // (out of the window, or inside it), which would turn a border drag into
    // a move or a right-drag selection.
    const vplat::MouseState m = vplat::WindowMouse(HoverWin);
    if (m.downSeen) {
      POINT p = m.downPos;
      vplat::ClientToScreen(HoverWin, &p);
      EdgeBits = static_cast<std::int16_t>(EdgeBitsAt(p.x, p.y, left, top, w, h));
      EdgeCursor = static_cast<std::uint8_t>(CursorForEdges(EdgeBits));
    }
  }
  if (MouseAction != kMouseGiveUp) {
    SetHostPointer(EdgeCursor);
    if (vforms::Form* host = HostFormObject()) vplat::SetActiveWindow(host->hWnd());
    const InkHandOvers& ho = HandOvers();
    if (MouseAction == kMouseLeft) {
      if (EdgeBits == 0) {
        if (HostForm == 0)
          InkPushRecentFontWindow();
        else
          InkPushRecentInkWindow();
        DragMoveWindow();
      } else if (HostForm == 0) {
        StartBorderResize();
      } else if (ho.ResizeInkWindow) {
        ho.ResizeInkWindow();
      }
    } else if (MouseAction == kMouseRight) {
      if (HostForm == 1) {
        // The right button on an ink window is the right button of the
        // drawing window. Ink windows are never deleted, so a click without a
        // drag asks nothing.
        ink::EncloseAndCompose();
      } else if (EdgeBits == 0) {
        SetHostPointer(0);
        SetHoverPointer(0);
        if (ho.StartRightDragSelection) ho.StartRightDragSelection();
      } else if (ho.ResizeCanvasByBand) {
        ho.ResizeCanvasByBand();
      }
    }
  }
  // What the action did stands: the status text and the pointer that follow
  // it are not the memory's to undo. Without it they stay as they are, and
  // the screen is painted from the windows again where their painting was
  // cut short.
  try {
    InkClearWindowStatus();
    SetHostPointer(0);
  } catch (const std::bad_alloc&) {
    try {
      vplat::InvalidateRect(0, nullptr, TRUE);
    } catch (const std::bad_alloc&) {
      // The next change paints it anew.
    }
  }
  if (MouseAction != kMouseGiveUp) GiveHostTheFocus();
  if (!HoverExists()) {
    HoverWin = 0;
    return;
  }
  if (HostForm == 0) StoreWindowGeometry();
  SetHoverPointer(0);
  HoverWin = 0;
}

}  // namespace velmora
