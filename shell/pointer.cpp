// Pointer tracking: the window under the pointer, its activation and the
// hand-over to its owner, once a main-loop pass.
#include "ground/seams.h"
#include "ground/state.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "shell/program.h"

namespace velmora {

namespace {

// Columns of the recognition band, from the drawing window's outer left
// edge; it starts at the recognition icon of the caption.
constexpr int kBandFirst = 117;
constexpr int kBandLast = 163;
// Caption rows, from the outer top.
constexpr int kCaptionFirstRow = 5;
constexpr int kCaptionLastRow = 30;

// Whether `inner` is `outer` or lies inside it.
bool IsWithin(HWND inner, HWND outer) {
  for (HWND a = inner; a != 0; a = vplat::GetParent(a)) {
    if (a == outer) return true;
  }
  return false;
}

void Activate(HWND h) {
  // While a press made in another window is held (a stroke dragged out of
  // the drawing window), the window under the pointer is not activated:
  // activation would raise it over the window the press belongs to.
  const HWND holder = vplat::GetCapture();
  if (holder != 0 && !IsWithin(holder, h)) return;
  if (vplat::GetActiveWindow() != h) vplat::SetActiveWindow(h);
}

int RecordedButtons(HWND h) { return vplat::WindowMouse(h).buttons; }

bool FormExists(int n) {
  vforms::Form* f = Forms[static_cast<std::size_t>(n)];
  return f && f->Exists();
}

}  // namespace

bool TestCaptionZone(std::int16_t left, std::int16_t top, std::int16_t& x, std::int16_t& y) {
  if (left < -500 || left > 3000 || top < -500 || top > 3000) return false;
  x = static_cast<std::int16_t>(CursorPos.x - left);
  y = static_cast<std::int16_t>(CursorPos.y - top);
  return y >= kCaptionFirstRow && y <= kCaptionLastRow;
}

void TrackPointer() {
  vplat::GetCursorPos(&CursorPos);
  HwndUnder = vplat::WindowFromPoint(CursorPos);
  if (HwndUnder == 0) return;
  const HWND h = HwndUnder;

  if (h == FormHwnd[kMainForm]) {
    Activate(h);
    HostForm = 0;
    const int b = RecordedButtons(h);
    if ((b & (vplat::MK_LBUTTON | vplat::MK_RBUTTON)) && vplat::GetAsyncKeyState(vplat::VK_RBUTTON) < 0)
      StartRightDragSelection();
    return;
  }
  if (h == FormHwnd[kDrawWin]) {
    Activate(h);
    HostForm = 1;
    const int b = RecordedButtons(h);
    if ((b & (vplat::MK_LBUTTON | vplat::MK_RBUTTON)) == 0) {
      // The recognition band: only on the caption rows, where its icon lies.
      RECT r{};
      vplat::GetWindowRect(h, &r);
      std::int16_t x = 0, y = 0;
      const bool inCaption = r.left >= -32768 && r.left <= 32767 && r.top >= -32768 && r.top <= 32767 &&
                             TestCaptionZone(static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top), x, y);
      if (inCaption && x >= kBandFirst && x <= kBandLast) ConvertNewStrokes();
    } else if (b & vplat::MK_LBUTTON) {
      CaptureStroke();
    } else {
      EncloseAndCompose();
    }
    return;
  }
  if (h == MenbHwnd && h != 0) {
    HandleMainToolbarHover();
    return;
  }
  if (h == FormHwnd[kSymbolPalette]) {
    if (!FormExists(kSymbolPalette)) return;
    Activate(h);
    FormIdx = kSymbolPalette;
    HandlePaletteHover();
    return;
  }
  if (h == FormHwnd[kExtPalette]) {
    Activate(h);
    FormIdx = kExtPalette;
    HandlePaletteHover();
    return;
  }
  if (h == FormHwnd[kMainHelpWin] || h == FormHwnd[kSubHelpWin]) {
    Activate(h);
    return;
  }
  for (int e : {7, 8, 9}) {
    if (h == EditHwnd[static_cast<std::size_t>(e)]) {
      if (vplat::GetFocus() != h) vplat::SetFocus(h);
      return;
    }
  }

  for (int i = kFirstFontWin; i < NextWinIdx && i < kTableSize; ++i) {
    if (FormHwnd[static_cast<std::size_t>(i)] == h) {
      CurWin = static_cast<std::int16_t>(i);
      HoverWin = h;
      HostForm = 0;
      HandleWindowMouse();
      HoverWin = 0;
      break;
    }
  }
  for (int j = 0; j < NextInkWinIdx && j < kTableSize; ++j) {
    if (InkFormHwnd[static_cast<std::size_t>(j)] == h) {
      CurInkWin = static_cast<std::int16_t>(j);
      HoverWin = h;
      HostForm = 1;
      HandleWindowMouse();
      HoverWin = 0;
      break;
    }
  }
}

}  // namespace velmora
