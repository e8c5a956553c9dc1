// Pointer, buttons and keys: the physical state, what each window saw of the
// pointer (with implicit capture while a button is held), and the message queue
// the forms layer reads for mouse events, keys, typed text and dropped files.
#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "platform/core/clock.h"
#include "platform/desktop/backend_internal.h"
#include "platform/desktop/desktop_internal.h"

namespace vplat {
namespace detail {
namespace {

struct InputState {
  POINT pos{0, 0};
  int buttons = 0;
  std::array<bool, 256> down{};
  std::array<bool, 256> pressedSince{};
  HWND implicitCapture = 0;
  std::deque<InputMessage> queue;
  bool quit = false;
  // The running wait scopes (WaitPointer), innermost last: each with the
  // modal window that ran when it began.
  std::vector<HWND> waitScopes;
};

InputState& S() {
  static InputState s;
  return s;
}

int ButtonVk(int button) {
  switch (button) {
    case MK_LBUTTON: return VK_LBUTTON;
    case MK_RBUTTON: return VK_RBUTTON;
    case MK_MBUTTON: return VK_MBUTTON;
    default: return 0;
  }
}

POINT ToClient(HWND h, POINT screen) {
  RECT c = ClientScreenRect(h);
  return POINT{screen.x - c.left, screen.y - c.top};
}

// Messages wait until the forms layer reads them. Pointer moves to the same
// window coalesce, as on Windows, and a queue nobody reads stays bounded.
constexpr size_t kQueueLimit = 4096;
// The held moves a window keeps for a reader that has fallen behind; past it
// the newest move takes the last place, so the list stays bounded and still
// ends where the pointer is.
constexpr size_t kHeldMovesLimit = 4096;

void Queue(InputMessage m) {
  InputState& s = S();
  if (m.kind == InputKind::MouseMove && !s.queue.empty() && s.queue.back().kind == InputKind::MouseMove &&
      s.queue.back().hwnd == m.hwnd) {
    s.queue.back() = std::move(m);
    return;
  }
  if (s.queue.size() >= kQueueLimit) s.queue.pop_front();
  s.queue.push_back(std::move(m));
}

// Records the pointer in the receiving window and queues the message.
void Deliver(InputKind kind, int button) {
  InputState& s = S();
  HWND target = PointerWindow();
  if (!target) return;
  Window* w = Find(target);
  if (!w) return;
  w->mouse.pos = ToClient(target, s.pos);
  w->mouse.buttons = s.buttons;
  w->mouse.seen = true;
  ++w->mouse.moves;
  if (kind == InputKind::ButtonDown) {
    w->mouse.downPos = w->mouse.pos;
    w->mouse.downSeen = true;
    // A new press starts a new list of held moves.
    if (s.buttons == button) {
      w->heldMoves.clear();
      ++w->mouse.presses;
    }
  }
  if (kind == InputKind::MouseMove && s.buttons != 0) {
    if (w->heldMoves.size() < kHeldMovesLimit) w->heldMoves.push_back(w->mouse.pos);
    else w->heldMoves.back() = w->mouse.pos;
  }
  InputMessage m;
  m.kind = kind;
  m.hwnd = target;
  m.pos = w->mouse.pos;
  m.button = button;
  m.buttons = s.buttons;
  Queue(std::move(m));
}

}  // namespace

void ResetInputState() { S() = InputState{}; }

HWND ImplicitCapture() { return S().implicitCapture; }

void ForgetWindowInput(HWND hwnd) {
  InputState& s = S();
  if (s.implicitCapture == hwnd) s.implicitCapture = 0;
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                               [&](const InputMessage& m) { return m.hwnd == hwnd; }),
                s.queue.end());
}

void UpdatePointerCursor() {
  HWND h = PointerWindow();
  std::uint32_t shape = 0;
  // The nearest window with a cursor of its own decides.
  for (HWND a = h; a && Find(a); a = Find(a)->parent) {
    if (Find(a)->cursor) {
      shape = Find(a)->cursor;
      break;
    }
  }
  if (!shape) shape = IDC_ARROW;
  // The program is at work: the wait shape, unless a modal window opened
  // since asks the user something.
  const std::vector<HWND>& waits = S().waitScopes;
  if (!waits.empty() && waits.back() == ModalWindow()) shape = IDC_WAIT;
  DesktopState& d = D();
  if (d.currentCursor != shape) {
    d.currentCursor = shape;
    BackendCursorChanged(shape);
  }
}

void TreeChanged() {
  // A window that vanished or was hidden can no longer hold the implicit capture.
  InputState& s = S();
  if (s.implicitCapture && !Find(s.implicitCapture)) s.implicitCapture = 0;
  UpdatePointerCursor();
}

}  // namespace detail

using namespace detail;

void InjectPointerMove(int x, int y) {
  InputState& s = S();
  const Surface& scr = Screen();
  x = std::clamp(x, 0, std::max(0, scr.width - 1));
  y = std::clamp(y, 0, std::max(0, scr.height - 1));
  if (s.pos.x == x && s.pos.y == y) return;
  s.pos = POINT{x, y};
  if (ManagerPressTaken()) {
    // The desktop holds the press (a caption drag): the program sees nothing.
    ManagerMove(s.pos);
    return;
  }
  Deliver(InputKind::MouseMove, 0);
  UpdatePointerCursor();
}

