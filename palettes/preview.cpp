// The extended-symbol library and the hover preview: an entry is checked,
// copied out to the work symbol file "WK.SYM" in the program directory,
// loaded into the scratch record WinRec[4] and, when it is 53 pixels or more
// wide or high, drawn at full size in the popup window 2 beside its cell.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/drawing_work.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
#include "fontwin/symwalk.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ground/text.h"
#include "ground/workfiles.h"
#include "palettes/palettes.h"
#include "platform/core/errors.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"
#include "platform/gdi/gdi32.h"

namespace velmora {

bool PreviewReady = false;
std::string WrittenWorkSymFile;

namespace {

// In part 0, which shows even where a note stood across the bar.
void Status(const std::string& cp932) {
  if (StatusHwnd[0] == 0) return;
  vforms::SendMessageA(StatusHwnd[0], vforms::SB_SIMPLE, FALSE, 0);
  vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0, cp932);
}

// Number of characters of a CP932 text (a double-byte character counts once).
int CharCount(const std::string& s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    i += lead && i + 1 < s.size() ? 2 : 1;
  }
  return n;
}

constexpr COLORREF kPreviewGround = 0xE5FFFC;  // the popup's pale yellow

// The popup's picture: the pale ground, the black frame, the grey shadow and
// the symbol drawn by the renderer, glyphs 2 pixels in from their positions.
void DrawPreviewPopup(int w, int h) {
  vforms::Form* popup = Forms[kPopupWin];
  vforms::Picture pic = vforms::Picture::New(w + 6, h + 6, kPreviewGround);
  const HDC dc = vplat::CreateCompatibleDC(0);
  const HGDIOBJ old = vplat::SelectObject(dc, pic.Handle());
  auto fill = [dc](int l, int t, int r, int b, COLORREF c) {
    const HBRUSH br = vplat::CreateSolidBrush(c);
    RECT rc{l, t, r, b};
    vplat::FillRect(dc, &rc, br);
    vplat::DeleteObject(br);
  };
  // Outline with the corners (0, 0) and (w + 4, h + 4).
  fill(0, 0, w + 5, 1, 0x000000);
  fill(0, h + 4, w + 5, h + 5, 0x000000);
  fill(0, 0, 1, h + 5, 0x000000);
  fill(w + 4, 0, w + 5, h + 5, 0x000000);
  // Shadow along the right and bottom edges.
  fill(w + 5, 2, w + 6, h + 6, 0xC0C0C0);
  fill(2, h + 5, w + 6, h + 6, 0xC0C0C0);

  ScaleX = 1.0f;
  ScaleY = 1.0f;
  ComputeAutoPenWidth();
  // The glyphs are copied with their boxes: drawn on the popup's own ground,
  // not on the white of the symbol's window colours.
  // What the drawing takes is given back also when it runs out of memory.
  auto release = [dc, old] {
    DrawOffset = 0;
    FreeGlyphSurface();
    vplat::SelectObject(dc, old);
    vplat::DeleteDC(dc);
  };
  try {
    CreateGlyphSurface(kPreviewGround);
    DrawDC = dc;
    ScaleElementList();
    DrawOffset = 2;
    DrawElementList();
  } catch (const std::bad_alloc&) {
    release();
    throw;
  }
  release();
  popup->PaintPicture(pic, 0, 0);
}

}  // namespace

void ShowPreviewPopup(int w, int h) {
  vforms::Form* popup = Forms[kPopupWin];
  vforms::Form* palette = Forms[kExtPalette];
  if (!popup || !popup->Exists() || !palette || !palette->Exists()) return;
  RECT pr{};
  vplat::GetWindowRect(palette->hWnd(), &pr);
  vplat::MoveWindow(popup->hWnd(), pr.left + CellX + 70, pr.top + CellY + 90, w + 6, h + 6, TRUE);
  popup->SetBackColor(kPreviewGround);
  popup->Cls();
  // Shown above the palette (which was made and raised after the popup)
  // without taking the activation from it.
  vplat::SetWindowPos(popup->hWnd(), vplat::HWND_TOP, 0, 0, 0, 0,
                      vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE);
  vplat::ShowWindow(popup->hWnd(), vplat::SW_SHOWNA);
  DrawPreviewPopup(w, h);
}

