// Puts the ink subsystem's routines into the shell's seams. The program takes
// every object of this library, so the registration below always runs there.
#include "ground/seams.h"
#include "ink/ink.h"

namespace velmora {

void ink::InstallIntoShell() {
  ShellSeams& s = Seams();
  s.CaptureStroke = &ink::CaptureStroke;
  s.ConvertNewStrokes = &ink::ConvertNewStrokes;
  s.EncloseAndCompose = &ink::EncloseAndCompose;
  s.HandleWindowMouse = &ink::HandleWindowMouse;
  s.InkBoxCharacters = &ink::InkBoxCharacters;
}

namespace {
const bool installed = [] {
  ink::InstallIntoShell();
  return true;
}();
}  // namespace

}  // namespace velmora
