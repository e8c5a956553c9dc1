// The global run-time error handler and the run of the whole program.
#include <cstdio>

#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/cp932.h"
#include "platform/core/errors.h"
#include "platform/core/numbers.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/form.h"
#include "shell/program.h"

namespace velmora {

std::string ErrorReportLine(int number, int line) { return vplat::Str(line) + " " + vplat::Str(number) + " "; }

void ReportRuntimeError(int number, int line) {
  std::fprintf(stderr, "Velmora: run-time error %d (%s) at line %d\n", number,
               vplat::ErrorDescription(number).c_str(), line);
  vforms::Form* main = Forms[kMainForm] ? Forms[kMainForm] : vforms::Form::MainForm();
  if (!main || !main->Exists()) return;  // nothing to report on
  main->SetForeColorIndex(0);
  main->Show();
  main->Cls();
  main->SetCellPosition(80, 3);
  main->Print(ErrorReportLine(number, line));
  main->SetCellPosition(80, 4);
  main->Print(MenuChoice);
  vforms::Halt(main, "Velmora", __LINE__);
}

int RunVelmora(const RunOptions& options) {
  if (options.noWait) vforms::SetHaltWaits(false);
  ResetProgramEnding();
  // Closing the main form ends the main loop; the program then returns.
  vforms::SetProgramEndHandler([] {});
  int status = 0;
  const int error = vplat::RunWithErrorHandler(
      [&] {
        try {
          RegisterEventProcedures();
          LoadMainForm();
          StartUp();
          MainLoop(options.frames);
        } catch (const ProgramExit& e) {
          status = e.status;
        }
      },
      [](int number, int line) { ReportRuntimeError(number, line); });
  if (error != 0) {
    status = 1;
    // The program ends here as after a close of the main form: its work
    // files go.
    RemoveWorkFiles();
  }
  if (!options.screenshot.empty() && !vplat::SaveScreenshot(options.screenshot)) {
    std::fprintf(stderr, "Velmora: cannot write %s\n", options.screenshot.c_str());
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace velmora
