#include "platform/core/fileio.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <filesystem>
#include <functional>
#include <limits>

#include "platform/core/cp932.h"
#include "platform/core/errors.h"
#include "platform/core/kernel32.h"
#include "tests/platform/core/error_of.h"
#include "tests/platform/core/test_dir.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/fifo_rescue.h"

using namespace vplat;

namespace {
class FileIo : public ::testing::Test {
 protected:
  void TearDown() override { CloseAll(); }
  TempDir dir;
};
}  // namespace

// The descriptors this process holds.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// An open without the memory for its table entry (or, read whole, for the
// file's content) fails with std::bad_alloc and holds no descriptor: with each
// of its allocations failed in turn, the number stays free and no descriptor
// is left open.
TEST_F(FileIo, AnOpenWithoutMemoryHoldsNoDescriptor) {
  dir.Write("data.bin", std::string(100000, 'x'));
  struct Case {
    OpenMode mode;
    OpenAccess access;
  } cases[] = {{OpenMode::Binary, OpenAccess::Read},
               {OpenMode::Binary, OpenAccess::Write},
               {OpenMode::Input, OpenAccess::Default},
               {OpenMode::Append, OpenAccess::Default}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const int descriptors = OpenDescriptors();
    const int fn = FreeFile();
    progstart::AllocationFaults::Arm(0);
    Open("data.bin", c.mode, fn, c.access);
    const long n = progstart::AllocationFaults::Disarm();
    Close(fn);
    ASSERT_GT(n, 0);
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE(k);
      progstart::AllocationFaults::Arm(k);
      bool refused = false;
      try {
        Open("data.bin", c.mode, fn, c.access);
      } catch (const std::bad_alloc&) {
        refused = true;
      }
      const bool failed = progstart::AllocationFaults::Failed();
      progstart::AllocationFaults::Disarm();
      EXPECT_EQ(refused, failed);
      if (!refused) Close(fn);
      EXPECT_EQ(FreeFile(), fn);
      EXPECT_EQ(OpenDescriptors(), descriptors);
    }
  }
}

TEST_F(FileIo, BinaryReadWriteCreatesMissingFileAndShortReadIs54) {
  // The start-up check file: opened read/write, created empty, 4 bytes read.
  int fn = FreeFile();
  EXPECT_EQ(fn, 1);
  Open("CheckFil", OpenMode::Binary, fn);
  EXPECT_TRUE(FileExists("CheckFil"));
  std::int32_t v = 77;
  EXPECT_EQ(ErrorOf([&] { Get(fn, 1, v); }), 54);
  EXPECT_EQ(v, 77);  // nothing was read
  Close(fn);
  dir.Write("CheckFil", "ab");
  Open("checkfil", OpenMode::Binary, fn);
  EXPECT_EQ(ErrorOf([&] { Get(fn, 1, v); }), 54);
  Close(fn);
  dir.Write("CheckFil", std::string("\x01\x02\x03\x04\x05", 5));
  Open("CheckFil", OpenMode::Binary, fn);
  Get(fn, 1, v);
  EXPECT_EQ(v, 0x04030201);
  EXPECT_EQ(Seek(fn), 5);
  EXPECT_FALSE(Eof(fn));
  EXPECT_EQ(Lof(fn), 5);
}

TEST_F(FileIo, BinaryReadOnlyOfMissingFileIs63) {
  std::string idx = Utf8ToCp932("拡張記号インデックス");
  EXPECT_EQ(ErrorOf([&] { Open(idx, OpenMode::Binary, 1, OpenAccess::Read); }), 63);
  EXPECT_FALSE(FileExists(idx));
  dir.Write("拡張記号インデックス", std::string(520, '\x07'));
  Open(idx, OpenMode::Binary, 1, OpenAccess::Read);
  std::uint8_t rec[8];
  for (int i = 0; i < 64; ++i) Get(1, 0, rec, sizeof rec);
  EXPECT_EQ(Seek(1), 513);
  EXPECT_EQ(ErrorOf([&] { Put(1, 1, rec, 1); }), 54);  // opened for reading only
}

