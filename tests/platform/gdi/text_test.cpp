// Fonts and text: face names through fonts.conf, heights, glyph metrics
// against the pixels drawn, extents, weight and slant, smoothing, decoration.
// Structure only (boxes, advances, which pixels are ink), not glyph pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/core/cputime.h"
#include "tests/platform/gdi/gdi_fixture.h"

namespace {

// Face names as the program spells them (CP932).
const std::string kPGothic = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック
const std::string kGothic = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";          // ＭＳ ゴシック
const std::string kMincho = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";                          // ＭＳ 明朝
const std::string kSum = "\x87\x94";                                                          // ∑

std::string FileOf(const std::string& face, int weight = FW_NORMAL, bool italic = false) {
  std::string f = ResolvedFontFile(face, weight, italic);
  if (f.empty()) return f;
  return std::filesystem::canonical(f).filename().string();
}

TEST(Fonts, FaceNamesMapToTheInstalledFonts) {
  EXPECT_EQ(FileOf("MS UI Gothic"), "ipagp.ttf");
  EXPECT_EQ(FileOf(kPGothic), "ipagp.ttf");
  EXPECT_EQ(FileOf(kGothic), "ipag.ttf");
  EXPECT_EQ(FileOf("System"), "ipag.ttf");
  EXPECT_EQ(FileOf(kMincho), "ipam.ttf");
  EXPECT_EQ(FileOf("Times New Roman"), "LiberationSerif-Regular.ttf");
  EXPECT_EQ(FileOf("Times New Roman", FW_BOLD), "LiberationSerif-Bold.ttf");
  EXPECT_EQ(FileOf("Times New Roman", FW_NORMAL, true), "LiberationSerif-Italic.ttf");
}

struct Font {
  HFONT h;
  Font(int height, const std::string& face, int weight = 0, bool italic = false,
       BYTE charset = SHIFTJIS_CHARSET, bool underline = false, bool strike = false)
      : h(CreateFontA(height, 0, 0, 0, weight, italic, underline, strike, charset, 0, 0,
                      DEFAULT_QUALITY, 0, face.c_str())) {}
  ~Font() { DeleteObject(h); }
};

// Draws `text` at (10, 10) black on white and returns the box of every
// pixel that is not white (left, top, right, bottom inclusive).
struct Drawn {
  RECT ink{1 << 20, 1 << 20, -1, -1};
  bool any() const { return ink.right >= 0; }
};

Drawn Draw(MemSurface& s, HFONT f, const std::string& text) {
  HGDIOBJ old = SelectObject(s.dc, f);
  SetTextColor(s.dc, RGB(0, 0, 0));
  SetBkColor(s.dc, RGB(255, 255, 255));
  RECT all{0, 0, s.w, s.h};
  ExtTextOutA(s.dc, 10, 10, ETO_OPAQUE, &all, text.data(), static_cast<UINT>(text.size()), nullptr);
  SelectObject(s.dc, old);
  Drawn d;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (s.At(x, y) != RGB(255, 255, 255)) {
        d.ink.left = std::min<LONG>(d.ink.left, x);
        d.ink.top = std::min<LONG>(d.ink.top, y);
        d.ink.right = std::max<LONG>(d.ink.right, x);
        d.ink.bottom = std::max<LONG>(d.ink.bottom, y);
      }
  return d;
}

TEST(Fonts, PositiveHeightIsTheCellAndNegativeTheEm) {
  MemSurface s(10, 10);
  for (int h : {12, 16, 22, 40}) {
    for (const std::string& face : {std::string("Times New Roman"), std::string("MS UI Gothic"), kMincho}) {
      Font f(h, face);
      SelectObject(s.dc, f.h);
      TEXTMETRICA tm;
      ASSERT_TRUE(GetTextMetricsA(s.dc, &tm));
      EXPECT_EQ(tm.tmHeight, h) << face << " " << h;
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, h);
      EXPECT_GT(tm.tmAscent, tm.tmDescent);
      EXPECT_GE(tm.tmInternalLeading, 0);
      Font em(-h, face);
      SelectObject(s.dc, em.h);
      ASSERT_TRUE(GetTextMetricsA(s.dc, &tm));
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, h) << face << " em " << h;
      SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    }
  }
}