namespace {

// The value checks of CheckElementValues on a list whose elements are
// already known to fill it: boxes, font sizes and the drawing. They read an
// image element's header and head only, never its pixels.
bool ValuesFit(const std::uint8_t* list, std::size_t size, int count, std::string* why) {
  auto fail = [why](const char* what) {
    if (why) *why = what;
    return false;
  };
  std::size_t pos = 0;
  for (int i = 0; i < count && pos + kElementHeaderBytes <= size; ++i) {
    const ElementHeader h = ReadHeaderBytes(list + pos);
    // Boxes within the reach of a drawing the preview can show, so that
    // every edge the renderer computes stays a 16-bit value and no root or
    // bar takes unbounded time to draw.
    if (h.W > kMaxPreviewW || h.H > kMaxPreviewH || h.X < -kMaxPreviewW || h.X > kMaxPreviewW ||
        h.Y < -kMaxPreviewH || h.Y > kMaxPreviewH)
      return fail("element box out of range");
    if (h.Type == kTypeText && pos + kTextElementLength <= size) {
      const float size = ReadTextBytes(list + pos + kElementHeaderBytes).FontSize;
      if (!(size >= 0.0f && size <= kMaxFontSize)) return fail("font size out of range");
    }
    pos += static_cast<std::size_t>(h.Length);
  }
  if (!DrawingWorkFits(list, size, count)) return fail("too much to draw");
  return true;
}

// What the walk of the format answered for an entry (`read`, walked as the
// work copy WK.SYM is opened), with the preview's own rules beside it: ""
// when it stands. The rules: an older list no longer than its elements (an
// entry holds no bytes it does not use, and WK.SYM gets only those its
// elements make up), a content size within kMaxPreviewW x kMaxPreviewH and a
// list that passes the value checks.
std::string PreviewFault(const SymbolFileRead& read) {
  if (!read.ok) return read.error;
  if (read.elementBytes != read.announcedBytes) return "older list longer than its elements";
  const int w = read.rec.States[0].ContentW, h = read.rec.States[0].ContentH;
  if (w < 0 || h < 0 || w > kMaxPreviewW || h > kMaxPreviewH) return "content size out of range";
  std::string why;
  if (!CheckElementValues(read.list.data(), read.list.size(), read.rec.ElementCount, &why)) return why;
  return {};
}

}  // namespace

bool CheckElementValues(const std::uint8_t* list, std::size_t size, int count, std::string* why) {
  const ListCheck c = CheckElementList(list, size, count);
  if (!c.ok) {
    if (why) *why = "damaged element list";
    return false;
  }
  return ValuesFit(list, size, count, why);
}

bool CheckSymbolBytes(const std::uint8_t* bytes, std::size_t size, std::string* why) {
  if (bytes == nullptr) size = 0;
  HeldSymbolBytes src(bytes, size);
  const std::string fault = PreviewFault(WalkSymbolFile(src, true));
  if (!fault.empty() && why) *why = fault;
  return fault.empty();
}

namespace {


// Entry c of the library, judged where it lies: opened, walked through one
// buffer as the open walks a file (its record first, each element's header
// before its payload), and held open for its bytes to be copied out: the
// record and the list its elements make up (the bytes the index gives it
// beyond them are not used). The buffer stays once the library is closed.
class LibraryEntry {
 public:
  explicit LibraryEntry(int c) : file_(OpenLibrary(librarySize_)) { Judge(c); }
  bool Judged() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  std::size_t Bytes() const { return bytes_; }
  // The judged bytes where the walk's buffer holds them all, else null.
  const std::uint8_t* Held() const { return src_.Held(0, bytes_); }
  // The library closed; what the buffer holds stays.
  void CloseLibrary() { file_.Close(); }

  // The judged bytes, a piece at a time, given to `put` (false stops the
  // copy); from the walk's buffer where it holds them all. False when they
  // cannot be read or `put` stopped.
  bool CopyOut(const std::function<bool(const std::uint8_t*, std::size_t, std::size_t)>& put) {
    if (const std::uint8_t* held = Held()) return put(held, 0, bytes_);
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<std::uint8_t> piece(std::min(bytes_, kPiece));
    for (std::size_t done = 0; done < bytes_;) {
      const std::size_t n = std::min(kPiece, bytes_ - done);
      if (!vplat::ReadFullyAt(file_.fd(), piece.data(), n, offset_ + static_cast<long long>(done))) return false;
      if (!put(piece.data(), done, n)) return false;
      done += n;
    }
    return true;
  }

 private:
  static int OpenLibrary(std::uint64_t& size) {
    if (ExtLibFile.empty()) return -1;
    return vplat::OpenRegularFileForReading(vplat::ToDiskPath(ExtLibFile), &size);
  }