TEST_F(FileIo, BinaryPutAndPositions) {
  Open("data.bin", OpenMode::Binary, 3);
  Put(3, 1, std::string("hello").data(), 5);
  Put(3, 0, std::string("!").data(), 1);  // at the current position
  Put(3, 10, std::string("Z").data(), 1);  // past the end: the gap is zeros
  EXPECT_EQ(Lof(3), 10);
  Seek(3, 2);
  char c;
  Get(3, 0, c);
  EXPECT_EQ(c, 'e');
  Close(3);
  EXPECT_EQ(dir.Read("data.bin"), std::string("hello!\0\0\0Z", 10));
}

TEST_F(FileIo, RandomRecords) {
  struct Rec {
    std::int16_t a;
    std::int32_t b;
  } __attribute__((packed));
  static_assert(sizeof(Rec) == 6);
  Open("recs", OpenMode::Random, 2, OpenAccess::Default, 8);
  Put(2, 3, Rec{3, 30});
  Put(2, 1, Rec{1, 10});
  Rec r{};
  Get(2, 3, r);
  EXPECT_EQ(r.a, 3);
  EXPECT_EQ(r.b, 30);
  EXPECT_EQ(Seek(2), 4);
  EXPECT_EQ(ErrorOf([&] { Get(2, 0, r); }), 54);  // record 4 does not exist
  EXPECT_EQ(ErrorOf([&] { Seek(2, 0); }), 63);
  char big[9] = {};
  EXPECT_EQ(ErrorOf([&] { Put(2, 1, big, 9); }), 59);
  EXPECT_EQ(Lof(2), 22);  // records 1..2 full, record 3 holds 6 bytes
}

TEST_F(FileIo, PositionsBeyondAnyFileAre63) {
  // Record numbers read from a corrupt file can be anything: a position whose
  // byte offset does not fit is a bad record number, not a wrapped offset.
  constexpr long long kHuge = std::numeric_limits<long long>::max();
  Open("recs", OpenMode::Random, 2, OpenAccess::Default, 8);
  std::int32_t v = 0;
  EXPECT_EQ(ErrorOf([&] { Get(2, kHuge, v); }), 63);
  EXPECT_EQ(ErrorOf([&] { Put(2, kHuge / 4, v); }), 63);
  EXPECT_EQ(ErrorOf([&] { Seek(2, kHuge); }), 63);
  Open("data.bin", OpenMode::Binary, 3);
  EXPECT_EQ(ErrorOf([&] { Get(3, kHuge, v); }), 63);
  Seek(3, kHuge);
  EXPECT_EQ(ErrorOf([&] { Put(3, 0, v); }), 63);
  Put(3, 1, v);  // the file still works
  EXPECT_EQ(Lof(3), 4);
}

TEST_F(FileIo, SequentialLinesAndErrors) {
  Open("t.txt", OpenMode::Output, 1);
  Print(1, "one");
  Print(1, Utf8ToCp932("表示"), false);
  Print(1, "");
  Write(1, {"a,b", 5, 2.5});
  Close(1);
  EXPECT_EQ(dir.Read("t.txt"), "one\r\n" + Utf8ToCp932("表示") + "\r\n\"a,b\",5,2.5\r\n");
  Open("t.txt", OpenMode::Append, 1);
  Print(1, "last");
  Close(1);
  Open("T.TXT", OpenMode::Input, 1);
  EXPECT_EQ(LineInput(1), "one");
  EXPECT_EQ(LineInput(1), Utf8ToCp932("表示"));
  EXPECT_EQ(LineInput(1), "\"a,b\",5,2.5");
  EXPECT_FALSE(Eof(1));
  EXPECT_EQ(LineInput(1), "last");
  EXPECT_TRUE(Eof(1));
  EXPECT_EQ(ErrorOf([] { LineInput(1); }), 62);
  EXPECT_EQ(ErrorOf([] { Print(1, "x"); }), 54);
  char c;
  EXPECT_EQ(ErrorOf([&] { Get(1, 1, c); }), 54);
  Close(1);
  dir.Write("lf", "a\nb\rc");
  Open("lf", OpenMode::Input, 1);
  EXPECT_EQ(LineInput(1), "a");
  EXPECT_EQ(LineInput(1), "b");
  EXPECT_EQ(LineInput(1), "c");
}

