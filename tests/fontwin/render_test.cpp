// The render driver on the platform's graphics: glyphs, roots, bars and images
// drawn, captured through the work file into the work picture.
#include <gtest/gtest.h>

#include <tuple>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "fontwin/bmpfile.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"
#include "platform/forms/answers.h"
#include "platform/forms/picture.h"
#include "platform/gdi/gdi32.h"
#include "tests/support/program_start.h"
#include "tests/support/text_element.h"
#include "tests/support/window_lists.h"

using namespace velmora;

namespace {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.emplace("fontwin_render_");
    ResetState();
    ResetRenderState();
    NextWinIdx = 15;
    CurWin = 15;
    TempBmpFile = "wkkk&oo1&.bmp";
    objects_ = vplat::GdiObjectCount();
    dcs_ = vplat::GdiDcCount();
  }
  void TearDown() override {
    for (auto& r : WinRec) FreeFontWindowHeaps(r);
    Bmp[20].Release();
    // The glyph surface kept for the next rendering is the only object left.
    ReleaseKeptGlyphSurface();
    EXPECT_EQ(vplat::GdiObjectCount(), objects_);
    EXPECT_EQ(vplat::GdiDcCount(), dcs_);
    work_.reset();
  }
  std::string WorkFile() const {
    std::ifstream in(Dir() + "/wkkk&oo1&.bmp", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Pixel (x, y) of the 24-bit work file, as 0x00RRGGBB.
  std::uint32_t FilePixel(const std::string& f, int x, int y) const {
    vplat::BITMAPINFOHEADER h;
    std::memcpy(&h, f.data() + 14, 40);
    const int stride = static_cast<int>(BmpStride(h.biWidth, 24));
    const int row = h.biHeight - 1 - y;
    const auto* p = reinterpret_cast<const unsigned char*>(f.data() + 54 + row * stride + 3 * x);
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }
  ElementHeader CurrentHeader(int i) { return ReadHeaderBytes(ListBytesOf(WinRec[CurWin], 1) + 93 * i); }

  std::string Dir() const { return work_->path().string(); }

  std::optional<progstart::TempWorkDir> work_;
  int objects_ = 0, dcs_ = 0;
};

}  // namespace

TEST_F(RenderTest, CharacterRootAndBarThroughTheWorkFile) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"x", 0, 0, 20, 30},
                                        {std::string(cp932::kRoot), 40, 0, 50, 30},
                                        {std::string(cp932::kHBar), 0, 50, 90, 8}}));
  EXPECT_EQ(+WinRec[15].ElementCount, 3);
  EXPECT_EQ(WinRec[15].RootCount, 1);
  EXPECT_EQ(WinRec[15].HBarCount, 1);
  ScaleX = ScaleY = 0.8f;
  ASSERT_TRUE(RenderFontWindow());
  ASSERT_FALSE(Bmp[20].Empty());
  EXPECT_EQ(Bmp[20].Width(), ListW);
  EXPECT_EQ(Bmp[20].Height(), ListH);
  const std::string f = WorkFile();
  ASSERT_EQ(f.size(), 54 + BmpStride(ListW, 24) * ListH);
  EXPECT_EQ(f.substr(0, 2), "BM");

  const ElementHeader ch = CurrentHeader(0);
  EXPECT_EQ(+ch.X, 0);
  EXPECT_GT(+ch.W, 2);   // the ink box of the glyph
  EXPECT_GT(+ch.H, 5);
  const ElementHeader root = CurrentHeader(1);
  EXPECT_EQ(+root.X, 32);
  EXPECT_EQ(+root.W, 40);
  EXPECT_EQ(+root.H, 24);
  const ElementHeader bar = CurrentHeader(2);
  EXPECT_EQ(+bar.Y, 40);
  EXPECT_EQ(+bar.W, 72);
  EXPECT_EQ(+bar.H, 1);
  EXPECT_EQ(ListW, 72);
  EXPECT_EQ(ListH, 41);
  // The bar's row is ink up to its last pixel but one; below it is background.
  for (int x = 0; x < 71; ++x) EXPECT_EQ(FilePixel(f, x, 40), 0u) << x;
  EXPECT_EQ(FilePixel(f, 71, 40), 0xFFFFFFu);
  // The root's top bar runs along row 2 from its long stroke to the right.
  EXPECT_EQ(FilePixel(f, 32 + 39, 2), 0u);
  // Some ink of the glyph lies in its box.
  int ink = 0;
  for (int y = ch.Y; y < ch.Y + ch.H; ++y)
    for (int x = ch.X; x < ch.X + ch.W; ++x) ink += FilePixel(f, x, y) != 0xFFFFFFu;
  EXPECT_GT(ink, 5);
}

