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
// "<name>~part-<process>-<n>", or "~part-<process>-<n>" where the target's
// name leaves no room for that in a name of the folder (a name of 243 bytes
// or more), and made with exclusive creation, so that it is no one else's;
// whatever already has such a name is left as it is and the next n tried.
// Until it is complete only its owner may read and write it (whatever the
// process's file mask, so that a writer can open it again by its
// descriptor's name); then it takes its mode (FinalMode). False, with
// nothing made, when no such file can be had.
struct PartFile {
  fs::path path;
  int fd = -1;
};
bool MakePartFile(const fs::path& target, PartFile& part) {
  static unsigned made = 0;
  bool shortName = false;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string suffix = "~part-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    fs::path name = shortName ? target.parent_path() / suffix : fs::path(target.string() + suffix);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == ENAMETOOLONG && !shortName) {
        shortName = true;
        continue;
      }
      if (errno == EEXIST) continue;
      return false;
    }
    if (::fchmod(fd, 0600) != 0) {
      ::close(fd);
      RemoveQuietly(name);
      return false;
    }
    part.path = std::move(name);  // (no allocation once the file is made)
    part.fd = fd;
    return true;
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
std::string DescriptorPath(const PartFile& part) { return vplat::DescriptorPath(part.fd); }

// The mode of the finished file: over a file, the old file's permission bits
// and its owner and group as far as the process may give them; else those of
// a new file. False when the permission bits cannot be set: the file would
// stand with its owner's alone, a change the user could not tell from the
// save, so it does not replace the old one.
bool FinalMode(const PartFile& part, const fs::path& target, const Standing& over) {
  if (over.kind != Standing::File) return ::fchmod(part.fd, NewFileMode()) == 0;
  // A process that may not give the file its owner may still give it its
  // group; whatever it cannot give, the file keeps as made (a process that
  // is not the old file's owner cannot give it either), and the log says so.
  if (::fchown(part.fd, over.owner, over.group) != 0 && ::fchown(part.fd, static_cast<uid_t>(-1), over.group) != 0) {
    try {
      vplat::LoggedEvent e;
      e.kind = vplat::EventKind::Note;
      e.title = "group not kept";
      e.text = target.string() + ": the new file keeps the group it was made with";
      vplat::LogEvent(std::move(e));
    } catch (const std::bad_alloc&) {
      // The note is the log's alone: the part file is finished all the same.
    }
  }
  return ::fchmod(part.fd, over.mode & 0777) == 0;
}

// How the write of one file of the save ended.
enum class Written {
  Whole,       // the target is the new file
  Failed,      // a write, the close or the rename failed: the target is as it was
  NoMemory,    // the memory ran out part way: the target is as it was
  NotAFile,    // what stands at the target is no longer a regular file: left as it is
  ModeNotSet,  // the new file could not be given its mode: the target is as it was
};

