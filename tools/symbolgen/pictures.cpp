// The palettes' pictures, the icon strip and the correction panel, drawn
// through the graphics layer; symbols and characters by the font-window
// renderer in the program's own faces.
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fontwin/bmpfile.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
#include "ground/state.h"
#include "palettes/palettes.h"
#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/gdi/gdi32.h"
#include "tools/symbolgen/layout.h"
#include "tools/symbolgen/symbolgen.h"

namespace symbolgen {

using namespace velmora;

namespace {

// Both greys read the same as 0x00RRGGBB and as a COLORREF, whose red is the low byte. The other
// colours here do not: pixel arrays use the first order, calls to the graphics layer the second.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kTileFrame = 0xC0C0C0;
// An extended-symbol tile: a 54 x 54 white interior inside its frame, the
// symbol's longer side drawn kTileInk pixels long and centred, so that every
// tile keeps the same margin of 2 pixels at its nearer sides.
constexpr int kTileInterior = 54;
constexpr int kTileInk = kTileInterior - 4;

// A memory device context with a picture selected into it.
class PictureDC {
 public:
  // The bitmap that was selected before is kept and put back before the context is deleted, as GDI
  // expects. The picture must outlive this object, and its pixels are read after the scope has
  // ended.
  explicit PictureDC(vforms::Picture& p) : dc_(vplat::CreateCompatibleDC(0)) { old_ = vplat::SelectObject(dc_, p.Handle()); }
  ~PictureDC() {
    vplat::SelectObject(dc_, old_);
    vplat::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = 0;
};

// A small deterministic grain in -range..range.
int Noise(int x, int y, int range) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The remainder runs over 2 * range + 1 values: a range of 5 gives 0..10, moved to -5..5. The
  // arithmetic above is unsigned so that it wraps in a defined way, and range must not be
  // negative.
  return static_cast<int>(h % static_cast<std::uint32_t>(2 * range + 1)) - range;
}

// The light-blue textured ground of both palette pictures (0x00RRGGBB).
std::vector<std::uint32_t> Ground(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Halving the coordinates makes the grain 2 x 2 pixels large, and every ninth diagonal is 4
      // darker. So n lies in -9..5, which keeps red in 197..211, green in 217..231 and blue in
      // 242..248; each fits its byte without a clamp.
      const int n = Noise(x / 2, y / 2, 5) + ((x + y) % 9 == 0 ? -4 : 0);
      const int r = 206 + n, g = 226 + n, b = 246 + n / 2;
      px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    }
  return px;
}

// The frame lies inside the given size, 2 pixels on each side: a size of 58 leaves 54 inside and
// 28 leaves 24. Nothing is clipped, so the tile must lie wholly within the picture.
void Tile(std::vector<std::uint32_t>& px, int w, int x0, int y0, int size) {
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x) {
      const bool frame = x < x0 + 2 || y < y0 + 2 || x >= x0 + size - 2 || y >= y0 + size - 2;
      px[static_cast<std::size_t>(y) * w + x] = frame ? kTileFrame : kWhite;
    }
}

// Copies a block of `src` (sw wide) into `dst` (dw wide) at (x, y).
void Blit(std::vector<std::uint32_t>& dst, int dw, int x, int y, const std::vector<std::uint32_t>& src, int sw, int sh) {
  // There is no clipping here either: the block must fit into dst at (x, y), and src must hold sw
  // * sh pixels.
  for (int j = 0; j < sh; ++j)
    for (int i = 0; i < sw; ++i) dst[static_cast<std::size_t>(y + j) * dw + x + i] = src[static_cast<std::size_t>(j) * sw + i];
}