TEST_F(RenderTest, UnscaledRenderingTakesTheInitialBoxesAgain) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{std::string(cp932::kVBar), 5, 3, 8, 40}}));
  ScaleX = ScaleY = 0.5f;
  ASSERT_TRUE(RenderFontWindow());
  EXPECT_EQ(+CurrentHeader(0).H, 20);
  ASSERT_TRUE(RenderFontWindowUnscaled());
  EXPECT_EQ(+CurrentHeader(0).H, 40);
  EXPECT_EQ(+CurrentHeader(0).W, 1);
  // Content from the origin: the capture starts at (0, 0), the bar at (5, 3).
  EXPECT_EQ(ListW, 6);
  EXPECT_EQ(ListH, 43);
  const std::string f = WorkFile();
  EXPECT_EQ(FilePixel(f, 5, 3), 0u);
  EXPECT_EQ(FilePixel(f, 4, 3), 0xFFFFFFu);
}

TEST_F(RenderTest, WindowWithoutElementsMakesNoPicture) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({}));
  EXPECT_FALSE(RenderFontWindow());
  EXPECT_TRUE(Bmp[20].Empty());
}

TEST_F(RenderTest, DamagedListMakesNoPicture) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"x", 0, 0, 20, 30}}));
  WinRec[15].States[0].ListData = 12345;  // an address that holds nothing
  EXPECT_FALSE(RenderFontWindow());
  EXPECT_TRUE(Bmp[20].Empty());
}

TEST_F(RenderTest, OriginsLeftOfTheContentAreCaptured) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{std::string(cp932::kHBar), -10, 0, 30, 8}}));
  ASSERT_TRUE(RenderFontWindowUnscaled());
  EXPECT_EQ(BandL, -10);
  EXPECT_EQ(ListW, 30);
  const std::string f = WorkFile();
  EXPECT_EQ(FilePixel(f, 0, 0), 0u);
  EXPECT_EQ(FilePixel(f, 28, 0), 0u);
}

TEST_F(RenderTest, GlyphMeasuredByMetricsAndByScan) {
  CreateGlyphSurface();
  FaceName = "Times New Roman";
  FontH = 40;
  FontItalic = 0;
  FontWeight = 0;
  FontCharSet = 0;
  SymbolText = "H";
  RenderGlyph();
  const int w1 = BoxW, h1 = BoxH, x1 = MarginX, y1 = MarginY;
  EXPECT_GT(w1, 10);
  EXPECT_GT(h1, 20);
  EXPECT_GE(x1, 10);
  EXPECT_GT(y1, 10);
  EXPECT_EQ(BandW, BoxW);
  SymbolText = "HH";
  RenderGlyph();
  EXPECT_GT(BoxW, 2 * w1);
  EXPECT_NEAR(BoxH, h1, 2);
  EXPECT_NEAR(MarginX, x1, 2);
  SymbolText = "   ";
  RenderGlyph();
  EXPECT_EQ(BoxW, -TextExtent.cx);
  EXPECT_EQ(BoxH, -TextExtent.cy);
  EXPECT_EQ(MarginX, 10 + TextExtent.cx);
  FreeGlyphSurface();
}

