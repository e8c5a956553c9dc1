// Opening a file as a font window: the symbol file beside it first, the
// picture itself otherwise; and the window of one image element that the
// import and the clipboard paste end in.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>

#include "files/files.h"
#include "files/image.h"
#include "files/picsize.h"
#include "files/symfile.h"
#include "files/texts.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ground/workfiles.h"
#include "platform/core/cputime.h"
#include "platform/core/errors.h"
#include "platform/core/eventlog.h"
#include "platform/core/filebuffers.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"
#include "platform/imgconv/picconv.h"

namespace velmora::files {

namespace {

// Where the extended-symbol palette puts the entry it opens.
constexpr std::string_view kWorkSymbolName = "WK.SYM";
constexpr std::string_view kWorkBaseName = "WK";

// What the program leaves in the event log for tests and for whoever reads it.
void Note(const std::string& title, const std::string& text) {
  vplat::LoggedEvent e;
  e.kind = vplat::EventKind::Note;
  e.title = title;
  e.text = text;
  vplat::LogEvent(std::move(e));
}

// A symbol file on disk for ReadSymbolFile, read through a buffer as it asks
// and stopped at the open's deadline. Only a regular file is opened, and
// without waiting on it (a FIFO, a device): anything else is not opened at
// all.
class SymbolFileOnDisk : public SymbolByteSource {
 public:
  explicit SymbolFileOnDisk(const std::string& path)
      : fd_(vplat::OpenRegularFileForReading(vplat::ToDiskPath(path), &size_)) {
    if (fd_ >= 0) bytes_ = BufferedFileBytes(fd_, 0, size_);
  }
  ~SymbolFileOnDisk() override {
    if (fd_ >= 0) ::close(fd_);
  }
  SymbolFileOnDisk(const SymbolFileOnDisk&) = delete;
  SymbolFileOnDisk& operator=(const SymbolFileOnDisk&) = delete;
  bool Opened() const { return fd_ >= 0; }
  std::uint64_t Size() const override { return bytes_.Size(); }
  bool Read(std::uint8_t* out, std::size_t n) override { return fd_ >= 0 && bytes_.Read(out, n); }
  bool GoOn(std::size_t bytes) override { return !vplat::PastCpuDeadlineAfter(bytes); }