// The symbol of an entry drawn by the renderer at the given scale on white:
// the pixels of its ink box, or empty when nothing was drawn.
std::vector<std::uint32_t> DrawEntry(const std::vector<std::uint8_t>& bytes, float scale, int& w, int& h) {
  // The renderer works on global state, so the entry is loaded into the first font window's record
  // and drawn from there. What the record still holds is freed before it is overwritten, since its
  // lists could not be reached afterwards.
  FontWindowRecord& rec = WinRec[kFirstFontWin];
  FreeFontWindowHeaps(rec);
  rec = FontWindowRecord{};
  if (!ReadRecordBytes(bytes.data(), bytes.size(), rec)) return {};
  const std::size_t n = static_cast<std::size_t>(rec.ListBytes);
  // The list length is stated by the entry itself, so it is checked against the bytes really there
  // before the list is handed over.
  if (n == 0 || kFontWindowRecordBytes + n > bytes.size()) return {};
  if (!GiveElementLists(rec, bytes.data() + kFontWindowRecordBytes, n)) return {};
  CurWin = kFirstFontWin;
  ScaleX = ScaleY = scale;
  ScaleElementList();
  // The canvas is 40 pixels larger than the scaled list in both directions, so ink that runs past
  // its element boxes is still found by the scan below.
  const int cw = std::max<int>(ListW, 1) + 40, ch = std::max<int>(ListH, 1) + 40;
  vforms::Picture pic = vforms::Picture::New(cw, ch, 0xFFFFFF);
  CreateGlyphSurface();
  {
    PictureDC pdc(pic);
    DrawDC = pdc.dc();
    DrawOffset = 0;
    DrawElementList();
    // The global context is cleared before the end of the block deletes the context it names.
    DrawDC = 0;
  }
  FreeGlyphSurface();
  FreeFontWindowHeaps(rec);
  const std::vector<std::uint32_t> all = pic.Pixels();
  // A maxX that is still -1 after the scan means that no pixel differs from white. In that case,
  // as on the earlier returns, w and h are left as the caller set them.
  int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      if (all[static_cast<std::size_t>(y) * cw + x] != kWhite) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) return {};
  w = maxX - minX + 1;
  h = maxY - minY + 1;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = all[static_cast<std::size_t>(minY + y) * cw + minX + x];
  return out;
}

// Draws a text in a font through the graphics layer, transparent.
void DrawText(HDC dc, int x, int y, const std::string& utf8, int emHeight, int weight, bool underline,
              const char* face, COLORREF color) {
  const std::string text = vplat::Utf8ToCp932(utf8);
  // A negative height asks for the em height and not the cell height, so text comes out at the
  // given pixel size.
  const HFONT f = vplat::CreateFontA(-emHeight, 0, 0, 0, weight, 0, underline ? 1 : 0, 0, vplat::SHIFTJIS_CHARSET, 0,
                                     0, 0, 0, vplat::Utf8ToCp932(face).c_str());
  const HGDIOBJ old = vplat::SelectObject(dc, f);
  vplat::SetBkMode(dc, vplat::TRANSPARENT);
  vplat::SetTextColor(dc, color);
  vplat::TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
  // The old font goes back first, because a font must not be deleted while it is selected.
  vplat::SelectObject(dc, old);
  vplat::DeleteObject(f);
}

}  // namespace

// Draws the entry again and again at corrected scales. An entry that cannot be read, has no
// content or leaves no ink gives a plain white tile, so the caller always gets 54 x 54 pixels.
std::vector<std::uint32_t> RenderTile(const std::vector<std::uint8_t>& entryBytes) {
  std::vector<std::uint32_t> tile(kTileInterior * kTileInterior, kWhite);
  FontWindowRecord rec{};
  if (!ReadRecordBytes(entryBytes.data(), entryBytes.size(), rec)) return tile;
  const int side = std::max<int>(rec.States[0].ContentW, rec.States[0].ContentH);
  if (side < 1) return tile;
  // The renderer's sizes do not follow the scale exactly (font sizes, line
  // widths): from the content box's guess, the scale is corrected by the ink
  // box each drawing gives, and the largest drawing that fits is kept.
  float scale = static_cast<float>(kTileInk) / static_cast<float>(side);
  std::vector<std::uint32_t> best;
  int bestW = 0, bestH = 0;
  for (int tries = 0; tries < 12; ++tries) {
    int w = 0, h = 0;
    std::vector<std::uint32_t> ink = DrawEntry(entryBytes, scale, w, h);
    if (ink.empty()) break;
    const int longer = std::max(w, h);
    const bool fits = w <= kTileInk && h <= kTileInk;
    // The search can step over the limit after a good try, so the best drawing is kept apart from
    // the latest one.
    if (fits && longer > std::max(bestW, bestH)) {
      best = std::move(ink);
      bestW = w;
      bestH = h;
    }
    // One pixel short is close enough, so a longer side of 49 or 50 ends the search.
    if (fits && longer >= kTileInk - 1) break;
    // The scale is corrected in proportion: ink of 55 pixels at 0.90 gives 0.818 next. A drawing
    // that is too large shrinks by at least 2 percent, which decides at 51 pixels, where the
    // proportion alone would give 0.98039 of the scale.
    const float next = scale * static_cast<float>(kTileInk) / static_cast<float>(longer);
    scale = fits ? std::max(next, scale * 1.01f) : std::min(next, scale * 0.98f);
  }
  if (best.empty()) return tile;
  // A longer side of 50 leaves the margin of 2 pixels; the shorter side gets whatever remains,
  // halved.
  Blit(tile, kTileInterior, (kTileInterior - bestW) / 2, (kTileInterior - bestH) / 2, best, bestW, bestH);
  return tile;
}