// Ends the part file written `written`: it takes the old file's mode, is
// closed, and replaces the target only when everything went well and what
// stands there is still nothing or a regular file; otherwise it is removed.
Written FinishPart(PartFile& part, const fs::path& target, const Standing& over, bool written) {
  Written how = written ? Written::Whole : Written::Failed;
  if (written && !FinalMode(part, target, over)) how = Written::ModeNotSet;
  if (::close(part.fd) != 0 && how == Written::Whole) how = Written::Failed;
  part.fd = -1;
  if (how == Written::Whole && LookAt(target).kind == Standing::Other) how = Written::NotAFile;
  if (how == Written::Whole && ::rename(part.path.c_str(), target.c_str()) != 0) how = Written::Failed;
  if (how != Written::Whole) RemoveQuietly(part.path);
  return how;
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

// One file of the save: the disk path of the name it is saved as, where the
// write goes (WriteTarget; `reached` false for a loop of links) and what
// stands there now.
struct SaveTarget {
  fs::path disk;
  bool reached = false;
  fs::path at;
  Standing over;
};
SaveTarget TargetOf(const std::string& name) {
  SaveTarget t;
  t.disk = fs::path(vplat::ToDiskPath(name));
  t.reached = WriteTarget(t.disk, t.at);
  if (t.reached) t.over = LookAt(t.at);
  return t;
}

// Writes a file of the save through a part file of its own beside its
// target, by `write` on the part file, which sets its `noMemory` where the
// memory ran out without an exception: it replaces the target only when
// written whole; running out of memory part way leaves the target as it was.
// A write the system refused for want of memory (ENOMEM) ran out of memory
// too. Any other exception removes the part file on its way out.
template <typename Write>
Written WriteThroughPart(const SaveTarget& t, Write write) {
  PartFile part;
  if (!t.reached || !MakePartFile(t.at, part)) return Written::Failed;
  bool written = false;
  bool noMemory = false;
  errno = 0;
  try {
    written = write(part, noMemory);
    if (!written && errno == ENOMEM) noMemory = true;
  } catch (const std::bad_alloc&) {
    noMemory = true;
  } catch (...) {
    FinishPart(part, t.at, t.over, false);
    throw;
  }
  const Written how = FinishPart(part, t.at, t.over, written && !noMemory);
  return how == Written::Failed && noMemory ? Written::NoMemory : how;
}

// Whether two targets of writes (disk paths that are no links) are one file:
// the same file (device and inode, through the links of their folders), or
// the same name in the same folder where no file is yet.
bool OneFile(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (a.filename() != b.filename()) return false;
  const fs::path folderA = a.parent_path().empty() ? fs::path(".") : a.parent_path();
  const fs::path folderB = b.parent_path().empty() ? fs::path(".") : b.parent_path();
  return ::stat(folderA.c_str(), &sa) == 0 && ::stat(folderB.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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

// Writes the symbol file SymPath of the saved picture, at `sym` worked out
// before the picture was written: the record `rec` and its current list.
void SaveSymbolFile(SaveTarget sym, const FontWindowRecord& rec, const std::uint8_t* list) {
  // A refused file at its name is moved aside first (by the disk name taken
  // before: once it is moved, the name would find another spelling beside
  // it); the entry moved was a link, if it was one, so the new file is
  // written at the name itself, where nothing stands now.
  std::string aside;
  const Aside kept = MoveRefusedSymbolFileAside(sym.disk, aside);
  if (kept == Aside::Failed) {
    SaveFailed(text::RefusedSymbolFileNotMoved(SymPath));
    return;
  }
  if (kept == Aside::Moved) {
    sym.reached = true;
    sym.at = sym.disk;
    sym.over = Standing{};
  }
  const Written written = WriteThroughPart(sym, [&](const PartFile& part, bool&) {
    return WriteSymbolFile(part.fd, rec, list, static_cast<std::size_t>(rec.ListBytes));
  });
  if (written != Written::Whole) {
    SaveFailed(written == Written::NoMemory     ? text::SymbolNoMemory(SymPath)
               : written == Written::ModeNotSet ? text::SymbolModeNotSet(SymPath)
                                                : text::SymbolNotWritten(SymPath));
  } else {
    // The save is done: a note of an earlier open or save is over.
    ForgetStatusNote();
  }
  if (kept == Aside::Moved) {
    const SplitPath split = Split(SymPath);
    SayInStatusLine(text::RefusedSymbolFileMoved(split.base + split.ext, aside));
  }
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
  // Where the two files go, worked out once: the picture where the open read
  // it (through a link, the file the link leads to, by its disk name, written
  // beside that file and renamed over it), and the symbol file likewise.
  const SaveTarget picture = TargetOf(path);
  SaveTarget sym = TargetOf(symPath);
  // Nothing is written unless both files go where nothing is or over regular
  // files, and to two files: a symbol file that is the picture itself (a
  // link to it) would be written over the picture just saved.
  const bool pictureNotAFile = picture.reached && picture.over.kind == Standing::Other;
  const bool symNotAFile = sym.reached && sym.over.kind == Standing::Other;
  if (pictureNotAFile || symNotAFile || (picture.reached && sym.reached && OneFile(picture.at, sym.at))) {
    Bmp[18].Release();
    SaveFailed(pictureNotAFile ? text::NotARegularFile(path)
               : symNotAFile   ? text::SymbolFileNotARegularFile(symPath)
                               : text::SymbolFileIsThePicture(symPath));
    return;
  }
  vplat::WorkFileFault workFault = vplat::WorkFileFault::None;
  const Written written = WriteThroughPart(picture, [&](const PartFile& part, bool& noMemory) {
    return WritePicture(format, part, noMemory, workFault);
  });
  Bmp[18].Release();
  if (written != Written::Whole) {
    SaveFailed(written == Written::NoMemory                ? text::NoMemoryToSave(path)
               : workFault != vplat::WorkFileFault::None ? text::WorkFileRefusedSave(path, workFault)
               : written == Written::NotAFile            ? text::NotARegularFile(path)
               : written == Written::ModeNotSet          ? text::ModeNotSet(path)
                                                         : text::PictureNotWritten(path));
    return;
  }
  SetFileNameField(rec, parts.base + parts.ext);
  // The clipboard text.
  vforms::PutClipboardText(ClipboardPathText(path));
  // The symbol file: the record as it is now, with its current list.
  SymPath = symPath;
  rec.Version = 1;
  SaveSymbolFile(std::move(sym), rec, list);
}

// A save, where running out of memory at any step is a failed save that
// says so: the file saved over is left as it was (a new one replaces it only
// once written whole) and the program goes on. `save` points its argument at
// the name of the file it saves once that is known; a save that runs out of
// memory before (in the dialog that asks for it) names no file, rather than
// the one saved last.
template <typename Save>
void SavingWithoutMemoryFails(Save save) {
  const std::string* naming = nullptr;
  try {
    save(naming);
  } catch (const std::bad_alloc&) {
    Bmp[18].Release();
    try {
      SaveFailed(naming != nullptr ? text::NoMemoryForSave(*naming) : text::NoMemory());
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
  SavingWithoutMemoryFails([](const std::string*& naming) {
    const FontWindowRecord& rec = WinRec.at(CurWin);
    const std::size_t slot = rec.SourceSlot;
    if (slot == 0 || SourceFiles.at(slot).empty()) {
      Bmp[18].Release();
      SaveFailed(text::NoSourceFile());
      return;
    }
    naming = &SourceFiles[slot];
    SaveTo(SourceFiles[slot]);
  });
}

void SaveFontWindowAs() {
  SavingWithoutMemoryFails([](const std::string*& naming) {
    NAMESUB();
    if (EventCode != kEvSaveAsChosen) return;
    naming = &SavePath;
    if (ClassifySave(Split(SavePath).ext) == SaveFormat::Refused) {
      RefuseExtension();
      return;
    }
    WinRec.at(CurWin).SourceSlot = TakeSourceSlot(SavePath);
    SaveTo(SavePath);
  });
}

}  // namespace velmora::files