TEST_F(RenderTest, GlyphSurfaceColoursFollowTheOrigin) {
  CurWin = 15;
  WinRec[15].States[1].InkColorRef = 0x0000FF;
  WinRec[15].States[1].BackColorRef = 0x00FF00;
  struct Case {
    std::uint8_t origin;
    std::int16_t useWin;
    std::int32_t ink, back;
  } cases[] = {{kOriginTextEntry, 0, 0, 0xFFFFFF},
               {kOriginComposed, 0, 0x0000FF, 0x00FF00},
               {kOriginSymbolFile, 0, 0x0000FF, 0x00FF00},
               {kOriginTextEntry, 1, 0x0000FF, 0x00FF00}};
  for (const Case& c : cases) {
    WinRec[15].Origin = c.origin;
    UseWinColors = c.useWin;
    CreateGlyphSurface();
    EXPECT_EQ(InkColor, c.ink);
    EXPECT_EQ(BackColor, c.back);
    EXPECT_EQ(vplat::GetPixel(WorkDC[0], 1999, 999), static_cast<COLORREF>(c.back));
    EXPECT_EQ(vplat::GetPixel(WorkDC[0], 0, 0), static_cast<COLORREF>(c.back));
    EXPECT_EQ(BmpInfo[10].bmiHeader.biSizeImage, 6000000u);
    FreeGlyphSurface();
  }
  UseWinColors = 0;
}

TEST_F(RenderTest, WorkFileBytesOfCapturedSurfaces) {
  struct Case {
    int w, h;
    std::size_t bytes;
  } cases[] = {{1, 1, 58}, {100, 100, 30054}, {800, 600, 1440054}};
  for (const Case& c : cases) {
    // A surface with one red pixel at its corner on white.
    const HDC screen = vplat::GetWindowDC(0);
    const HDC dc = vplat::CreateCompatibleDC(screen);
    const HBITMAP bmp = vplat::CreateCompatibleBitmap(screen, c.w, c.h);
    const HGDIOBJ old = vplat::SelectObject(dc, bmp);
    const HBRUSH white = vplat::CreateSolidBrush(0xFFFFFF);
    RECT all{0, 0, c.w, c.h};
    vplat::FillRect(dc, &all, white);
    vplat::SetPixelV(dc, 0, 0, RGB(255, 0, 0));
    DrawDC = dc;
    ListW = c.w;
    ListH = c.h;
    std::ofstream(Dir() + "/wkkk&oo1&.bmp", std::ios::binary) << std::string(2000000, 'x');  // an older, longer file
    EXPECT_TRUE(CaptureSurfaceToBitmap());
    const std::string f = WorkFile();
    ASSERT_EQ(f.size(), c.bytes) << c.w << "x" << c.h;
    EXPECT_EQ(f.substr(0, 2), "BM");
    std::uint32_t size, off;
    std::memcpy(&size, f.data() + 2, 4);
    std::memcpy(&off, f.data() + 10, 4);
    EXPECT_EQ(size, c.bytes);
    EXPECT_EQ(off, 54u);
    EXPECT_EQ(f[6], 0);
    EXPECT_EQ(f[9], 0);
    vplat::BITMAPINFOHEADER h;
    std::memcpy(&h, f.data() + 14, 40);
    EXPECT_EQ(+h.biSize, 40u);
    EXPECT_EQ(+h.biWidth, c.w);
    EXPECT_EQ(+h.biHeight, c.h);
    EXPECT_EQ(+h.biBitCount, 24);
    EXPECT_EQ(FilePixel(f, 0, 0), 0xFF0000u);
    if (c.w > 1) {
      EXPECT_EQ(FilePixel(f, 1, 0), 0xFFFFFFu);
    }
    EXPECT_EQ(Bmp[20].Width(), c.w);
    EXPECT_EQ(Bmp[20].GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(FilePath, "wkkk&oo1&.bmp");
    vplat::SelectObject(dc, old);
    vplat::DeleteObject(bmp);
    vplat::DeleteObject(white);
    vplat::DeleteDC(dc);
    vplat::ReleaseDC(0, screen);
  }
}

TEST_F(RenderTest, WorkFileThatCannotBeMadeKeepsThePictureInMemory) {
  std::filesystem::create_directory(Dir() + "/wkkk&oo1&.bmp");  // the name is taken by a directory
  ASSERT_TRUE(BuildFontWindowFromBoxes({{std::string(cp932::kHBar), 0, 0, 30, 8}}));
  vforms::ClearUiLog();
  ASSERT_TRUE(RenderFontWindowUnscaled());
  ASSERT_FALSE(Bmp[20].Empty());
  EXPECT_EQ(Bmp[20].Width(), 30);
  EXPECT_EQ(Bmp[20].GetPixel(0, 0), 0u);
  ASSERT_FALSE(vforms::UiLog().empty());
  EXPECT_EQ(vforms::UiLog().back().kind, "messagebox");
  EXPECT_EQ(BmpView, 0u);
  EXPECT_EQ(BmpFileHandle, 0u);
}

TEST_F(RenderTest, DrawingStraightIntoADeviceContext) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"x", 0, 0, 20, 30}, {std::string(cp932::kVBar), 30, 0, 8, 20}}));
  CreateGlyphSurface();
  const HDC screen = vplat::GetWindowDC(0);
  const HDC dc = vplat::CreateCompatibleDC(screen);
  const HBITMAP bmp = vplat::CreateCompatibleBitmap(screen, 80, 60);
  const HGDIOBJ old = vplat::SelectObject(dc, bmp);
  RECT all{0, 0, 80, 60};
  vplat::FillRect(dc, &all, BackBrush);
  DrawDC = dc;
  DrawOffset = 2;
  ASSERT_TRUE(DrawElementList());
  DrawOffset = 0;
  EXPECT_EQ(BandL, 0);
  EXPECT_EQ(BandR, 30);  // the bar is one pixel wide
  EXPECT_EQ(TallestElemH, 20);
  EXPECT_EQ(vplat::GetPixel(dc, 30, 0), 0u);
  EXPECT_EQ(vplat::GetPixel(dc, 31, 0), 0xFFFFFFu);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 28; ++x) ink += vplat::GetPixel(dc, x, y) != 0xFFFFFFu;
  EXPECT_GT(ink, 5);
  EXPECT_EQ(vplat::GetPixel(dc, 0, 0), 0xFFFFFFu);  // the glyph moved by the offset
  vplat::SelectObject(dc, old);
  vplat::DeleteObject(bmp);
  vplat::DeleteDC(dc);
  vplat::ReleaseDC(0, screen);
  FreeGlyphSurface();
}

