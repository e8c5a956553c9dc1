#include "platform/core/kernel32.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/core/eventlog.h"
#include "platform/core/filebuffers.h"
#include "platform/core/paths.h"
#include "tests/platform/core/error_of.h"
#include "tests/platform/core/test_dir.h"

using namespace vplat;

TEST(Heaps, ZeroFilledExactBlocksWith32BitAddresses) {
  HANDLE h = HeapCreate(0, 93, 0);
  ASSERT_NE(h, 0u);
  DWORD a = HeapAlloc(h, HEAP_ZERO_MEMORY, 93);
  DWORD b = HeapAlloc(h, HEAP_ZERO_MEMORY, 93);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_LT(a, 0x80000000u);
  std::vector<BYTE> got(93, 0xAA);
  RtlMoveMemory(got.data(), a, 93);
  EXPECT_EQ(got, std::vector<BYTE>(93, 0));
  EXPECT_TRUE(IsValidRange(a, 93));
  EXPECT_FALSE(IsValidRange(a, 94));
  EXPECT_TRUE(HeapFree(h, 0, a));
  EXPECT_FALSE(HeapFree(h, 0, a));  // twice
  EXPECT_FALSE(IsValidRange(a, 1));
  EXPECT_TRUE(HeapDestroy(h));
  EXPECT_FALSE(IsValidRange(b, 1));  // destroyed with its heap
  EXPECT_EQ(HeapAlloc(h, 0, 4), 0u);
  EXPECT_FALSE(HeapDestroy(h));
}

TEST(Heaps, FixedMaximumIsEnforced) {
  HANDLE h = HeapCreate(0, 16, 100);
  EXPECT_NE(HeapAlloc(h, 0, 60), 0u);
  EXPECT_EQ(HeapAlloc(h, 0, 60), 0u);
  EXPECT_EQ(ErrorOf([&] { HeapAlloc(h, HEAP_GENERATE_EXCEPTIONS, 60); }), 7);
  HeapDestroy(h);
}

TEST(Heaps, CopiesAreBoundsChecked) {
  HANDLE h = HeapCreate(0, 0, 0);
  DWORD a = HeapAlloc(h, HEAP_ZERO_MEMORY, 16);
  DWORD b = HeapAlloc(h, HEAP_ZERO_MEMORY, 16);
  const BYTE pattern[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  RtlMoveMemory(a, pattern, 16);
  RtlMoveMemory(b, a, 16);
  EXPECT_EQ(Peek<BYTE>(b + 15), 16);

  struct Case {
    const char* what;
    std::function<void()> f;
  };
  std::vector<Case> cases = {
      {"host to heap, one byte too many", [&] { RtlMoveMemory(b, pattern, 17); }},
      {"heap to heap, past the source", [&] { RtlMoveMemory(b, a + 1, 16); }},
      {"heap to heap, past the target", [&] { RtlMoveMemory(b + 8, a, 9); }},
      {"heap to host, past the source", [&] { BYTE t[32]; RtlMoveMemory(t, a + 15, 2); }},
      {"address 0", [&] { RtlMoveMemory(0u, pattern, 1); }},
      {"freed block", [&] {
         DWORD c = HeapAlloc(h, 0, 4);
         HeapFree(h, 0, c);
         RtlMoveMemory(c, pattern, 1);
       }},
      {"typed write past the end", [&] { Poke<std::int32_t>(b + 13, 7); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.f), 9);
    // Nothing was written: b still holds 1..16.
    std::vector<BYTE> now(16);
    RtlMoveMemory(now.data(), b, 16);
    EXPECT_EQ(now, std::vector<BYTE>(pattern, pattern + 16));
  }
  // Overlapping copies inside one block behave like memmove.
  RtlMoveMemory(b + 1, b, 15);
  EXPECT_EQ(Peek<BYTE>(b + 1), 1);
  EXPECT_EQ(Peek<BYTE>(b + 15), 15);
  // A zero-length copy checks nothing.
  RtlMoveMemory(0u, 0u, 0);
  HeapDestroy(h);
}

TEST(Heaps, ErrorCarriesCallerLine) {
  HANDLE h = HeapCreate(0, 0, 0);
  DWORD a = HeapAlloc(h, 0, 4);
  int line = 0;
  try {
    line = __LINE__ + 1;
    RtlMoveMemory(a, "12345", 5);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.line(), line);
  }
  HeapDestroy(h);
}

