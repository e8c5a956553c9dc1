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
#include <optional>

#include "fontwin/creation.h"
#include "fontwin/drawing_work.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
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

// Where the bytes of a symbol-file image come from: `n` bytes at `at` into
// out (false when they cannot be read).
using ReadAt = std::function<bool(std::uint64_t at, std::uint8_t* out, std::size_t n)>;

// An older image element that becomes a root or a bar by its header alone.
bool OlderLineShaped(int w, int h) { return (w == 47 && h == 18) || h == 1 || w == 1; }

// Judges a symbol-file image of `size` bytes as the loader and the preview
// take it, reading only what the checks need: the record first, which must
// give a layout version of 1, 0 or -1, a list inside the bytes and no larger
// than its elements can make up (LargestListBytes), and a content size the
// preview can draw; then the list one element at a time, each header checked
// before its payload and no pixel read. Of the current layout the elements
// must fill the list exactly and pass the value checks of
// CheckElementValues; of the older layout each element must be one the
// conversion takes (a character of 93 bytes; an image of at least 1 x 1
// holding 4 bytes a pixel, a line-shaped one no more). Images whose pixels
// together are more than a drawing within the bound paints are refused from
// their headers. `listBytes` gets the list's size.
bool JudgeSymbolImage(const ReadAt& read, std::uint64_t size, std::int32_t* listBytes, std::string* why) {
  auto fail = [why](const std::string& what) {
    if (why) *why = what;
    return false;
  };
  if (size < static_cast<std::uint64_t>(kFontWindowRecordBytes)) return fail("shorter than a record");
  std::uint8_t head[kFontWindowRecordBytes];
  if (!read(0, head, sizeof head)) return fail("library unreadable");
  FontWindowRecord rec{};
  ReadRecordBytes(head, sizeof head, rec);
  const int version = rec.Version;
  if (version != 1 && version != 0 && version != -1) return fail("unknown layout version");
  const long long n = rec.ListBytes;
  if (n < 0 || static_cast<std::uint64_t>(n) > size - kFontWindowRecordBytes) return fail("list outside the entry");
  const int count = rec.ElementCount;
  if (count < 0) return fail("negative element count");
  const int w = rec.States[0].ContentW, h = rec.States[0].ContentH;
  if (w < 0 || h < 0 || w > kMaxPreviewW || h > kMaxPreviewH) return fail("content size out of range");
  if (count >= 1 && static_cast<std::uint64_t>(n) > LargestListBytes(count, version))
    return fail("list larger than its elements can make up");
  if (listBytes) *listBytes = static_cast<std::int32_t>(n);
  // What the value checks read of the list: every element as it is, but for
  // the pixels of an image (its length made that of its header and head)
  // and the payload of an element of another type.
  std::vector<std::uint8_t> checked;
  const auto list = static_cast<std::uint64_t>(kFontWindowRecordBytes);
  const auto total = static_cast<std::uint64_t>(n);
  std::uint64_t pos = 0, pixels = 0;
  for (int i = 0; i < count; ++i) {
    if (total - pos < static_cast<std::uint64_t>(kElementHeaderBytes)) {
      if (version == 1) return fail("damaged element list");
      return fail("older element past the end of its list");
    }
    std::uint8_t bytes[kTextElementLength];
    if (!read(list + pos, bytes, kElementHeaderBytes)) return fail("library unreadable");
    ElementHeader hdr = ReadHeaderBytes(bytes);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::uint64_t>(hdr.Length) > total - pos)
      return fail(version == 1 ? "damaged element list" : "older element outside its list");
    std::uint64_t imagePixels = 0;
    if (version == 1) {
      if (hdr.Type == kTypeText) {
        if (hdr.Length != kTextElementLength) return fail("damaged element list");
        if (!read(list + pos + kElementHeaderBytes, bytes + kElementHeaderBytes, kTextElementBytes))
          return fail("library unreadable");
        checked.insert(checked.end(), bytes, bytes + kTextElementLength);
      } else if (hdr.Type == kTypeBitmap) {
        if (hdr.Length < kBitmapPixelOffset) return fail("damaged element list");
        if (!read(list + pos + kElementHeaderBytes, bytes + kElementHeaderBytes, kBitmapHeadBytes))
          return fail("library unreadable");
        const BitmapElement b = ReadBitmapHeadBytes(bytes + kElementHeaderBytes);
        if (b.Width < 1 || b.Height < 1 || BitmapElementLength(b.Width, b.Height) != hdr.Length)
          return fail("damaged element list");
        imagePixels = static_cast<std::uint64_t>(b.Width) * static_cast<std::uint64_t>(b.Height);
        ElementHeader shown = hdr;
        shown.Length = kBitmapPixelOffset;
        WriteHeaderBytes(shown, bytes);
        checked.insert(checked.end(), bytes, bytes + kBitmapPixelOffset);
      } else {
        ElementHeader shown = hdr;
        shown.Length = kElementHeaderBytes;
        WriteHeaderBytes(shown, bytes);
        checked.insert(checked.end(), bytes, bytes + kElementHeaderBytes);
      }
    } else if (hdr.Type == kTypeText) {
      if (hdr.Length != kTextElementLength) return fail("older character not of 93 bytes");
    } else if (hdr.Type == kTypeBitmap) {
      if (hdr.W < 1 || hdr.H < 1) return fail("older image of no pixels");
      const std::uint64_t full = kBitmapPixelOffset + 4 * static_cast<std::uint64_t>(hdr.W) * static_cast<std::uint64_t>(hdr.H);
      const auto length = static_cast<std::uint64_t>(hdr.Length);
      if (length > full || (!OlderLineShaped(hdr.W, hdr.H) && length < full)) return fail("older image of another length");
      if (!OlderLineShaped(hdr.W, hdr.H)) imagePixels = static_cast<std::uint64_t>(hdr.W) * static_cast<std::uint64_t>(hdr.H);
    } else {
      return fail("older element of an unknown type");
    }
    pixels += imagePixels;
    if (pixels >= static_cast<std::uint64_t>(MaxDrawnImagePixels())) return fail("too much to draw");
    pos += static_cast<std::uint64_t>(hdr.Length);
  }
  if (version != 1) return true;
  if (pos != total) return fail("damaged element list");
  return ValuesFit(checked.data(), checked.size(), count, why);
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
  const ReadAt read = [bytes, size](std::uint64_t at, std::uint8_t* out, std::size_t n) {
    if (at > size || n > size - at) return false;
    std::memcpy(out, bytes + at, n);
    return true;
  };
  std::string w;
  const bool ok = JudgeSymbolImage(read, size, nullptr, &w);
  if (!ok && why) *why = w == "library unreadable" ? "shorter than its list" : w;
  return ok;
}