TEST_F(RenderTest, DrawSurfaceIsReleasedByTheCapture) {
  CreateGlyphSurface();
  ListW = 30;
  ListH = 10;
  CreateDrawSurface();
  EXPECT_EQ(DrawDC, WorkDC[1]);
  EXPECT_EQ(vplat::GetPixel(DrawDC, 49, 29), 0xFFFFFFu);
  EXPECT_TRUE(CaptureSurfaceToBitmap());
  EXPECT_EQ(WorkDC[1], 0u);
  EXPECT_EQ(WorkBmp[1], 0u);
  EXPECT_EQ(WinDC[1], 0u);
  EXPECT_EQ(Bmp[20].Width(), 30);
  // A capture from a corner of the caller's choosing, as the ink windows take it.
  CreateDrawSurface();
  vplat::SetPixelV(DrawDC, 2, 2, RGB(0, 0, 255));
  const HDC dc = DrawDC;
  const HBITMAP keep = WorkBmp[1];
  const HDC screen = WinDC[1];
  WorkDC[1] = WorkBmp[1] = WinDC[1] = 0;  // held by the caller, not a renderer surface
  EXPECT_TRUE(CaptureSurfaceToBitmap(2, 2));
  EXPECT_EQ(FilePixel(WorkFile(), 0, 0), 0x0000FFu);
  EXPECT_EQ(Bmp[20].GetPixel(0, 0), RGB(0, 0, 255));
  vplat::DeleteDC(dc);
  vplat::DeleteObject(keep);
  vplat::ReleaseDC(0, screen);
  FreeGlyphSurface();
  SetTextField(ElemText.Face, "Times New Roman");
  ElemText.Italic = 5;
  ElemText.Underline = 1;
  ElemText.CharSet = 0;
  LoadFontAttributes();
  EXPECT_EQ(FaceName, "Times New Roman");
  EXPECT_EQ(FontItalic, 1);
  EXPECT_EQ(FontUnderline, 0);
  EXPECT_EQ(FontCharSet, 0.0f);
}