  void Judge(int c) {
    if (c < 0 || c > 63) return Fail("no such entry");
    const ExtSymbolIndexEntry e = ExtIndex[static_cast<std::size_t>(c)];
    if (e.offset < 0 || e.length < kFontWindowRecordBytes) return Fail("empty index entry");
    if (file_.fd() < 0) return Fail("no library");
    if (static_cast<std::uint64_t>(e.offset) + static_cast<std::uint64_t>(e.length) > librarySize_)
      return Fail("entry past the end of the library");
    offset_ = e.offset;
    src_ = BufferedFileBytes(file_.fd(), static_cast<std::uint64_t>(e.offset), static_cast<std::uint64_t>(e.length));
    const SymbolFileRead read = WalkSymbolFile(src_, true);
    if (const std::string fault = PreviewFault(read); !fault.empty()) return Fail(fault);
    bytes_ = static_cast<std::size_t>(kFontWindowRecordBytes) + read.elementBytes;
  }
  void Fail(std::string why) { why_ = why.empty() ? std::string("refused") : std::move(why); }

  std::uint64_t librarySize_ = 0;  // before file_, which is opened with it
  vplat::Descriptor file_;
  BufferedFileBytes src_{-1, 0, 0};
  long long offset_ = 0;
  std::size_t bytes_ = 0;
  std::string why_;
};

// WK.SYM made afresh for writing (vplat::CreateWorkFile: whatever stood at
// the name goes first, a link as the link, and what is no regular file or
// link there refuses): its descriptor, or -1 with why in `fault`.
int CreateWorkSymFile(const std::string& path, vplat::WorkFileFault& fault) {
  const vplat::WorkFile made = vplat::CreateWorkFile(vplat::ToDiskPath(path));
  fault = made.fault;
  return made.fd;
}

// Copies the judged entry out of the library into the work symbol file; why
// the work file could not be made goes to `fault`.
bool CopyExtEntry(LibraryEntry& entry, const std::string& path, vplat::WorkFileFault& fault) {
  // Room for the name first, so that a file made is always named where a
  // refusal finds it to remove it.
  WrittenWorkSymFile.reserve(path.size());
  vplat::Descriptor out(CreateWorkSymFile(path, fault));
  if (out.fd() < 0) return false;
  WrittenWorkSymFile = path;
  const bool copied = entry.CopyOut([&out](const std::uint8_t* bytes, std::size_t, std::size_t n) {
    return vplat::WriteFully(out.fd(), bytes, n);
  });
  return out.Close() && copied;
}

}  // namespace

std::vector<std::uint8_t> ReadExtEntry(int c, std::string* why) {
  std::vector<std::uint8_t> bytes;
  try {
    LibraryEntry entry(c);
    if (!entry.Judged()) {
      if (why) *why = entry.Why();
      return bytes;
    }
    bytes.resize(entry.Bytes());
    const bool read = entry.CopyOut([&bytes](const std::uint8_t* from, std::size_t at, std::size_t n) {
      std::memcpy(bytes.data() + at, from, n);
      return true;
    });
    if (!read) {
      if (why) *why = "library unreadable";
      bytes.clear();
    }
  } catch (const std::bad_alloc&) {
    if (why) *why = "no memory for the entry";
    bytes = std::vector<std::uint8_t>();
  }
  return bytes;
}

namespace {

// A bad entry leaves nothing a click could open: not even an older WK.SYM.
void ForgetWorkSymFile() {
  if (WrittenWorkSymFile.empty() || WrittenWorkSymFile != OpenFile) return;
  try {
    if (vplat::FileExists(OpenFile)) vplat::Kill(OpenFile);
  } catch (const vplat::RuntimeError&) {
  }
}

void PreviewJudgedEntry() {
  LibraryEntry entry(HoverCell);
  if (!entry.Judged()) {
    ForgetWorkSymFile();
    Status(J("この拡張記号は読めません"));
    return;
  }
  if (vplat::WorkFileFault fault = vplat::WorkFileFault::None; !CopyExtEntry(entry, OpenFile, fault)) {
    ForgetWorkSymFile();
    // In part 0, and whole across the bar (part 0 is too narrow for the
    // reason) until the next note.
    const std::string line = WorkFileNotWritten(OpenFile, fault);
    Status(line);
    ShowStatusLine(line);
    return;
  }
  // The library is held open only while its entry is judged and copied.
  entry.CloseLibrary();
  SymPath = OpenFile;
  const std::int16_t savedCurWin = CurWin;
  CurWin = kWorkRecord;
  FailFlag = 0;
  // WK.SYM is loaded by the open's loader from the bytes just written to it,
  // where the walk's buffer holds them all; a larger entry is read back.
  if (const std::uint8_t* held = entry.Held()) {
    LoadSymbolBytes(held, entry.Bytes());
  } else {
    LoadSymbolFile();
  }
  FontWindowRecord& rec = WinRec[kWorkRecord];
  if (FailFlag == 1) {
    // The loader refuses what the walk took only when it has not the memory
    // for the list (it says so in the log): nothing a click could open stays.
    CurWin = savedCurWin;
    FreeFontWindowHeaps(rec);
    ForgetWorkSymFile();
    Status(J("メモリーが確保出来ません"));
    return;
  }
  // WK.SYM holds a checked entry: a click opens it, previewed or not.
  PreviewReady = true;
  // The list as loaded is checked again before anything draws it.
  const std::uint8_t* loaded = ListBytesOf(rec, 0);
  const int w0 = rec.States[0].ContentW, h0 = rec.States[0].ContentH;
  if (rec.ElementCount > 0 &&
      (loaded == nullptr || ListBytesOf(rec, 1) == nullptr ||
       !CheckElementValues(loaded, static_cast<std::size_t>(rec.ListBytes), rec.ElementCount, nullptr) || w0 < 0 ||
       h0 < 0 || w0 > kMaxPreviewW || h0 > kMaxPreviewH)) {
    CurWin = savedCurWin;
    FreeFontWindowHeaps(rec);
    Status(J("この拡張記号は読めません"));
    return;
  }
  const int w = rec.States[0].ContentW, h = rec.States[0].ContentH;
  if (w >= 53 || h >= 53) ShowPreviewPopup(w, h);
  CurWin = savedCurWin;
  FreeFontWindowHeaps(rec);
}

}  // namespace