TEST(Fonts, GlyphMetricsBoxTheInkDrawnAtTheCellCorner) {
  // The renderer's rule: the ink box of one character drawn with its cell's
  // top-left at (10, 10) is origin.x + 10, tmAscent - origin.y + 10, black box.
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  struct Case {
    std::string face;
    BYTE charset;
    bool italic;
    std::string ch;
  } cases[] = {
      {"Times New Roman", ANSI_CHARSET, true, "x"}, {"Times New Roman", ANSI_CHARSET, true, "f"},
      {"Times New Roman", ANSI_CHARSET, false, "g"}, {"MS UI Gothic", SHIFTJIS_CHARSET, false, kSum},
      {kMincho, SHIFTJIS_CHARSET, false, "\x82\xA0"},  // あ
      {kMincho, SHIFTJIS_CHARSET, true, "A"},           // slanted without an italic face
  };
  for (const Case& c : cases) {
    MemSurface s(120, 100);
    Font f(40, c.face, 0, c.italic, c.charset);
    Drawn d = Draw(s, f.h, c.ch);
    ASSERT_TRUE(d.any()) << c.face;
    SelectObject(s.dc, f.h);
    TEXTMETRICA tm;
    GetTextMetricsA(s.dc, &tm);
    unsigned code = c.ch.size() == 2 ? (static_cast<unsigned char>(c.ch[0]) << 8) |
                                           static_cast<unsigned char>(c.ch[1])
                                     : static_cast<unsigned char>(c.ch[0]);
    GLYPHMETRICS gm;
    ASSERT_NE(GetGlyphOutline(s.dc, code, GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    int left = gm.gmptGlyphOrigin.x + 10, top = tm.tmAscent - gm.gmptGlyphOrigin.y + 10;
    int right = left + static_cast<int>(gm.gmBlackBoxX) - 1;
    int bottom = top + static_cast<int>(gm.gmBlackBoxY) - 1;
    // The ink lies inside the box and reaches (within a pixel of faint
    // coverage, for slanted outlines) each of its edges.
    std::string what = c.face + " " + c.ch;
    EXPECT_GE(d.ink.left, left) << what;
    EXPECT_LE(d.ink.left, left + 1) << what;
    EXPECT_GE(d.ink.top, top) << what;
    EXPECT_LE(d.ink.top, top + 1) << what;
    EXPECT_LE(d.ink.right, right) << what;
    EXPECT_GE(d.ink.right, right - 1) << what;
    EXPECT_LE(d.ink.bottom, bottom) << what;
    EXPECT_GE(d.ink.bottom, bottom - 1) << what;
    if (!c.italic || c.face == "Times New Roman") {  // outlines as the face has them: exact
      EXPECT_EQ(d.ink.left, left) << what;
      EXPECT_EQ(d.ink.top, top) << what;
      EXPECT_EQ(d.ink.right, right) << what;
      EXPECT_EQ(d.ink.bottom, bottom) << what;
    }
    EXPECT_GT(gm.gmCellIncX, 0);
    EXPECT_EQ(gm.gmCellIncY, 0);
  }
}

TEST(Fonts, ItalicOverhangAndDescenders) {
  MemSurface s(10, 10);
  Font f(40, "Times New Roman", 0, true, ANSI_CHARSET);
  SelectObject(s.dc, f.h);
  GLYPHMETRICS j_, g_;
  TEXTMETRICA tm;
  GetTextMetricsA(s.dc, &tm);
  ASSERT_NE(GetGlyphOutline(s.dc, 'j', GGO_METRICS, &j_, 0, nullptr, nullptr), GDI_ERROR);
  ASSERT_NE(GetGlyphOutline(s.dc, 'g', GGO_METRICS, &g_, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_LT(j_.gmptGlyphOrigin.x, 0);  // the italic j reaches left of its cell
  EXPECT_GT(static_cast<int>(g_.gmBlackBoxY) - g_.gmptGlyphOrigin.y, 0);  // below the baseline
  EXPECT_LE(static_cast<int>(g_.gmBlackBoxY) - g_.gmptGlyphOrigin.y, tm.tmDescent);
  // A blank has a one-pixel box.
  GLYPHMETRICS sp;
  ASSERT_NE(GetGlyphOutline(s.dc, ' ', GGO_METRICS, &sp, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(sp.gmBlackBoxX, 1u);
  EXPECT_EQ(sp.gmBlackBoxY, 1u);
  EXPECT_GT(sp.gmCellIncX, 0);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetGlyphOutline(s.dc, 'f', GGO_BITMAP, &j_, 0, nullptr, nullptr), GDI_ERROR);
}

TEST(Fonts, ExtentIsTheSumOfAdvancesByCellHeight) {
  MemSurface s(10, 10);
  for (const std::string& face : {std::string("Times New Roman"), kMincho, std::string("MS UI Gothic")}) {
    Font f(22, face);
    SelectObject(s.dc, f.h);
    std::string text = "ab" + kSum + "x";
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32A(s.dc, text.c_str(), static_cast<int>(text.size()), &sz));
    EXPECT_EQ(sz.cy, 22);
    int sum = 0;
    for (unsigned code : {unsigned('a'), unsigned('b'), 0x8794u, unsigned('x')}) {
      GLYPHMETRICS gm;
      GetGlyphOutline(s.dc, code, GGO_METRICS, &gm, 0, nullptr, nullptr);
      sum += gm.gmCellIncX;
    }
    EXPECT_EQ(sz.cx, sum) << face;
    SIZE empty;
    ASSERT_TRUE(GetTextExtentPoint32A(s.dc, "", 0, &empty));
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, 22);
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  }
}

TEST(Fonts, BoldWidensAndItalicSlants) {
  for (const std::string& face : {kMincho, std::string("Times New Roman")}) {
    MemSurface a(200, 80), b(200, 80), c(200, 80);
    Font normal(40, face, FW_NORMAL), bold(40, face, FW_BOLD), italic(40, face, 0, true);
    Drawn dn = Draw(a, normal.h, "III"), db = Draw(b, bold.h, "III"), di = Draw(c, italic.h, "III");
    int inkN = 0, inkB = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 200; ++x) {
        inkN += a.At(x, y) == RGB(0, 0, 0);
        inkB += b.At(x, y) == RGB(0, 0, 0);
      }
    EXPECT_GT(inkB, inkN * 5 / 4) << face;
    // Slanted strokes lean right: the top row's ink starts right of the bottom row's.
    auto firstInk = [&](MemSurface& s, int y) {
      for (int x = 0; x < s.w; ++x)
        if (s.At(x, y) == RGB(0, 0, 0)) return x;
      return -1;
    };
    auto lean = [&](MemSurface& s, const Drawn& d) {
      int q = (d.ink.bottom - d.ink.top) / 4;
      return firstInk(s, d.ink.top + q) - firstInk(s, d.ink.bottom - q);
    };
    EXPECT_LE(std::abs(lean(a, dn)), 1) << face;
    EXPECT_GE(lean(c, di), 2) << face;
    (void)db;
  }
}

TEST(Fonts, GreyscaleSmoothingBlendsInkOverTheBackground) {
  MemSurface s(120, 60);
  Font f(30, kMincho);
  HGDIOBJ old = SelectObject(s.dc, f.h);
  SetTextColor(s.dc, RGB(255, 0, 0));
  SetBkColor(s.dc, RGB(0, 0, 255));
  std::string text = "\x82\xA0" "A";
  auto draw = [&] {
    RECT all{0, 0, s.w, s.h};
    ExtTextOutA(s.dc, 4, 4, ETO_OPAQUE, &all, text.data(), static_cast<UINT>(text.size()), nullptr);
  };
  auto count = [&](int& pure, int& mixed) {
    pure = mixed = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        COLORREF c = s.At(x, y);
        ASSERT_EQ(GetGValue(c), 0);
        EXPECT_NEAR(GetRValue(c) + GetBValue(c), 255, 1);  // on the line from back to ink
        if (c == RGB(255, 0, 0)) ++pure;
        else if (c != RGB(0, 0, 255)) ++mixed;
      }
  };
  int pure, mixed;
  draw();
  count(pure, mixed);
  EXPECT_GT(pure, 0);
  EXPECT_GT(mixed, 0);
  BOOL on = FALSE;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &on, 0));
  EXPECT_TRUE(on);
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETFONTSMOOTHING, 0, nullptr, 0));
  draw();
  count(pure, mixed);
  EXPECT_GT(pure, 0);
  EXPECT_EQ(mixed, 0);
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, 1, nullptr, 0);
  SelectObject(s.dc, old);
}

