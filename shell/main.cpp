// Velmora: composing math and science notation as pictures.
//
//   velmora [--frames N] [--screenshot PATH] [--no-wait]
//
// --frames N leaves after N passes of the main loop, --screenshot PATH then
// writes the screen as PNG, --no-wait keeps the run-time error report from
// waiting for a key. The exit status is 0 when the main form was closed, 1
// after a run-time error, 2 when the recognition library could not be opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/backend.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  velmora::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      options.frames = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      options.screenshot = argv[++i];
    } else if (std::strcmp(argv[i], "--no-wait") == 0) {
      options.noWait = true;
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--screenshot PATH] [--no-wait]\n", argv[0]);
      return 64;
    }
  }
  vplat::StartBackend(vplat::BackendKind::Sdl);
  const int status = velmora::RunVelmora(options);
  vplat::StopBackend();
  return status;
}