TEST(FileMapping, WriteThenReadBack) {
  TempDir dir;
  std::string name = Utf8ToCp932("作業.bmp");
  // Create, lengthen through the mapping, write through a view.
  HANDLE f = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(f, nullptr), 0u);
  EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), 0u);  // empty file
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 5000, nullptr);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(GetFileSize(f, nullptr), 5000u);
  DWORD v = MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(v, 0u);
  RtlMoveMemory(v, "BM", 2);
  Poke<std::uint32_t>(v + 4996, 0x11223344);
  EXPECT_EQ(ErrorOf([&] { Poke<std::uint32_t>(v + 4997, 1); }), 9);
  EXPECT_TRUE(FlushViewOfFile(v, 0));
  EXPECT_TRUE(UnmapViewOfFile(v));
  EXPECT_FALSE(IsValidRange(v, 1));
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_FALSE(CloseHandle(f));

  std::string disk = dir.Read("作業.bmp");
  ASSERT_EQ(disk.size(), 5000u);
  EXPECT_EQ(disk.substr(0, 2), "BM");
  EXPECT_EQ(disk.substr(4996), std::string("\x44\x33\x22\x11", 4));

  // Read-only reopen: view of the second half, views outlive their handles.
  f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_ARCHIVE, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), 0u);  // no writing through read-only
  DWORD r = MapViewOfFile(m, FILE_MAP_READ, 0, 4996, 4);
  ASSERT_NE(r, 0u);
  CloseHandle(m);
  CloseHandle(f);
  EXPECT_EQ(Peek<std::uint32_t>(r), 0x11223344u);
  EXPECT_TRUE(UnmapViewOfFile(r));
}

TEST(FileMapping, CreateFileDispositions) {
  TempDir dir;
  EXPECT_EQ(CreateFileA("missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileA("nodir\\x", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0),
            INVALID_HANDLE_VALUE);
  dir.Write("old", "abcdef");
  HANDLE f = CreateFileA("OLD", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);  // case-insensitive
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(f, nullptr), 6u);  // OPEN_ALWAYS keeps the contents
  CloseHandle(f);
  EXPECT_EQ(CreateFileA("old", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0), INVALID_HANDLE_VALUE);
  f = CreateFileA("old", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  EXPECT_EQ(GetFileSize(f, nullptr), 0u);
  CloseHandle(f);
  EXPECT_TRUE(DeleteFileA("Old"));
  EXPECT_FALSE(DeleteFileA("old"));
}

TEST(SearchPath, FindsTheProgramUnderItsWindowsName) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/bin");
  dir.Write("bin/velmora", "#!");
  SetProgramDir(dir.path() + "/bin");
  char buf[256];
  char* part = nullptr;
  DWORD n = SearchPathA(nullptr, "Velmora.exe", nullptr, 256, buf, &part);
  std::string want = ToProgramPath(dir.path()) + "\\bin\\Velmora.exe";
  EXPECT_EQ(n, want.size());
  EXPECT_EQ(std::string(buf), want);
  EXPECT_STREQ(part, "Velmora.exe");
  EXPECT_EQ(SearchPathA(nullptr, "Velmora.exe", nullptr, 4, buf, nullptr), want.size() + 1);
  EXPECT_EQ(SearchPathA(nullptr, "Other.exe", nullptr, 256, buf, nullptr), 0u);
  // The current directory comes second; an extension is added only when missing.
  dir.Write("CheckFil", "1234");
  EXPECT_GT(SearchPathA(nullptr, "CheckFil", nullptr, 256, buf, nullptr), 0u);
  dir.Write("bin/tbl.dat", "x");
  EXPECT_GT(SearchPathA(nullptr, "tbl", ".dat", 256, buf, nullptr), 0u);
  EXPECT_STREQ(buf + std::strlen(buf) - 7, "tbl.dat");
  SetProgramDir("");
}

class Libraries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(VPLAT_PROBE_LIB, dir.path() + "/libvplat_probe.so");
    dir.Write("libraries.conf", "# test table\nProbe = libvplat_probe.so\nevil = ../libvplat_probe.so\n");
    SetProgramDir(dir.path());
  }
  void TearDown() override { SetProgramDir(""); }
  TempDir dir;
};