// RenderTile makes and frees the glyph surface itself for each drawing, so this runs after
// BuildLibrary has released its own. Places without an entry still get an empty framed tile.
vforms::Picture ExtPalettePicture(const std::vector<Entry>& entries) {
  constexpr int W = 608, H = 608;
  std::vector<std::uint32_t> px = Ground(W, H);
  for (int k = 0; k < 64; ++k) {
    const POINT c = ExtTileCorner(k);
    Tile(px, W, c.x, c.y, 58);
    if (k < static_cast<int>(entries.size())) Blit(px, W, c.x + 2, c.y + 2, RenderTile(entries[static_cast<std::size_t>(k)].bytes), 54, 54);
  }
  vforms::Picture p = vforms::Picture::New(W, H);
  p.SetPixels(px);
  return p;
}

vforms::Picture SymbolPalettePicture() {
  constexpr int W = 544, H = 750;
  std::vector<std::uint32_t> px = Ground(W, H);
  // The lowest 12 rows, 738 to 749, are plain white instead of textured.
  for (int y = 738; y < H; ++y)
    for (int x = 0; x < W; ++x) px[static_cast<std::size_t>(y) * W + x] = kWhite;
  WinRec[kFirstFontWin] = FontWindowRecord{};
  CurWin = kFirstFontWin;
  CreateGlyphSurface();
  for (int b = 0; b < 5; ++b) {
    const std::vector<std::string>& chars = PaletteChars(b);
    for (int n = 0; n < static_cast<int>(chars.size()); ++n) {
      const POINT c = SymbolTileCorner(b, n);
      Tile(px, W, c.x, c.y, 28);
      // The character in the face the palette's pick makes it in, as large as
      // fits the 24 x 24 interior with a pixel to spare.
      TextElement t{};
      SetTextField(t.Text, chars[static_cast<std::size_t>(n)]);
      // The characters of band 1 are set in italic Times New Roman, those of the other bands in
      // Mincho with the Japanese character set.
      const bool single = b == 1;
      SetTextField(t.Face, single ? std::string("Times New Roman") : std::string(vplat::Utf8ToCp932("ＭＳ 明朝")));
      t.Italic = single ? 1 : 0;
      t.CharSet = single ? 0 : 128;
      // Measure leaves its result in the globals BoxW, BoxH, MarginX and MarginY and the glyph on
      // the surface, so the last call of this loop must be the one that is copied below. If even
      // size 8 is larger than 22 pixels, the loop ends with that drawing.
      for (float size = 22; size >= 8; size -= 1) {
        t.FontSize = size;
        Measure(t);
        if (BoxW <= 22 && BoxH <= 22) break;
      }
      // A glyph of 23 or 24 pixels is still taken, as it fits the interior. A larger one would
      // overwrite the frame, and one without ink has nothing to copy; both leave the tile empty.
      if (BoxW < 1 || BoxH < 1 || BoxW > 24 || BoxH > 24) continue;
      vforms::Picture glyph = vforms::Picture::New(BoxW, BoxH);
      {
        PictureDC g(glyph);
        // The glyph stands at the margin on the work surface and has to be copied before the next
        // Measure draws over it.
        vplat::BitBlt(g.dc(), 0, 0, BoxW, BoxH, WorkDC[0], MarginX, MarginY, vplat::SRCCOPY);
      }
      Blit(px, W, c.x + 2 + (24 - BoxW) / 2, c.y + 2 + (24 - BoxH) / 2, glyph.Pixels(), BoxW, BoxH);
    }
  }
  FreeGlyphSurface();
  vforms::Picture p = vforms::Picture::New(W, H);
  // The pixels go in before the headings are drawn, since the headings are written over the
  // finished ground and tiles.
  p.SetPixels(px);
  {
    PictureDC pdc(p);
    const int rows[] = {9, 185, 301, 417, 533};
    for (int b = 0; b < 5; ++b)
      DrawText(pdc.dc(), 6, rows[b], vplat::Cp932ToUtf8(BandHeading(b)), 16, 700, true, "MS UI Gothic", 0x602010);
  }
  return p;
}

