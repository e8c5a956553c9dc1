// The executable under a limit on its address space (RLIMIT_AS), in a child
// process: where the limit leaves too little it says so on stderr and ends
// with status 3, never on a signal nor with a run-time error; under 1.5 GB it
// starts, runs its passes and ends with 0. Both back ends: headless, and SDL
// on its dummy video driver (no display needed), whose window and surfaces
// are made before the start-up proper.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Ended {
  bool exited = false;  // false: ended by a signal (or did not end)
  int code = -1;        // exit status, or the signal's number
  std::string err;      // what it wrote to stderr
};

// A scratch current directory with the start-up files of the program
// directory, as ./run.sh gives it.
class StartDir {
 public:
  StartDir() {
    dir_ = fs::temp_directory_path() / ("velmora_start_memory_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const fs::path bin = VELMORA_BIN_DIR;
    for (const char8_t* name : {u8"拡張R4.BMP", u8"拡張記号インデックス", u8"拡張記号ライブラリ"})
      fs::copy(bin / name, dir_ / name, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  }
  ~StartDir() { fs::remove_all(dir_); }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// Runs `velmora --frames 20 --no-wait` with `display` as VELMORA_DISPLAY and
// its address space limited to `limitKb` KB; a child not done after 60 s is
// killed and reported as signalled.
Ended RunUnderLimit(const fs::path& cwd, const char* display, unsigned long long limitKb) {
  const fs::path errPath = cwd / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    if (!std::freopen(errPath.c_str(), "w", stderr)) ::_exit(121);
    ::setenv("VELMORA_DISPLAY", display, 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("VELMORA_SCREEN", "1280x1024", 1);
    const rlimit lim{limitKb * 1024, limitKb * 1024};
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(122);
    ::execl(VELMORA_EXE, VELMORA_EXE, "--frames", "20", "--no-wait", static_cast<char*>(nullptr));
    ::_exit(123);
  }
  Ended e;
  if (pid < 0) return e;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t r = 0;
  while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (r == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  e.exited = WIFEXITED(status);
  e.code = e.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  std::ifstream in(errPath);
  std::ostringstream text;
  text << in.rdbuf();
  e.err = text.str();
  return e;
}

constexpr const char* kNoMemory = "Velmora: not enough memory to start";

class StartUnderLimit : public ::testing::TestWithParam<const char*> {
 protected:
  StartDir dir_;
};

// The figure a refusal's message ends with: "... leaves N MB" (-1 when the
// message has none); `needs` gets the room it says it needs.
long long LeftInMessage(const std::string& err, long long& needs) {
  needs = -1;
  long long left = -1;
  const std::size_t n = err.find("needs "), l = err.find("leaves ");
  if (n != std::string::npos) needs = std::atoll(err.c_str() + n + 6);
  if (l != std::string::npos) left = std::atoll(err.c_str() + l + 7);
  return left;
}

// In steps of 1 MB from below what the program's libraries take (some 27 MB
// here, where the dynamic loader refuses to start it), then of 8 MB to well
// past what it needs: once its libraries are loaded, each run ends either
// started (0) or with the message (3). The lowest of these limits end in
// the making of the SDL window's surfaces, the others before the start-up.
// What the message says the limit leaves is what it does: less than the
// room it needs, what the program holds taken off the limit, more by as much
// as the limit is raised, and once raised past the last refusal by little
// more than the room it said was missing, the program starts.
TEST_P(StartUnderLimit, EndsStartedOrWithTheMessageAtEveryLimit) {
  bool loaded = false, refused = false, started = false;
  long long lastLimit = -1, lastLeft = -1, needs = -1;
  for (unsigned long long mb = 16; mb <= 240; mb += mb < 64 ? 1 : 8) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    const Ended e = RunUnderLimit(dir_.path(), GetParam(), mb * 1024);
    ASSERT_TRUE(e.exited) << "signal " << e.code << "\n" << e.err;
    if (!loaded && e.code == 127 && e.err.find("error while loading shared libraries") != std::string::npos)
      continue;
    loaded = true;
    ASSERT_TRUE(e.code == 0 || e.code == 3) << "status " << e.code << "\n" << e.err;
    const long long limit = static_cast<long long>(mb);
    if (e.code == 3) {
      EXPECT_NE(e.err.find(kNoMemory), std::string::npos) << e.err;
      EXPECT_NE(e.err.find("ulimit -v"), std::string::npos) << e.err;
      EXPECT_FALSE(started) << "refused above a limit it started under";
      refused = true;
      const long long left = LeftInMessage(e.err, needs);
      EXPECT_GE(left, 0) << e.err;
      EXPECT_LT(left, needs) << e.err;
      // The executable and its libraries are mapped before anything runs.
      EXPECT_LE(left, limit - 16) << e.err;
      // Past 64 MB every refusal comes from the same check, the program
      // holding the same there.
      if (lastLimit >= 64) {
        EXPECT_NEAR(left - lastLeft, limit - lastLimit, 2) << e.err;
      }
      lastLimit = limit;
      lastLeft = left;
    } else {
      if (!started && lastLimit >= 64) {
        EXPECT_GE(lastLeft + (limit - lastLimit) + 2, needs)
            << "started " << limit - lastLimit << " MB above a limit said to leave " << lastLeft << " MB of the "
            << needs << " it needs";
      }
      started = true;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(started);
}

TEST_P(StartUnderLimit, CannotStartUnder64MB) {
  const Ended e = RunUnderLimit(dir_.path(), GetParam(), 64 * 1024);
  ASSERT_TRUE(e.exited) << "signal " << e.code << "\n" << e.err;
  EXPECT_EQ(e.code, 3) << e.err;
  EXPECT_NE(e.err.find(kNoMemory), std::string::npos) << e.err;
}

TEST_P(StartUnderLimit, StartsUnder1500MB) {
  const Ended e = RunUnderLimit(dir_.path(), GetParam(), 1500000);
  ASSERT_TRUE(e.exited) << "signal " << e.code << "\n" << e.err;
  EXPECT_EQ(e.code, 0) << e.err;
  EXPECT_EQ(e.err.find(kNoMemory), std::string::npos) << e.err;
}

INSTANTIATE_TEST_SUITE_P(BackEnds, StartUnderLimit, ::testing::Values("headless", "sdl"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