 private:
  std::uint64_t size_ = 0;  // before fd_, which is opened with it
  int fd_ = -1;
  BufferedFileBytes bytes_{-1, 0, 0};
};

// CreateBitmapFontWindow, which calls `rowsTaken` once the rows have been
// put into the window's first list (or could not be), before anything else
// of the window is made or said: when it returns false the list is given
// back and no window is made. Without memory for the window's lists nothing
// is made and the record is as it was but for its origin; with `noMemory`
// given, that is set and the caller tells the user, else the message box
// says so here.
void MakeBitmapFontWindow(const std::function<bool()>& rowsTaken, bool* noMemory = nullptr);

// Why LoadSymbolFile last refused its file.
SymbolRefusal lastRefusal = SymbolRefusal::None;

// The name of the symbol file beside the opened file (SymPath) as it is on
// disk, which may differ from SymPath in letter case.
std::string SymbolFileNameOnDisk() {
  const std::filesystem::path disk(vplat::ToDiskPath(SymPath));
  if (disk.has_filename()) return vplat::ToProgramPath(disk.filename().string());
  return Split(SymPath).base + Split(SymPath).ext;
}

// Opens the picture beside the symbol file passed over for `why`, and tells
// the user in the status bar that the file is passed over and why; a file
// refused only because it holds image elements (a saved picture window's) is
// the ordinary road and says nothing. The note is said once the picture's
// window is made, as a window made after a note forgets it; a picture refused
// with a note of its own keeps that one.
void ImportPastRefusedSymbolFile(SymbolRefusal why) {
  const bool tell = why != SymbolRefusal::Images && why != SymbolRefusal::None;
  std::string name = Split(SymPath).base + Split(SymPath).ext;
  if (tell) {
    KeepRefusedSymbolFile(SymPath);
    name = SymbolFileNameOnDisk();
  }
  ImportImageFile();
  if (tell && KeptStatusNote().empty()) SayInStatusLine(text::SymbolFileRefused(name, why));
}

// Tells the user that the file cannot be opened (by default, that it holds
// nothing to work on); the open is over, and its deadline with it (where the
// refusal has one to end: the message waits on the user, not on the work).
void ShowRefusal(vplat::CpuDeadline* deadline, const std::string& message = text::NotImportable(),
                 const std::string& title = text::FormatMismatch()) {
  if (deadline != nullptr) deadline->End();
  const HWND main = FormHwnd[kMainForm];
  constexpr UINT kKeep = vplat::SWP_NOMOVE | vplat::SWP_NOSIZE;
  if (main != 0) vplat::SetWindowPos(main, vplat::HWND_TOPMOST, 0, 0, 0, 0, kKeep);
  vforms::MessageBoxA(main, message, title, vforms::MB_OK | vforms::MB_ICONSTOP);
  if (main != 0) vplat::SetWindowPos(main, vplat::HWND_NOTOPMOST, 0, 0, 0, 0, kKeep);
}

// Gives up an open that went past its deadline: what it had made is already
// released; the work file the library wrote for it goes too, and the user
// is told that the file `name` (the picture, or the symbol file beside it
// that took the time) took too long to read, in the message and the status
// bar.
void RefuseTooSlow(vplat::CpuDeadline& deadline, const std::string& name, bool workFileWritten) {
  deadline.End();
  Note("open gave up", OpenFile + ": took longer to read than an open may");
  if (workFileWritten && vplat::FileExists(TempBmpFile)) vplat::DeleteFileA(TempBmpFile.c_str());
  SayInStatusLine(text::TooSlowToOpen(name));
  ShowRefusal(&deadline, text::TooSlow(), text::Refused());
}

// Tells the user that there was not the memory to open the file `name`, in
// the message and the status bar (without the name when there was not even
// the memory for it); the open is over.
void RefuseNoMemory(vplat::CpuDeadline* deadline, const std::string& name) {
  if (deadline != nullptr) deadline->End();
  Note("open gave up", OpenFile + ": not enough memory to open it");
  SayInStatusLine(name.empty() ? text::NoMemory() : text::NoMemoryToOpen(name));
  ShowRefusal(deadline, text::NoMemory(), text::Refused());
}

// Gives way to the picture beside the symbol file refused for `why`. A
// symbol file opened itself has no picture to give way to: refused for
// memory, it is refused so, in the message and the status bar.
void GiveWayToPicture(vplat::CpuDeadline& deadline, SymbolRefusal why) {
  if (why == SymbolRefusal::NoStorage && ClassifyImageExtension(Split(OpenFile).ext) == ImportRoute::Refused) {
    Note("open gave up", OpenFile + ": not enough memory to open it");
    SayInStatusLine(text::SymbolFileRefused(SymbolFileNameOnDisk(), why));
    return ShowRefusal(&deadline, text::NoMemory(), text::Refused());
  }
  deadline.PassOn();
  ImportPastRefusedSymbolFile(why);
}

// LeaveAsFound for an open: the rows on their way into the window go too.
void LeaveOpenAsFound(const BeforeNewWindow& b) {
  LeaveAsFound(b);
  ImageRows = ImageRowSet{};
}

// Refuses a picture too large to import: `big` gets its size, the log the
// reason.
bool RefuseTooLarge(std::int64_t w, std::int64_t h, PictureSize& big, std::string& error,
                    const std::string& why = kNeedsMoreMemory) {
  big.width = w;
  big.height = h;
  error = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels " + why;
  return false;
}

// The picture of OpenFile as a BMP to read: the file itself, or the work file
// written by the image library. A picture refused for its size has it in
// `big`; one the library had not the memory for (its size within the
// import's) sets `noMemory`; a work file that could not be made, `workFault`.
bool ConvertImageToBmp(ImportRoute route, MappedBmp& bmp, std::string& error, PictureSize& big, bool& noMemory,
                       vplat::WorkFileFault& workFault) {
  FilePath = OpenFile;
  if (route != ImportRoute::Bmp) {
    // The size the library would decode the picture at, from the file's
    // header: a picture too large to import is refused before it is decoded.
    {
      MappedFile file;
      if (!MapFileReadOnly(file, FilePath, &error, &noMemory)) return false;
      PictureSize size;
      if (!PictureSizeOf(route, file.Data(), file.Size(), size)) {
        error = "no picture size in the header";
        return false;
      }
      if (const std::string why = ImportRefusal(size); !why.empty())
        return RefuseTooLarge(size.width, size.height, big, error, why);
    }
    // Only the routes through the library rewrite the work file; a user's own
    // file of that name opened directly stays as it is. The work file is made
    // afresh before the picture is decoded, and the library writes it by its
    // descriptor's name.
    const vplat::WorkFile work = vplat::CreateWorkFile(vplat::ToDiskPath(TempBmpFile));
    if (work.fd < 0) {
      workFault = work.fault;
      error = "the work file " + TempBmpFile + " cannot be made";
      return false;
    }
    ++WorkFileWrites;
    const vplat::Descriptor held(work.fd);
    const std::string workPath = vplat::DescriptorPath(held.fd());
    const char* reader = route == ImportRoute::Jpeg ? "JPGtoDIB" : route == ImportRoute::Png ? "PNGtoDIB" : "GIFtoDIB";
    const auto load = vplat::BindFunction<PicconvReadFn>("imgctl", reader);
    const std::uint32_t dib = load(FilePath.c_str());
    if (CheckImgctlResult(dib)) {
      error = std::string(reader) + " failed with " + std::to_string(dib);
      // The size was found importable from the header: the library's "too
      // large" is its memory running out (or the deadline, told apart by
      // the caller).
      noMemory = dib == PICCONV_TOO_LARGE;
      return false;
    }
    const auto toBmp = vplat::BindFunction<PicconvWriteBmpFn>("imgctl", "DIBtoBMP");
    const std::int32_t written = toBmp(workPath.c_str(), dib);
    vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
    if (written != PICCONV_OK) {
      error = "DIBtoBMP failed with " + std::to_string(written);
      noMemory = written == static_cast<std::int32_t>(PICCONV_TOO_LARGE);
      return false;
    }
    FilePath = TempBmpFile;
  }
  if (!MapBmpFile(bmp, FilePath, &error, &noMemory)) {
    // A BMP whose header check refused a size past the import's is told as
    // too large, as the other formats are.
    MappedFile file;
    PictureSize size;
    if (route == ImportRoute::Bmp && MapFileReadOnly(file, FilePath) &&
        PictureSizeOf(route, file.Data(), file.Size(), size) &&
        !ImportFitsMemory(size.width, size.height))
      RefuseTooLarge(size.width, size.height, big, error);
    return false;
  }
  const vplat::BITMAPINFOHEADER& h = bmp.Layout().info.bmiHeader;
  if (!ImportFitsMemory(h.biWidth, h.biHeight)) {
    UnmapBmpFile(bmp);
    return RefuseTooLarge(h.biWidth, h.biHeight, big, error);
  }
  return true;
}

}  // namespace

std::int64_t OpenDeadlineNanos = kOpenDeadlineNanos;

// ---------------------------------------------------------------------------
// Source-file slots

void SayInStatusLine(const std::string& note) {
  KeepStatusNote(note);
  text::StatusLine(note);
}

std::uint8_t TakeSourceSlot(const std::string& path) {
  const int slot = SourceFileCount;
  if (slot < 1 || slot >= static_cast<int>(SourceFiles.size())) {
    text::StatusLine(text::SlotTableFull());
    return 0;
  }
  SourceFiles[static_cast<std::size_t>(slot)] = path;
  SourceFileCount = static_cast<std::int16_t>(slot + 1);
  if (slot > 255) {
    text::StatusLine(text::SlotAbove255());
    return 0;
  }
  return static_cast<std::uint8_t>(slot);
}

// ---------------------------------------------------------------------------
// Opening

void ChooseSymbolFile() {
  vforms::OPENFILENAMEA ofn;
  ofn.hwndOwner = FormHwnd[kMainForm];
  ofn.lpstrFilter = text::OpenFilter();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = OpenDialogFile.empty() ? std::string("*.*") : OpenDialogFile;
  ofn.lpstrTitle = text::OpenTitle();
  ofn.Flags = vforms::OFN_FILEMUSTEXIST | vforms::OFN_PATHMUSTEXIST | vforms::OFN_HIDEREADONLY |
              vforms::OFN_NOCHANGEDIR;
  EventCode = 0;
  if (!vforms::GetOpenFileNameA(ofn) || ofn.lpstrFile.empty() || ofn.lpstrFile == "\x1b") return;
  OpenFile = ofn.lpstrFile;
  OpenSymbolOrImage();
}

namespace {

// The open itself, with its deadline running: the symbol file beside the
// file (or the file itself, a ".sym"), else the picture.
void OpenFileAsWindow(vplat::CpuDeadline& deadline, const std::string& path, const std::string& name) {
  if (!vplat::FileExists(SymPath)) {
    // Something that is no regular file at the symbol file's name (a FIFO,
    // a device, a folder or a link to one) is passed over unopened; once the
    // picture's window is made, the status bar says so as for any symbol
    // file refused.
    struct stat st;
    const std::string disk = vplat::ToDiskPath(SymPath);
    const bool passedOver = !disk.empty() && ::stat(disk.c_str(), &st) == 0;
    const std::int16_t next = NextWinIdx;
    deadline.PassOn();
    ImportImageFile();
    if (passedOver && NextWinIdx != next && KeptStatusNote().empty())
      SayInStatusLine(text::SymbolFileRefused(SymbolFileNameOnDisk(), SymbolRefusal::Unreadable));
    return;
  }
  CurWin = NextWinIdx;
  FailFlag = 0;
  LoadSymbolFile();
  // A file read as a whole is no longer the one refused before, even where
  // the window is not rebuilt from it (a saved picture window's own).
  if (FailFlag != 1 || lastRefusal == SymbolRefusal::Images) ForgetRefusedSymbolFile(SymPath);
  // The symbol file took the time: the note names it.
  if (FailFlag == 1 && vplat::PastCpuDeadline()) return RefuseTooSlow(deadline, SymbolFileNameOnDisk(), false);
  if (FailFlag == 1) {
    // The picture gets what the symbol file left of the deadline.
    GiveWayToPicture(deadline, lastRefusal);
    return;
  }
  UseWinColors = 0;
  bool drawn = false;
  SymbolRefusal undrawn = SymbolRefusal::NotDrawable;
  try {
    drawn = RenderFontWindowUnscaled();
  } catch (const vplat::RuntimeError& e) {
    // The reader admits only drawable boxes; should the drawing still fail,
    // the file is treated as unusable rather than ending the program.
    Note("symbol file", SymPath + ": drawing failed with run-time error " + std::to_string(e.number()));
    ReleaseDrawing();
  } catch (const std::bad_alloc&) {
    Note("symbol file", SymPath + ": no memory to draw the elements");
    ReleaseDrawing();
    undrawn = SymbolRefusal::NoStorage;
  }
  // The drawing is the last of the work the deadline bounds; the window is
  // made from its picture.
  if (drawn && vplat::PastCpuDeadline()) drawn = false;
  if (drawn) deadline.End();
  if (!drawn || !CreateWindowFromWorkBitmap()) {
    // Nothing could be drawn from the elements: the picture itself is opened,
    // unless the drawing gave up past the open's deadline.
    FreeFontWindowHeaps(WinRec.at(NextWinIdx));
    WinRec.at(NextWinIdx) = FontWindowRecord{};
    Bmp[20].Release();
    if (vplat::PastCpuDeadline()) return RefuseTooSlow(deadline, SymbolFileNameOnDisk(), false);
    if (undrawn == SymbolRefusal::NotDrawable) Note("symbol file", SymPath + ": nothing to draw");
    GiveWayToPicture(deadline, undrawn);
    return;
  }
  FontWindowRecord& rec = WinRec.at(CurWin);
  if (name == kWorkSymbolName) {
    rec.SourceSlot = 0;
    return;
  }
  rec.SourceSlot = TakeSourceSlot(path);
  SetFileNameField(rec, name);
  if (FileNameSeq > 0) --FileNameSeq;
}

}  // namespace

void OpenSymbolOrImage() {
  // The file's name, for the messages, and what the open found, for a
  // refusal to put back; all had before the open makes anything.
  std::string name;
  std::optional<BeforeNewWindow> before;
  std::uint64_t writes = WorkFileWrites;
  bool noMemory = false;
  try {
    const std::string path = OpenFile;
    const SplitPath parts = Split(path);
    name = parts.base + parts.ext;
    SymPath = parts.dir + parts.base + ".sym";
    OpenDialogFile = path;
    ForgetStatusNote();
    // Without a window number there is nothing to open into: the user is told
    // so before the open's deadline starts, as a message box waits on the user.
    if (!FontWindowNumberFree()) return;
    before = TakeBeforeNewWindow();
    writes = WorkFileWrites;
    // What the window is given once it is made is had before: a window made
    // is finished without asking for memory again.
    if (SourceFileCount >= 1 && SourceFileCount < static_cast<int>(SourceFiles.size()))
      SourceFiles[static_cast<std::size_t>(SourceFileCount)].reserve(path.size());
    vplat::CpuDeadline deadline(OpenDeadlineNanos);
    OpenFileAsWindow(deadline, path, name);
  } catch (const std::bad_alloc&) {
    // Out of memory anywhere on the way (the file, the picture, the work
    // file, the window): the open is refused and the program goes on. A
    // window already made stands.
    noMemory = true;
  }
  if (before && NextWinIdx != before->next) return;
  // No window: nothing of one stays, at whatever step the open stopped, and
  // the work file it wrote goes.
  if (before) LeaveOpenAsFound(*before);
  if (WorkFileWrites != writes && vplat::FileExists(TempBmpFile)) vplat::DeleteFileA(TempBmpFile.c_str());
  if (noMemory) {
    try {
      RefuseNoMemory(nullptr, name);
    } catch (const std::bad_alloc&) {
      // Not even the memory to say so: the open is refused all the same.
    }
  }
}

namespace {

// Reads the symbol file SymPath, whose bytes `open` gives (null when it
// cannot be read), into WinRec[CurWin]: the loading of LoadSymbolFile and
// LoadSymbolBytes.
template <typename Open>
void LoadSymbolFrom(const Open& open) {
  FontWindowRecord& rec = WinRec.at(CurWin);
  FreeFontWindowHeaps(rec);
  SymbolFileRead r;
  lastRefusal = SymbolRefusal::None;
  try {
    if (SymbolByteSource* file = open()) {
      r = ReadSymbolFile(*file, Split(SymPath).base == kWorkBaseName);
    } else {
      r.refusal = SymbolRefusal::Unreadable;
      r.error = "cannot be read";
    }
    if (r.ok) {
      rec = r.rec;
      // The list read goes once it is in the first slot; the second is a
      // copy of the first, its pages shared until the window is edited.
      const std::size_t n = r.list.size();
      const bool first = AllocElementHeap(rec, 0, r.list.data(), n);
      std::vector<std::uint8_t>().swap(r.list);
      if (first && CopyElementHeap(rec, 1, 0, n)) return;
      r.refusal = SymbolRefusal::NoStorage;
      r.error = "no storage for the element list";
      FreeFontWindowHeaps(rec);
    }
  } catch (const std::bad_alloc&) {
    // The list read so far goes with the read; the record keeps nothing.
    FreeFontWindowHeaps(rec);
    r = SymbolFileRead{};
    r.refusal = SymbolRefusal::NoStorage;
    r.error = "no memory for the element list";
  }
  lastRefusal = r.refusal;
  Note("symbol file refused", SymPath + ": " + r.error);
  rec = FontWindowRecord{};
  FailFlag = 1;
}

}  // namespace

void LoadSymbolFile() {
  std::optional<SymbolFileOnDisk> file;
  LoadSymbolFrom([&file]() -> SymbolByteSource* {
    file.emplace(SymPath);
    return file->Opened() ? &*file : nullptr;
  });
}

void LoadSymbolBytes(const std::uint8_t* data, std::size_t size) {
  HeldSymbolBytes held(data, size);
  LoadSymbolFrom([&held]() -> SymbolByteSource* { return &held; });
}

void ImportImageFile() {
  const SplitPath parts = Split(OpenFile);
  const std::string name = parts.base + parts.ext;
  vplat::CpuDeadline deadline(OpenDeadlineNanos);
  const ImportRoute route = ClassifyImageExtension(parts.ext);
  if (route == ImportRoute::Refused) {
    ShowRefusal(&deadline);
    return;
  }
  // The decoded picture, given back once its work BMP is written, is kept
  // until the window's first list of it is made in its memory.
  std::optional<vplat::KeepSpareBuffer> spare(std::in_place);
  MappedBmp bmp;
  std::string error;
  PictureSize big;
  bool noMemory = false;
  vplat::WorkFileFault workFault = vplat::WorkFileFault::None;
  bool ok = ConvertImageToBmp(route, bmp, error, big, noMemory, workFault) && !vplat::PastCpuDeadline();
  if (ok) {
    const HWND main = FormHwnd[kMainForm];
    const HDC dc = vplat::GetWindowDC(main);
    ok = ReadBmpRows(dc, bmp, ImageRows);
    if (dc != 0) vplat::ReleaseDC(main, dc);
    if (!ok) error = "the pixels cannot be read";
  }
  UnmapBmpFile(bmp);
  const bool workFileWritten = route != ImportRoute::Bmp;
  if (vplat::PastCpuDeadline()) {
    ImageRows = ImageRowSet{};
    return RefuseTooSlow(deadline, name, workFileWritten);
  }
  if (!ok) {
    Note("image refused", OpenFile + ": " + error);
    if (noMemory) return RefuseNoMemory(&deadline, name);
    if (workFault != vplat::WorkFileFault::None) {
      deadline.End();
      return TellWorkFileNotWritten(TempBmpFile, workFault);
    }
    if (big.width > 0) SayInStatusLine(text::PictureTooLarge(name, big.width, big.height));
    ShowRefusal(&deadline);
    return;
  }
  if (!FontWindowNumberFree()) {
    deadline.End();
    ImageRows = ImageRowSet{};
    return;
  }
  // Nothing of a refused symbol file stays in the record the window is made in.
  FontWindowRecord& fresh = WinRec.at(NextWinIdx);
  FreeFontWindowHeaps(fresh);
  fresh = FontWindowRecord{};
  fresh.Origin = kOriginSymbolFile;
  NewElemKind = kKindImageFile;
  NewElemAux = 0;
  const std::int16_t before = NextWinIdx, current = CurWin;
  // The rows still in the mapped BMP are read under the deadline as they go
  // into the window's first list; once they are all there the window is
  // made and painted outside it.
  bool late = false;
  bool noListMemory = false;
  MakeBitmapFontWindow(
      [&late, &spare, &deadline] {
        spare.reset();
        late = vplat::PastCpuDeadline();
        if (!late) deadline.End();
        return !late;
      },
      &noListMemory);
  if (late) {
    // Nothing of the window was kept: its record is as it was.
    fresh = FontWindowRecord{};
    CurWin = current;
    return RefuseTooSlow(deadline, name, workFileWritten);
  }
  if (noListMemory) {
    CurWin = current;
    return RefuseNoMemory(&deadline, name);
  }
  deadline.End();
  if (NextWinIdx == before) return;  // no window was made
  FontWindowRecord& rec = WinRec.at(CurWin);
  SetFileNameField(rec, name);
  rec.SourceSlot = TakeSourceSlot(OpenFile);
}

void CreateBitmapFontWindow() {
  if (ImageRows.Empty() || !FontWindowNumberFree()) return;
  // A window not made for want of memory, at whatever step, leaves nothing
  // of itself, as a refused open does.
  const BeforeNewWindow before = TakeBeforeNewWindow();
  bool noMemory = false;
  try {
    MakeBitmapFontWindow([] { return true; });
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  if (NextWinIdx != before.next) return;  // the window stands
  // A window refused (for its storage, or failing part way) leaves the
  // record, the current window and the rest as they were.
  LeaveOpenAsFound(before);
  if (noMemory) TellNoMemory();
}

namespace {

void MakeBitmapFontWindow(const std::function<bool()>& rowsTaken, bool* noMemory) {
  if (ImageRows.Empty() || !FontWindowNumberFree()) return;
  const int w = ImageRows.width, h = ImageRows.height;
  if (w > kMaxImageSide || h > kMaxImageSide) {
    ImageRows = ImageRowSet{};
    return;
  }
  CurWin = NextWinIdx;
  FontWindowRecord& rec = WinRec.at(CurWin);
  rec.TypeBits = kTypeBitmap;
  rec.ElementCount = 1;
  WinPosX = DefaultWinX;
  WinPosY = 8;
  // BuildBitmapElement: the element from the rows, each source released as
  // soon as it is copied. The window's picture is painted from state 0's list
  // as the window is laid out, so that no whole content picture is held
  // beside the window's own.
  BoxW = static_cast<std::int16_t>(w);
  BoxH = static_cast<std::int16_t>(h);
  const std::int64_t length = BitmapElementLength(w, h);
  ElemHdr = ElementHeader{};
  ElemHdr.Type = kTypeBitmap;
  ElemHdr.Length = static_cast<std::int32_t>(length);
  rec.ListBytes = ElemHdr.Length;
  InkColor = 0;
  BackColor = 0xFFFFFF;
  auto refuse = [&rec, noMemory] {
    ImageRows = ImageRowSet{};
    FreeFontWindowHeaps(rec);
    // Nothing of the window stays in its record but the origin its maker set.
    const std::uint8_t origin = rec.Origin;
    rec = FontWindowRecord{};
    rec.Origin = origin;
    if (noMemory != nullptr) {
      *noMemory = true;
      return;
    }
    TellNoMemory();
  };
  // State 0's list, written in its own storage straight from the rows.
  bool copied = false;
  if (AllocElementHeap(rec, 0, nullptr, static_cast<std::size_t>(length))) {
    std::uint8_t* list = ListBytesOf(rec, 0);
    BitmapElement head{};
    head.Width = BoxW;
    head.Height = BoxH;
    WriteBitmapHeadBytes(head, list + kElementHeaderBytes);
    copied = CopyImageRows(ImageRows, list + kBitmapPixelOffset, static_cast<std::size_t>(3 * w));
  }
  ImageRows = ImageRowSet{};
  if (!rowsTaken()) {
    FreeFontWindowHeaps(rec);
    return;
  }
  if (!copied) return refuse();
  // State 1's list: a byte copy of state 0's, which shares its memory until
  // either is written.
  if (!CopyElementHeap(rec, 1, 0, static_cast<std::size_t>(length))) return refuse();
  Bmp[21].Release();
  BandW = BoxW;
  BandH = BoxH;
  FinishFontWindow();
  // The window's picture is written once, the rows in their place as it
  // takes the window's size.
  const BoxRows box{ListBytesOf(rec, 0) + kBitmapPixelOffset, 3 * static_cast<std::size_t>(w)};
  WriteWholeWindowHeader(&box);
}

}  // namespace

}  // namespace velmora::files