vforms::Picture IconStripPicture() {
  constexpr int W = 157, H = 32;
  const COLORREF strip = kStripColor;
  vforms::Picture p = vforms::Picture::New(W, H, strip);
  // Declared after p, so the context lets go of the picture before p is destroyed.
  PictureDC pdc(p);
  const HDC dc = pdc.dc();
  auto fill = [dc](int l, int t, int r, int b, COLORREF c) {  // inclusive
    const HBRUSH br = vplat::CreateSolidBrush(c);
    // FillRect leaves out the right and bottom edges, so 1 is added to include them; a line with l
    // equal to r is then one pixel wide.
    RECT rc{l, t, r + 1, b + 1};
    vplat::FillRect(dc, &rc, br);
    vplat::DeleteObject(br);
  };
  // Four one-pixel lines on the inclusive edges. It goes after the fill of the same area, which
  // would otherwise cover it.
  auto box = [&](int l, int t, int r, int b, COLORREF c) {
    fill(l, t, r, t, c);
    fill(l, b, r, b, c);
    fill(l, t, l, b, c);
    fill(r, t, r, b, c);
  };
  // Button 0 (8..39, 6..25): a computer mouse with its cable.
  fill(17, 8, 30, 25, 0xF4F4F4);
  box(17, 8, 30, 25, 0x404040);
  fill(23, 8, 23, 15, 0x404040);
  fill(17, 15, 30, 15, 0x404040);
  fill(18, 9, 22, 14, 0x3050C8);
  fill(23, 6, 24, 7, 0x404040);
  fill(25, 6, 30, 6, 0x404040);
  // Button 1 (52..71, 6..25): four cells in a 2 x 2 grid.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      // Cells of 9 pixels with one pixel between them: they start at 53 and 63 across and at 7 and
      // 17 down. The two dark squares below are centred in the top left and bottom right cells.
      const int l = 53 + c * 10, t = 7 + r * 10;
      fill(l, t, l + 8, t + 8, 0xFFFFFF);
      box(l, t, l + 8, t + 8, 0x808080);
    }
  fill(55, 9, 59, 13, 0x303030);
  fill(65, 19, 69, 23, 0x303030);
  // Button 2 (84..113, 10..20): the letters Δx.
  DrawText(dc, 86, 6, "Δ", 17, 700, false, "ＭＳ 明朝", 0x8B2020);
  DrawText(dc, 102, 7, "x", 17, 400, false, "Times New Roman", 0x8B2020);
  // Button 3 (125..148, 4..27): a small window holding a document.
  fill(126, 5, 147, 26, 0xFFFFFF);
  box(126, 5, 147, 26, 0x505050);
  fill(127, 6, 146, 9, 0xB06A2A);
  fill(131, 12, 142, 24, 0xFAFAFA);
  box(131, 12, 142, 24, 0x707070);
  // Four text lines, at 15, 17, 19 and 21.
  for (int y = 15; y <= 22; y += 2) fill(133, y, 140, y, 0x909090);
  return p;
}

vforms::Picture CorrectionPanelPicture() {
  constexpr int W = 448, H = 163;
  vforms::Picture p = vforms::Picture::New(W, H, 0xD0D0D0);
  PictureDC pdc(p);
  const HDC dc = pdc.dc();
  // The edge colour fills the whole area and the face covers all but its outer pixel, which leaves
  // a one-pixel outline. Right and bottom are exclusive here, unlike in the icon strip's fill.
  auto panel = [dc](int l, int t, int r, int b) {
    const HBRUSH edge = vplat::CreateSolidBrush(0xB07040);
    const HBRUSH face = vplat::CreateSolidBrush(0xFAE6C8);  // light blue
    RECT o{l, t, r, b}, i{l + 1, t + 1, r - 1, b - 1};
    vplat::FillRect(dc, &o, edge);
    vplat::FillRect(dc, &i, face);
    vplat::DeleteObject(edge);
    vplat::DeleteObject(face);
  };
  panel(6, 6, 220, 86);
  panel(228, 6, 442, 86);
  const char* left[] = {"■ 位置の補正", "記号要素をクリックして選択し、", "ドラッグすると移動します。",
                        "補正が全て終わったら「終了」を", "押してください。"};
  const char* right[] = {"■ 大きさの補正", "記号要素をクリックして選択し、", "値を入力して Enter キーを押すと",
                         "大きさが変わります。", ""};
  for (int i = 0; i < 5; ++i) {
    // Lines start at 11, 26, 41, 56 and 71, which keeps all five inside the panels' 6 to 86. Only
    // the first, the heading, is bold.
    DrawText(dc, 12, 11 + 15 * i, left[i], 12, i == 0 ? 700 : 400, false, "MS UI Gothic", 0x202020);
    DrawText(dc, 234, 11 + 15 * i, right[i], 12, i == 0 ? 700 : 400, false, "MS UI Gothic", 0x202020);
  }
  return p;
}

