// Smoke test of the SDL back end on a real X display: the X pointer is moved
// with xdotool, the desktop must see the move, and a screenshot is saved.
// Run by sdl_xvfb.sh, which starts Xvfb and sets DISPLAY.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"

using namespace vplat;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCREENSHOT.png\n", argv[0]);
    return 2;
  }
  std::error_code ec;
  std::filesystem::remove(argv[1], ec);  // a screenshot of an earlier run proves nothing
  if (StartBackend(BackendKind::Sdl) != BackendKind::Sdl) {
    std::fprintf(stderr, "FAIL: the SDL back end did not start\n");
    return 1;
  }
  HWND w = CreateWindowExA(0, "Form", "smoke", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 300, 200);
  SetWindowBackground(w, RGB(255, 255, 255));
  ClearPersistentImage(w);
  PresentNow();
  POINT origin{0, 0};
  BackendWindowOrigin(origin);
  const POINT target{120, 90};
  // The pointer is moved twice: the first move can arrive before the window
  // is mapped.
  bool seen = false;
  for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
    std::string cmd = "xdotool mousemove " + std::to_string(origin.x + target.x + attempt) + " " +
                      std::to_string(origin.y + target.y);
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "FAIL: %s\n", cmd.c_str());
      return 1;
    }
    for (int i = 0; i < 200 && !seen; ++i) {
      PumpInput();
      POINT p = PointerPos();
      seen = p.x == target.x + attempt && p.y == target.y;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  POINT p = PointerPos();
  if (!seen) {
    std::fprintf(stderr, "FAIL: the desktop saw the pointer at (%d, %d)\n", static_cast<int>(p.x),
                 static_cast<int>(p.y));
    return 1;
  }
  if (WindowFromPoint(p) != w || !WindowMouse(w).seen) {
    std::fprintf(stderr, "FAIL: the window under the pointer did not see it\n");
    return 1;
  }
  PresentNow();
  if (PresentedFrames() == 0) {
    std::fprintf(stderr, "FAIL: nothing was presented\n");
    return 1;
  }
  if (!SaveScreenshot(argv[1]) || std::filesystem::file_size(argv[1], ec) == 0 || ec) {
    std::fprintf(stderr, "FAIL: no screenshot in %s\n", argv[1]);
    return 1;
  }
  StopBackend();
  std::printf("pointer seen at (%d, %d); screenshot %s\n", static_cast<int>(p.x), static_cast<int>(p.y), argv[1]);
  return 0;
}
