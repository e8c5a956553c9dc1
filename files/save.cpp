// Saving a font window: its captured picture as BMP, DIB, JPEG, PNG or GIF,
// the saved path on the clipboard, and the symbol file beside the picture.
//
// Every file is written under a temporary name beside its target and renamed
// over it only when complete, so a failed save keeps the old file; a failure
// is told to the user and stops what would have followed it. A file reached
// through a symbolic link is written where the link leads, so the link stays.
// A save writes only where nothing is or over a regular file, which keeps its
// permission bits (and its owner where the process may set it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/symfile.h"
#include "files/texts.h"
#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "ground/status.h"
#include "platform/core/eventlog.h"
#include "platform/core/filebuffers.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/dialogs.h"
#include "platform/imgconv/picconv.h"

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

// The symbol file beside the picture of `parts`: the file an open of the
// picture reads (its base name with ".sym", found in any letter case, the
// spelling as written first), or "<base>.SYM" when there is none yet, which
// that open finds too. Saving there keeps one symbol file for the open, the
// save and the next open, whatever else lies beside it.
std::string SymbolFileBeside(const SplitPath& parts) {
  const std::string looked = parts.dir + parts.base + ".sym";
  const fs::path disk(vplat::ToDiskPath(looked));
  std::error_code ec;
  if (!disk.has_filename() || !fs::exists(fs::symlink_status(disk, ec))) return parts.dir + parts.base + ".SYM";
  // The name as the disk spells it, which names that file alone even where
  // another spelling lies beside it.
  const std::string spelt = parts.dir + vplat::ToProgramPath(disk.filename().string());
  return vplat::ToDiskPath(spelt) == disk.string() ? spelt : looked;
}

void RemoveQuietly(const fs::path& disk) { ::unlink(disk.c_str()); }

