// Puts the ink subsystem's routines into the shell's seams. The program links
// this library whole, so the registration below always runs there.
#include "ink/ink.h"
#include "shell/seams.h"

namespace velmora {
namespace {

const bool installed = [] {
  ShellSeams& s = Seams();
  s.CaptureStroke = &ink::CaptureStroke;
  s.ConvertNewStrokes = &ink::ConvertNewStrokes;
  s.EncloseAndCompose = &ink::EncloseAndCompose;
  s.HandleWindowMouse = &ink::HandleWindowMouse;
  s.InkBoxCharacters = &ink::InkBoxCharacters;
  return true;
}();

}  // namespace
}  // namespace velmora