TEST(Fonts, BackgroundModesUnderlineAndStrikeOut) {
  MemSurface s(200, 60, RGB(0, 255, 0));
  Font plain(30, "Times New Roman", 0, false, ANSI_CHARSET);
  Font deco(30, "Times New Roman", 0, false, ANSI_CHARSET, true, true);
  SetBkColor(s.dc, RGB(255, 255, 255));
  SelectObject(s.dc, plain.h);
  SetBkMode(s.dc, TRANSPARENT);
  TextOutA(s.dc, 5, 5, "ab", 2);
  EXPECT_EQ(s.At(5, 5), RGB(0, 255, 0));  // the cell's corner keeps what was there
  SetBkMode(s.dc, OPAQUE);
  TextOutA(s.dc, 5, 5, "ab", 2);
  EXPECT_EQ(s.At(5, 5), RGB(255, 255, 255));  // the cell is filled with the background
  SIZE sz;
  GetTextExtentPoint32A(s.dc, "ab", 2, &sz);
  EXPECT_EQ(s.At(5 + sz.cx, 5), RGB(0, 255, 0));  // and nothing beyond it
  EXPECT_EQ(s.At(5, 5 + sz.cy), RGB(0, 255, 0));
  // Underline and strike-out: full rows of ink across the extent.
  MemSurface u(200, 60);
  SelectObject(u.dc, deco.h);
  TEXTMETRICA tm;
  GetTextMetricsA(u.dc, &tm);
  TextOutA(u.dc, 5, 5, "ab", 2);
  int fullRows = 0, belowBaseline = 0;
  for (int y = 0; y < u.h; ++y) {
    bool full = true;
    for (int x = 5; x < 5 + sz.cx; ++x) full = full && u.At(x, y) == RGB(0, 0, 0);
    if (full) {
      ++fullRows;
      if (y >= 5 + tm.tmAscent) ++belowBaseline;
    }
  }
  EXPECT_GE(fullRows, 2);
  EXPECT_GE(belowBaseline, 1);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(u.dc, GetStockObject(SYSTEM_FONT));
}