TEST_F(FileIo, OpenAndNameErrors) {
  std::filesystem::create_directory(dir.path() + "/sub");
  struct Case {
    const char* what;
    std::function<void()> f;
    int number;
  };
  const Case cases[] = {
      {"input of a missing file", [] { Open("none", OpenMode::Input, 1); }, 53},
      {"output into a missing directory", [] { Open("nodir\\x", OpenMode::Output, 1); }, 76},
      {"a directory as a file", [] { Open("sub", OpenMode::Binary, 1); }, 75},
      {"file number 0", [] { Open("x", OpenMode::Output, 0); }, 52},
      {"file number 512", [] { Open("x", OpenMode::Output, 512); }, 52},
      {"number in use", [] { Open("x", OpenMode::Output, 9); Open("y", OpenMode::Output, 9); }, 55},
      {"statement on an unopened number", [] { Lof(44); }, 52},
      {"kill of a missing file", [] { Kill("none"); }, 53},
      {"kill of a directory", [] { Kill("SUB"); }, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.f), c.number) << c.what;
    CloseAll();
  }
}

TEST_F(FileIo, ReadOnlyFileOpensForReading) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  dir.Write("ro", "abcd");
  ::chmod((dir.path() + "/ro").c_str(), 0444);
  Open("ro", OpenMode::Binary, 1);
  char c;
  Get(1, 4, c);
  EXPECT_EQ(c, 'd');
  EXPECT_EQ(ErrorOf([&] { Put(1, 1, c); }), 54);
  Close(1);
  EXPECT_EQ(ErrorOf([] { Open("ro", OpenMode::Output, 1); }), 75);
}

TEST_F(FileIo, ExistenceKillAndDir) {
  std::filesystem::create_directory(dir.path() + "/Syms");
  dir.Write("Syms/a.SYM", "1");
  dir.Write("Syms/b.sym", "2");
  dir.Write("Syms/c.bmp", "3");
  dir.Write("Syms/表.sym", "4");
  std::filesystem::create_directory(dir.path() + "/Syms/d.sym");
  EXPECT_EQ(Dir("syms\\*.sym"), (std::vector<std::string>{"a.SYM", "b.sym", Utf8ToCp932("表.sym")}));
  EXPECT_EQ(Dir("syms\\?.bmp"), std::vector<std::string>{"c.bmp"});
  EXPECT_TRUE(Dir("missing\\*").empty());
  EXPECT_TRUE(FileExists("SYMS\\A.sym"));
  EXPECT_FALSE(FileExists("syms"));
  EXPECT_TRUE(DirectoryExists("syms"));
  EXPECT_TRUE(FileExists(Utf8ToCp932("syms\\表.sym")));
  Kill("syms\\A.SYM");
  EXPECT_FALSE(FileExists("syms\\a.sym"));
}

TEST_F(FileIo, DirWildcardsBacktrackOverStars) {
  std::string many(60, 'a');
  for (const char* n : {"ab.sym", "abab.sym", "a.b.c", "b", "aXb"}) dir.Write(n, "1");
  dir.Write(many, "1");
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*b", {"aXb", "b"}},
      {"*b*", {"ab.sym", "abab.sym", "a.b.c", "aXb", "b"}},
      {"a*b*.sym", {"ab.sym", "abab.sym"}},
      {"*ab*ab*", {"abab.sym"}},
      {"*.*.*", {"a.b.c"}},
      {"?x?", {"aXb"}},
      {"a**b", {"aXb"}},
      {"*?*?*?*?*?", {"a.b.c", "ab.sym", "abab.sym", many}},
      {"*?*?*?*?*?*?*?*?*?", {many}},
      // Thirty stars that each can take any of the name: once exponential.
      {[] {
         std::string p;
         for (int i = 0; i < 30; ++i) p += "*a";
         return p + "*b";
       }(),
       {}},
      {[&] {
         std::string p;
         for (int i = 0; i < 30; ++i) p += "*a";
         return p + "*";
       }(),
       {many}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = Dir(c.pattern);
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.pattern;
  }
}