namespace {

// Entry c of the library, judged where it lies (JudgeSymbolImage) before
// any more of it is read: its offset in the library and the bytes of its
// record and list (the bytes the index gives beyond them are not used).
struct EntryPlace {
  long long offset = 0;
  std::size_t bytes = 0;
};

std::optional<EntryPlace> JudgeExtEntry(int c, std::string* why) {
  auto fail = [&](const char* what) -> std::optional<EntryPlace> {
    if (why) *why = what;
    return std::nullopt;
  };
  if (c < 0 || c > 63) return fail("no such entry");
  const ExtSymbolIndexEntry e = ExtIndex[static_cast<std::size_t>(c)];
  if (e.offset < 0 || e.length < kFontWindowRecordBytes) return fail("empty index entry");
  try {
    if (ExtLibFile.empty() || !vplat::FileExists(ExtLibFile)) return fail("no library");
    const int fn = vplat::FreeFile();
    vplat::Open(ExtLibFile, vplat::OpenMode::Binary, fn, vplat::OpenAccess::Read);
    const long long size = vplat::Lof(fn);
    if (static_cast<long long>(e.offset) + e.length > size) {
      vplat::Close(fn);
      return fail("entry past the end of the library");
    }
    const ReadAt read = [fn, &e](std::uint64_t at, std::uint8_t* out, std::size_t n) {
      try {
        vplat::Get(fn, static_cast<long long>(e.offset) + static_cast<long long>(at) + 1, out, n);
        return true;
      } catch (const vplat::RuntimeError&) {
        return false;
      }
    };
    std::int32_t n = 0;
    std::string w;
    const bool ok = JudgeSymbolImage(read, static_cast<std::uint64_t>(e.length), &n, &w);
    vplat::Close(fn);
    if (!ok) {
      if (why) *why = w;
      return std::nullopt;
    }
    return EntryPlace{e.offset, static_cast<std::size_t>(kFontWindowRecordBytes) + static_cast<std::size_t>(n)};
  } catch (const vplat::RuntimeError&) {
    return fail("library unreadable");
  }
}

// Copies the judged entry out of the library into the work symbol file, a
// piece at a time. The work file is made afresh (vplat::CreateWorkFile); why
// it could not be made goes to `fault`.
bool CopyExtEntry(const EntryPlace& place, const std::string& path, vplat::WorkFileFault& fault) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<std::uint8_t> piece(std::min(place.bytes, kPiece));
  int in = 0;
  int out = -1;
  const auto closeBoth = [&in, &out] {
    if (in != 0) vplat::Close(in);
    if (out >= 0) ::close(out);
  };
  try {
    in = vplat::FreeFile();
    vplat::Open(ExtLibFile, vplat::OpenMode::Binary, in, vplat::OpenAccess::Read);
    const vplat::WorkFile made = vplat::CreateWorkFile(vplat::ToDiskPath(path));
    fault = made.fault;
    out = made.fd;
    if (out < 0) {
      vplat::Close(in);
      return false;
    }
    WrittenWorkSymFile = path;
    bool ok = true;
    for (std::size_t done = 0; ok && done < place.bytes;) {
      const std::size_t n = std::min(kPiece, place.bytes - done);
      vplat::Get(in, place.offset + static_cast<long long>(done) + 1, piece.data(), n);
      ok = vplat::WriteFully(out, piece.data(), n);
      done += n;
    }
    vplat::Close(in);
    ok = ::close(out) == 0 && ok;
    return ok;
  } catch (const vplat::RuntimeError&) {
    closeBoth();
    return false;
  } catch (...) {
    closeBoth();
    throw;
  }
}

}  // namespace

