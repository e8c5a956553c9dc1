// The program's end after it opened a file whose window holds a list as
// large as a picture (a symbol file with an image element of 4.5 MB, a
// JPEG of 5000 x 4000 pixels, 60 MB decoded), in a child process: whether
// the main form is closed, SIGTERM or SIGINT comes or a run-time error ends
// it, the process ends with the status the README gives (0, or 1 after the
// run-time error), never on a signal of its own nor with a sanitizer's
// report, and a normal end leaves no work file.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/files/fixtures.h"
#include "tests/platform/imgconv/codec_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The files opened, written once for every case.
// A work copy of an extended symbol, the one symbol file that may hold
// images: one image element of 1500 x 1000 pixels.
constexpr const char* kSymbolFile = "WK.SYM";
constexpr const char* kPhotoFile = "photo.jpg";   // 5000 x 4000 pixels

// Of the allocations of an open each is failed in turn; the sanitizers'
// build, many times slower, fails every fifth.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kFaultStep = "5";
#else
constexpr const char* kFaultStep = "1";
#endif

// The road by which the program ends once the file's window stands.
// Faults: the file is opened once for each allocation of its open with that
// one failing, each window made discarded, then the main form is closed.
enum class Road { CloseMainForm, Sigterm, Sigint, RuntimeError, Faults };

struct ExitCase {
  const char* name;
  const char* file;
  Road road;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ProgramExit : public ::testing::TestWithParam<ExitCase> {
 public:
  static void SetUpTestSuite() {
    files_ = fs::temp_directory_path() / ("velmora_exit_" + std::to_string(::getpid()));
    fs::remove_all(files_);
    fs::create_directories(files_);
    using namespace filestest;
    const Bytes element = ImageElementBytes(1500, 1000, 3, {0x40, 0x80, 0xC0});
    testimg::WriteFile(files_ / kSymbolFile, FileOf(RecordFor(element, 1, velmora::kTypeBitmap), element));
    testimg::Rgb photo{5000, 4000, testimg::Bytes(std::size_t{5000} * 4000 * 3)};
    for (int y = 0; y < photo.height; ++y)
      for (int x = 0; x < photo.width; ++x) {
        std::uint8_t* p = photo.At(x, y);
        p[0] = static_cast<std::uint8_t>(x / 20);
        p[1] = static_cast<std::uint8_t>(y / 16);
        p[2] = 0x80;
      }
    testimg::WriteFile(files_ / kPhotoFile, testimg::MakeJpeg(photo, testimg::JpegKind::Baseline, 90));
  }
  static void TearDownTestSuite() { fs::remove_all(files_); }

 protected:
  void SetUp() override {
    dir_ = files_ / GetParam().name;
    fs::create_directories(dir_);
    const fs::path bin = VELMORA_BIN_DIR;
    for (const char8_t* name : {u8"拡張R4.BMP", u8"拡張記号インデックス", u8"拡張記号ライブラリ"})
      fs::copy(bin / name, dir_ / name, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    fs::remove_all(dir_);
  }

  // Starts the driver on the case's file, its stdout a pipe read here.
  void Start() {
    const ExitCase& c = GetParam();
    const std::string file = (files_ / c.file).string();
    const char* road = c.road == Road::CloseMainForm  ? "close"
                       : c.road == Road::RuntimeError ? "error"
                       : c.road == Road::Faults       ? "faults"
                                                      : "signal";
    const fs::path errPath = dir_ / "stderr.txt";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(fds[0]);
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      if (::dup2(fds[1], STDOUT_FILENO) < 0) ::_exit(121);
      ::close(fds[1]);
      if (!std::freopen(errPath.c_str(), "w", stderr)) ::_exit(121);
      ::setenv("VELMORA_DISPLAY", "headless", 1);
      // The program gets both signals as a program started from a terminal.
      std::signal(SIGTERM, SIG_DFL);
      std::signal(SIGINT, SIG_DFL);
      ::execl(EXIT_DRIVER, EXIT_DRIVER, file.c_str(), road, kFaultStep, static_cast<char*>(nullptr));
      ::_exit(123);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }

  // The first line the driver writes, "" when none comes before it ends or
  // before `seconds` pass.
  std::string FirstLine(int seconds) const {
    std::string line;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char ch = 0;
      if (::read(out_, &ch, 1) != 1 || ch == '\n') break;
      line += ch;
    }
    return line;
  }

  // Waits up to `seconds` for the driver to end; false when it did not.
  bool Ended(int seconds, int& status) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    pid_t r = 0;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (r != pid_) return false;
    pid_ = -1;
    return true;
  }

  std::string Stderr() const {
    std::ifstream in(dir_ / "stderr.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline fs::path files_;
  fs::path dir_;
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_P(ProgramExit, EndsWithItsStatusAfterALargeWindow) {
  const ExitCase& c = GetParam();
  Start();
  ASSERT_GT(pid_, 0);
  const std::string said = FirstLine(240);
  if (c.road == Road::Faults) {
    // "opened N refused M": every one of the N opens took its turn.
    long n = 0;
    int refused = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "opened %ld refused %d", &n, &refused), 2) << said << "\n" << Stderr();
    std::printf("%s\n", said.c_str());
    EXPECT_GT(n, 10);
    EXPECT_GT(refused, 0);
  } else {
    ASSERT_EQ(said, "opened") << Stderr();
  }
  if (c.road == Road::Sigterm || c.road == Road::Sigint) {
    ASSERT_EQ(::kill(pid_, c.road == Road::Sigterm ? SIGTERM : SIGINT), 0);
  }
  int status = 0;
  ASSERT_TRUE(Ended(60, status)) << "the program did not end\n" << Stderr();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << "\n"
                                 << Stderr();
  EXPECT_EQ(WEXITSTATUS(status), c.road == Road::RuntimeError ? 1 : 0) << Stderr();
  if (c.road != Road::RuntimeError) {
    for (const char* name : {"wkkk&oo1&.bmp", "wkkk@ooa&.bmp"})
      EXPECT_FALSE(fs::exists(dir_ / name)) << name << " was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ProgramExit,
    ::testing::Values(ExitCase{"SymbolFileMainFormClosed", kSymbolFile, Road::CloseMainForm},
                      ExitCase{"SymbolFileSigterm", kSymbolFile, Road::Sigterm},
                      ExitCase{"SymbolFileSigint", kSymbolFile, Road::Sigint},
                      ExitCase{"SymbolFileRuntimeError", kSymbolFile, Road::RuntimeError},
                      ExitCase{"SymbolFileOpensFailingEachAllocation", kSymbolFile, Road::Faults},
                      ExitCase{"PhotoMainFormClosed", kPhotoFile, Road::CloseMainForm},
                      ExitCase{"PhotoSigterm", kPhotoFile, Road::Sigterm}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