TEST_F(Libraries, NamesMapThroughTheTable) {
  for (const char* name : {"probe", "PROBE.DLL", "c:\\x\\Probe.dll", "vplat_probe"}) {
    SCOPED_TRACE(name);
    HMODULE h = LoadLibraryA(name);
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(h, "probe_add"));
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_TRUE(FreeLibrary(h));
  }
  auto add = BindFunction<int (*)(int, int)>("probe", "probe_add");
  EXPECT_EQ(add(40, 2), 42);
}

TEST_F(Libraries, MissingLibraryOrFunctionIsError5) {
  EXPECT_EQ(ErrorOf([] { LoadLibraryA("imgctl"); }), 5);
  EXPECT_EQ(ErrorOf([] { LoadLibraryA("evil"); }), 5);  // table entries cannot leave the directory
  HMODULE h = LoadLibraryA("probe");
  EXPECT_EQ(ErrorOf([&] { GetProcAddress(h, "probe_sub"); }), 5);
  FreeLibrary(h);
  EXPECT_EQ(ErrorOf([&] { GetProcAddress(h, "probe_add"); }), 5);  // freed
  EXPECT_EQ(ErrorOf([] { BindFunction<void (*)()>("probe", "nothing"); }), 5);
  EXPECT_EQ(ErrorOf([] { BindFunction<void (*)()>("norvel", "Norvel_Library_Open"); }), 5);
}

TEST(Beep, IsLoggedAndTakesItsTime) {
  UseVirtualClock(true);
  ClearEventLog();
  std::vector<DWORD> played;
  SetBeepHook([&](DWORD f, DWORD d) { played.push_back(f); });
  DWORD t0 = GetTickCount();
  Beep(3560, 500);
  EXPECT_EQ(GetTickCount(), t0 + 500);
  auto beeps = EventsOf(EventKind::Beep);
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].a, 3560);
  EXPECT_EQ(beeps[0].b, 500);
  EXPECT_EQ(beeps[0].tick, t0);
  EXPECT_EQ(played, std::vector<DWORD>{3560});
  SetBeepHook({});
}

TEST(Heaps, FreedAddressSpaceIsReused) {
  // 48 x 64 MB is more than the 2 GB address space: the space freed behind
  // must be found again, and live blocks never overlap.
  HANDLE keep = HeapCreate(0, 0, 0);
  DWORD kept = HeapAlloc(keep, 0, 16);
  Poke<std::uint32_t>(kept, 0xC0FFEE);
  std::vector<DWORD> seen;
  for (int i = 0; i < 48; ++i) {
    HANDLE h = HeapCreate(0, 0, 0);
    DWORD a = HeapAlloc(h, 0, 64u << 20);
    ASSERT_NE(a, 0u) << i;
    EXPECT_FALSE(a <= kept && kept < a + (64u << 20));
    Poke<std::uint32_t>(a + (64u << 20) - 4, 1);
    seen.push_back(a);
    HeapDestroy(h);
  }
  EXPECT_EQ(Peek<std::uint32_t>(kept), 0xC0FFEEu);
  std::sort(seen.begin(), seen.end());
  EXPECT_LT(std::unique(seen.begin(), seen.end()) - seen.begin(), 48);  // some addresses came back
  HeapDestroy(keep);
}

namespace {

// Pages of the process in memory now (shared ones included).
std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::vector<BYTE> BlockBytes(DWORD a, DWORD n) {
  std::vector<BYTE> v(n);
  RtlMoveMemory(v.data(), a, n);
  return v;
}

}  // namespace

