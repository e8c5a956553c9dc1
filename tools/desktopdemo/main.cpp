// Shows the virtual desktop in a real window (SDL back end) until the window is
// closed. Options: --frames N stops after N passes of the loop (about 10 ms
// each); --screenshot PATH saves the screen as PNG before leaving.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/clock.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"

int main(int argc, char** argv) {
  long frames = -1;
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      shot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--screenshot PATH]\n", argv[0]);
      return 2;
    }
  }
  vplat::BackendKind kind = vplat::StartBackend(vplat::BackendKind::Sdl);
  if (kind != vplat::BackendKind::Sdl && frames < 0) frames = 1;  // nothing to show
  vplat::RepaintWindow(0);
  for (long n = 0; frames < 0 || n < frames; ++n) {
    vplat::PumpInput();
    if (vplat::QuitRequested()) break;
    vplat::Sleep(10);
  }
  int rc = 0;
  if (!shot.empty() && !vplat::SaveScreenshot(shot)) {
    std::fprintf(stderr, "cannot write %s\n", shot.c_str());
    rc = 1;
  }
  vplat::StopBackend();
  return rc;
}