TEST(Fonts, MissingGlyphsComeFromAnotherFace) {
  // Half-width katakana and kanji in the Latin face still draw.
  for (const std::string& text : {std::string("\xB1"), std::string("\x8E\x9A")}) {  // ｱ, 字
    MemSurface s(80, 60);
    Font f(30, "Times New Roman", 0, false, ANSI_CHARSET);
    EXPECT_TRUE(Draw(s, f.h, text).any());
  }
}

TEST(Fonts, FaceNameKeptByteForByte) {
  Font f(16, kMincho);
  LOGFONTA lf;
  ASSERT_EQ(GetObjectA(f.h, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::string(lf.lfFaceName), kMincho);
  EXPECT_EQ(lf.lfHeight, 16);
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
  MemSurface s(4, 4);
  SelectObject(s.dc, f.h);
  char face[LF_FACESIZE];
  GetTextFaceA(s.dc, sizeof face, face);
  EXPECT_EQ(std::string(face), kMincho);
  EXPECT_FALSE(DeleteObject(f.h));  // selected
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
}

}  // namespace

namespace {

TEST(Fonts, EscapementTurnsTheBaseline) {
  // 90 degrees: the text runs upward from the given point.
  MemSurface flat(300, 300), up(300, 300);
  Font a(30, "Times New Roman", 0, false, ANSI_CHARSET);
  HFONT turned = CreateFontA(30, 0, 900, 900, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY, 0,
                             "Times New Roman");
  Drawn df = Draw(flat, a.h, "Velmora");
  HGDIOBJ old = SelectObject(up.dc, turned);
  SetBkMode(up.dc, TRANSPARENT);
  TextOutA(up.dc, 100, 250, "Velmora", 7);
  SelectObject(up.dc, old);
  DeleteObject(turned);
  RECT ink{1 << 20, 1 << 20, -1, -1};
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x)
      if (up.At(x, y) != RGB(255, 255, 255)) {
        ink.left = std::min<LONG>(ink.left, x);
        ink.top = std::min<LONG>(ink.top, y);
        ink.right = std::max<LONG>(ink.right, x);
        ink.bottom = std::max<LONG>(ink.bottom, y);
      }
  int flatW = df.ink.right - df.ink.left, flatH = df.ink.bottom - df.ink.top;
  EXPECT_NEAR(ink.bottom - ink.top, flatW, 3);
  EXPECT_NEAR(ink.right - ink.left, flatH, 3);
  EXPECT_LE(ink.bottom, 250);  // above the start point
  EXPECT_GE(ink.left, 100);    // the cell's top lies left of the baseline, at x = 100
}