// Takes 24 or 32 bits a pixel: three colour bytes are written for each, and the step between
// pixels is bits / 8.
bool WriteBmp(const std::string& path, const vforms::Picture& p, int bits) {
  const int w = p.Width(), h = p.Height();
  const std::vector<std::uint32_t> px = p.Pixels();
  // Rows are padded to a multiple of 4 bytes: 157 pixels at 24 bits are 471 bytes and take 472.
  const int rowBytes = ((bits * w + 31) / 32) * 4;
  BmpFileHeaderRecord f{};
  BmpInfoHeaderRecord i{};
  f.bfType = kBmpMagic;
  f.bfOffBits = kBmpHeadersBytes;
  f.bfSize = kBmpHeadersBytes + static_cast<std::uint32_t>(rowBytes) * h;
  i.biSize = 40;
  i.biWidth = w;
  i.biHeight = h;
  i.biPlanes = 1;
  i.biBitCount = static_cast<std::uint16_t>(bits);
  i.biSizeImage = static_cast<std::uint32_t>(rowBytes) * h;
  i.biXPelsPerMeter = i.biYPelsPerMeter = 2835;
  // Starting from zeros fills the row padding and, at 32 bits, the fourth byte of each pixel.
  std::vector<std::uint8_t> b(f.bfSize, 0);
  std::memcpy(b.data(), &f, sizeof f);
  std::memcpy(b.data() + 14, &i, sizeof i);
  for (int y = 0; y < h; ++y) {
    // A positive height means that rows are stored from the bottom up, so picture row 0 goes to
    // the last row of the file.
    std::uint8_t* row = b.data() + kBmpHeadersBytes + static_cast<std::size_t>(h - 1 - y) * rowBytes;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = px[static_cast<std::size_t>(y) * w + x];
      std::uint8_t* q = row + x * (bits / 8);
      // The format stores blue first, which is the low byte of 0x00RRGGBB.
      q[0] = c & 0xFF;
      q[1] = (c >> 8) & 0xFF;
      q[2] = (c >> 16) & 0xFF;
    }
  }
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

// Needs BeginDrawing to have run. The library is built first, because its index and the palette
// picture are both made from the same entries.
bool WriteAll(const std::string& out, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::u8path(out);
  std::error_code ec;
  // The error code is not looked at here; a directory that could not be made shows up as a failed
  // write below.
  fs::create_directories(dir / "bitmaps", ec);
  const std::vector<Entry> entries = BuildLibrary();
  auto file = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(dir / fs::u8path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
  };
  const std::string bitmaps = (dir / "bitmaps").string();
  bool ok = true;
  // &= does not stop at a failure, so the remaining files are still written, and one message at
  // the end stands for all of them.
  ok &= file("拡張記号ライブラリ", LibraryBytes(entries));
  ok &= file("拡張記号インデックス", IndexBytes(entries));
  ok &= WriteBmp((dir / fs::u8path("拡張R4.BMP")).string(), ExtPalettePicture(entries), 24);
  ok &= WriteBmp(bitmaps + "/手記R2.bmp", SymbolPalettePicture(), 24);
  ok &= WriteBmp(bitmaps + "/HscM3.bmp", IconStripPicture(), 24);
  // The only picture written at 32 bits a pixel; the others use 24.
  ok &= WriteBmp(bitmaps + "/手記R1.bmp", CorrectionPanelPicture(), 32);
  if (!ok && error) *error = "cannot write into " + out;
  return ok;
}

}  // namespace symbolgen
