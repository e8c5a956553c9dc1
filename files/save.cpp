// Saving a font window: its captured picture as BMP, DIB, JPEG, PNG or GIF,
// the saved path on the clipboard, and the symbol file beside the picture.
//
// Every file is written under a temporary name beside its target and renamed
// over it only when complete, so a failed save keeps the old file; a failure
// is told to the user and stops what would have followed it.
#include <filesystem>
#include <fstream>
#include <set>

#include "files/files.h"
#include "files/image.h"
#include "files/symfile.h"
#include "files/texts.h"
#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "platform/core/eventlog.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/dialogs.h"
#include "platform/imgconv/picconv.h"
#include "shell/state.h"

namespace velmora::files {

namespace {

namespace fs = std::filesystem;

void SaveFailed(const std::string& message) {
  vforms::MessageBoxA(FormHwnd[kMainForm], message, text::SaveErrorTitle(), vforms::MB_OK | vforms::MB_ICONSTOP);
}

void RefuseExtension() {
  vplat::Beep(3560, 500);
  vforms::MessageBoxA(FormHwnd[kMainForm], text::NoExtension(), text::NoExtensionTitle(),
                      vforms::MB_OK | vforms::MB_ICONSTOP);
}

// The temporary name beside a target (same folder, so the rename stays on
// one file system).
std::string PartName(const std::string& target) { return target + "~part"; }

void RemoveQuietly(const std::string& cp932) {
  std::error_code ec;
  fs::remove(fs::path(vplat::ToDiskPath(cp932)), ec);
}

// Moves the finished temporary file over the target; an existing file of the
// target's name in another letter case is the one replaced.
bool Replace(const std::string& part, const std::string& target) {
  std::error_code ec;
  fs::rename(fs::path(vplat::ToDiskPath(part)), fs::path(vplat::ToDiskPath(target)), ec);
  if (ec) RemoveQuietly(part);
  return !ec;
}

// The symbol files an open refused, as absolute disk paths: a user's file
// that the program could not read is never written over.
std::set<fs::path>& RefusedSymbolFiles() {
  static std::set<fs::path> files;
  return files;
}

// The disk file a CP932 path names, absolute, or empty when there is none.
fs::path ExistingDiskFile(const std::string& cp932) {
  std::error_code ec;
  const fs::path disk = fs::weakly_canonical(fs::absolute(fs::path(vplat::ToDiskPath(cp932)), ec), ec);
  if (ec || !fs::is_regular_file(disk, ec)) return {};
  return disk;
}

// Moves a refused symbol file at `symPath` out of the way of the new one, to
// the first free name of "<name>.refused", "<name>.refused-2", ...; true
// when there is nothing to keep or it was moved.
bool MoveRefusedSymbolFileAside(const std::string& symPath) {
  const fs::path disk = ExistingDiskFile(symPath);
  if (disk.empty() || RefusedSymbolFiles().count(disk) == 0) return true;
  std::error_code ec;
  for (int n = 1; n <= 999; ++n) {
    fs::path aside = disk;
    aside += n == 1 ? std::string(".refused") : ".refused-" + std::to_string(n);
    // Taken in any letter case, as names compare everywhere in the program.
    const fs::path taken(vplat::ToDiskPath(vplat::ToProgramPath(aside.string())));
    if (fs::exists(fs::symlink_status(aside, ec)) || fs::exists(fs::symlink_status(taken, ec))) continue;
    fs::rename(disk, aside, ec);
    if (ec) return false;
    RefusedSymbolFiles().erase(disk);
    vplat::LoggedEvent e;
    e.kind = vplat::EventKind::Note;
    e.title = "refused symbol file kept";
    e.text = disk.string() + " -> " + aside.string();
    vplat::LogEvent(std::move(e));
    return true;
  }
  return false;
}

// The symbol file: the 243 record bytes of SymbolFileBytes, then the list.
bool WriteSymbolFile(const std::string& cp932, const FontWindowRecord& rec, const std::uint8_t* list,
                     std::size_t listBytes) {
  const std::vector<std::uint8_t> head = SymbolFileBytes(rec, nullptr, 0);
  std::ofstream out(fs::path(vplat::ToDiskPath(cp932)), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(list), static_cast<std::streamsize>(listBytes));
  out.close();
  return static_cast<bool>(out);
}

// The capture Bmp[18] in the format, written to `path`.
bool WritePicture(SaveFormat format, const std::string& path) {
  if (format == SaveFormat::Bmp) return Bmp[18].Save(path);
  // The work file is scratch: it is removed first rather than replaced.
  RemoveQuietly(TempBmpFile);
  if (!Bmp[18].Save(TempBmpFile)) return false;
  const std::uint32_t dib = vplat::BindFunction<PicconvReadFn>("imgctl", "ToDIB")(TempBmpFile.c_str());
  if (CheckImgctlResult(dib)) return false;
  std::int32_t written = 0;
  if (format == SaveFormat::Jpeg)
    written = vplat::BindFunction<PicconvWriteJpgFn>("imgctl", "DIBtoJPG")(path.c_str(), dib, 90, 0);
  else if (format == SaveFormat::Png)
    written = vplat::BindFunction<PicconvWriteFn>("imgctl", "DIBtoPNG")(path.c_str(), dib, 0);
  else
    written = vplat::BindFunction<PicconvWriteFn>("imgctl", "DIBtoGIF")(path.c_str(), dib, 0);
  vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
  return written == PICCONV_OK;
}

// Writes window CurWin to `path`: picture, clipboard text, symbol file.
void SaveTo(const std::string& path) {
  SavePath = path;
  const SplitPath parts = Split(path);
  const SaveFormat format = ClassifySave(parts.ext);
  if (format == SaveFormat::Refused) {
    RefuseExtension();
    return;
  }
  FontWindowRecord& rec = WinRec.at(CurWin);
  const std::uint8_t* list = ListBytesOf(rec, 1);
  if (Bmp[18].Empty() || list == nullptr) {
    Bmp[18].Release();
    SaveFailed(text::NothingToSave());
    return;
  }
  // The picture.
  const std::string part = PartName(path);
  const bool written = WritePicture(format, part) && Replace(part, path);
  Bmp[18].Release();
  if (!written) {
    RemoveQuietly(part);
    SaveFailed(text::PictureNotWritten(path));
    return;
  }
  SetFileNameField(rec, parts.base + parts.ext);
  // The clipboard text.
  vforms::PutClipboardText(ClipboardPathText(path));
  // The symbol file: the record as it is now, with its current list.
  SymPath = parts.dir + parts.base + ".SYM";
  rec.Version = 1;
  const std::string symPart = PartName(SymPath);
  if (!MoveRefusedSymbolFileAside(SymPath) ||
      !WriteSymbolFile(symPart, rec, list, static_cast<std::size_t>(rec.ListBytes)) || !Replace(symPart, SymPath)) {
    RemoveQuietly(symPart);
    SaveFailed(text::SymbolNotWritten(SymPath));
  }
}

}  // namespace

void KeepRefusedSymbolFile(const std::string& symPath) {
  const fs::path disk = ExistingDiskFile(symPath);
  if (!disk.empty()) RefusedSymbolFiles().insert(disk);
}

void NAMESUB() {
  EventCode = 0;
  vforms::OPENFILENAMEA ofn;
  ofn.hwndOwner = FormHwnd[kMainForm];
  ofn.lpstrTitle = text::SaveTitle();
  ofn.lpstrFilter = text::SaveFilter();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = SavePath.empty() ? std::string("*.bmp") : SavePath;
  ofn.Flags = vforms::OFN_OVERWRITEPROMPT | vforms::OFN_PATHMUSTEXIST | vforms::OFN_HIDEREADONLY |
              vforms::OFN_NOCHANGEDIR;
  if (!vforms::GetSaveFileNameA(ofn) || ofn.lpstrFile.empty() || ofn.lpstrFile == "\x1b") return;
  EventCode = kEvSaveAsChosen;
  SavePath = ofn.lpstrFile;
}

void SaveFontWindow() {
  const FontWindowRecord& rec = WinRec.at(CurWin);
  const std::size_t slot = rec.SourceSlot;
  if (slot == 0 || SourceFiles.at(slot).empty()) {
    Bmp[18].Release();
    SaveFailed(text::NoSourceFile());
    return;
  }
  SaveTo(SourceFiles[slot]);
}

void SaveFontWindowAs() {
  NAMESUB();
  if (EventCode != kEvSaveAsChosen) return;
  if (ClassifySave(Split(SavePath).ext) == SaveFormat::Refused) {
    RefuseExtension();
    return;
  }
  WinRec.at(CurWin).SourceSlot = TakeSourceSlot(SavePath);
  SaveTo(SavePath);
}

}  // namespace velmora::files
