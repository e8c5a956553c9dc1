// The extended-symbol library and the hover preview: an entry is checked,
// copied out to the work symbol file "WK.SYM" in the program directory,
// loaded into the scratch record WinRec[4] and, when it is 53 pixels or more
// wide or high, drawn at full size in the popup window 2 beside its cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fontwin/creation.h"
#include "fontwin/drawing_work.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
#include "palettes/palettes.h"
#include "platform/core/errors.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"
#include "platform/gdi/gdi32.h"
#include "shell/seams.h"
#include "shell/state.h"
#include "shell/text.h"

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

bool WriteWorkSymFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  try {
    if (vplat::FileExists(path)) vplat::Kill(path);
    const int fn = vplat::FreeFile();
    vplat::Open(path, vplat::OpenMode::Binary, fn, vplat::OpenAccess::Write);
    try {
      vplat::Put(fn, 1, bytes.data(), bytes.size());
    } catch (const vplat::RuntimeError&) {
      vplat::Close(fn);
      throw;
    }
    vplat::Close(fn);
    WrittenWorkSymFile = path;
    return true;
  } catch (const vplat::RuntimeError&) {
    return false;
  }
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
  CreateGlyphSurface(kPreviewGround);
  DrawDC = dc;
  ScaleElementList();
  DrawOffset = 2;
  DrawElementList();
  DrawOffset = 0;
  FreeGlyphSurface();
  vplat::SelectObject(dc, old);
  vplat::DeleteDC(dc);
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

bool CheckElementValues(const std::uint8_t* list, std::size_t size, int count, std::string* why) {
  auto fail = [why](const char* what) {
    if (why) *why = what;
    return false;
  };
  const ListCheck c = CheckElementList(list, size, count);
  if (!c.ok) return fail("damaged element list");
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    const ElementHeader h = ReadHeaderBytes(list + pos);
    // Boxes within the reach of a drawing the preview can show, so that
    // every edge the renderer computes stays a 16-bit value and no root or
    // bar takes unbounded time to draw.
    if (h.W > kMaxPreviewW || h.H > kMaxPreviewH || h.X < -kMaxPreviewW || h.X > kMaxPreviewW ||
        h.Y < -kMaxPreviewH || h.Y > kMaxPreviewH)
      return fail("element box out of range");
    if (h.Type == kTypeText) {
      const float size = ReadTextBytes(list + pos + kElementHeaderBytes).FontSize;
      if (!(size >= 0.0f && size <= kMaxFontSize)) return fail("font size out of range");
    }
    pos += static_cast<std::size_t>(h.Length);
  }
  if (!DrawingWorkFits(list, size, count)) return fail("too much to draw");
  return true;
}

bool CheckSymbolBytes(const std::uint8_t* bytes, std::size_t size, std::string* why) {
  auto fail = [why](const char* what) {
    if (why) *why = what;
    return false;
  };
  FontWindowRecord rec{};
  if (!ReadRecordBytes(bytes, size, rec)) return fail("shorter than a record");
  const int version = rec.Version;
  if (version != 1 && version != 0 && version != -1) return fail("unknown layout version");
  const long long n = rec.ListBytes;
  if (n < 0 || n > static_cast<long long>(size) - kFontWindowRecordBytes) return fail("list outside the entry");
  if (rec.ElementCount < 0) return fail("negative element count");
  const int w = rec.States[0].ContentW, h = rec.States[0].ContentH;
  if (w < 0 || h < 0 || w > kMaxPreviewW || h > kMaxPreviewH) return fail("content size out of range");
  if (version == 1)
    return CheckElementValues(bytes + kFontWindowRecordBytes, static_cast<std::size_t>(n), rec.ElementCount, why);
  return true;
}

std::vector<std::uint8_t> ReadExtEntry(int c, std::string* why) {
  std::vector<std::uint8_t> bytes;
  auto fail = [&](const char* what) {
    if (why) *why = what;
    bytes.clear();
    return bytes;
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
    bytes.resize(static_cast<std::size_t>(e.length));
    vplat::Get(fn, static_cast<long long>(e.offset) + 1, bytes.data(), bytes.size());
    vplat::Close(fn);
  } catch (const vplat::RuntimeError&) {
    return fail("library unreadable");
  }
  std::string w;
  if (!CheckSymbolBytes(bytes.data(), bytes.size(), &w)) {
    if (why) *why = w;
    bytes.clear();
  }
  return bytes;
}

void PreviewExtendedSymbol() {
  PreviewReady = false;
  OpenFile = WorkFileDir + (WorkSymFile.empty() ? std::string("WK.SYM") : WorkSymFile);
  const std::vector<std::uint8_t> entry = ReadExtEntry(HoverCell);
  if (entry.empty()) {
    // A bad entry leaves nothing a click could open: not even an older WK.SYM.
    if (!WrittenWorkSymFile.empty() && WrittenWorkSymFile == OpenFile) {
      try {
        if (vplat::FileExists(OpenFile)) vplat::Kill(OpenFile);
      } catch (const vplat::RuntimeError&) {
      }
    }
    Status(J("この拡張記号は読めません"));
    return;
  }
  if (!WriteWorkSymFile(OpenFile, entry)) {
    Status(J("作業ファイル WK.SYM を書けません"));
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
