// What the user is told when one of the program's work files (the work
// picture, the extended-symbol copy WK.SYM) cannot be made or written
// (vplat::CreateWorkFile makes them): the work that needed it is not done.
#pragma once
#include <string>

#include "platform/core/fileio.h"

namespace velmora {

// The work file `name` (a name or a path: its last component is told) and
// why, in one line short enough for the main form's status bar (CP932):
// "作業ファイル WK.SYM を書けません" and, for a name that stands for something
// else or an old file that cannot be removed, the reason.
std::string WorkFileNotWritten(const std::string& name, vplat::WorkFileFault why);
// The title of the box that tells it.
std::string WorkFileErrorTitle();
// Tells it in a message box over the main form, the line kept as the note
// across the main form's status bar.
void TellWorkFileNotWritten(const std::string& name, vplat::WorkFileFault why);

}  // namespace velmora