TEST_F(FileIo, LowLevelAppendAndReadWrite) {
  using namespace lowio;
  std::filesystem::create_directory(dir.path() + "/文字認識ライブラリ");
  std::string name = Utf8ToCp932("文字認識ライブラリ\\LBGパターン1");
  EXPECT_EQ(LowOpen(name, kReadWrite | kBinary), -1);  // must exist
  int h = LowOpen(name, kWriteOnly | kAppend | kCreate | kBinary);
  ASSERT_GE(h, 0);
  EXPECT_EQ(LowWrite(h, "abcd", 4), 4);
  EXPECT_EQ(LowSeek(h, 0, 0), 0);
  EXPECT_EQ(LowWrite(h, "ef", 2), 2);  // appended all the same
  EXPECT_EQ(LowClose(h), 0);
  EXPECT_EQ(LowClose(h), -1);
  EXPECT_EQ(dir.Read("文字認識ライブラリ/LBGパターン1"), "abcdef");
  h = LowOpen(Utf8ToCp932("文字認識ライブラリ\\lbgパターン1"), kReadWrite | kBinary);
  ASSERT_GE(h, 0);
  EXPECT_EQ(LowSeek(h, 2, 0), 2);
  EXPECT_EQ(LowWrite(h, "XY", 2), 2);
  char buf[8] = {};
  EXPECT_EQ(LowSeek(h, -3, 2), 3);
  EXPECT_EQ(LowRead(h, buf, 8), 3);
  EXPECT_STREQ(buf, "Yef");
  EXPECT_EQ(LowRead(h, buf, 8), 0);
  LowClose(h);
  EXPECT_EQ(LowOpen(name, kReadOnly | kText), -1);
}