// A copy of a block reads as its bytes, is a block of its own (bounds,
// freeing) and is written apart from it, for a small block and for one as
// large as a picture's list, whose copy shares its memory until written.
TEST(Heaps, CopiesOfBlocksHoldTheBytesAndAreWrittenApart) {
  for (const DWORD n : {DWORD{100}, DWORD{(9u << 20) + 5}}) {
    SCOPED_TRACE(n);
    HANDLE h = HeapCreate(0, n, 0);
    const DWORD a = HeapAlloc(h, HEAP_ZERO_MEMORY, n);
    ASSERT_NE(a, 0u);
    std::vector<BYTE> bytes(n);
    for (DWORD i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 4096);
    RtlMoveMemory(a, bytes.data(), n);
    HANDLE other = HeapCreate(0, n, 0);
    const DWORD b = HeapAllocCopy(other, a);
    ASSERT_NE(b, 0u);
    EXPECT_NE(b, a);
    EXPECT_TRUE(IsValidRange(b, n));
    EXPECT_FALSE(IsValidRange(b, n + 1));
    EXPECT_EQ(BlockBytes(b, n), bytes);
    // Written apart: at the start, in the middle and at the last byte.
    const BYTE mark = 0xE5;
    for (const DWORD at : {DWORD{0}, n / 2, n - 1}) {
      RtlMoveMemory(a + at, &mark, 1);
      const BYTE other = 0x5E;
      RtlMoveMemory(b + at + (at == n - 1 ? 0 : 1), &other, 1);
    }
    std::vector<BYTE> wantA = bytes, wantB = bytes;
    for (const DWORD at : {DWORD{0}, n / 2, n - 1}) {
      wantA[at] = mark;
      wantB[at + (at == n - 1 ? 0 : 1)] = 0x5E;
    }
    EXPECT_EQ(BlockBytes(a, n), wantA);
    EXPECT_EQ(BlockBytes(b, n), wantB);
    // A copy of either again, and each freed apart from the others.
    const DWORD c = HeapAllocCopy(h, a);
    const DWORD d = HeapAllocCopy(h, b);
    ASSERT_NE(c, 0u);
    ASSERT_NE(d, 0u);
    EXPECT_TRUE(HeapFree(h, 0, a));
    EXPECT_EQ(BlockBytes(c, n), wantA);
    EXPECT_EQ(BlockBytes(b, n), wantB);
    EXPECT_TRUE(HeapDestroy(other));
    EXPECT_EQ(BlockBytes(d, n), wantB);
    EXPECT_EQ(BlockBytes(c, n), wantA);
    EXPECT_TRUE(HeapDestroy(h));
  }
}

TEST(Heaps, CopiesAreRefusedForWhatIsNoBlockAndPastTheHeapsMaximum) {
  HANDLE h = HeapCreate(0, 16, 0);
  const DWORD a = HeapAlloc(h, 0, 64);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(HeapAllocCopy(h, 0), 0u);
  EXPECT_EQ(HeapAllocCopy(h, 0x7FFE0000u), 0u);
  EXPECT_EQ(HeapAllocCopy(0x7FFFFFF0u, a), 0u);
  HANDLE small = HeapCreate(0, 16, 100);
  EXPECT_NE(HeapAllocCopy(small, a), 0u);  // 64 of its 100 bytes
  EXPECT_EQ(HeapAllocCopy(small, a), 0u);  // 128 would not fit
  HeapDestroy(small);
  HeapDestroy(h);
}

// A copy of a large block just written takes no memory of its own until it
// is written: the process holds no more pages after the copy than before.
TEST(Heaps, ACopyOfALargeBlockSharesItsMemory) {
  constexpr DWORD n = 64u << 20;
  HANDLE h = HeapCreate(0, n, 0);
  const DWORD a = HeapAlloc(h, HEAP_ZERO_MEMORY, n);
  ASSERT_NE(a, 0u);
  BYTE* p = MemoryAt(a, n);
  for (DWORD i = 0; i < n; i += 4096) p[i] = static_cast<BYTE>(i >> 12);
  const std::size_t before = ResidentBytes();
  const DWORD b = HeapAllocCopy(h, a);
  ASSERT_NE(b, 0u);
  EXPECT_LT(ResidentBytes(), before + (4u << 20));
  EXPECT_EQ(MemoryAt(b, n)[n - 4096], static_cast<BYTE>((n - 4096) >> 12));
  HeapDestroy(h);
}

// Large blocks never hold more than a few dozen descriptors between them,
// however many there are; each is still zero-filled and can be copied.
TEST(Heaps, ManyLargeBlocksHoldFewDescriptors) {
  auto descriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const std::size_t before = descriptors();
  constexpr DWORD n = 4u << 20;
  HANDLE h = HeapCreate(0, n, 0);
  std::vector<DWORD> blocks;
  for (int i = 0; i < 100; ++i) {
    const DWORD a = HeapAlloc(h, HEAP_ZERO_MEMORY, n);
    ASSERT_NE(a, 0u) << i;
    blocks.push_back(a);
  }
  EXPECT_LE(descriptors(), before + 64);
  for (const DWORD a : {blocks.front(), blocks.back()}) {
    EXPECT_EQ(MemoryAt(a, n)[n - 1], 0);
    MemoryAt(a, n)[n - 1] = 7;
    const DWORD c = HeapAllocCopy(h, a);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(MemoryAt(c, n)[n - 1], 7);
    MemoryAt(c, n)[n - 1] = 9;
    EXPECT_EQ(MemoryAt(a, n)[n - 1], 7);
  }
  HeapDestroy(h);
  EXPECT_EQ(descriptors(), before);
}

