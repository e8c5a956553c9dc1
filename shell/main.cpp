// Velmora: composing math and science notation as pictures.
//
//   velmora [--frames N] [--screenshot PATH] [--no-wait]
//
// --frames N leaves after N passes of the main loop, --screenshot PATH then
// writes the screen as PNG, --no-wait keeps the run-time error report from
// waiting for a key. The exit status is 0 when the main form was closed, 1
// after a run-time error, 2 when the recognition library could not be opened,
// 3 when the program has not the memory it needs to start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/addressspace.h"
#include "platform/desktop/backend.h"
#include "shell/program.h"

namespace {

// Address space the start-up needs once the back end is up, with room for
// the first work after it. The start-up itself takes 43 MB more on the SDL
// back end and 45-63 MB on the headless one (screens of 800 x 600 to
// 2560 x 2048): fonts, forms, pictures and the recognition library.
constexpr std::uint64_t kStartRoomBytes = std::uint64_t{128} << 20;
constexpr int kNoMemoryStatus = 3;

// Says on stderr, and in a message box over the window where there is one,
// that the program cannot start for want of memory. Allocates nothing: it
// may follow an allocation that failed.
int ReportNoStartMemory() {
  const std::uint64_t left = vplat::AddressSpaceLeft();
  char detail[200];
  int n = std::snprintf(detail, sizeof detail, "Velmora: not enough memory to start: it needs %llu MB more address space",
                        static_cast<unsigned long long>(kStartRoomBytes >> 20));
  if (left != UINT64_MAX && n > 0 && static_cast<std::size_t>(n) < sizeof detail)
    std::snprintf(detail + n, sizeof detail - static_cast<std::size_t>(n), ", and its limit (ulimit -v) leaves %llu MB",
                  static_cast<unsigned long long>(left >> 20));
  std::fprintf(stderr, "%s\n", detail);
  char text[300];
  std::snprintf(text, sizeof text, "%s\n%s", "メモリが足りないため起動できません。", detail);
  vplat::ShowSystemMessageBox("Velmora", text);
  return kNoMemoryStatus;
}

// The program's own tables made before main (the stroke and point buffers
// among them) take their memory as the program is loaded, where nothing can
// catch an allocation that fails: without room for them the program says so
// and ends before they are made. This runs before every other initialiser
// of the executable (the libraries' own have run by then).
constexpr std::uint64_t kTablesRoomBytes = std::uint64_t{8} << 20;

__attribute__((constructor(101))) void EnsureRoomForTables() {
  if (!vplat::AddressSpaceFree(kTablesRoomBytes)) std::_Exit(ReportNoStartMemory());
}

}  // namespace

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
  // What fails for want of memory past this point inside the program's own
  // error handler is its run-time error 7; what fails before it, or where the
  // room is not there at all, is said here. The libraries it draws with
  // (fontconfig among them) do not all survive an allocation that fails, so
  // the start-up does not begin without room to finish.
  int status = 0;
  try {
    vplat::StartBackend(vplat::BackendKind::Sdl);
    status = vplat::AddressSpaceFree(kStartRoomBytes) ? velmora::RunVelmora(options) : ReportNoStartMemory();
  } catch (const std::bad_alloc&) {
    status = ReportNoStartMemory();
  }
  vplat::StopBackend();
  return status;
}
