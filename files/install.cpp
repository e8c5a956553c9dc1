// Puts the routines of symbol files and images into the shell's seams. The
// program takes every object of this library, so the registration below
// always runs there.
#include "files/files.h"
#include "ground/seams.h"

namespace velmora::files {

void InstallIntoShell() {
  ShellSeams& s = Seams();
  s.OpenSymbolOrImage = &files::OpenSymbolOrImage;
  s.ChooseSymbolFile = &files::ChooseSymbolFile;
  s.SaveFontWindow = &files::SaveFontWindow;
  s.SaveFontWindowAs = &files::SaveFontWindowAs;
  s.PasteClipboardBitmap = &files::PasteClipboardBitmap;
  s.CreateBitmapFontWindow = &files::CreateBitmapFontWindow;
  s.LoadSymbolFile = &files::LoadSymbolFile;
  s.LoadSymbolBytes = &files::LoadSymbolBytes;
}

namespace {
const bool installed = [] {
  InstallIntoShell();
  return true;
}();
}  // namespace

}  // namespace velmora::files