// A large buffer given back while a keeper lives is the next one of its size,
// zero-filled; once the last keeper ends nothing is kept.
TEST(FileBuffers, ABufferGivenBackIsTakenAgainWhileKept) {
  constexpr std::size_t n = (8u << 20) + 123;
  auto files = [] {
    std::size_t k = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++k;
    return k;
  };
  const std::size_t before = files();
  {
    const KeepSpareBuffer keep;
    auto* a = static_cast<BYTE*>(MapFileBuffer(n));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5A, n);
    UnmapFileBuffer(a);
    EXPECT_FALSE(IsFileBuffer(a));
    // A size whose pages differ is not given the spare.
    auto* other = static_cast<BYTE*>(MapFileBuffer(2 * n));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
    UnmapFileBuffer(other);  // the spare now, in place of a
    auto* b = static_cast<BYTE*>(MapFileBuffer(2 * n - 24));
    EXPECT_EQ(b, other);
    EXPECT_TRUE(IsFileBuffer(b));
    EXPECT_EQ(std::count(b, b + 2 * n - 24, 0), static_cast<std::ptrdiff_t>(2 * n - 24));
    UnmapFileBuffer(b);
  }
  EXPECT_EQ(files(), before);
  // No keeper: a buffer given back is unmapped at once.
  auto* c = static_cast<BYTE*>(MapFileBuffer(n));
  ASSERT_NE(c, nullptr);
  UnmapFileBuffer(c);
  EXPECT_EQ(files(), before);
}

// A copy's pages that hold the file's own bytes leave the process when let
// go and come back, the same bytes, when read again; pages the copy wrote
// keep what it wrote; memory that is no file buffer is left as it is.
TEST(FileBuffers, PagesLetGoLeaveTheProcessAndReadAgainTheSame) {
  constexpr std::size_t n = 32u << 20;
  auto* a = static_cast<BYTE*>(MapFileBuffer(n));
  ASSERT_NE(a, nullptr);
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<BYTE>(i * 13 + i / 4096);
  auto* b = static_cast<BYTE*>(ShareFileBuffer(a));
  ASSERT_NE(b, nullptr);
  // The copy writes a byte in every 64th page and reads the rest.
  constexpr std::size_t kPage = 4096;
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; i += kPage) {
    if (i / kPage % 64 == 0) {
      b[i + 1] = 0xEE;
    } else {
      sum += b[i];
    }
  }
  EXPECT_GT(sum, 0u);
  const std::size_t held = ResidentBytes();
  // Let go in pieces that do not fall on page boundaries, as a save's do.
  constexpr std::size_t kPiece = (std::size_t{1} << 20) + 100;
  for (std::size_t at = 0; at < n; at += kPiece) ForgetFilePages(b + at, std::min(n - at, kPiece));
  const std::size_t after = ResidentBytes();
  // What stays is the written pages (1 in 64) and the source's own.
  EXPECT_LT(after + n * 3 / 4, held) << held << " " << after;
  for (std::size_t i = 0; i < n; ++i) {
    const BYTE want = i / kPage % 64 == 0 && i % kPage == 1 ? BYTE{0xEE} : static_cast<BYTE>(i * 13 + i / 4096);
    if (b[i] != want) FAIL() << "byte " << i << " reads " << int{b[i]} << " for " << int{want};
    if (a[i] != static_cast<BYTE>(i * 13 + i / 4096)) FAIL() << "the source changed at " << i;
  }
  UnmapFileBuffer(a);
  UnmapFileBuffer(b);
  // A buffer that shares its file with none holds its pages as its own.
  auto* own = static_cast<BYTE*>(MapFileBuffer(n));
  ASSERT_NE(own, nullptr);
  std::memset(own, 0x17, n);
  const std::size_t owned = ResidentBytes();
  ForgetFilePages(own, n);
  EXPECT_GT(ResidentBytes() + (1u << 20), owned);
  EXPECT_EQ(std::count(own, own + n, 0x17), static_cast<std::ptrdiff_t>(n));
  UnmapFileBuffer(own);
  // Ordinary memory keeps its bytes.
  std::vector<BYTE> plain(n, 0x42);
  ForgetFilePages(plain.data(), n);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), 0x42), static_cast<std::ptrdiff_t>(n));
}
