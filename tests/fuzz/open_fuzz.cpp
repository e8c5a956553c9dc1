// Fuzz target: the whole open road of a file, as a drop or the open button
// takes it (OpenSymbolOrImage): the symbol file beside the picture read,
// checked and drawn into a new font window, or the picture imported through
// the image library, the BMP mapping and the rows of an image window.
//
// Input: one byte choosing the name of the opened file, then the file's
// bytes; optionally the separator "|FZ|" and the bytes of the symbol file
// "pic.sym" written beside it. The names are pic.bmp, pic.png, pic.jpg,
// pic.gif, pic.dib, pic.rle, pic.sym (its own symbol file) and WK.SYM (the
// extended-symbol work copy, which may hold images).
//
// The program runs on the headless desktop with its main form, set up once;
// every window an input made is closed again. A window that was made must
// hold element lists that walk as their record says.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/files.h"
#include "files/symfile.h"
#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "fuzz_support.h"
#include "ground/bookkeeping.h"
#include "ground/font_records.h"
#include "ground/state.h"
#include "platform/core/eventlog.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/shell.h"
#include "tests/support/program_start.h"
#include "tests/support/text_element.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

const char* const kNames[] = {"pic.bmp", "pic.png", "pic.jpg", "pic.gif",
                              "pic.dib", "pic.rle", "pic.sym", "WK.SYM"};

// The program directory: the image library of the build under the name the
// program asks for, and the font names of the resources.
void MakeProgramDir(const fs::path& dir) {
  fs::create_directories(dir);
  fs::create_symlink(VELMORA_PICCONV_LIBRARY, dir / "libpicconv.so");
  fs::create_symlink(fs::path(VELMORA_RESOURCE_DIR) / "fonts.conf", dir / "fonts.conf");
  fuzz::WriteBytes((dir / "libraries.conf").string(), "imgctl = libpicconv.so\n");
}

void WarmUp();

void StartProgram() {
  const fs::path root = fuzz::Scratch().Path();
  MakeProgramDir(root / "bin");
  vplat::SetProgramDir((root / "bin").string());
  fs::create_directories(root / "work");
  fs::current_path(root / "work");
  setenv("VELMORA_DISPLAY", "headless", 1);
  progstart::ResetHeadless(VELMORA_RESOURCE_DIR);
  vforms::SetUnattended(true);
  vforms::SetHaltWaits(false);
  progstart::SetWindowDefaults();
  ExeDir = vplat::ToProgramPath((root / "bin").string()) + "\\";
  WorkFileDir = ExeDir;
  CurWin = kFirstFontWin;
  progstart::LoadMainForm(0, 0, 1280, 996);
  StatusHwnd[0] = vforms::CreateStatusWindow(0x50000103, "", FormHwnd[0], 0);
  const std::int32_t parts[] = {120, 214, 374, 500, -1};
  vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETPARTS, 5, parts);
  files::InstallIntoShell();
  WarmUp();
}

void CloseWindows(std::int16_t first);

// Draws one window of the program's three faces once, so that the font
// library's own set-up (kept for the whole run) is made before the inputs.
void WarmUp() {
  const std::string_view faces[] = {kFaceTimes, kFaceGothic, cp932::kMincho};
  const char* texts[] = {"x", "\x82\xA0", "\x88\x9F"};
  std::vector<std::uint8_t> list;
  for (int i = 0; i < 3; ++i) {
    TextElement t{};
    SetTextField(t.Text, texts[i]);
    t.FontSize = 20.0f;
    SetTextField(t.Face, faces[i]);
    const auto e = progstart::TextElementRecord(progstart::TextHeader(24 * i, 0, 22, 22, kKindCharacter, 0), t);
    list.insert(list.end(), e.begin(), e.end());
  }
  FontWindowRecord rec{};
  rec.TypeBits = kTypeText;
  rec.ElementCount = 3;
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.Version = 1;
  const auto bytes = files::SymbolFileBytes(rec, list.data(), list.size());
  const fs::path work = fs::current_path();
  fuzz::WriteBytes((work / "warm.sym").string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const std::int16_t first = NextWinIdx;
  OpenFile = vplat::ToProgramPath((work / "warm.sym").string());
  files::OpenSymbolOrImage();
  if (NextWinIdx != first + 1) std::abort();
  CloseWindows(first);
  fs::remove(work / "warm.sym");
}

// Closes what the input opened, so that every input starts from the same
// program.
void CloseWindows(std::int16_t first) {
  for (int n = first; n < NextWinIdx; ++n) {
    FreeFontWindowData(n);
    if (vforms::Form* f = Forms.at(static_cast<std::size_t>(n))) f->Unload();
    Forms.at(static_cast<std::size_t>(n)) = nullptr;
    FormHwnd.at(static_cast<std::size_t>(n)) = 0;
  }
  for (int n = first; n <= NextWinIdx && n < static_cast<int>(WinRec.size()); ++n) {
    FreeFontWindowHeaps(WinRec[static_cast<std::size_t>(n)]);
    WinRec[static_cast<std::size_t>(n)] = FontWindowRecord{};
  }
  for (auto& p : Bmp) p.Release();
  NextWinIdx = first;
  CurWin = first;
  SourceFileCount = 1;
  FileNameSeq = 0;
  vplat::ClearEventLog();
  vforms::ClearUiLog();
  vforms::ResetEvents();
}

// A window that was made holds lists that walk as its record says.
void CheckWindow(int n) {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(n));
  for (int s = 0; s < 2; ++s) {
    const std::uint8_t* list = ListBytesOf(rec, s);
    if (list == nullptr || rec.ListBytes < kElementHeaderBytes) std::abort();
    if (!CheckElementList(list, static_cast<std::size_t>(rec.ListBytes), rec.ElementCount).ok) std::abort();
  }
  if (Forms.at(static_cast<std::size_t>(n)) == nullptr) std::abort();
}

}  // namespace

// The font library keeps blocks of its configuration that the leak checker
// cannot reach once it is set up; they are made once, not by an input.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  const auto parts = fuzz::SplitParts(data + 1, size - 1);
  const fs::path work = fs::current_path();
  for (const auto& e : fs::directory_iterator(work)) fs::remove_all(e.path());
  fuzz::WriteBytes((work / name).string(), parts[0]);
  const bool ownSymbol = name == "pic.sym" || name == "WK.SYM";
  if (parts.size() > 1 && !ownSymbol) fuzz::WriteBytes((work / "pic.sym").string(), parts[1]);

  const std::int16_t first = NextWinIdx;
  OpenFile = vplat::ToProgramPath((work / name).string());
  files::OpenSymbolOrImage();
  if (NextWinIdx > first + 1) std::abort();  // one file, at most one window
  if (NextWinIdx == first + 1) CheckWindow(first);
  CloseWindows(first);
  return 0;
}
