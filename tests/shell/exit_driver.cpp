// The program, every subsystem in it, started as the executable starts it,
// with a script that drops a file onto its main form and, once the window
// of it stands, ends the program by one road:
//
//   shell_exit_driver FILE close|signal|error|faults [STEP]
//
// close clicks the main form's close box; signal waits for the signal the
// starter sends (SIGTERM or SIGINT); error raises a run-time error. Once the
// window stands the driver writes "opened" and a line on stdout; where the
// drop makes no window whose list lies in a file buffer it writes "not
// opened" or "no file buffer" and ends with status 70. The exit status is
// the program's own otherwise, returned from main as the executable does.
//
// faults opens FILE once for each allocation of its open with that one
// failing (each STEP-th, 1 unless given), discarding each window made, and
// then clicks the close box; it
// writes "opened N refused M" (N allocations, M opens refused), or "left
// behind at K" where the K-th failing left more descriptors or file buffers
// than the opens before it held.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <filesystem>
#include <fstream>

#include "editing/menu.h"
#include "files/files.h"
#include "ground/state.h"
#include "platform/core/cp932.h"
#include "platform/core/errors.h"
#include "platform/core/filebuffers.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "shell/program.h"
#include "tests/support/allocation_faults.h"

namespace {

constexpr int kNotOpened = 70;

// Says how far the drop came: `word` on a line of its own.
void Say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

// Whether the drop's window stands, the open over: the window is made and
// the pointer no longer shows the wait shape of the work.
bool Opened() {
  using namespace velmora;
  return NextWinIdx > kFirstFontWin && vplat::CurrentCursorShape() != vplat::IDC_WAIT;
}

// Whether the window's current list lies in a file buffer.
bool ListInFileBuffer() {
  using namespace velmora;
  const WindowState& st = WinRec.at(kFirstFontWin).States[1];
  if (st.ListData == 0 || !vplat::IsValidRange(static_cast<DWORD>(st.ListData), 1)) return false;
  return vplat::IsFileBuffer(vplat::MemoryAt(static_cast<DWORD>(st.ListData), 1));
}

// A click on the main form's close box, as the user ends the program.
void ClickCloseBox() {
  const HWND main = velmora::FormHwnd[velmora::kMainForm];
  RECT outer{};
  vplat::GetWindowRect(main, &outer);
  const RECT box = vplat::CloseBoxRect(main);
  vplat::InjectPointerMove(outer.left + (box.left + box.right) / 2, outer.top + (box.top + box.bottom) / 2);
  vplat::InjectButton(vplat::MK_LBUTTON, true);
  vplat::InjectButton(vplat::MK_LBUTTON, false);
}

// The descriptors and file buffers the process holds.
struct Held {
  std::size_t descriptors = 0;
  int buffers = 0;
  bool operator==(const Held&) const = default;
};
Held HeldNow() {
  Held h;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++h.descriptors;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("velmora-buffer") != std::string::npos) ++h.buffers;
  return h;
}

// Opens `file` as a drop does, the message boxes answering themselves, with
// the `failAt`-th allocation of the open failing (0: none); whether it made
// a window, which is then discarded.
bool OpenAndDiscard(const std::string& file, long failAt, long* counted = nullptr) {
  using namespace velmora;
  using Faults = progstart::AllocationFaults;
  const std::int16_t next = NextWinIdx;
  NewElemKind = 2;
  NewElemAux = 0;
  OpenFile = vplat::ToProgramPath(file);
  Faults::Arm(failAt);
  files::OpenSymbolOrImage();
  const long n = Faults::Disarm();
  if (counted) *counted = n;
  if (NextWinIdx == next) return false;
  editing::DiscardFontWindow(CurWin);
  return true;
}

// The open of `file` with each of its allocations failing in turn.
void OpenFailingEach(const std::string& file, long step) {
  vforms::SetUnattended(true);
  // Once to have the caches hold what they keep, then counting.
  long n = 0;
  if (!OpenAndDiscard(file, 0) || !OpenAndDiscard(file, 0, &n)) {
    Say("not opened");
    std::_Exit(kNotOpened);
  }
  const Held before = HeldNow();
  int refused = 0;
  for (long k = 1; k <= n; k += step) {
    if (!OpenAndDiscard(file, k)) ++refused;
    if (const Held now = HeldNow(); !(now == before)) {
      std::fprintf(stderr, "allocation %ld of %ld failed: %zu descriptors (were %zu), %d file buffers (were %d)\n", k, n,
                   now.descriptors, before.descriptors, now.buffers, before.buffers);
      for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::fprintf(stderr, "  %s -> %s\n", e.path().c_str(), std::filesystem::read_symlink(e.path(), ec).c_str());
      }
      std::printf("left behind at %ld\n", k);
      std::fflush(stdout);
      std::_Exit(kNotOpened);
    }
  }
  vforms::SetUnattended(false);
  std::printf("opened %ld refused %d\n", n, refused);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE close|signal|error|faults [STEP]\n", argv[0]);
    return 64;
  }
  const std::string file = argv[1], road = argv[2];
  const long step = argc == 4 ? std::max(1L, std::strtol(argv[3], nullptr, 10)) : 1;
  vplat::StartBackend(vplat::BackendKind::Headless);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's build decodes many times slower.
  velmora::files::OpenDeadlineNanos = 20 * velmora::files::kOpenDeadlineNanos;
#endif
  // The drop once the start-up is over, then a look every 100 ms whether
  // its window stands; the first that finds it ends the program.
  vplat::Script s;
  if (road == "faults") {
    s.Wait(2000).Call([file, step] {
      OpenFailingEach(file, step);
      ClickCloseBox();
    });
  } else {
    s.Wait(2000).Drop(1000, 200, file);
  }
  static bool ending = false;
  for (int look = 0; look < 600 && road != "faults"; ++look)
    s.Call(
        [road, last = look == 599] {
          if (ending) return;
          if (!Opened()) {
            if (!last) return;
            Say("not opened");
            // What the program said instead, for the starter's report.
            for (const auto& r : vforms::UiLog()) {
              std::fprintf(stderr, "%s:", r.kind.c_str());
              for (const auto& [k, v] : r.fields) std::fprintf(stderr, " %s=%s", k.c_str(), vplat::Cp932ToUtf8(v).c_str());
              std::fprintf(stderr, "\n");
            }
            std::fprintf(stderr, "next %d cursor %u\n", velmora::NextWinIdx, vplat::CurrentCursorShape());
            std::_Exit(kNotOpened);
          }
          ending = true;
          if (!ListInFileBuffer()) {
            Say("no file buffer");
            std::_Exit(kNotOpened);
          }
          Say("opened");
          if (road == "close") {
            ClickCloseBox();
          } else if (road == "signal") {
            // Nothing more comes from the script: the program rests until
            // the signal arrives.
            vplat::StopScript();
          } else {
            vplat::Raise(vplat::err::kSubscript);
          }
        },
        100);
  vplat::ScriptOptions options;
  options.idleLimitMs = 60000;
  options.onWatchdog = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(71);
  };
  vplat::RunScript(s, options);
  velmora::RunOptions run;
  run.noWait = true;
  const int status = velmora::RunVelmora(run);
  vplat::StopBackend();
  return status;
}