TEST(Fonts, UnknownFacesFallBackByCharacterSet) {
  MemSurface s(80, 60);
  Font jp(30, "No Such Face", 0, false, SHIFTJIS_CHARSET);
  EXPECT_TRUE(Draw(s, jp.h, "\x82\xA0").any());  // あ
  std::string file = ResolvedFontFile("No Such Face");
  EXPECT_FALSE(file.empty());
  SelectObject(s.dc, jp.h);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(s.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 30);
  EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
}

}  // namespace

namespace {

TEST(Fonts, ManySizesAndAbsurdHeights) {
  MemSurface s(120, 120);
  for (int h = 5; h < 110; ++h) {  // more sizes than the layer keeps at once
    Font f(h, h % 2 ? "Times New Roman" : "MS UI Gothic");
    SelectObject(s.dc, f.h);
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32A(s.dc, "Ab", 2, &sz));
    EXPECT_EQ(sz.cy, h);
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  }
  Font huge(1000000, "Times New Roman");
  SelectObject(s.dc, huge.h);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(s.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 4096);  // the largest cell kept
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
}

// Glyphs not yet loaded are not loaded past the thread's deadline of
// processor time: measuring thousands of new kanji gives up there, and the
// glyphs loaded before it are still measured. Without a deadline they load.
TEST(Fonts, NewGlyphsAreNotLoadedPastTheThreadsDeadline) {
  MemSurface s(40, 40);
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm;
  auto measure = [&](int size, UINT code) {
    Font f(size, kMincho, FW_BOLD, true);
    SelectObject(s.dc, f.h);
    const bool ok = GetGlyphOutline(s.dc, code, GGO_METRICS, &gm, 0, nullptr, &identity) != GDI_ERROR;
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    return ok;
  };
  // 2820 kanji of the first level (lead bytes 0x89 to 0x97) at ten sizes:
  // 28,200 glyphs, a few hundred milliseconds of loading.
  constexpr int kGlyphs = 28200;
  auto size = [](int n) { return 12 + n / 2820; };
  auto kanji = [](int n) {
    const int cell = n % 2820 % 188;
    return static_cast<UINT>(((0x89 + n % 2820 / 188) << 8) | (0x40 + cell + (cell >= 0x3F)));
  };
  const std::size_t loaded = GetFontCacheStats().glyphsLoaded;
  int measured = 0;
  {
    const CpuDeadline deadline(30'000'000);
    while (measured < kGlyphs && measure(size(measured), kanji(measured))) ++measured;
    EXPECT_TRUE(PastCpuDeadline());
    EXPECT_TRUE(measure(size(0), kanji(0)));  // loaded before the deadline
  }
  EXPECT_LT(measured, kGlyphs);
  EXPECT_EQ(GetFontCacheStats().glyphsLoaded - loaded, static_cast<std::size_t>(measured));
  EXPECT_TRUE(measure(size(measured), kanji(measured)));
}

// More sizes than the layer keeps: the one used least recently goes, one at
// a time, and each face file is opened once for all of them.
TEST(Fonts, SizesGoLeastRecentlyUsedFirstOneAtATime) {
  MemSurface s(40, 40);
  auto use = [&](int em) {
    Font f(-em, "Times New Roman");
    SelectObject(s.dc, f.h);
    SIZE sz;
    EXPECT_TRUE(GetTextExtentPoint32A(s.dc, "A", 1, &sz));
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  };
  const int first = 1000, kept = static_cast<int>(kFontInstancesKept);
  for (int em = first; em < first + kept; ++em) use(em);
  const FontCacheStats full = GetFontCacheStats();
  EXPECT_EQ(full.instances, kFontInstancesKept);
  use(first);  // kept: made no more
  EXPECT_EQ(GetFontCacheStats().instancesMade, full.instancesMade);
  use(first + kept);  // one more: the least recently used, first + 1, goes
  EXPECT_EQ(GetFontCacheStats().instancesMade, full.instancesMade + 1);
  EXPECT_EQ(GetFontCacheStats().instances, kFontInstancesKept);
  use(first);
  EXPECT_EQ(GetFontCacheStats().instancesMade, full.instancesMade + 1);
  use(first + 1);
  EXPECT_EQ(GetFontCacheStats().instancesMade, full.instancesMade + 2);
  EXPECT_EQ(GetFontCacheStats().faceFilesOpened, full.faceFilesOpened);
}

