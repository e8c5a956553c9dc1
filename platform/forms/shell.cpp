/*
 * Maps Windows-style calls for status bars, window messages, dropped files and the system menu
 * onto Form objects and desktop windows. Window handles are looked up on each call, and one that
 * does not fit gives a zero, false or empty result. Drops and menu state live in one ShellState
 * reached through S(), with no locking here. A drop handle comes from MakeDrop and answers queries
 * until DragFinish or eviction; a menu handle works in EnableMenuItem only after GetSystemMenu has
 * registered it.
 */
#include "platform/forms/shell.h"

#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"

namespace vforms {

namespace v = vplat;

namespace {

struct Drop {
  std::vector<std::string> files;
  POINT pt;
};

struct ShellState {
  std::map<HDROP, Drop> drops;
  // Handles in creation order, so that MakeDrop can evict the oldest; it must change in step with
  // `drops`.
  std::deque<HDROP> dropOrder;
  HDROP nextDrop = 0x00D70000;
  std::map<HMENU, HWND> sysMenus;
  std::set<HWND> closeDisabled;
};

ShellState& S() {
  static ShellState s;
  return s;
}

// Null unless the handle is a status bar control, so callers need only one check before using bar
// methods.
Form* Bar(HWND hwnd) {
  Form* f = Form::FromHandle(hwnd);
  return f && f->Kind() == ControlKind::StatusBar && f->IsControl() ? f : nullptr;
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) { return icc && icc->dwSize == 8 ? TRUE : FALSE; }

HWND CreateStatusWindow(LONG style, const std::string& text, HWND parent, UINT) {
  Form* p = Form::FromHandle(parent);
  if (!p || p->IsControl()) return 0;
  Form* bar = Form::AddStatusBar(p, static_cast<DWORD>(style), text);
  return bar ? bar->hWnd() : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Form* f = Form::FromHandle(hwnd);
  if (!f) return 0;
  switch (msg) {
    case WM_SIZE:
      if (Form* b = Bar(hwnd)) b->LayoutStatusBar();
      return 0;
    case WM_CLOSE:
      if (!f->IsControl()) f->RequestClose();
      return 0;
    case SB_GETPARTS:
      if (Form* b = Bar(hwnd)) return static_cast<LRESULT>(b->StatusParts().size());
      return 0;
    case SB_SIMPLE:
      if (Form* b = Bar(hwnd)) b->SetStatusSimple(wParam != 0);
      return 0;
    case SB_ISSIMPLE:
      if (Form* b = Bar(hwnd)) return b->StatusSimple() ? TRUE : FALSE;
      return FALSE;
  }
  return 0;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, const std::string& text) {
  Form* f = Form::FromHandle(hwnd);
  if (!f) return 0;
  if (msg == SB_SETTEXTA) {
    Form* b = Bar(hwnd);
    // Only the low byte selects the part: 0x0203 addresses part 3, and 0xFF is SB_SIMPLEID.
    return b && b->SetStatusText(static_cast<int>(wParam & 0xFF), text) ? TRUE : FALSE;
  }
  if (msg == WM_SETTEXT) {
    f->SetCaption(text);
    return TRUE;
  }
  return 0;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, const std::int32_t* edges) {
  Form* b = Bar(hwnd);
  // The count is bounded before `edges + wParam` is formed; the caller must supply at least that
  // many values.
  if (!b || msg != SB_SETPARTS || !edges || wParam < 1 || wParam > 256) return FALSE;
  b->SetStatusParts(std::vector<int>(edges, edges + wParam));
  return TRUE;
}

std::string StatusBarText(HWND hwnd, int part) {
  Form* b = Bar(hwnd);
  return b ? b->StatusText(part) : std::string();
}

int StatusBarParts(HWND hwnd) {
  Form* b = Bar(hwnd);
  return b ? static_cast<int>(b->StatusParts().size()) : 0;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!v::IsWindow(hwnd)) return;
  LONG ex = v::GetWindowLongA(hwnd, v::GWL_EXSTYLE);
  ex = accept ? (ex | v::WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG>(v::WS_EX_ACCEPTFILES));
  v::SetWindowLongA(hwnd, v::GWL_EXSTYLE, ex);
}

HDROP MakeDrop(const std::vector<std::string>& paths, POINT pt) {
  auto& s = S();
  HDROP h = s.nextDrop++;
  s.drops[h] = Drop{paths, pt};
  s.dropOrder.push_back(h);
  // Drops the program never finished are let go after a while.
  while (s.dropOrder.size() > 32) {
    // The 33rd unfinished drop evicts the first, whose handle then answers like an unknown one.
    s.drops.erase(s.dropOrder.front());
    s.dropOrder.pop_front();
  }
  return h;
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
  auto it = S().drops.find(drop);
  if (it == S().drops.end()) return 0;
  const auto& files = it->second.files;
  // Tested before the range check, which would otherwise reject this value as too large an index.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::string& p = files[index];
  if (!buffer || size == 0) return static_cast<UINT>(p.size());
  // Leaves room for the NUL: a 10-byte path with size 4 copies 3 bytes and returns 3. Size 0 has
  // already returned, so the subtraction cannot wrap.
  UINT n = std::min<UINT>(static_cast<UINT>(p.size()), size - 1);
  std::memcpy(buffer, p.data(), n);
  buffer[n] = 0;
  return n;
}

std::string DragQueryFile(HDROP drop, UINT index) {
  auto it = S().drops.find(drop);
  if (it == S().drops.end() || index >= it->second.files.size()) return {};
  return it->second.files[index];
}

BOOL DragQueryPoint(HDROP drop, POINT* pt) {
  auto it = S().drops.find(drop);
  if (it == S().drops.end() || !pt) return FALSE;
  *pt = it->second.pt;
  return TRUE;
}

void DragFinish(HDROP drop) {
  auto& s = S();
  s.drops.erase(drop);
  // A finished handle left in the queue would still count towards the limit of 32 and push out
  // live drops early.
  for (auto it = s.dropOrder.begin(); it != s.dropOrder.end(); ++it)
    if (*it == drop) {
      s.dropOrder.erase(it);
      break;
    }
}

HMENU GetSystemMenu(HWND hwnd, BOOL) {
  if (!v::IsWindow(hwnd)) return 0;
  // Derived from the window, so repeated calls give the same handle: window 0x12 gives 0x5E000012.
  HMENU m = 0x5E000000u | (hwnd & 0x00FFFFFFu);
  S().sysMenus[m] = hwnd;
  return m;
}

DWORD EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  auto it = S().sysMenus.find(menu);
  if (it == S().sysMenus.end() || (flags & 0x400) /* MF_BYPOSITION */ || id != SC_CLOSE) return 0xFFFFFFFFu;
  HWND h = it->second;
  // Read before the set changes, because the call returns the previous state.
  bool was = S().closeDisabled.count(h) != 0;
  if (flags & (MF_GRAYED | MF_DISABLED)) S().closeDisabled.insert(h);
  else S().closeDisabled.erase(h);
  v::SetCloseBoxEnabled(h, !(flags & (MF_GRAYED | MF_DISABLED)));
  // Graying and disabling are stored as one state, so both flags come back whichever was set.
  return was ? (MF_GRAYED | MF_DISABLED) : MF_ENABLED;
}

bool CloseBoxDisabled(HWND hwnd) { return S().closeDisabled.count(hwnd) != 0; }

}  // namespace vforms
