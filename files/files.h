// Symbol files and images as the program uses them: opening a file as a font
// window (its symbol file beside it, or the picture itself), saving a font
// window as a picture with its symbol file, and pasting a clipboard bitmap.
//
// The routines work on the program's shared state (ground/state.h,
// fontwin/render_state.h) as the rest of the program does:
//
//   OpenFile = "\home\u\eq.png"; OpenSymbolOrImage();   // a new window CurWin
//   CurWin = n; CaptureWindowBitmap(); SaveFontWindowAs();
//
// The library fills the shell's seams for them (install.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/liststore.h"
#include "ground/font_records.h"
#include "ground/refusal.h"

namespace velmora::files {

// ---- Opening
// The processor time an open may take on its thread, from its start to the
// first drawing of its window: reading and checking the file, decoding it,
// the work BMP, its mapping and the drawing. Past it the open gives up where
// the work is being done, leaves nothing of itself behind and tells the user
// that the file took too long to read. A setting, so that tests can shorten
// it.
inline constexpr std::int64_t kOpenDeadlineNanos = 1'500'000'000;
extern std::int64_t OpenDeadlineNanos;
// The open dialog ("記号ファイルのＯＰＥＮ"), starting from the file opened
// last; a chosen file is opened as OpenSymbolOrImage does.
void ChooseSymbolFile();
// Opens OpenFile: rebuilt from the symbol file beside it (base name + ".sym")
// when that is usable, else imported as a picture.
void OpenSymbolOrImage();
// Reads SymPath into WinRec[CurWin] with a list in storage of its own in
// both slots; FailFlag = 1 (and the record all zero) when refused. It never
// sets FailFlag to 0.
void LoadSymbolFile();
// LoadSymbolFile with the bytes of SymPath already in memory (`size` bytes
// from `data`): the same reading, the same answers, no read of the file.
void LoadSymbolBytes(const std::uint8_t* data, std::size_t size);
// Imports OpenFile as a window of one image element, or tells the user
// ("形式の不一致") that it cannot be read.
void ImportImageFile();
// A window of one image element from ImageRows (image.h), origin as stored in
// WinRec[NextWinIdx], element kind NewElemKind.
void CreateBitmapFontWindow();

// ---- Saving (Bmp[18] holds the window's capture)
// Writes CurWin to the file of its source slot.
void SaveFontWindow();
// Asks for a name ("名前を付けて保存"), gives the window a new source slot for
// it and writes it there.
void SaveFontWindowAs();
// The save dialog: EventCode 85 and SavePath the chosen path, or EventCode 0.
void NAMESUB();

// Marks the symbol file `symPath` (CP932) as refused by an open, so that a
// later save beside it keeps the file: it is moved aside, the entry itself in
// the picture's folder (a link as the link), as "<its name>.refused"
// (".refused-2", ... when taken) before the new symbol file is written, and
// the status bar says so. Only that very file is moved: a file put in its
// place since is written over as any other. A save that cannot move it
// writes no symbol file and says so.
void KeepRefusedSymbolFile(const std::string& symPath);
// An open read the symbol file `symPath`: a refusal of it is forgotten.
void ForgetRefusedSymbolFile(const std::string& symPath);

// ---- Clipboard
// Reads the clipboard bitmap (ClipFormat 2) into ImageRows and the work file;
// PasteReady -1 on success, else 0.
void PasteClipboardBitmap();

// ---- Helpers shared by the routines above
// Takes the next entry of SourceFiles for `path` and returns the value the
// record's one-byte slot field gets: the entry, or 0 when it is above 255 or
// the table is full (the user is told that the window cannot be saved in
// place).
std::uint8_t TakeSourceSlot(const std::string& path);

// Shows a note of these routines (a file refused or moved aside) in the last
// part of the main form's status bar, where it stays while windows under the
// pointer use the bar (ground/status.h), until the next open, a window made
// or a save done.
void SayInStatusLine(const std::string& note);

// Fills the shell's seams with the routines above.
void InstallIntoShell();

}  // namespace velmora::files