// A glyph far larger than the surface it is drawn on is rendered only where
// it lands, and no glyph's pixels beyond the most the layer keeps stay.
TEST(Fonts, AHugeGlyphIsRenderedOnlyWhereItLands) {
  MemSurface s(1000, 1000);  // a small part of the glyph's 3900 x 3000
  Font f(4000, kMincho, FW_BOLD, true);
  const Drawn d = Draw(s, f.h, "\x88\x9F");
  EXPECT_TRUE(d.any());
  const FontCacheStats st = GetFontCacheStats();
  EXPECT_LE(st.largestRender, std::size_t{1} << 20);
  EXPECT_LE(st.keptCoverageBytes, std::size_t{16} << 20);
}

}  // namespace

namespace {

TEST(Fonts, BackslashByteInJapaneseAndLatinFaces) {
  // Byte 0x5C: the Japanese faces draw it as the yen sign, as the Japanese
  // system fonts do; the Latin face draws a backslash.
  MemSurface jp(60, 60), latin(60, 60);
  Font j(40, kMincho, 0, false, SHIFTJIS_CHARSET), t(40, "Times New Roman", 0, false, ANSI_CHARSET);
  Draw(jp, j.h, "\\");
  Draw(latin, t.h, "\\");
  // The yen sign has horizontal bars; a backslash has no long row of ink.
  auto longestRow = [](MemSurface& s) {
    int best = 0;
    for (int y = 0; y < 60; ++y) {
      int run = 0;
      for (int x = 0; x < 60; ++x) {
        run = s.At(x, y) != RGB(255, 255, 255) ? run + 1 : 0;
        best = std::max(best, run);
      }
    }
    return best;
  };
  EXPECT_GE(longestRow(jp), 15);
  EXPECT_LE(longestRow(latin), 8);
}

}  // namespace

namespace {

// The fonts a text in a font is drawn with, by the layer's keys.
std::vector<FontUsed> UsedFor(int height, const std::string& face, const std::string& text, BYTE charset) {
  MemSurface s(10, 10);
  Font f(height, face, 0, false, charset);
  SelectObject(s.dc, f.h);
  std::vector<FontUsed> used = FontsUsedFor(s.dc, text.data(), static_cast<int>(text.size()));
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  return used;
}

// A character the face lacks is drawn from a fallback face, an instance of
// its own at each size: the fonts listed for it are the face's and the
// fallback's, and drawing it makes what they name and no more.
TEST(Fonts, TheFontsOfATextIncludeTheFaceItFallsBackTo) {
  const std::string kanji = "\x8E\x9A";  // 字
  const std::vector<FontUsed> latin = UsedFor(30, "Times New Roman", "x", ANSI_CHARSET);
  ASSERT_EQ(latin.size(), 1u);
  const std::vector<FontUsed> fallen = UsedFor(30, "Times New Roman", kanji, ANSI_CHARSET);
  ASSERT_EQ(fallen.size(), 2u);
  EXPECT_EQ(fallen[0].instance, latin[0].instance);
  EXPECT_NE(fallen[1].instance, fallen[0].instance);
  EXPECT_NE(fallen[1].faceMatch, fallen[0].faceMatch);
  // Another size: another fallback instance.
  const std::vector<FontUsed> other = UsedFor(31, "Times New Roman", kanji, ANSI_CHARSET);
  ASSERT_EQ(other.size(), 2u);
  EXPECT_NE(other[1].instance, fallen[1].instance);
  // The kanji in a Japanese face needs no other.
  EXPECT_EQ(UsedFor(30, kMincho, kanji, SHIFTJIS_CHARSET).size(), 1u);
  // At sizes not seen before, drawing the kanji makes the two instances named.
  MemSurface s(200, 200);
  const std::size_t made = GetFontCacheStats().instancesMade;
  for (int h = 170; h < 270; h += 10) {
    Font f(h, "Times New Roman", 0, false, ANSI_CHARSET);
    EXPECT_TRUE(Draw(s, f.h, kanji).any());
  }
  EXPECT_EQ(GetFontCacheStats().instancesMade, made + 20);
}

// Two fonts the layer draws alike have one key: fields it does not use are
// left out, heights beyond the largest are that height.
TEST(Fonts, OneKeyForFontsDrawnAlike) {
  auto key = [](int height, int weight, BYTE italic, BYTE underline, int orientation, BYTE charset) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfOrientation = orientation;
    lf.lfCharSet = charset;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    return FontRequestKey(lf);
  };
  const std::string plain = key(30, 0, 0, 0, 0, ANSI_CHARSET);
  EXPECT_EQ(key(30, FW_NORMAL, 0, 0, 0, ANSI_CHARSET), plain);
  EXPECT_EQ(key(30, 0, 0, 1, 0, ANSI_CHARSET), plain);
  EXPECT_EQ(key(30, 0, 0, 0, 900, ANSI_CHARSET), plain);
  EXPECT_EQ(key(kMaxFontHeight + 1, 0, 0, 0, 0, ANSI_CHARSET), key(30000, 0, 0, 0, 0, ANSI_CHARSET));
  EXPECT_NE(key(31, 0, 0, 0, 0, ANSI_CHARSET), plain);
  EXPECT_NE(key(30, FW_BOLD, 0, 0, 0, ANSI_CHARSET), plain);
  EXPECT_NE(key(30, 0, 1, 0, 0, ANSI_CHARSET), plain);
  EXPECT_NE(key(30, 0, 0, 0, 0, SHIFTJIS_CHARSET), plain);
}

