// The executable at rest, in a child process: started with nothing to do
// (headless with no script, without a display, and on SDL's dummy video
// driver), it leaves the processor alone while it waits, and SIGTERM or
// SIGINT ends it as closing its main form does: status 0, its work files
// gone from the current directory.
#include <gtest/gtest.h>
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How the program is started.
struct IdleRun {
  const char* name;
  const char* display;  // VELMORA_DISPLAY, or nullptr: none set
  bool dummyVideo;      // SDL's dummy video driver (no display needed)
  int signal;           // the end request
};
void PrintTo(const IdleRun& r, std::ostream* os) { *os << r.name; }

// The processor time the process has taken so far, in seconds (user and
// system, from the kernel's account of it); negative once it is gone.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The fields after the name, which is in brackets and may hold blanks.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class IdleProgram : public ::testing::TestWithParam<IdleRun> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora_idle_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path bin = VELMORA_BIN_DIR;
    for (const char8_t* name : {u8"拡張R4.BMP", u8"拡張記号インデックス", u8"拡張記号ライブラリ"})
      fs::copy(bin / name, dir_ / name, fs::copy_options::overwrite_existing);
    // Work files an earlier run left: the end removes them.
    for (const char* name : {"wkkk&oo1&.bmp", "wkkk@ooa&.bmp"}) std::ofstream(dir_ / name) << "BM";
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  void Start() {
    const IdleRun& r = GetParam();
    const fs::path errPath = dir_ / "stderr.txt";
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      if (!std::freopen(errPath.c_str(), "w", stderr)) ::_exit(121);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      if (r.display) ::setenv("VELMORA_DISPLAY", r.display, 1);
      else ::unsetenv("VELMORA_DISPLAY");
      if (r.dummyVideo) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      else ::unsetenv("SDL_VIDEODRIVER");
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      // Whatever the test was started with, the program gets both signals
      // as a program started from a terminal does.
      std::signal(SIGTERM, SIG_DFL);
      std::signal(SIGINT, SIG_DFL);
      ::execl(VELMORA_EXE, VELMORA_EXE, "--no-wait", static_cast<char*>(nullptr));
      ::_exit(123);
    }
  }

  std::string Stderr() const {
    std::ifstream in(dir_ / "stderr.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_P(IdleProgram, RestsAndEndsCleanlyOnItsSignal) {
  Start();
  ASSERT_GT(pid_, 0);
  // Once the start-up is over, a second of waiting takes little of the
  // processor (a loop that never rests takes all of it): measured second by
  // second, for as long as a slow start-up may take.
  double least = 1e9;
  for (int second = 0; second < 30 && least > 0.25; ++second) {
    const double before = CpuSeconds(pid_);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double after = CpuSeconds(pid_);
    ASSERT_GE(after, 0) << "the program ended by itself\n" << Stderr();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    least = std::min(least, (after - before) / wall);
  }
  EXPECT_LE(least, 0.25) << "at rest it takes " << least * 100 << " % of a processor";

  ASSERT_EQ(::kill(pid_, GetParam().signal), 0);
  int status = 0;
  pid_t r = 0;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(r, pid_) << "the program did not end on the signal\n" << Stderr();
  pid_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << "\n"
                                 << Stderr();
  EXPECT_EQ(WEXITSTATUS(status), 0) << Stderr();
  for (const char* name : {"wkkk&oo1&.bmp", "wkkk@ooa&.bmp"}) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Runs, IdleProgram,
                         ::testing::Values(IdleRun{"HeadlessTerm", "headless", false, SIGTERM},
                                           IdleRun{"HeadlessInt", "headless", false, SIGINT},
                                           IdleRun{"NoDisplayTerm", nullptr, false, SIGTERM},
                                           IdleRun{"SdlDummyTerm", "sdl", true, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