void PreviewExtendedSymbol() {
  PreviewReady = false;
  const std::int16_t savedCurWin = CurWin;
  try {
    OpenFile = WorkFileDir + (WorkSymFile.empty() ? std::string("WK.SYM") : WorkSymFile);
    PreviewJudgedEntry();
  } catch (const std::bad_alloc&) {
    // No memory for the entry or its drawing: the preview is refused, the
    // scratch record and the popup hold nothing of it, and a click opens
    // nothing.
    CurWin = savedCurWin;
    FreeFontWindowHeaps(WinRec[kWorkRecord]);
    FreeGlyphSurface();
    if (Forms[kPopupWin] != nullptr && Forms[kPopupWin]->Exists()) vplat::ShowWindow(Forms[kPopupWin]->hWnd(), vplat::SW_HIDE);
    PreviewReady = false;
    ForgetWorkSymFile();
    Status(J("メモリーが確保出来ません"));
  }
}

bool GiveElementLists(FontWindowRecord& rec, const std::uint8_t* list, std::size_t n) {
  rec.ListBytes = static_cast<std::int32_t>(n);
  for (int s = 0; s < 2; ++s) {
    const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(n), 0);
    const DWORD block = heap != 0 ? vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<DWORD>(n)) : 0;
    rec.States[s].ListHeap = static_cast<std::int32_t>(heap);
    rec.States[s].ListData = static_cast<std::int32_t>(block);
    if (block == 0) {
      FreeFontWindowHeaps(rec);
      return false;
    }
    std::memcpy(ListBytesOf(rec, s), list, n);
  }
  return true;
}

void ComputeAutoPenWidth() {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
  const std::uint8_t* list = ListBytesOf(rec, 0);
  const std::size_t size = rec.ListBytes > 0 ? static_cast<std::size_t>(rec.ListBytes) : 0;
  float sum = 0.0f;
  std::int16_t count = 0;
  std::size_t pos = 0;
  for (int i = 0; list != nullptr && i < rec.ElementCount; ++i) {
    if (pos + kElementHeaderBytes > size) break;
    const ElementHeader hdr = ReadHeaderBytes(list + pos);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos) break;
    const ScaledBox b = ScaleBox(hdr.X, hdr.Y, hdr.W, hdr.H, ScaleX, ScaleY);
    if (hdr.Type == kTypeText && hdr.Kind != kKindSquareRoot && hdr.Kind != kKindHorizontalBar &&
        hdr.Kind != kKindVerticalBar && hdr.Length >= kTextElementLength) {
      const TextElement t = ReadTextBytes(list + pos + kElementHeaderBytes);
      const int n = CharCount(GetTextField(t.Text));
      count = static_cast<std::int16_t>(count + n);
      sum += static_cast<float>(b.w) + static_cast<float>(n) * static_cast<float>(b.h);
    }
    pos += static_cast<std::size_t>(hdr.Length);
  }
  float a = 0.0f;
  if (count > 0) {
    a = sum / (2.0f * static_cast<float>(count));
    if (a > 15.0f) a = std::pow(a, 0.9333333f);
    if (a < 10.0f) a = std::pow(a, 1.071429f);
  }
  const float base = rec.Bold == -1 ? 5.0f : 7.0f;
  const long r = std::lround(a - base);  // half away from zero
  int pen = static_cast<int>(r / 5 + 1);
  if (pen < 1) pen = 1;
  PenW = static_cast<std::int16_t>(pen);
}

}  // namespace velmora