TEST_F(RenderTest, ContentTooLargeForAPictureMakesNone) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{std::string(cp932::kHBar), 0, 0, 30, 8},
                                        {std::string(cp932::kVBar), 30000, 30000, 8, 2000}}));
  EXPECT_FALSE(RenderFontWindowUnscaled());
  EXPECT_TRUE(Bmp[20].Empty());
}

// The glyph surface is kept between renderings and only the part the last
// one inked is cleared again: a window drawn after a large, different one
// (also on another background) comes out exactly as on a fresh surface.
TEST_F(RenderTest, KeptGlyphSurfaceRendersAsAFreshOne) {
  const auto picture = [] {
    const std::vector<std::uint32_t> px = Bmp[20].Pixels();
    return std::make_tuple(ListW, ListH, px);
  };
  // Window 15: two small characters. Window 16: large glyphs that ink far
  // more of the surface.
  NextWinIdx = 15;
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"a", 0, 0, 20, 30}, {"b", 24, 0, 20, 30}}));
  NextWinIdx = 16;
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"\x82\x76", 0, 0, 200, 200}, {"\x82\x6C", 210, 0, 200, 200}}));  // Ｗ Ｍ
  const auto render = [&](int win, COLORREF back) {
    CurWin = static_cast<std::int16_t>(win);
    WinRec[win].States[1].BackColorRef = static_cast<std::int32_t>(back);
    UseWinColors = 1;
    ScaleX = ScaleY = 1.0f;
    EXPECT_TRUE(RenderFontWindow());
    UseWinColors = 0;
    return picture();
  };
  for (COLORREF back : {0xFFFFFFu, 0x00FFFFu}) {
    SCOPED_TRACE(back);
    ReleaseKeptGlyphSurface();
    const auto fresh = render(15, back);
    render(16, back);
    EXPECT_EQ(render(15, back), fresh);
    // After the large window on another background, too.
    render(16, back == 0xFFFFFFu ? 0x00FFFFu : 0xFFFFFFu);
    EXPECT_EQ(render(15, back), fresh);
  }
}

TEST_F(RenderTest, AListTooWideForABitmapIsAFailureAndLeavesNoOldPicture) {
  // An older picture in the work slot, then a bar whose right end lies at the
  // last position a list may hold and a dot left of the content origin: the
  // capture from the dot to the bar is wider than a bitmap may be.
  Bmp[20] = vforms::Picture::New(5, 5);
  ASSERT_FALSE(Bmp[20].Empty());
  ASSERT_TRUE(BuildFontWindowFromBoxes(
      {{std::string(cp932::kHBar), 31000, 0, 1767, 8}, {std::string(cp932::kVBar), -100, 0, 8, 8}}));
  ScaleX = ScaleY = 1.0f;
  EXPECT_FALSE(RenderFontWindow());
  EXPECT_GT(ListW, 32767);
  EXPECT_TRUE(Bmp[20].Empty());
}

