// State shared by the desktop's own source files (not for other subsystems).
#pragma once
#include <exception>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"

namespace vplat::detail {

// The colours of frames, captions and the task bar.
constexpr std::uint32_t kFace = 0x00D4D0C8;
constexpr std::uint32_t kLight = 0x00FFFFFF;
constexpr std::uint32_t kShadow = 0x00808080;
constexpr std::uint32_t kDark = 0x00404040;
constexpr std::uint32_t kActiveCaption = 0x000A246A;
constexpr std::uint32_t kInactiveCaption = 0x00808080;

// The windows of one sibling list that a paint pass has to look at even
// where nothing it passes over is uncovered. Every other window of the list
// is at rest: it has no children, shows nothing (covered wholly, or hidden)
// and, if shown, lies where it was last painted, so that passing over it
// changes nothing. The list holds each window that is not at rest (it may
// hold stale entries as well, which the pass drops); it is good for the
// parent's client origin it was made at.
struct RestBook {
  std::vector<HWND> unsettled;
  POINT origin{};
  bool known = false;  // a pass over the whole list has made it
};

struct Window {
  // What a paint pass reads of every window it meets comes first, together.
  HWND hwnd = 0;
  HWND parent = 0;              // 0: top-level
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;                    // outer rectangle in the parent's client coordinates
  // What was last put on the screen: outer screen rectangle and visible region.
  RECT shownRect;
  std::vector<RECT> shownVis;
  std::vector<HWND> children;   // front first
  // Listed in the RestBook of `listedParent` (0: the top-level list).
  bool listed = false;
  HWND listedParent = 0;
  std::uint64_t passMark = 0;  // the paint pass over its sibling list that last met it
  HWND owner = 0;               // top-level windows: stays behind the windows it owns
  int ownedCount = 0;           // windows whose owner it is
  LONG id = 0;
  LONG userData = 0;
  std::string className;
  std::string caption;          // CP932
  Surface image;                // persistent client image
  std::uint32_t backPixel = 0x00FFFFFF;
  std::uint32_t cursor = 0;
  bool closeDisabled = false;
  MouseState mouse;
  // The client positions of the pointer moves this window received while a
  // button was held, since the press or since they were last taken.
  std::vector<POINT> heldMoves;
  // Cached visible regions (whole window / client) with the generation they belong to.
  // Cached visible regions (whole window / client) with the generation they
  // were last known good at and the rectangle they were cut from.
  std::uint64_t visGen[2] = {0, 0};
  std::vector<RECT> vis[2];
  RECT visBound[2];
  // The windows of `children` that are not at rest.
  RestBook childRest;
};

constexpr HWND kFirstHandle = 0x100;
constexpr HWND kHandleStep = 4;

struct DesktopState {
  Surface screen;
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // front first; topmost windows lead
  RestBook topRest;            // the windows of topLevel that are not at rest
  std::uint64_t passCount = 0;  // paint passes over sibling lists so far
  HWND nextHandle = kFirstHandle;
  // The window of each handle handed out (null once destroyed), by
  // (handle - kFirstHandle) / kHandleStep.
  std::vector<Window*> slots;
  HWND active = 0;
  HWND focus = 0;
  HWND capture = 0;           // explicit SetCapture
  std::uint64_t generation = 1;
  // What each change of the tree may have uncovered or covered on the
  // screen, with the generation it made, oldest first: a cached visible
  // region holds while nothing since meets the rectangle it was cut from.
  // Regions cached before `changeLogFloor` are made again.
  std::deque<std::pair<std::uint64_t, RECT>> changeLog;
  std::uint64_t changeLogFloor = 0;
  // A paint pass ran out of memory part way: what the screen shows is not
  // known to be the windows', so the next change repaints everything.
  bool repaintOwed = false;
  std::uint32_t desktopPixel = 0x003A6EA5;
  std::uint32_t currentCursor = 0;
  CaptionTextPainter captionPainter;
  ExposeListener exposeListener;
  int cursorShowCount = 0;
  // Windows whose client size changed since the forms layer last asked
  // (TakeResizedWindows), each once.
  std::vector<HWND> resized;
};

// The desktop, made on first use, and the window of a handle. (Inline, and
// always inlined: the paint passes call them for every window of every
// change.)
extern DesktopState* g_desktop;
void EnsureInit();
[[gnu::always_inline]] inline DesktopState& D() {
  if (!g_desktop) EnsureInit();
  return *g_desktop;
}
// Handles are handed out in steps and never again: the slot of a handle
// finds its window without hashing.
[[gnu::always_inline]] inline Window* Find(HWND hwnd) {
  if (hwnd < kFirstHandle || (hwnd - kFirstHandle) % kHandleStep) return nullptr;
  const std::vector<Window*>& slots = D().slots;
  const size_t slot = (hwnd - kFirstHandle) / kHandleStep;
  return slot < slots.size() ? slots[slot] : nullptr;
}

// Region arithmetic on lists of disjoint rectangles.
// (Always inlined: the region loops call them for every rectangle of every window.)
[[gnu::always_inline]] inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
[[gnu::always_inline]] inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (Empty(r)) return RECT{};
  return r;
}
[[gnu::always_inline]] inline bool Intersects(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
inline bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
void Subtract(std::vector<RECT>& region, const RECT& r);

// The window's place, visibility, children or shown parts may have changed:
// the next paint pass over its sibling list looks at it again.
void MarkUnsettled(Window& w);
void IntersectRegion(std::vector<RECT>& region, const RECT& r);

// Collects what a change of the window tree may expose, then repaints it.
class Damage {
 public:
  Damage() = default;
  Damage(const Damage&) = delete;
  Damage& operator=(const Damage&) = delete;
  // A change left by an exception (an allocation that failed between its
  // records, or in its painting) owes the screen a whole repaint, which the
  // next change makes.
  ~Damage();
  // Records the window (and its subtree) as it is now: call before the change
  // and again after it.
  void Add(HWND hwnd);
  void AddRect(const RECT& r);
  // Repaints every exposed part and bumps the tree generation.
  void Commit();

 private:
  std::vector<RECT> rects_;
  std::vector<RECT> desktopCandidates_;  // where a top-level window was shown
  // Where a child window was shown: its parent repaints that area from its
  // own picture (a parent drawn without clipping its children has them inside
  // its visible region, so no change of region shows it).
  std::vector<std::pair<HWND, RECT>> parentAreas_;
  bool treeChanged_ = false;  // a window was recorded
  int exceptions_ = std::uncaught_exceptions();
};

// Repaints the visible part of the window's caption band (its text, its
// colour or its close box changed), and the task bar where it shows that.
void RepaintCaption(HWND hwnd);
// The active window and its ancestors, innermost first.
std::vector<HWND> ActiveChain();
// Repaints the captions of the windows that entered or left the active chain
// since it was `before`.
void RepaintActivationChange(const std::vector<HWND>& before);
// The window and all its ancestors are shown.
bool ShownChain(const Window& w);

// The desktop's own pointer handling and the task bar (manager.cpp).
RECT TaskBarRect();   // the strip at the bottom of the screen (empty on a tiny screen)
RECT WorkAreaRect();  // the screen without the task bar
// Repaints the task bar when its buttons or the active window changed (or always).
void PaintTaskBar(bool force);
// Draws the task bar as the windows are now, without noting what it shows.
void DrawTaskBarAsItIs();
HWND TaskBarButtonAt(POINT pt);
// A press of the first button: true when the desktop takes it (task bar,
// caption drag); the press then reaches no window. Presses on a captioned
// top-level window raise and activate it either way.
bool ManagerPress(int button, POINT pt);
bool ManagerPressTaken();
void ManagerMove(POINT pt);     // the pointer moved while the desktop holds the press
void ManagerRelease();          // the last button was released
void ResetManager();
HWND SetModalWindow(HWND hwnd);
HWND ModalWindow();  // the running modal window, or 0
void ResetInputState();
void UpdatePointerCursor();
HWND ImplicitCapture();

// Called by the input side whenever the tree changes (capture and hover fix-ups).
void TreeChanged();
// The window under the pointer changed or a window vanished: input bookkeeping.
void ForgetWindowInput(HWND hwnd);

}  // namespace vplat::detail