// What stands at a save's target (a disk path that is no link): nothing (or
// nothing that can be looked at: the write then fails on its own), a regular
// file, whose mode and owner the new file takes, or anything else.
struct Standing {
  enum Kind { Nothing, File, Other } kind = Nothing;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
Standing LookAt(const fs::path& target) {
  struct stat st;
  Standing s;
  if (::lstat(target.c_str(), &st) != 0) return s;
  s.kind = S_ISREG(st.st_mode) ? Standing::File : Standing::Other;
  s.mode = st.st_mode;
  s.owner = st.st_uid;
  s.group = st.st_gid;
  return s;
}

// A temporary file of the save's own beside its target (the same folder, so
// that the rename stays on one file system), open for writing: named
// "<name>~part-<process>-<n>" and made with exclusive creation, so that it is
// no one else's; whatever already has such a name is left as it is and the
// next n tried. Until it is complete only its owner may read and write it
// (whatever the process's file mask, so that a writer can open it again by
// its descriptor's name); then it takes its mode (FinalMode).
struct PartFile {
  fs::path path;
  int fd = -1;
};
bool MakePartFile(const fs::path& target, PartFile& part) {
  static unsigned made = 0;
  for (int tries = 0; tries < 100; ++tries) {
    fs::path name = target;
    name += "~part-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      part.path = std::move(name);
      part.fd = fd;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The permission bits a new file gets from the process's file mask, as a file
// created afresh would (the mask is read by setting it and setting it back).
mode_t NewFileMode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// The name the writers that take a path are given for the part file: its
// descriptor's, which leads to the file whatever characters its own name has
// (a name with no CP932 spelling is never converted).
std::string DescriptorPath(const PartFile& part) { return "/proc/self/fd/" + std::to_string(part.fd); }

// The mode of the finished file: over a file, the old file's permission bits
// and its owner and group as far as the process may give them; else those of
// a new file.
void FinalMode(const PartFile& part, const Standing& over) {
  if (over.kind != Standing::File) {
    ::fchmod(part.fd, NewFileMode());
    return;
  }
  // A process that may not give the file its owner may still give it its
  // group; whatever it cannot give, the file keeps as made.
  if (::fchown(part.fd, over.owner, over.group) != 0 && ::fchown(part.fd, static_cast<uid_t>(-1), over.group) != 0) {
    // Neither: the file keeps the owner and group it was made with.
  }
  ::fchmod(part.fd, over.mode & 0777);
}

// Ends the part file written `written`: it takes the old file's mode, is
// closed, and replaces the target only when everything went well and what
// stands there is still nothing or a regular file; otherwise it is removed.
bool FinishPart(PartFile& part, const fs::path& target, const Standing& over, bool written) {
  if (written) FinalMode(part, over);
  const bool closed = ::close(part.fd) == 0;
  part.fd = -1;
  bool replaced = written && closed && LookAt(target).kind != Standing::Other;
  if (replaced) replaced = ::rename(part.path.c_str(), target.c_str()) == 0;
  if (!replaced) RemoveQuietly(part.path);
  return replaced;
}

// Writes a file of the save through a part file of its own beside `target`
// (where `over` stands), by `write` on the part file: it replaces the target
// only when written whole. Running out of memory part way sets `noMemory`;
// the part file goes and the target is as it was.
template <typename Write>
bool WriteThroughPart(const fs::path& target, const Standing& over, bool& noMemory, Write write) {
  PartFile part;
  if (!MakePartFile(target, part)) return false;
  bool written = false;
  try {
    written = write(part);
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  return FinishPart(part, target, over, written);
}

// Where a save to the disk path `disk` writes: through a symbolic link, or a
// chain of them, the file the last one leads to (a relative link read from
// the link's own folder), whether or not that file exists yet; the path
// itself when it is no link. False for a chain that never ends (a loop).
bool WriteTarget(const fs::path& disk, fs::path& target) {
  constexpr int kMostLinks = 40;  // as the kernel follows at most
  fs::path at = disk;
  for (int links = 0; links <= kMostLinks; ++links) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) {
      target = at;
      return true;
    }
    const fs::path to = fs::read_symlink(at, ec);
    if (ec || to.empty()) return false;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return false;
}

// What tells one file from another put in its place: the file itself (device
// and inode) and its contents by their size and time of last change.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The stamp of the file at `p` (through a link, the file it leads to); false
// when there is no such file.
bool StampOf(const fs::path& p, FileStamp& out) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.size = st.st_size;
  out.changed = st.st_mtim;
  return true;
}

// A symbol file an open refused: its entry in the picture's folder (a link
// stays a link: the entry is moved, never the file it leads to) and what
// that entry held then, so that a file put there since is not taken for it.
struct RefusedFile {
  fs::path entry;  // absolute, its folder resolved, its own name as on disk
  FileStamp held;
};

// The refused symbol files of this run: a user's file that the program could
// not read is never written over.
std::vector<RefusedFile>& RefusedSymbolFiles() {
  static std::vector<RefusedFile> files;
  return files;
}

// The entry a disk path names, absolute, with its folder resolved but its
// own name kept, so that a link is the link; empty when there is none.
fs::path EntryOf(const fs::path& path) {
  std::error_code ec;
  const fs::path disk = fs::absolute(path, ec);
  if (ec || !disk.has_filename() || !fs::exists(fs::symlink_status(disk, ec))) return {};
  const fs::path folder = fs::weakly_canonical(disk.parent_path(), ec);
  if (ec) return {};
  return folder / disk.filename();
}

// Renames `from` to `to` only where nothing has that name (`taken` when
// something has); on a file system that cannot refuse it in the same step, a
// plain rename relies on the caller's look just before.
bool RenameNotOver(const fs::path& from, const fs::path& to, bool& taken) {
  taken = false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    taken = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

enum class Aside { Nothing, Moved, Failed };

// Moves the symbol file at the disk path `symDisk` out of the way of the new
// one when it is the very file an open refused, to the first free name of
// "<name>.refused", "<name>.refused-2", ..., in the same folder; `aside` is
// the name it got (CP932).
Aside MoveRefusedSymbolFileAside(const fs::path& symDisk, std::string& aside) {
  const fs::path entry = EntryOf(symDisk);
  if (entry.empty()) return Aside::Nothing;
  auto& refused = RefusedSymbolFiles();
  const auto it = std::find_if(refused.begin(), refused.end(), [&](const RefusedFile& r) { return r.entry == entry; });
  if (it == refused.end()) return Aside::Nothing;
  FileStamp now;
  if (!StampOf(entry, now) || !(now == it->held)) {
    refused.erase(it);  // another file stands there now
    return Aside::Nothing;
  }
  std::error_code ec;
  for (int n = 1; n <= 999; ++n) {
    fs::path to = entry;
    to += n == 1 ? std::string(".refused") : ".refused-" + std::to_string(n);
    // Taken in any letter case, as names compare everywhere in the program.
    const fs::path taken(vplat::ToDiskPath(vplat::ToProgramPath(to.string())));
    if (fs::exists(fs::symlink_status(to, ec)) || fs::exists(fs::symlink_status(taken, ec))) continue;
    bool takenMeanwhile = false;
    if (!RenameNotOver(entry, to, takenMeanwhile)) {
      if (takenMeanwhile) continue;
      return Aside::Failed;
    }
    refused.erase(it);
    aside = vplat::ToProgramPath(to.filename().string());
    vplat::LoggedEvent e;
    e.kind = vplat::EventKind::Note;
    e.title = "refused symbol file kept";
    e.text = entry.string() + " -> " + to.string();
    vplat::LogEvent(std::move(e));
    return Aside::Moved;
  }
  return Aside::Failed;
}

// The symbol file, to the open descriptor `fd`: the 243 record bytes of
// SymbolFileBytes, then the list. False when any write fails.
bool WriteSymbolFile(int fd, const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes) {
  const std::vector<std::uint8_t> head = SymbolFileBytes(rec, nullptr, 0);
  bool ok = vplat::WriteFully(fd, head.data(), head.size());
  // A picture window's list (three bytes a pixel) shares its pages with the
  // window's other list until either is edited: the list goes in pieces of
  // 256 KB, and each piece's shared pages are let go once written, so that
  // the save holds no more of them than a piece.
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  static_assert(kPiece <= vplat::kLargestWriteCall);
  for (std::size_t at = 0; ok && at < listBytes; at += kPiece) {
    const std::size_t n = std::min(listBytes - at, kPiece);
    ok = vplat::WriteFully(fd, list + at, n);
    vplat::ForgetFilePages(list + at, n);
  }
  return ok;
}

// The capture Bmp[18] in the format, written to the part file. A write the
// image library had not the memory for sets `noMemory`; a work file that
// could not be made, `workFault`.
bool WritePicture(SaveFormat format, const PartFile& part, bool& noMemory, vplat::WorkFileFault& workFault) {
  if (format == SaveFormat::Bmp) return Bmp[18].WriteBmp(part.fd);
  const std::string path = DescriptorPath(part);
  // The work file is scratch, made afresh: the old one is removed first
  // rather than replaced.
  const bool kept = Bmp[18].SaveWorkFile(TempBmpFile, &workFault);
  // The work file holds the capture now: its memory is given back before
  // the image library reads the file, so that the two are never held at once.
  Bmp[18].Release();
  if (!kept) return false;
  const std::uint32_t dib = vplat::BindFunction<PicconvReadFn>("imgctl", "ToDIB")(TempBmpFile.c_str());
  if (CheckImgctlResult(dib)) {
    noMemory = dib == PICCONV_TOO_LARGE;
    return false;
  }
  std::int32_t written = 0;
  if (format == SaveFormat::Jpeg)
    written = vplat::BindFunction<PicconvWriteJpgFn>("imgctl", "DIBtoJPG")(path.c_str(), dib, 90, 0);
  else if (format == SaveFormat::Png)
    written = vplat::BindFunction<PicconvWriteFn>("imgctl", "DIBtoPNG")(path.c_str(), dib, 0);
  else
    written = vplat::BindFunction<PicconvWriteFn>("imgctl", "DIBtoGIF")(path.c_str(), dib, 0);
  vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
  noMemory = written == static_cast<std::int32_t>(PICCONV_TOO_LARGE);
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
  // The symbol file beside the picture, the one the open would read: the
  // picture's write does not change which spelling that is.
  const std::string symPath = SymbolFileBeside(parts);
  // A window whose symbol file its own open would refuse is not saved at
  // all, so that the picture and the symbol file beside it stay a pair.
  std::string why;
  if (const SymbolRefusal refusal = ReopenRefusal(rec, list, static_cast<std::size_t>(rec.ListBytes), &why);
      refusal != SymbolRefusal::None) {
    Bmp[18].Release();
    vplat::LoggedEvent e;
    e.kind = vplat::EventKind::Note;
    e.title = "save refused";
    e.text = symPath + ": its open would refuse it: " + why;
    vplat::LogEvent(std::move(e));
    SaveFailed(text::SymbolWouldNotOpen(symPath, refusal));
    return;
  }
  // The picture, where the open read it: through a link, the file the link
  // leads to (by its disk name), written beside that file and renamed over it.
  fs::path target;
  const bool reached = WriteTarget(fs::path(vplat::ToDiskPath(path)), target);
  const Standing over = reached ? LookAt(target) : Standing{};
  // Nothing is written unless both files go where nothing is or over regular
  // files (the symbol file's name is the one the save below writes).
  {
    fs::path symTarget;
    const bool notAFile = reached && over.kind == Standing::Other;
    if (notAFile || (WriteTarget(fs::path(vplat::ToDiskPath(symPath)), symTarget) &&
                     LookAt(symTarget).kind == Standing::Other)) {
      Bmp[18].Release();
      SaveFailed(notAFile ? text::NotARegularFile(path) : text::SymbolFileNotARegularFile(symPath));
      return;
    }
  }
  bool noMemory = false;
  vplat::WorkFileFault workFault = vplat::WorkFileFault::None;
  const bool written = reached && WriteThroughPart(target, over, noMemory, [&](const PartFile& part) {
    return WritePicture(format, part, noMemory, workFault);
  });
  Bmp[18].Release();
  if (!written) {
    SaveFailed(noMemory                                           ? text::NoMemoryToSave(path)
               : workFault != vplat::WorkFileFault::None           ? text::WorkFileRefusedSave(path, workFault)
               : reached && LookAt(target).kind == Standing::Other ? text::NotARegularFile(path)
                                                                   : text::PictureNotWritten(path));
    return;
  }
  SetFileNameField(rec, parts.base + parts.ext);
  // The clipboard text.
  vforms::PutClipboardText(ClipboardPathText(path));
  // The symbol file: the record as it is now, with its current list.
  SymPath = symPath;
  rec.Version = 1;
  // Its disk name, taken once: once a refused file is moved aside, the name
  // would find another spelling beside it.
  const fs::path symDisk(vplat::ToDiskPath(SymPath));
  std::string aside;
  const Aside kept = MoveRefusedSymbolFileAside(symDisk, aside);
  if (kept == Aside::Failed) {
    SaveFailed(text::RefusedSymbolFileNotMoved(SymPath));
    return;
  }
  // Through a link (one a refused file's link moved aside is gone), the file
  // it leads to.
  fs::path symTarget;
  const bool symReached = WriteTarget(symDisk, symTarget);
  const Standing symOver = symReached ? LookAt(symTarget) : Standing{};
  bool symNoMemory = false;
  const bool symWritten = symReached && symOver.kind != Standing::Other &&
                          WriteThroughPart(symTarget, symOver, symNoMemory, [&](const PartFile& part) {
                            return WriteSymbolFile(part.fd, rec, list, static_cast<std::size_t>(rec.ListBytes));
                          });
  if (!symWritten) {
    SaveFailed(symNoMemory ? text::SymbolNoMemory(SymPath) : text::SymbolNotWritten(SymPath));
  } else {
    // The save is done: a note of an earlier open or save is over.
    ForgetStatusNote();
  }
  if (kept == Aside::Moved) {
    const SplitPath sym = Split(SymPath);
    SayInStatusLine(text::RefusedSymbolFileMoved(sym.base + sym.ext, aside));
  }
}

// A save, where running out of memory at any step is a failed save that
// says so: the file saved over is left as it was (a new one replaces it only
// once written whole) and the program goes on.
template <typename Save>
void SavingWithoutMemoryFails(Save save) {
  try {
    save();
  } catch (const std::bad_alloc&) {
    Bmp[18].Release();
    try {
      SaveFailed(text::NoMemoryForSave(SavePath));
    } catch (const std::bad_alloc&) {
      // Not even the memory to say so: the save has failed all the same.
    }
  }
}

}  // namespace

void KeepRefusedSymbolFile(const std::string& symPath) {
  ForgetRefusedSymbolFile(symPath);
  RefusedFile r;
  r.entry = EntryOf(vplat::ToDiskPath(symPath));
  if (!r.entry.empty() && StampOf(r.entry, r.held)) RefusedSymbolFiles().push_back(std::move(r));
}

void ForgetRefusedSymbolFile(const std::string& symPath) {
  const fs::path entry = EntryOf(vplat::ToDiskPath(symPath));
  if (entry.empty()) return;
  auto& refused = RefusedSymbolFiles();
  refused.erase(std::remove_if(refused.begin(), refused.end(), [&](const RefusedFile& r) { return r.entry == entry; }),
                refused.end());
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
  SavingWithoutMemoryFails([] {
    const FontWindowRecord& rec = WinRec.at(CurWin);
    const std::size_t slot = rec.SourceSlot;
    if (slot == 0 || SourceFiles.at(slot).empty()) {
      Bmp[18].Release();
      SaveFailed(text::NoSourceFile());
      return;
    }
    SaveTo(SourceFiles[slot]);
  });
}

void SaveFontWindowAs() {
  SavingWithoutMemoryFails([] {
    NAMESUB();
    if (EventCode != kEvSaveAsChosen) return;
    if (ClassifySave(Split(SavePath).ext) == SaveFormat::Refused) {
      RefuseExtension();
      return;
    }
    WinRec.at(CurWin).SourceSlot = TakeSourceSlot(SavePath);
    SaveTo(SavePath);
  });
}

}  // namespace velmora::files