std::vector<std::uint8_t> ReadExtEntry(int c, std::string* why) {
  std::vector<std::uint8_t> bytes;
  const std::optional<EntryPlace> place = JudgeExtEntry(c, why);
  if (!place) return bytes;
  try {
    const int fn = vplat::FreeFile();
    vplat::Open(ExtLibFile, vplat::OpenMode::Binary, fn, vplat::OpenAccess::Read);
    try {
      bytes.resize(place->bytes);
      vplat::Get(fn, place->offset + 1, bytes.data(), bytes.size());
    } catch (...) {
      vplat::Close(fn);
      throw;
    }
    vplat::Close(fn);
  } catch (const vplat::RuntimeError&) {
    if (why) *why = "library unreadable";
    bytes.clear();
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
  const std::optional<EntryPlace> place = JudgeExtEntry(HoverCell, nullptr);
  if (!place) {
    ForgetWorkSymFile();
    Status(J("この拡張記号は読めません"));
    return;
  }
  if (vplat::WorkFileFault fault = vplat::WorkFileFault::None; !CopyExtEntry(*place, OpenFile, fault)) {
    ForgetWorkSymFile();
    // In part 0, and whole across the bar (part 0 is too narrow for the
    // reason) until the next note.
    const std::string line = WorkFileNotWritten(OpenFile, fault);
    Status(line);
    ShowStatusLine(line);
    return;
  }
  // WK.SYM holds a checked entry: a click opens it, previewed or not.
  PreviewReady = true;
  SymPath = OpenFile;
  const std::int16_t savedCurWin = CurWin;
  CurWin = kWorkRecord;
  FailFlag = 0;
  LoadSymbolFile();
  FontWindowRecord& rec = WinRec[kWorkRecord];
  if (FailFlag == 1) {
    CurWin = savedCurWin;
    FreeFontWindowHeaps(rec);
    return;
  }
  // The list as loaded (an older layout converted) is checked again before
  // anything draws it.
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
  OpenFile = WorkFileDir + (WorkSymFile.empty() ? std::string("WK.SYM") : WorkSymFile);
  const std::int16_t savedCurWin = CurWin;
  try {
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
