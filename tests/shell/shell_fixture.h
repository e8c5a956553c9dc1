// A started program in the test process: the headless desktop, the program
// directory of the build (resources, bitmaps, tables, libnorvel.so) and a
// fresh current directory holding the extended-symbol files (picture, index
// and library).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/cp932.h"
#include "platform/core/eventlog.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"
#include "tests/support/started_program.h"

namespace shelltest {

namespace fs = std::filesystem;

inline std::string U8(std::string_view cp932) { return vplat::Cp932ToUtf8(cp932); }

// A temporary current directory for one test, removed afterwards. A death
// test's child ends by _exit and leaves its own behind, in its process's
// temporary folder; that lies in the parent's, which goes when the parent
// ends (tests/support/process_tmpdir.cpp).
class TempCurrentDir {
 public:
  explicit TempCurrentDir(bool withStartFiles) {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("velmora-shell-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (withStartFiles) {
      const fs::path bin = vplat::ProgramDir();
      fs::copy_file(bin / u8"拡張R4.BMP", dir_ / u8"拡張R4.BMP");
      fs::copy_file(bin / u8"拡張記号インデックス", dir_ / u8"拡張記号インデックス");
      fs::copy_file(bin / u8"拡張記号ライブラリ", dir_ / u8"拡張記号ライブラリ");
    }
    fs::current_path(dir_);
  }
  ~TempCurrentDir() {
    std::error_code ec;
    fs::current_path(old_, ec);
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return dir_; }

 private:
  static inline int counter_ = 0;
  fs::path old_, dir_;
};

// Resets every layer and the program's state.
inline void ResetAll() {
  progstart::ResetProgram();
  vplat::ClearEventLog();
  velmora::Seams() = velmora::ShellSeams{};
}

// The subsystems as the program has them, after a reset that cleared the
// seams they filled when they were loaded: `install` puts back what the
// subsystems install themselves (the road tests pass their installers).
template <class Install>
void ResetKeepingSubsystems(Install install) {
  const velmora::ShellSeams installed = velmora::Seams();
  ResetAll();
  velmora::Seams() = installed;
  install();
}

class Started : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    velmora::RegisterEventProcedures();
    velmora::LoadMainForm();
    velmora::StartUp();
  }
  void TearDown() override {
    vforms::ResetForms();
    vforms::ResetEvents();
  }
  static POINT ScreenOf(HWND h, int x, int y) {
    POINT p{x, y};
    vplat::ClientToScreen(h, &p);
    return p;
  }
  // Outer-rectangle point of a window.
  static POINT OuterOf(HWND h, int x, int y) {
    RECT r{};
    vplat::GetWindowRect(h, &r);
    return POINT{r.left + x, r.top + y};
  }
  TempCurrentDir cwd_{true};
};

}  // namespace shelltest
