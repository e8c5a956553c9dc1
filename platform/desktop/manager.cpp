// What the desktop does with the pointer itself, as a window manager does:
// a left press on the caption of a top-level window drags the window, a press
// on a top-level window raises and activates it, and the task bar along the
// bottom of the screen holds one button per shown captioned top-level window
// (a click raises that window). Presses the desktop takes for itself never
// reach the program: no window records them and no message is queued.
#include <algorithm>

#include "platform/desktop/desktop_internal.h"

namespace vplat {
namespace detail {

namespace {

constexpr int kTaskBarHeight = 28;
constexpr int kButtonWidth = 168;
constexpr int kButtonGap = 3;
constexpr int kBarInset = 2;

struct Grab {
  HWND hwnd = 0;   // the window being dragged by its caption (0: none)
  POINT offset{};  // pointer minus the window's outer top-left at the press
};

struct ManagerState {
  bool pressTaken = false;  // the current press belongs to the desktop
  HWND modal = 0;           // the running modal window, if any
  Grab grab;
  // What the task bar shows now: its buttons and the active one.
  std::vector<std::pair<HWND, std::string>> shown;
  HWND shownActive = 0;
  bool painted = false;
};

ManagerState& M() {
  static ManagerState m;
  return m;
}

HWND TopLevelOf(HWND h) {
  while (Find(h) && Find(h)->parent) h = Find(h)->parent;
  return Find(h) ? h : 0;
}

bool HasCaption(const Window& w) { return (w.style & WS_CAPTION) == WS_CAPTION; }

// The task bar's buttons: shown captioned top-level windows in the order they
// were made, so that buttons keep their places when windows are raised.
std::vector<HWND> ButtonWindows() {
  std::vector<HWND> out;
  for (HWND h : D().topLevel) {
    Window* w = Find(h);
    if (w && !w->parent && HasCaption(*w) && ShownChain(*w)) out.push_back(h);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<RECT> ButtonRects(size_t n) {
  std::vector<RECT> out;
  RECT bar = TaskBarRect();
  if (Empty(bar) || n == 0) return out;
  const int room = (bar.right - bar.left) - 2 * kBarInset;
  const int each = std::min(kButtonWidth, room / static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) {
    int left = bar.left + kBarInset + static_cast<int>(i) * each;
    out.push_back(RECT{left, bar.top + 3, left + each - kButtonGap, bar.bottom - 2});
  }
  return out;
}

HWND ActiveTopLevel() { return TopLevelOf(D().active); }

void Fill(Surface& s, const RECT& r, std::uint32_t px) {
  RECT c = Intersect(r, RECT{0, 0, s.width, s.height});
  for (int y = c.top; y < c.bottom; ++y) std::fill(&s.At(c.left, y), &s.At(c.left, y) + (c.right - c.left), px);
}

void PaintButton(Surface& s, const RECT& r, const std::string& caption, bool active) {
  Fill(s, r, active ? kActiveCaption : kInactiveCaption);
  // Raised when inactive, pressed in when it is the active window's button.
  const std::uint32_t tl = active ? kDark : kLight, br = active ? kLight : kDark;
  Fill(s, RECT{r.left, r.top, r.right, r.top + 1}, tl);
  Fill(s, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
  Fill(s, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
  Fill(s, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  const CaptionTextPainter& painter = D().captionPainter;
  if (!painter || caption.empty()) return;
  RECT band{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  painter(s, band, std::vector<RECT>{band}, caption, active);
}

}  // namespace

RECT TaskBarRect() {
  const Surface& s = D().screen;
  if (s.height < 4 * kTaskBarHeight) return RECT{};
  return RECT{0, s.height - kTaskBarHeight, s.width, s.height};
}

RECT WorkAreaRect() {
  const Surface& s = D().screen;
  RECT bar = TaskBarRect();
  return RECT{0, 0, s.width, Empty(bar) ? s.height : bar.top};
}

namespace {

using Buttons = std::vector<std::pair<HWND, std::string>>;

Buttons ButtonsNow() {
  Buttons now;
  for (HWND h : ButtonWindows()) now.emplace_back(h, Find(h)->caption);
  return now;
}

void DrawTaskBar(const Buttons& buttons, HWND active) {
  RECT bar = TaskBarRect();
  Surface& s = D().screen;
  Fill(s, bar, kFace);
  Fill(s, RECT{bar.left, bar.top + 1, bar.right, bar.top + 2}, kLight);
  std::vector<RECT> rects = ButtonRects(buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) PaintButton(s, rects[i], buttons[i].second, buttons[i].first == active);
}

}  // namespace

void DrawTaskBarAsItIs() {
  if (!Empty(TaskBarRect())) DrawTaskBar(ButtonsNow(), ActiveTopLevel());
}

namespace {
void PaintTaskBarAsNeeded(bool force);
}  // namespace

void PaintTaskBar(bool force) {
  try {
    PaintTaskBarAsNeeded(force);
  } catch (...) {
    // A painting cut short (no memory) may have left part of a button: the
    // next painting draws the whole bar.
    M().painted = false;
    throw;
  }
}

namespace {

void PaintTaskBarAsNeeded(bool force) {
  ManagerState& m = M();
  RECT bar = TaskBarRect();
  if (Empty(bar)) return;
  Buttons now = ButtonsNow();
  const HWND active = ActiveTopLevel();
  if (!force && m.painted && now == m.shown && active == m.shownActive) return;
  bool sameButtons = !force && m.painted && now.size() == m.shown.size();
  for (size_t i = 0; sameButtons && i < now.size(); ++i) sameButtons = now[i].first == m.shown[i].first;
  if (sameButtons) {
    // The same buttons in the same places: only those whose text or pressed
    // state changed are drawn again (each button covers its own rectangle).
    std::vector<RECT> rects = ButtonRects(now.size());
    for (size_t i = 0; i < now.size(); ++i) {
      const bool wasActive = now[i].first == m.shownActive, isActive = now[i].first == active;
      if (now[i].second == m.shown[i].second && wasActive == isActive) continue;
      PaintButton(D().screen, rects[i], now[i].second, isActive);
      ScreenChanged(rects[i]);
    }
    m.shown = std::move(now);
    m.shownActive = active;
    return;
  }
  DrawTaskBar(now, active);
  m.shown = std::move(now);
  m.shownActive = active;
  m.painted = true;
  ScreenChanged(bar);
}

}  // namespace

void ResetManager() { M() = ManagerState{}; }

HWND SetModalWindow(HWND hwnd) {
  HWND old = M().modal;
  M().modal = hwnd;
  // A wait shape shows or gives way to the modal window's.
  if (old != hwnd) UpdatePointerCursor();
  return old;
}

HWND ModalWindow() { return M().modal; }

HWND TaskBarButtonAt(POINT pt) {
  std::vector<HWND> hs = ButtonWindows();
  std::vector<RECT> rs = ButtonRects(hs.size());
  for (size_t i = 0; i < hs.size(); ++i) {
    if (Contains(rs[i], pt.x, pt.y)) return hs[i];
  }
  return 0;
}

namespace {

// Raises and activates the top-level window, unless it (or a window inside
// it) is already the active one at the front of its band.
void RaiseTopLevel(HWND top) {
  DesktopState& d = D();
  bool inActive = false;
  for (HWND a = d.active; a && Find(a); a = Find(a)->parent) inActive = inActive || a == top;
  if (!inActive) {
    SetActiveWindow(top);
    return;
  }
  const bool topmost = Find(top)->exStyle & WS_EX_TOPMOST;
  for (HWND h : d.topLevel) {
    if (h == top) return;  // already in front
    Window* w = Find(h);
    if (w && ShownChain(*w) && (topmost || !(w->exStyle & WS_EX_TOPMOST))) break;
  }
  SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool InCaptionBand(const Window& w, POINT pt) {
  RECT outer = WindowScreenRect(w.hwnd);
  RECT band = CaptionRect(w.hwnd);
  if (Empty(band)) return false;
  POINT rel{pt.x - outer.left, pt.y - outer.top};
  if (!Contains(band, rel.x, rel.y)) return false;
  return !Contains(CloseBoxRect(w.hwnd), rel.x, rel.y);
}

}  // namespace

bool ManagerPress(int button, POINT pt) {
  ManagerState& m = M();
  const HWND modal = m.modal && Find(m.modal) && ShownChain(*Find(m.modal)) ? m.modal : 0;
  if (Contains(TaskBarRect(), pt.x, pt.y)) {
    if (button == MK_LBUTTON) {
      if (HWND h = TaskBarButtonAt(pt)) RaiseTopLevel(modal ? modal : h);
    }
    m.pressTaken = true;
    return true;
  }
  if (D().capture) return false;  // an explicit capture holder gets every press
  HWND hit = WindowFromPoint(pt);
  HWND top = TopLevelOf(hit);
  if (!top) return false;
  if (modal && top != modal) return false;  // the modal loop decides what such a press does
  Window* w = Find(top);
  // Only captioned windows are raised by a click: pop-ups (menus, tips,
  // borderless panels) keep the activation where it is.
  if ((w->style & WS_DISABLED) || !HasCaption(*w)) return false;
  RaiseTopLevel(top);
  if (button == MK_LBUTTON && hit == top && HasCaption(*w) && InCaptionBand(*w, pt)) {
    RECT r = WindowScreenRect(top);
    m.grab = Grab{top, POINT{pt.x - r.left, pt.y - r.top}};
    m.pressTaken = true;
    return true;
  }
  return false;
}

bool ManagerPressTaken() { return M().pressTaken; }

void ManagerMove(POINT pt) {
  ManagerState& m = M();
  if (!m.grab.hwnd) return;
  Window* w = Find(m.grab.hwnd);
  if (!w) {
    m.grab = Grab{};
    return;
  }
  // The caption stays where the pointer can reach it: never under the task bar.
  RECT work = WorkAreaRect();
  pt.y = std::min<LONG>(pt.y, work.bottom - 1);
  int x = pt.x - m.grab.offset.x, y = pt.y - m.grab.offset.y;
  if (x == w->rect.left && y == w->rect.top) return;
  SetWindowPos(m.grab.hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ManagerRelease() {
  ManagerState& m = M();
  m.pressTaken = false;
  m.grab = Grab{};
}

}  // namespace detail

RECT GetWorkArea() { return detail::WorkAreaRect(); }
HWND SetModalWindow(HWND hwnd) { return detail::SetModalWindow(hwnd); }
RECT GetTaskBarRect() { return detail::TaskBarRect(); }
HWND TaskBarButtonAt(POINT screenPt) { return detail::TaskBarButtonAt(screenPt); }

}  // namespace vplat