// The layer keeps the last kFaceMatchesKept face matches: one more made,
// the least recently used goes, and asked for again it is made afresh.
TEST(Fonts, FaceMatchesGoLeastRecentlyUsedFirst) {
  auto ask = [](int n) {
    MemSurface s(10, 10);
    Font f(20, "Face " + std::to_string(500000 + n));
    SelectObject(s.dc, f.h);
    SIZE sz;
    EXPECT_TRUE(GetTextExtentPoint32A(s.dc, "x", 1, &sz));
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  };
  const int kept = static_cast<int>(kFaceMatchesKept);
  for (int n = 0; n < kept + 10; ++n) ask(n);
  const FontCacheStats full = GetFontCacheStats();
  EXPECT_EQ(full.faceMatches, kFaceMatchesKept);
  ask(kept + 9);  // kept
  EXPECT_EQ(GetFontCacheStats().faceMatchesMade, full.faceMatchesMade);
  ask(0);  // gone long ago
  EXPECT_EQ(GetFontCacheStats().faceMatchesMade, full.faceMatchesMade + 1);
  EXPECT_EQ(GetFontCacheStats().faceMatches, kFaceMatchesKept);
}

// Glyphs small enough to keep are kept up to kKeptCoverageBytes over all
// sizes; past that the least recently used sizes give theirs back, and a
// glyph drawn again is drawn as before.
TEST(Fonts, KeptGlyphsStayWithinTheirTotal) {
  MemSurface s(520, 520);
  auto rows = [&] {
    std::vector<COLORREF> px;
    for (int y = 0; y < s.h; y += 3)
      for (int x = 0; x < s.w; x += 3) px.push_back(s.At(x, y));
    return px;
  };
  std::vector<COLORREF> first;
  std::size_t kept = 0;
  for (int i = 0; i < 150; ++i) {  // some 160 KB a glyph, 24 MB in all
    Font f(500 - i % 7, kMincho);
    const std::string kanji{'\x88', static_cast<char>(0x9F + i % 94)};
    const std::size_t before = GetFontCacheStats().keptCoverageBytes;
    ASSERT_TRUE(Draw(s, f.h, kanji).any());
    if (i == 0) first = rows();
    const FontCacheStats st = GetFontCacheStats();
    EXPECT_LE(st.keptCoverageBytes, kKeptCoverageBytes);
    if (st.keptCoverageBytes > before) kept += st.keptCoverageBytes - before;
  }
  EXPECT_GT(kept, kKeptCoverageBytes);  // more was kept than may stay
  EXPECT_GT(GetFontCacheStats().keptCoverageBytes, kKeptCoverageBytes - kMaxKeptGlyphBytes);
  Font f(500, kMincho);
  Draw(s, f.h, "\x88\x9F");
  EXPECT_EQ(rows(), first);
}

}  // namespace
