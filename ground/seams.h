// Where one part of the program hands over to a subsystem: the shell's main
// loop and start-up, and the subsystems among themselves.
//
// Callers call these routines by name; each subsystem that owns one puts
// its own routine into the matching hook of Seams(), usually from a static
// registration object in its library (the program links every subsystem
// library whole, so such objects always run):
//
//   namespace { const bool installed = [] {
//     velmora::Seams().CaptureStroke = &ink::CaptureStroke; return true; }(); }
//
// A subsystem may instead define the routine of the same name in namespace
// velmora (void velmora::CaptureStroke()): the definitions here are weak, so
// that definition replaces them when the program is linked.
//
// Until a subsystem fills its hook, the default here does the least the
// caller relies on (described at each hook), so the program runs throughout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct ShellSeams {
  // ---- Pen input and ink windows
  // Records one stroke in the drawing window while its left button is held
  // (arming first when DrawArmed is 0). Default: a plain stroke into
  // StrokeBuffer, drawn as lines.
  std::function<void()> CaptureStroke;
  // Turns the strokes since the last conversion into an ink window and runs
  // the recognition. Default: marks them as converted.
  std::function<void()> ConvertNewStrokes;
  // The right button in the drawing window. Default: converts waiting
  // strokes, else waits for the release.
  std::function<void()> EncloseAndCompose;
  // The mouse handling of the font or ink window HoverWin. Default: the
  // status bar while the pointer stays on the window, waiting out a press.
  std::function<void()> HandleWindowMouse;
  // The accepted characters of ink window n, box 0 first (status bar).
  // Default: none.
  std::function<std::vector<std::string>(int n)> InkBoxCharacters;

  // ---- Font-window editing
  // A right press on the bare main form. Default: restacks the font windows,
  // follows the right-drag and on release either shows the font-window menu
  // (fewer than 3 moves) or selects the windows inside the rectangle.
  std::function<void()> StartRightDragSelection;
  // The fraction from EDIT7 and EDIT8. Default: nothing.
  std::function<void()> BuildFraction;
  // The font-window popup menu on CurWin with its commands (called by
  // ShowFontWindowMenu). Default: the menu is shown and the choice kept in
  // MenuChoice, nothing more.
  std::function<void()> RunFontWindowMenu;

  // ---- Symbol files and images. Each of their calls below shows the wait
  // pointer while it runs (vplat::WaitPointer).
  // Opens OpenFile. Default: says in the status bar that opening files is not
  // built.
  std::function<void()> OpenSymbolOrImage;
  // The open dialog for symbol files and images; on a choice OpenFile is the
  // chosen path and OpenSymbolOrImage follows. Default: says it is not built.
  std::function<void()> ChooseSymbolFile;
  // Saves CurWin (its picture captured in Bmp[18]) under its source-file
  // slot's name, or asks for a name first. Default: says so in the status bar.
  std::function<void()> SaveFontWindow;
  std::function<void()> SaveFontWindowAs;
  // Reads the clipboard bitmap (ClipFormat 2) into the work file; sets
  // PasteReady -1 when there is a picture to make a window of. Default:
  // PasteReady 0 and a status text.
  std::function<void()> PasteClipboardBitmap;
  // Makes a font window of one image element from the picture prepared by
  // the import or the paste. Default: a status text, no window.
  std::function<void()> CreateBitmapFontWindow;
  // Reads the symbol file SymPath into WinRec[CurWin] with both element-list
  // slots; FailFlag = 1 when refused. Default: refuses.
  std::function<void()> LoadSymbolFile;
  // The same with the file's bytes already in memory (`size` bytes from
  // `data`, as they stand in SymPath): read by the same rules, SymPath not
  // read again. Default: refuses.
  std::function<void(const std::uint8_t* data, std::size_t size)> LoadSymbolBytes;

  // ---- Palettes and help windows
  // Hover over the panel's icon strip, over palette FormIdx. Default: nothing.
  std::function<void()> HandleMainToolbarHover;
  std::function<void()> HandlePaletteHover;
  // The help texts and the two help windows. Default: no texts; the windows
  // are made empty with their captions.
  std::function<void()> SetMainFormHelpTexts;
  std::function<void()> CreateSubFormHelpWindow;
  std::function<void()> CreateMainFormHelpWindow;

  // ---- Recognition: reports a failed library open (LibraryOpenResult) and
  // ends the program. Default: the "DLL OPEN エラー" box.
  std::function<void()> ReportLibraryOpenFailure;
};

ShellSeams& Seams();

// The calls: the hook, or the default.
void CaptureStroke();
void ConvertNewStrokes();
void EncloseAndCompose();
void HandleWindowMouse();
std::vector<std::string> InkBoxCharacters(int n);
void StartRightDragSelection();
void BuildFraction();
void OpenSymbolOrImage();
void ChooseSymbolFile();
void SaveFontWindow();
void SaveFontWindowAs();
void PasteClipboardBitmap();
void CreateBitmapFontWindow();
void LoadSymbolFile();
void LoadSymbolBytes(const std::uint8_t* data, std::size_t size);

// Tells the user in the main form's status bar (part 0) that `what` is not
// available in this version.
void ReportNotBuilt(const std::string& what);
void HandleMainToolbarHover();
void HandlePaletteHover();
void SetMainFormHelpTexts();
void CreateSubFormHelpWindow();
void CreateMainFormHelpWindow();
void ReportLibraryOpenFailure();

// Makes tool window FormIdx from NMAX: client ToolWinW x ToolWinH, back colour
// &HF3F3F3, caption Title, hidden.
void CreateToolWindow();

// The font-window popup menu: the RunFontWindowMenu hook when it is set;
// otherwise it shows MENU2's popup "sel" at the pointer and keeps the chosen
// item's name (or Chr(27)) in MenuChoice.
void ShowFontWindowMenu();

// Asks the program to end with this exit status after the current pass: the
// main loop returns. Used by the library-open report and the close of the
// main form.
// EndProgram throws ProgramExit, which RunVelmora (program.h) catches.
struct ProgramExit {
  int status = 0;
};
[[noreturn]] void EndProgram(int exitStatus);
bool ProgramEnding();
int ProgramExitStatus();
void ResetProgramEnding();

}  // namespace velmora
