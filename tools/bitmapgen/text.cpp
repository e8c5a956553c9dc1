/*
 * Turns text into pixels in two stages. RenderText draws black text on a white memory bitmap,
 * reads each pixel back and keeps its darkness as coverage; Blend then mixes a colour into a
 * caller's pixel buffer by that coverage. DrawText runs both and reports the advance width.
 * RenderText and TextWidth each build their own short-lived FaceDc, so no drawing state survives
 * between calls.
 */
#include "tools/bitmapgen/text.h"

#include <algorithm>

#include "platform/core/cp932.h"
#include "platform/gdi/gdi32.h"

namespace bitmapgen {

namespace {

// A memory DC with the face selected; releases everything on leaving.
class FaceDc {
 public:
  explicit FaceDc(const Face& f) {
    dc_ = vplat::CreateCompatibleDC(0);
    font_ = vplat::CreateFontA(f.height, 0, 0, 0, f.weight, f.italic ? 1 : 0, 0, 0, vplat::SHIFTJIS_CHARSET, 0, 0,
                               vplat::ANTIALIASED_QUALITY, 0, vplat::Utf8ToCp932(f.name).c_str());
    oldFont_ = vplat::SelectObject(dc_, font_);
  }
  // GDI does not delete an object that is still selected into a DC, so the old bitmap and font go
  // back in before the deletes, and the DC goes last.
  ~FaceDc() {
    if (bmp_) {
      vplat::SelectObject(dc_, oldBmp_);
      vplat::DeleteObject(bmp_);
    }
    vplat::SelectObject(dc_, oldFont_);
    vplat::DeleteObject(font_);
    vplat::DeleteDC(dc_);
  }
  // The object owns its handles; a copy would make two destructors delete the same ones.
  FaceDc(const FaceDc&) = delete;
  FaceDc& operator=(const FaceDc&) = delete;

  SIZE Extent(const std::string& cp932) const {
    SIZE s{};
    vplat::GetTextExtentPoint32A(dc_, cp932.data(), static_cast<int>(cp932.size()), &s);
    return s;
  }
  // A white bitmap of w x h to draw on.
  void Canvas(int w, int h) {
    // Call this at most once per object: the members hold one bitmap and the one it replaced.
    bmp_ = vplat::CreateCompatibleBitmap(dc_, w, h);
    oldBmp_ = vplat::SelectObject(dc_, bmp_);
    RECT r{0, 0, w, h};
    HBRUSH white = vplat::CreateSolidBrush(RGB(255, 255, 255));
    vplat::FillRect(dc_, &r, white);
    vplat::DeleteObject(white);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = 0;
  HFONT font_ = 0;
  HGDIOBJ oldFont_ = 0, oldBmp_ = 0;
  HBITMAP bmp_ = 0;
};

}  // namespace

TextMask RenderText(const std::string& utf8, const Face& face) {
  TextMask m;
  const std::string cp932 = vplat::Utf8ToCp932(utf8);
  FaceDc f(face);
  const SIZE ext = f.Extent(cp932);
  // Room around the cell for italic overhang and accents.
  m.w = std::max<int>(1, ext.cx + ext.cy);
  // At least 1 each way, so empty text still gets a bitmap. An extent of 60 x 12 gives a 72 x 12
  // mask.
  m.h = std::max<int>(1, ext.cy);
  f.Canvas(m.w, m.h);
  vplat::SetBkMode(f.dc(), vplat::TRANSPARENT);
  vplat::SetTextColor(f.dc(), RGB(0, 0, 0));
  vplat::ExtTextOutA(f.dc(), 0, 0, 0, nullptr, cp932.data(), static_cast<UINT>(cp932.size()), nullptr);
  m.cover.assign(static_cast<std::size_t>(m.w) * m.h, 0);
  // Start values beyond the last column and row, so the first inked pixel replaces them through
  // min.
  m.inkLeft = m.w, m.inkTop = m.h;
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      const COLORREF c = vplat::GetPixel(f.dc(), x, y);
      // Grey levels: the darkest channel says how much ink is there.
      const int lightest = std::min({static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                     static_cast<int>((c >> 16) & 0xFF)});
      // White gives 0, black 255, and a grey of 0x40 gives 255 - 64 = 191.
      const std::uint8_t a = static_cast<std::uint8_t>(255 - lightest);
      m.cover[static_cast<std::size_t>(y) * m.w + x] = a;
      if (a == 0) continue;
      m.inkLeft = std::min(m.inkLeft, x), m.inkRight = std::max(m.inkRight, x);
      m.inkTop = std::min(m.inkTop, y), m.inkBottom = std::max(m.inkBottom, y);
    }
  }
  // inkRight is still -1 here, so the mask stays Empty() with its left edge at 0.
  if (m.Empty()) m.inkLeft = 0, m.inkTop = 0;
  return m;
}

int TextWidth(const std::string& utf8, const Face& face) {
  FaceDc f(face);
  return f.Extent(vplat::Utf8ToCp932(utf8)).cx;
}

void Blend(std::vector<std::uint32_t>& px, int width, int height, int x, int y, const TextMask& m,
           std::uint32_t rgb, bool crisp) {
  for (int j = 0; j < m.h; ++j) {
    for (int i = 0; i < m.w; ++i) {
      const int tx = x + i, ty = y + j;
      // Clipping is done per pixel, so x and y may be negative or the mask may reach past the
      // buffer.
      if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
      const int a = m.cover[static_cast<std::size_t>(j) * m.w + i];
      if (a == 0) continue;
      std::uint32_t& p = px[static_cast<std::size_t>(ty) * width + tx];
      if (crisp) {
        if (a >= 128) p = rgb;
        continue;
      }
      std::uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int under = static_cast<int>((p >> shift) & 0xFF), over = static_cast<int>((rgb >> shift) & 0xFF);
        // Adding 127 rounds to nearest. Black over white at coverage 191: (255 * 64 + 0 + 127) /
        // 255 = 64. The top byte of the result stays 0.
        out |= static_cast<std::uint32_t>((under * (255 - a) + over * a + 127) / 255) << shift;
      }
      p = out;
    }
  }
}

int DrawText(std::vector<std::uint32_t>& px, int width, int height, int x, int y, const std::string& utf8,
             const Face& face, std::uint32_t rgb, bool crisp) {
  Blend(px, width, height, x, y, RenderText(utf8, face), rgb, crisp);
  // Measured separately because the mask's width includes the extra room for overhang.
  return TextWidth(utf8, face);
}

}  // namespace bitmapgen