void InjectButton(int button, bool down) {
  InputState& s = S();
  int vk = ButtonVk(button);
  if (!vk) return;
  bool was = (s.buttons & button) != 0;
  if (was == down) return;
  if (down) {
    const bool first = s.buttons == 0;
    s.buttons |= button;
    s.down[vk] = true;
    s.pressedSince[vk] = true;
    if (first && ManagerPress(button, s.pos)) return;
    if (ManagerPressTaken()) return;
    if (first) s.implicitCapture = WindowFromPoint(s.pos);
    Deliver(InputKind::ButtonDown, button);
  } else {
    s.buttons &= ~button;
    s.down[vk] = false;
    if (ManagerPressTaken()) {
      if (s.buttons == 0) ManagerRelease();
      return;
    }
    Deliver(InputKind::ButtonUp, button);
    if (s.buttons == 0) {
      s.implicitCapture = 0;
      UpdatePointerCursor();
    }
  }
}

void InjectKey(int vk, bool down) {
  InputState& s = S();
  if (vk <= 0 || vk > 255) return;
  if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) {
    InjectButton(vk == VK_LBUTTON ? MK_LBUTTON : vk == VK_RBUTTON ? MK_RBUTTON : MK_MBUTTON, down);
    return;
  }
  bool was = s.down[vk];
  s.down[vk] = down;
  if (down) s.pressedSince[vk] = true;
  if (!down && !was) return;
  InputMessage m;
  m.kind = down ? InputKind::KeyDown : InputKind::KeyUp;
  m.hwnd = GetFocus();
  m.vk = vk;
  m.buttons = s.buttons;
  Queue(std::move(m));
}

void InjectText(const std::string& cp932, bool lossy) {
  if (cp932.empty()) return;
  InputMessage m;
  m.kind = InputKind::Text;
  m.hwnd = GetFocus();
  m.text = cp932;
  m.lossy = lossy;
  Queue(std::move(m));
}

void InjectDropFiles(int x, int y, const std::vector<std::string>& utf8Paths) {
  if (utf8Paths.empty()) return;
  HWND h = WindowFromPoint(POINT{x, y});
  // The drop goes to the nearest window that accepts files; none refuses it.
  while (h && !(GetWindowLongA(h, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_ACCEPTFILES))) h = GetParent(h);
  if (!h) return;
  InputMessage m;
  m.kind = InputKind::DropFiles;
  m.hwnd = h;
  POINT c{x, y};
  ScreenToClient(h, &c);
  m.pos = c;
  m.files = utf8Paths;
  Queue(std::move(m));
}

void InjectQuit() {
  S().quit = true;
  InputMessage m;
  m.kind = InputKind::Quit;
  Queue(std::move(m));
}

void PumpInput() {
  BackendPump();
  ScriptPump();
}

bool PeekInputMessage(InputMessage& msg, bool remove) {
  InputState& s = S();
  if (s.queue.empty()) return false;
  msg = s.queue.front();
  if (remove) s.queue.pop_front();
  return true;
}

void ClearInputMessages() { S().queue.clear(); }

bool KeyInputPending() {
  for (const InputMessage& m : S().queue)
    switch (m.kind) {
      case InputKind::KeyDown:
      case InputKind::KeyUp:
      case InputKind::Text:
      case InputKind::DropFiles:
      case InputKind::Quit:
        return true;
      default:
        break;
    }
  return false;
}

void WaitForInput(DWORD ms) {
  if (BackendWait(ms)) return;
  Sleep(ms);
}

POINT PointerPos() { return S().pos; }
int ButtonsDown() { return S().buttons; }
bool KeyDown(int vk) { return vk > 0 && vk < 256 && S().down[vk]; }
bool QuitRequested() { return S().quit; }

MouseState WindowMouse(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->mouse : MouseState{};
}

void TakeHeldMoves(HWND hwnd, std::vector<POINT>& out) {
  out.clear();
  Window* w = Find(hwnd);
  if (w) out.swap(w->heldMoves);
}

HWND PointerWindow() {
  HWND cap = D().capture;
  if (cap && Find(cap)) return cap;
  HWND imp = S().implicitCapture;
  if (imp && Find(imp)) return imp;
  return WindowFromPoint(S().pos);
}

// ---- Win32 calls -------------------------------------------------------------

BOOL GetCursorPos(POINT* pt) {
  PumpInput();
  if (!pt) return FALSE;
  *pt = S().pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  InjectPointerMove(x, y);
  BackendWarpPointer(S().pos.x, S().pos.y);
  return TRUE;
}

SHORT GetAsyncKeyState(int vk) {
  PumpInput();
  if (vk <= 0 || vk > 255) return 0;
  InputState& s = S();
  int r = (s.down[vk] ? 0x8000 : 0) | (s.pressedSince[vk] ? 1 : 0);
  s.pressedSince[vk] = false;
  return static_cast<SHORT>(static_cast<std::uint16_t>(r));
}

SHORT GetKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  return static_cast<SHORT>(static_cast<std::uint16_t>(S().down[vk] ? 0x8000 : 0));
}

HCURSOR LoadCursorA(HINSTANCE, UINT id) {
  switch (id) {
    case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW:
    case IDC_SIZENWSE: case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL:
    case IDC_NO: case IDC_HAND:
      return id;
    default:
      return 0;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  DesktopState& d = D();
  HCURSOR prev = d.currentCursor;
  if (cursor != d.currentCursor) {
    d.currentCursor = cursor;
    BackendCursorChanged(cursor);
  }
  return prev;
}

HCURSOR GetCursor() { return D().currentCursor; }

WaitPointer::WaitPointer() {
  S().waitScopes.push_back(ModalWindow());
  UpdatePointerCursor();
  BackendPresentChanges();
}

WaitPointer::~WaitPointer() {
  std::vector<HWND>& waits = S().waitScopes;
  if (!waits.empty()) waits.pop_back();
  UpdatePointerCursor();
}

int ShowCursor(BOOL show) {
  DesktopState& d = D();
  d.cursorShowCount += show ? 1 : -1;
  BackendShowCursor(d.cursorShowCount >= 0);
  return d.cursorShowCount;
}

}  // namespace vplat
