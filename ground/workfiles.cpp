/*
 * Builds the one-line message for a work file that could not be written, keeps it as the status
 * note, shows it on the status line and repeats it in a box over the main form.
 */
#include "ground/workfiles.h"

#include "ground/state.h"
#include "ground/status.h"
#include "ground/text.h"
#include "platform/forms/dialogs.h"

namespace velmora {

std::string WorkFileNotWritten(const std::string& name, vplat::WorkFileFault why) {
  // Cuts after the last separator of either kind; a name without one is told whole.
  const std::size_t cut = name.find_last_of("\\/");
  std::string line = J("作業ファイル ") + (cut == std::string::npos ? name : name.substr(cut + 1)) + J(" を書けません");
  // Any other fault adds no reason.
  if (why == vplat::WorkFileFault::NotAFile)
    line += J("：その名前に通常のファイルではないもの（フォルダ、FIFO、デバイスなど）があります");
  else if (why == vplat::WorkFileFault::NotRemoved)
    line += J("：その名前の古いファイルを消せません");
  return line;
}

std::string WorkFileErrorTitle() { return J("ファイルエラー"); }

void TellWorkFileNotWritten(const std::string& name, vplat::WorkFileFault why) {
  const std::string line = WorkFileNotWritten(name, why);
  KeepStatusNote(line);
  ShowStatusLine(line);
  vforms::MessageBoxA(FormHwnd[kMainForm], line + J("。"), WorkFileErrorTitle(), vforms::MB_OK | vforms::MB_ICONSTOP);
}

}  // namespace velmora
