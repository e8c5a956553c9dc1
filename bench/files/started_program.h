// The program started on the headless desktop for the benches of opening and
// saving, in a current directory of its own (`dir`, made afresh) holding the
// extended-symbol picture and index it reads at start-up.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "files/files.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"

namespace benchfiles {

inline void StartProgramIn(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  setenv("VELMORA_DISPLAY", "headless", 1);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path bin = vplat::ProgramDir();
  fs::copy_file(bin / u8"拡張R4.BMP", dir / u8"拡張R4.BMP");
  fs::copy_file(bin / u8"拡張記号インデックス", dir / u8"拡張記号インデックス");
  fs::current_path(dir);
  vplat::ResetDesktop();
  vforms::ResetForms();
  vforms::ResetEvents();
  vforms::SetUnattended(true);
  velmora::ResetState();
  velmora::ResetRenderState();
  velmora::RegisterEventProcedures();
  velmora::LoadMainForm();
  velmora::StartUp();
  velmora::files::InstallIntoShell();
}

}  // namespace benchfiles
