// Message boxes and the common dialogs (open, save, colour, font).
//
// They are modal windows of the layer, drawn inside the desktop and usable
// with mouse and keyboard. Under test they are answered by the scripted
// answers (answers.h) and every one is recorded in the UI log:
//   messagebox: owner, title, text, buttons ("ok", "okcancel", "yesno" ...),
//               icon ("stop", "question", "exclamation", "information", ""),
//               answer (the button id)
//   open/save:  owner, title, filter, dir, name, flags, answer (path or "")
//   color:      owner, initial, flags, answer ("&HBBGGRR" or "")
//   font:       owner, face, height, flags, answer (face or "")
// Texts are CP932.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/gdi/gdi32.h"

namespace vforms {

// MessageBox types and results.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The buttons of a message box type, left to right.
std::vector<int> MessageBoxButtons(UINT type);
// The answer Esc (or closing the box) gives; 0 when the box has no such
// button (Yes/No, Abort/Retry/Ignore): those boxes must be answered.
int MessageBoxEscapeAnswer(UINT type);

int MessageBoxA(HWND owner, const std::string& text, const std::string& title, UINT type);

// Open and save dialogs. The filter is the program's form: entries joined
// with ';', each a text with its patterns in parentheses, separated by commas
// ("ビットマップ ファイル(*.BMP,*.DIB);全てのファイル(*.*)").
constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

struct OPENFILENAMEA {
  HWND hwndOwner = 0;
  std::string lpstrFilter;
  DWORD nFilterIndex = 1;        // 1-based
  std::string lpstrFile;         // in: initial name; out: the chosen path
  std::string lpstrInitialDir;   // "" = the current directory
  std::string lpstrTitle;
  DWORD Flags = 0;
};

struct FileFilter {
  std::string text;                   // the whole entry, shown as it is
  std::vector<std::string> patterns;  // "*.BMP", "*.DIB" (blanks dropped)
};
std::vector<FileFilter> ParseFileFilter(const std::string& filter);
// Whether a file name (CP932, no folder) matches a pattern such as "*.BMP"
// ('*' and '?', letter case ignored).
bool MatchPattern(const std::string& pattern, const std::string& name);

BOOL GetOpenFileNameA(OPENFILENAMEA& ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA& ofn);

// Colour dialog.
constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_PREVENTFULLOPEN = 0x4;

struct CHOOSECOLORA {
  HWND hwndOwner = 0;
  COLORREF rgbResult = 0;
  COLORREF* lpCustColors = nullptr;  // 16 entries; null: the layer's own
  DWORD Flags = 0;
};
BOOL ChooseColorA(CHOOSECOLORA& cc);
// The layer's own 16 custom colours (white at first; kept for the run).
std::array<COLORREF, 16>& CustomColors();

// Font dialog.
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_FORCEFONTEXIST = 0x00010000;

struct CHOOSEFONTA {
  DWORD lStructSize = 60;
  HWND hwndOwner = 0;
  vplat::LOGFONTA* lpLogFont = nullptr;
  int iPointSize = 0;  // tenths of a point, set on return
  DWORD Flags = 0;
  COLORREF rgbColors = 0;
};
BOOL ChooseFontA(CHOOSEFONTA& cf);
// The faces the font dialog lists: those named in fonts.conf of the
// resource directory, then the installed families, without repeats (CP932).
std::vector<std::string> FontFaces();

// File-system services the dialogs use, so that they work on the program's
// CP932 paths with '\'. The windowed layer may replace them; the default
// converts the text to UTF-8 and the separators to '/'.
// A name a folder lists, in CP932. `spellable` is false when the name on disk
// holds characters CP932 cannot spell (they stand as "?"): no path of the
// program's can reach it.
struct ListedName {
  std::string name;
  bool spellable = true;
};
struct DialogFileSystem {
  // Something other than a folder stands at the path (a FIFO or a device
  // too: the program refuses what it cannot read, the dialog only finds it).
  std::function<bool(const std::string&)> fileExists;
  std::function<bool(const std::string&)> dirExists;
  std::function<std::string()> currentDir;  // CP932, with '\', no trailing '\'
  std::function<std::vector<ListedName>(const std::string& dir, bool dirs)> list;  // sorted by name
};
DialogFileSystem& DialogFiles();

// The message of a file dialog that refuses a name with characters CP932
// cannot spell (typed, listed or answered), after the name as it stands
// when one is given.
std::string UnspellableNameText(const std::string& shown = "");

// Interactive runners (installed by the windowed layer); without them, or
// when Unattended(), boxes and dialogs take the dismissed answer.
struct ModalRunners {
  std::function<int(HWND owner, const std::string& text, const std::string& title, UINT type)> messageBox;
  std::function<bool(OPENFILENAMEA& ofn, bool save)> fileDialog;
  std::function<bool(CHOOSECOLORA& cc)> colorDialog;
  std::function<bool(CHOOSEFONTA& cf)> fontDialog;
};
ModalRunners& Runners();

// Splits a CP932 path at its last '\' (a trail byte 0x5C is not a separator).
void SplitPath(const std::string& path, std::string& dir, std::string& name);

// The path a name typed into a file dialog stands for, seen from the folder
// `dir` it shows: '/' is a separator as '\' is; a name that begins with a
// separator or a drive (a letter and ':' alone: "C:", "C:\x") is taken as it
// stands ("a:b.png" is a name), any other is joined to `dir`; then "." and
// ".." components are resolved (".." of the root is the root) and repeated or
// trailing separators dropped. CP932 throughout.
//   ResolveDialogPath("\home\u", "..\a.png")  == "\home\a.png"
//   ResolveDialogPath("\home\u", "/tmp/b.png") == "\tmp\b.png"
std::string ResolveDialogPath(const std::string& dir, const std::string& typed);

}  // namespace vforms
