// The kernel's calls with each of their allocations failed in turn (operator
// new, a heap block's or file buffer's memory): each either does its work or
// fails (0, an invalid handle, std::bad_alloc) leaving nothing behind: no
// block or view in the address space that its heap or handle does not hold,
// no descriptor, mapping, file or library left open or made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/filebuffers.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "tests/platform/core/test_dir.h"
#include "tests/support/allocation_faults.h"

using namespace vplat;

namespace {

using Faults = progstart::AllocationFaults;

constexpr DWORD kSmall = 100;
constexpr DWORD kLarge = (5u << 20) + 7;  // a file buffer's size
// Where the blocks of a call go: the address space's next free place is
// looked for upwards from where the last block went.
constexpr DWORD kWindowBytes = 1u << 20;

std::size_t Descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The process's mappings whose line names `what`.
int MappingsOf(const std::string& what) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.find(what) != std::string::npos) ++n;
  return n;
}

// Which 16-byte steps of the window from `start` lie in a live block or view.
std::vector<bool> LiveIn(DWORD start) {
  std::vector<bool> live(kWindowBytes / 16);
  for (DWORD i = 0; i < live.size(); ++i) live[i] = IsValidRange(start + i * 16, 1);
  return live;
}

// What the process holds that a call may leave behind.
struct Held {
  std::size_t descriptors;
  int buffers;  // file buffers' mappings
  int files;    // mappings of the test's files (views, libraries)
  std::vector<bool> window;
  bool operator==(const Held&) const = default;
};

Held HeldNow(const std::string& dir, DWORD window) {
  return {Descriptors(), MappingsOf("velmora-buffer"), MappingsOf(dir + "/"), LiveIn(window)};
}

// A call and the giving back of what it made: `call` does the work and says
// whether it succeeded; `check` looks at what a call that succeeded made;
// `release` gives back whatever the call holds, all of it or the part a
// failed call got; `forget` removes what a call that succeeded leaves on
// the disk.
struct FaultCase {
  const char* name;
  std::function<bool()> call;
  std::function<bool()> check;
  std::function<void()> release;
  std::function<void()> forget = [] {};
};

class KernelUnderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(VPLAT_PROBE_LIB, dir_.path() + "/libvplat_probe.so");
    SetProgramDir(dir_.path());
    dir_.Write("data.bin", std::string(70000, 'd'));
  }
  void TearDown() override { SetProgramDir(""); }

  // One run of the case with its `failAt`-th allocation failing (0: none);
  // afterwards the process holds what it held before. Returns how many
  // allocations the run counted, -1 when the call failed.
  long Attempt(const FaultCase& c, long failAt) const {
    // The next free place of the address space: where the call's blocks go.
    const HANDLE probeHeap = HeapCreate(0, 0, 0);
    const DWORD window = HeapAlloc(probeHeap, 0, 1);
    HeapDestroy(probeHeap);
    const Held before = HeldNow(dir_.path(), window);
    Faults::Arm(failAt);
    bool ok = false;
    try {
      ok = c.call();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    const bool failed = Faults::Failed();
    const long counted = Faults::Disarm();
    if (failAt != 0) {
      EXPECT_TRUE(failed);
    }
    if (ok) {
      EXPECT_TRUE(c.check());
    }
    c.release();
    if (ok) c.forget();
    const Held after = HeldNow(dir_.path(), window);
    EXPECT_TRUE(after == before) << "left behind: descriptors " << after.descriptors << " (were "
                                 << before.descriptors << "), file buffers " << after.buffers << " (were "
                                 << before.buffers << "), mappings of files " << after.files << " (were "
                                 << before.files << "), blocks or views "
                                 << (after.window == before.window ? "as before" : "changed");
    return ok ? counted : -1;
  }

  // The case once counting its allocations, then once for each of them
  // with that one failing.
  void RunFailingEach(const FaultCase& c) const {
    SCOPED_TRACE(c.name);
    const long n = Attempt(c, 0);
    ASSERT_GT(n, 0) << "the call does not succeed, or takes no memory";
    int failedRuns = 0;
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(n) + " failed");
      if (Attempt(c, k) < 0) ++failedRuns;
    }
    EXPECT_GT(failedRuns, 0);
  }

  TempDir dir_;
};

