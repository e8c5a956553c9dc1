// The SDL back end's tones where no sound device opens (run by sdl_xvfb.sh on
// a private X display, with an audio device name that names none): the tone
// is skipped, SDL's audio is not left running to hold up the program's end,
// and a later tone does not start it again.
#include <SDL.h>

#include <cstdio>

#include "platform/desktop/backend.h"

using namespace vplat;

int main() {
  if (StartBackend(BackendKind::Sdl) != BackendKind::Sdl) {
    std::fprintf(stderr, "FAIL: the SDL back end did not start\n");
    return 1;
  }
  int failures = 0;
  for (int tone = 1; tone <= 2; ++tone) {
    PlayTone(3560, 50);
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "FAIL: SDL's audio still runs after tone %d with no device\n", tone);
      ++failures;
    }
  }
  StopBackend();
  if (failures == 0) std::printf("ok\n");
  return failures == 0 ? 0 : 1;
}