namespace {

std::vector<std::uint8_t> TextBytes(std::string_view text, float size, int x, int y, std::int16_t weight, int italic,
                                    std::string_view face, int charSet) {
  TextElement t{};
  SetTextField(t.Text, text);
  t.FontSize = size;
  t.Weight = weight;
  t.Italic = static_cast<std::int16_t>(italic);
  SetTextField(t.Face, face);
  t.CharSet = static_cast<std::uint8_t>(charSet);
  return progstart::TextElementRecord(progstart::TextHeader(x, y, 20, 30, kKindCharacter, 0), t);
}

std::vector<std::uint8_t> LineBytes(int kind, int x, int y, int w, int h, int thickness) {
  TextElement t{};
  SetTextField(t.Face, kind == kKindSquareRoot ? kFaceRoot : kFaceHBar);
  return progstart::TextElementRecord(
      progstart::TextHeader(x, y, w, h, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(thickness)), t);
}

std::vector<std::uint8_t> ImageBytes(int pw, int ph, int x, int y, int w, int h) {
  std::vector<std::uint8_t> e = progstart::ImageElementRecord(pw, ph, x, y, w, h);
  for (std::size_t i = kBitmapPixelOffset; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return e;
}

}  // namespace

// The renderer draws into memory and copies each glyph's ink box from the glyph
// surface in blocks of rows; drawn with the element drawing straight onto a
// device context instead (glyphs copied with BitBlt), the same list gives the
// same pixels, in black on white and in a window's own colours.
TEST_F(RenderTest, TheRenderingInMemoryEqualsTheDrawingOnADeviceContext) {
  const std::string_view gothic = kFaceGothic, times = kFaceTimes;
  std::vector<std::vector<std::vector<std::uint8_t>>> lists;
  for (float size : {8.0f, 22.0f, 72.0f, 150.0f, 400.0f})
    lists.push_back({TextBytes("x", size, 0, 0, 0, 1, times, 0), TextBytes("W", size, 5, 3, 700, 0, times, 0),
                     TextBytes("\x82\xA0", size, 3, 7, 0, 0, gothic, 128),
                     TextBytes("ab+1", size, 11, 2, 700, 1, times, 0)});
  lists.push_back({TextBytes("\x81\x93", 40, 0, 0, 0, 0, gothic, 128), LineBytes(kKindSquareRoot, 30, 0, 60, 40, 101),
                   LineBytes(kKindHorizontalBar, 0, 45, 225, 8, 2), LineBytes(kKindVerticalBar, 230, 0, 9, 50, 3),
                   ImageBytes(12, 9, 100, 60, 30, 20), ImageBytes(40, 30, 140, 60, 13, 70),
                   TextBytes("y", 30, 250, 10, 0, 1, times, 0)});
  for (int thickness : {1, 2, 3, 101})
    lists.push_back({LineBytes(kKindSquareRoot, 0, 0, 300, 400, thickness),
                     TextBytes("f", 300, 20, 20, 0, 1, times, 0)});
  WorkFileCapture = false;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    for (bool own : {false, true}) {
      SCOPED_TRACE(std::to_string(k) + (own ? " in its colours" : ""));
      std::vector<std::uint8_t> list;
      for (const auto& e : lists[k]) list.insert(list.end(), e.begin(), e.end());
      progstart::SetWindowLists(15, list, static_cast<int>(lists[k].size()), kTypeText | kTypeBitmap);
      WinRec[15].Origin = own ? kOriginComposed : kOriginTextEntry;
      WinRec[15].States[1].InkColorRef = own ? 0x2040C0 : 0;
      WinRec[15].States[1].BackColorRef = own ? 0xE0F0D0 : 0xFFFFFF;
      ASSERT_TRUE(RenderFontWindowUnscaled());
      const std::vector<std::uint32_t> memory = Bmp[20].Pixels();
      const int w = ListW, h = ListH;
      ASSERT_EQ(memory.size(), static_cast<std::size_t>(w) * h);
      // The same list onto a device context large enough for all of it.
      ScaleX = ScaleY = 1.0f;
      CreateGlyphSurface();
      ScaleElementList();
      vforms::Picture onDc = vforms::Picture::New(w + 40, h + 40, static_cast<COLORREF>(BackColor));
      const HDC dc = vplat::CreateCompatibleDC(0);
      const HGDIOBJ old = vplat::SelectObject(dc, onDc.Handle());
      DrawDC = dc;
      ASSERT_TRUE(DrawElementList());
      FreeGlyphSurface();
      vplat::SelectObject(dc, old);
      vplat::DeleteDC(dc);
      const std::vector<std::uint32_t> drawn = onDc.Pixels();
      int differ = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          differ += memory[static_cast<std::size_t>(y) * w + x] != drawn[static_cast<std::size_t>(y) * (w + 40) + x];
      EXPECT_EQ(differ, 0) << w << " x " << h;
      Bmp[20].Release();
    }
  }
  WorkFileCapture = true;
}