TEST_F(KernelUnderFaults, HeapBlocksAndTheirCopies) {
  HANDLE heap = 0;
  DWORD block = 0;
  const auto alloc = [&](DWORD bytes) {
    return [&, bytes] {
      heap = HeapCreate(0, 0, 0);
      block = heap ? HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes) : 0;
      return block != 0;
    };
  };
  // A block and a copy of it (a copy of a large block shares its pages, and
  // its source is no longer alone in its memory file afterwards).
  const auto copy = [&](DWORD bytes) {
    return [&, bytes] {
      heap = HeapCreate(0, 0, 0);
      const DWORD source = heap ? HeapAlloc(heap, 0, bytes) : 0;
      if (source == 0) return false;
      MemoryAt(source, bytes)[bytes - 1] = 0x5A;
      block = HeapAllocCopy(heap, source);
      return block != 0;
    };
  };
  // Whatever the call left of its heap goes with it.
  const auto release = [&] {
    if (heap != 0) HeapDestroy(heap);
    heap = 0;
  };
  // The block is the heap's, of its size, ending in `last`.
  const auto check = [&](DWORD bytes, BYTE last) {
    return [&, bytes, last] {
      return IsValidRange(block, bytes) && MemoryAt(block, bytes)[bytes - 1] == last && HeapFree(heap, 0, block) &&
             !IsValidRange(block, 1);
    };
  };
  const FaultCase cases[] = {
      {"small block", alloc(kSmall), check(kSmall, 0), release},
      {"large block", alloc(kLarge), check(kLarge, 0), release},
      {"copy of a small block", copy(kSmall), check(kSmall, 0x5A), release},
      {"copy of a large block", copy(kLarge), check(kLarge, 0x5A), release},
  };
  for (const FaultCase& c : cases) RunFailingEach(c);
}

TEST_F(KernelUnderFaults, FilesViewsAndLibraries) {
  HANDLE file = INVALID_HANDLE_VALUE, mapping = 0;
  DWORD view = 0;
  HMODULE module = 0;
  const std::string made = ToProgramPath(dir_.path() + "/made.bin");
  const std::string data = ToProgramPath(dir_.path() + "/data.bin");
  const auto closeAll = [&] {
    if (view != 0) UnmapViewOfFile(view);
    if (mapping != 0) CloseHandle(mapping);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    view = 0;
    mapping = 0;
    file = INVALID_HANDLE_VALUE;
  };
  const FaultCase cases[] = {
      {"a file created",
       [&] {
         file = CreateFileA(made.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
         return file != INVALID_HANDLE_VALUE;
       },
       [&] { return GetFileSize(file, nullptr) == 0; }, closeAll, [&] { DeleteFileA(made.c_str()); }},
      {"a view of a file",
       [&] {
         file = CreateFileA(data.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
         if (file != INVALID_HANDLE_VALUE) mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
         if (mapping != 0) view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
         return view != 0;
       },
       [&] { return IsValidRange(view, 70000) && Peek<BYTE>(view + 69999) == 'd'; }, closeAll},
      {"a library",
       [&] {
         try {
           module = LoadLibraryA("vplat_probe");
         } catch (const RuntimeError&) {
           module = 0;
         }
         return module != 0;
       },
       [&] { return GetProcAddress(module, "probe_add") != nullptr; },
       [&] {
         if (module != 0) FreeLibrary(module);
         module = 0;
       }},
  };
  for (const FaultCase& c : cases) {
    RunFailingEach(c);
    // Nothing of a failed create is on the disk, and no library stays loaded.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/made.bin")) << c.name;
    EXPECT_EQ(MappingsOf(dir_.path() + "/libvplat_probe.so"), 0) << c.name;
  }
}

}  // namespace
