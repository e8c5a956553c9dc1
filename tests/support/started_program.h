// Pieces of a program started in the test or benchmark process: every layer
// and the program's state reset, and a current directory holding the
// extended-symbol files the start-up reads.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"

namespace progstart {

// The desktop, the forms with their answers and log (unattended, no halting
// waits, no program end), and the program's state, as before a start.
inline void ResetProgram() {
  vplat::ResetDesktop();
  vforms::ResetForms();
  vforms::ResetEvents();
  vforms::ClearAnswers();
  vforms::ClearUiLog();
  vforms::SetUnattended(true);
  vforms::SetHaltWaits(false);
  vforms::SetProgramEndHandler([] {});
  velmora::ResetState();
  velmora::ResetRenderState();
  velmora::ResetProgramEnding();
}

// A directory in the system's temporary folder named `prefix` and the process
// id, holding the extended-symbol picture and index from the program
// directory, current for the owner's lifetime; removed afterwards.
class StartFilesDir {
 public:
  explicit StartFilesDir(const std::string& prefix) {
    namespace fs = std::filesystem;
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const fs::path bin = vplat::ProgramDir();
    fs::copy_file(bin / u8"拡張R4.BMP", dir_ / u8"拡張R4.BMP", fs::copy_options::overwrite_existing);
    fs::copy_file(bin / u8"拡張記号インデックス", dir_ / u8"拡張記号インデックス", fs::copy_options::overwrite_existing);
    fs::current_path(dir_);
  }
  StartFilesDir(const StartFilesDir&) = delete;
  StartFilesDir& operator=(const StartFilesDir&) = delete;
  ~StartFilesDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path old_, dir_;
};

}  // namespace progstart