// A name that leads to no regular file (a FIFO with no writer, a device, a
// folder, or a link to one) is never read and never waited on: the numbered
// files' read opens raise error 75 at once, as for a folder, the kernel
// layer's read open is refused as access denied, and the helper under both
// says EACCES. A regular file reached through a link reads as ever.
TEST_F(FileIo, ReadOpensRefuseWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir.path() + "/pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe", dir.path() + "/topipe");
  std::filesystem::create_directory(dir.path() + "/folder");
  std::filesystem::create_symlink("/dev/zero", dir.path() + "/tozero");
  std::vector<std::string> names = {"pipe", "topipe", "folder", "tozero"};
  if (::mknod((dir.path() + "/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) names.push_back("zero");
  testsupport::FifoRescue rescue({dir.path() + "/pipe"});
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(OpenRegularFileForReading(dir.path() + "/" + name), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ErrorOf([&] { Open(name, OpenMode::Binary, 1, OpenAccess::Read); }), 75);
    EXPECT_EQ(ErrorOf([&] { Open(name, OpenMode::Input, 1); }), 75);
    EXPECT_EQ(LowOpen(name, lowio::kReadOnly), -1);
    EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(rescue.Stop()) << "an open waited on the FIFO";
  dir.Write("real", "abcd");
  std::filesystem::create_symlink("real", dir.path() + "/toreal");
  std::uint64_t size = 0;
  const int fd = OpenRegularFileForReading(dir.path() + "/toreal", &size);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(size, 4u);  // the file's, not the link's
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again, as any descriptor
  char got[4];
  EXPECT_TRUE(ReadFullyAt(fd, got, 4, 0));
  EXPECT_EQ(std::string(got, 4), "abcd");
  ::close(fd);
  Open("toreal", OpenMode::Binary, 1, OpenAccess::Read);
  EXPECT_EQ(Lof(1), 4);
  Close(1);
  HANDLE h = CreateFileA("toreal", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  CloseHandle(h);
}

// The one way the program's work files are made: what stands at the name
// decides, and the call never waits and never writes where a link leads.
TEST_F(FileIo, AWorkFileIsMadeAfreshOrRefusedByWhatStandsAtItsName) {
  namespace fs = std::filesystem;
  const fs::path here = dir.path();
  fs::create_directory(here / "away");
  ASSERT_EQ(::mkfifo((here / "away" / "fifo").c_str(), 0600), 0);
  dir.Write("away/file", "keep");
  // Everything in the other folder: each name, its inode and a file's bytes.
  const auto elsewhere = [&] {
    std::vector<std::string> seen;
    for (const auto& e : fs::directory_iterator(here / "away")) {
      struct stat st;
      ::lstat(e.path().c_str(), &st);
      seen.push_back(e.path().filename().string() + " " + std::to_string(st.st_ino) + " " +
                     (S_ISREG(st.st_mode) ? dir.Read("away/" + e.path().filename().string()) : "-"));
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    WorkFileFault fault;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, WorkFileFault::None},
      {"a regular file", [&](const fs::path&) { dir.Write("work", "old"); }, WorkFileFault::None},
      // The old file keeps its inode while another name holds it: the new
      // one is another file, and the other name's bytes stay.
      {"a regular file of two names", [&](const fs::path& p) { fs::create_hard_link(here / "away" / "file", p); },
       WorkFileFault::None},
      {"a link to a file", [&](const fs::path& p) { fs::create_symlink(here / "away" / "file", p); },
       WorkFileFault::None},
      {"a dangling link", [&](const fs::path& p) { fs::create_symlink(here / "away" / "none", p); },
       WorkFileFault::None},
      {"a link to a FIFO", [&](const fs::path& p) { fs::create_symlink(here / "away" / "fifo", p); },
       WorkFileFault::None},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, WorkFileFault::NotAFile},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, WorkFileFault::NotAFile},
  };
  const std::vector<std::string> outside = elsewhere();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = here / "work";
    c.make(at);
    struct stat before {};
    const bool stood = ::lstat(at.c_str(), &before) == 0;
    // An old file whose inode another name holds cannot lend it to the new one.
    const bool heldElsewhere = stood && S_ISREG(before.st_mode) && before.st_nlink > 1;
    std::vector<std::string> fifos = {(here / "away" / "fifo").string()};
    if (stood && S_ISFIFO(before.st_mode)) fifos.push_back(at.string());
    testsupport::FifoRescue rescue(fifos, std::chrono::milliseconds(3000));
    const WorkFile made = CreateWorkFile(at.string());
    EXPECT_FALSE(rescue.Stop()) << "waited on a FIFO";
    EXPECT_EQ(made.fault, c.fault);
    EXPECT_EQ(WorkFileNameFault(at.string()), made.fd >= 0 ? WorkFileFault::None : c.fault);
    struct stat now {};
    const bool stands = ::lstat(at.c_str(), &now) == 0;
    if (c.fault == WorkFileFault::None) {
      ASSERT_GE(made.fd, 0);
      EXPECT_EQ(::write(made.fd, "new", 3), 3);
      ::close(made.fd);
      ASSERT_TRUE(stands);
      EXPECT_TRUE(S_ISREG(now.st_mode));
      EXPECT_EQ(now.st_nlink, 1u);
      if (heldElsewhere) {
        EXPECT_NE(now.st_ino, before.st_ino);
      }
      // Read only as the regular file it should be: a FIFO would wait.
      if (S_ISREG(now.st_mode)) {
        EXPECT_EQ(dir.Read("work"), "new");
      }
    } else {
      EXPECT_LT(made.fd, 0);
      EXPECT_EQ(now.st_ino, before.st_ino);
      EXPECT_EQ(now.st_mode, before.st_mode);
    }
    EXPECT_EQ(elsewhere(), outside);
    fs::remove_all(at);
  }
}
