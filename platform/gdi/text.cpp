// Fonts and text through FreeType and fontconfig.
//
// A font object keeps its LOGFONTA. When it is first used, the face name is
// resolved through fontconfig (system configuration plus the program's
// fonts.conf, which maps the Windows face names to installed fonts) and a
// sized instance is made:
// - a positive height is the character-cell height: the em is
//   height * unitsPerEm / (winAscent + winDescent), the ascent is the scaled
//   winAscent and the descent the rest, so tmHeight equals the height asked;
// - a negative height is the em height; ascent and descent are scaled from it;
// - weight 600 and above is bold: the face's bold style, else the outlines are
//   emboldened; italic takes the italic style, else the outlines are slanted.
// Glyphs are hinted outlines rendered with 256-level coverage and blended in
// the text colour over what lies below (the background colour when opaque).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/core/cp932.h"
#include "platform/core/paths.h"
#include "platform/gdi/objects.h"

namespace vplat::gdi {
namespace {

bool g_smoothing = true;
constexpr LONG kMaxFontHeight = 4096;
constexpr size_t kMaxInstances = 64;

struct Glyph {
  int advance = 0;                 // pixels along the baseline
  long xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // hinted outline's box, 26.6, y up
  int left = 0, top = 0;           // bitmap position: left of origin, top above baseline
  int w = 0, h = 0;
  std::vector<std::uint8_t> cov;   // w * h coverage 0..255
};

struct Instance {
  FT_Face face = nullptr;
  int ppem = 1;
  double xScale = 1.0;       // width asked / natural width
  bool embolden = false;
  bool oblique = false;
  bool mono = false;
  double angle = 0;          // escapement, radians, counter-clockwise
  int emboldenPx = 0;
  // Metrics in pixels.
  int height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
  int underlinePos = 0, underlineThick = 1, strikePos = 0, strikeThick = 1;
  bool fixedPitch = false;
  std::unordered_map<FT_UInt, Glyph> glyphs;
  ~Instance() {
    if (face) FT_Done_Face(face);
  }
};

struct Engine {
  FT_Library ft = nullptr;
  FcConfig* fc = nullptr;
  std::map<std::string, std::unique_ptr<Instance>> instances;  // by key
  std::unordered_map<HFONT, Instance*> byFont;
  ~Engine() {
    instances.clear();
    if (ft) FT_Done_FreeType(ft);
    if (fc) FcConfigDestroy(fc);
  }
};

Engine& E() {
  static Engine e;
  if (!e.ft) {
    FT_Init_FreeType(&e.ft);
    e.fc = FcInitLoadConfigAndFonts();
    std::string conf = ProgramDir() + "/fonts.conf";
    bool present = std::filesystem::exists(conf);
    if (e.fc && present) FcConfigParseAndLoad(e.fc, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue);
    if (!present)
      std::fprintf(stderr, "velmora: %s not found; Windows face names fall back to fontconfig's defaults\n",
                   conf.c_str());
  }
  return e;
}

struct Match {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

bool MatchFace(const std::string& familyUtf8, int weight, bool italic, bool japanese, Match& m) {
  Engine& e = E();
  if (!e.fc) return false;
  FcPattern* pat = FcPatternCreate();
  if (!familyUtf8.empty())
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? FW_NORMAL : weight));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  if (japanese) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(e.fc, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* found = FcFontMatch(e.fc, pat, &res);
  FcPatternDestroy(pat);
  if (!found) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    m.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &m.weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &m.slant);
  }
  FcPatternDestroy(found);
  return ok;
}

// Matching is slow next to drawing; the same request always gives the same face.
bool FindFace(const std::string& familyUtf8, int weight, bool italic, bool japanese, Match& m) {
  static std::map<std::string, std::pair<bool, Match>> cache;
  std::string key = familyUtf8 + "#" + std::to_string(weight) + (italic ? "i" : "") + (japanese ? "j" : "");
  auto it = cache.find(key);
  if (it == cache.end()) {
    Match found;
    bool ok = MatchFace(familyUtf8, weight, italic, japanese, found);
    it = cache.emplace(key, std::make_pair(ok, found)).first;
  }
  m = it->second.second;
  return it->second.first;
}

std::string FaceUtf8(const LOGFONTA& lf) {
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  return Cp932ToUtf8(face);
}

Instance* Realize(const LOGFONTA& lf) {
  Engine& e = E();
  int weight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
  bool bold = weight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  bool mono = lf.lfQuality == NONANTIALIASED_QUALITY ||
              (!g_smoothing && lf.lfQuality != ANTIALIASED_QUALITY && lf.lfQuality != CLEARTYPE_QUALITY);
  Match m;
  std::string family = FaceUtf8(lf);
  bool japanese = lf.lfCharSet == SHIFTJIS_CHARSET || lf.lfCharSet == DEFAULT_CHARSET;
  if (!FindFace(family, weight, italic, japanese, m)) return nullptr;
  std::string key = m.file + "#" + std::to_string(m.index) + "#" + std::to_string(lf.lfHeight) +
                    "#" + std::to_string(lf.lfWidth) + "#" + std::to_string(lf.lfEscapement) +
                    "#" + (bold ? "b" : "") + (italic ? "i" : "") + (mono ? "m" : "");
  auto it = e.instances.find(key);
  if (it != e.instances.end()) return it->second.get();

  auto inst = std::make_unique<Instance>();
  if (FT_New_Face(e.ft, m.file.c_str(), m.index, &inst->face) != 0) return nullptr;
  FT_Face f = inst->face;
  int upem = f->units_per_EM ? f->units_per_EM : 1000;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
  double winA = os2 && os2->usWinAscent ? os2->usWinAscent : f->ascender;
  double winD = os2 && (os2->usWinAscent || os2->usWinDescent) ? os2->usWinDescent : -f->descender;
  if (winA + winD <= 0) {
    winA = upem * 0.8;
    winD = upem * 0.2;
  }
  // Heights beyond a few thousand pixels would make glyph bitmaps of
  // hundreds of megabytes; such fonts are made at the largest size kept.
  int h = std::clamp(lf.lfHeight, -kMaxFontHeight, kMaxFontHeight);
  if (h == 0) h = 16;  // the default cell height
  double scale;
  if (h > 0) {
    inst->ppem = std::max(1, static_cast<int>(std::lround(h * upem / (winA + winD))));
    inst->height = h;
    inst->ascent = static_cast<int>(std::lround(winA * h / (winA + winD)));
    inst->descent = h - inst->ascent;
    scale = static_cast<double>(inst->ppem) / upem;
  } else {
    inst->ppem = std::max(1, -h);
    scale = static_cast<double>(inst->ppem) / upem;
    inst->ascent = static_cast<int>(std::lround(winA * scale));
    inst->descent = static_cast<int>(std::lround(winD * scale));
    inst->height = inst->ascent + inst->descent;
  }
  inst->internalLeading = std::max(0, inst->height - inst->ppem);
  if (hhea) {
    double gap = hhea->Line_Gap - ((winA + winD) - (hhea->Ascender - hhea->Descender));
    inst->externalLeading = std::max(0, static_cast<int>(std::lround(gap * scale)));
  }
  double naturalAve = os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth * scale : inst->ppem / 2.0;
  if (lf.lfWidth > 0 && naturalAve > 0) inst->xScale = lf.lfWidth / naturalAve;
  inst->aveCharWidth = lf.lfWidth > 0 ? lf.lfWidth : static_cast<int>(std::lround(naturalAve));
  inst->maxCharWidth =
      static_cast<int>(std::lround((f->bbox.xMax - f->bbox.xMin) * scale * inst->xScale));
  // What the face itself is (fontconfig reports the style asked for once it
  // has decided to synthesize it).
  bool faceBold = (f->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->usWeightClass >= 600);
  bool faceItalic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  inst->embolden = bold && !faceBold;
  inst->oblique = italic && !faceItalic;
  inst->emboldenPx = inst->embolden ? std::max(1, (inst->ppem + 12) / 24) : 0;
  inst->mono = mono;
  inst->angle = lf.lfEscapement / 10.0 * M_PI / 180.0;
  inst->fixedPitch = FT_IS_FIXED_WIDTH(f);
  if (post) {
    inst->underlinePos = static_cast<int>(std::lround(-post->underlinePosition * scale));
    inst->underlineThick = std::max(1, static_cast<int>(std::lround(post->underlineThickness * scale)));
  } else {
    inst->underlinePos = std::max(1, inst->descent / 2);
  }
  if (os2 && os2->yStrikeoutSize) {
    inst->strikePos = static_cast<int>(std::lround(os2->yStrikeoutPosition * scale));
    inst->strikeThick = std::max(1, static_cast<int>(std::lround(os2->yStrikeoutSize * scale)));
  } else {
    inst->strikePos = inst->ascent / 3;
  }
  FT_Set_Char_Size(f, static_cast<FT_F26Dot6>(std::lround(inst->ppem * 64 * inst->xScale)),
                   inst->ppem * 64, 72, 72);
  Instance* raw = inst.get();
  e.instances.emplace(key, std::move(inst));
  return raw;
}

Instance* InstanceFor(HFONT hf) {
  Engine& e = E();
  auto it = e.byFont.find(hf);
  if (it != e.byFont.end()) return it->second;
  // Sized faces pile up with every new size; start afresh now and then. Only
  // here, at the start of a call, so no instance in use goes away.
  if (e.instances.size() > kMaxInstances) {
    e.byFont.clear();
    e.instances.clear();
  }
  FontObj* fo = GetFont(hf);
  if (!fo) return nullptr;
  Instance* inst = Realize(fo->lf);
  if (inst) e.byFont[hf] = inst;
  return inst;
}

Instance* DcInstance(Dc& dc) {
  Instance* i = InstanceFor(dc.font);
  if (!i) i = InstanceFor(GetStockObject(SYSTEM_FONT));
  return i;
}

// A face to take a character from when the font has none: the Japanese
// gothic for double-byte text, the serif for the rest.
Instance* Fallback(const Instance& base, bool cjk) {
  LOGFONTA lf;
  lf.lfHeight = -base.ppem;
  std::strcpy(lf.lfFaceName, cjk ? "MS UI Gothic" : "Times New Roman");
  lf.lfCharSet = cjk ? SHIFTJIS_CHARSET : ANSI_CHARSET;
  lf.lfQuality = base.mono ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY;
  return Realize(lf);
}

// Loads, transforms and renders one glyph into the instance's cache.
const Glyph* LoadGlyph(Instance& in, FT_UInt index, const FT_Matrix* extra = nullptr) {
  if (!extra) {
    auto it = in.glyphs.find(index);
    if (it != in.glyphs.end()) return &it->second;
  }
  FT_Face f = in.face;
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (in.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(f, index, flags) != 0 && FT_Load_Glyph(f, 0, flags) != 0) return nullptr;
  FT_GlyphSlot slot = f->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  Glyph g;
  long advance = slot->advance.x;
  if (in.embolden) {
    FT_Outline_EmboldenXY(&slot->outline, in.emboldenPx * 64, 0);
    advance += in.emboldenPx * 64;
  }
  if (in.oblique) {
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
    FT_Outline_Transform(&slot->outline, &shear);
  }
  if (in.angle != 0) {
    FT_Matrix rot;
    rot.xx = static_cast<FT_Fixed>(std::lround(std::cos(in.angle) * 65536));
    rot.xy = static_cast<FT_Fixed>(std::lround(-std::sin(in.angle) * 65536));
    rot.yx = -rot.xy;
    rot.yy = rot.xx;
    FT_Outline_Transform(&slot->outline, &rot);
  }
  if (extra) FT_Outline_Transform(&slot->outline, extra);
  g.advance = static_cast<int>((advance + 32) >> 6);
  FT_BBox box;
  FT_Outline_Get_BBox(&slot->outline, &box);  // the exact box, not the control points'
  g.xMin = box.xMin;
  g.yMin = box.yMin;
  g.xMax = box.xMax;
  g.yMax = box.yMax;
  if (slot->outline.n_points > 0 &&
      FT_Render_Glyph(slot, in.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.w = static_cast<int>(bm.width);
    g.h = static_cast<int>(bm.rows);
    g.cov.assign(static_cast<size_t>(g.w) * g.h, 0);
    for (int y = 0; y < g.h; ++y) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.w; ++x) {
        std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255
                                                             : row[x];
        g.cov[static_cast<size_t>(y) * g.w + x] = v;
      }
    }
  }
  if (extra) {
    static Glyph scratch;
    scratch = std::move(g);
    return &scratch;
  }
  return &in.glyphs.emplace(index, std::move(g)).first->second;
}

// One character of a text: the face that has it, its glyph, its bytes.
struct Shaped {
  Instance* inst;
  FT_UInt index;
  int bytes;
};

char32_t DecodeUtf8(const std::string& s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return c;
  if ((c >> 5) == 6 && s.size() >= 2) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  if ((c >> 4) == 14 && s.size() >= 3) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if ((c >> 3) == 30 && s.size() >= 4)
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  return 0xFFFD;
}

// The code point of one CP932 character (one byte, or two), converted once
// and then remembered: text is shaped a character at a time.
char32_t CodePointOf(const std::string& cp932Char) {
  if (cp932Char.empty() || cp932Char.size() > 2) return DecodeUtf8(Cp932ToUtf8(cp932Char));
  thread_local std::unordered_map<unsigned, char32_t> known;
  unsigned key = 0;  // one byte, or lead byte x 256 + trail byte: no two alike
  for (char b : cp932Char) key = key * 256 + static_cast<unsigned char>(b);
  auto [it, fresh] = known.try_emplace(key, 0);
  if (fresh) it->second = DecodeUtf8(Cp932ToUtf8(cp932Char));
  return it->second;
}

Shaped ShapeChar(Instance& base, const std::string& cp932Char) {
  char32_t cp = CodePointOf(cp932Char);
  FT_UInt idx = FT_Get_Char_Index(base.face, cp);
  if (idx == 0 && cp >= 0x20) {
    bool cjk = cp932Char.size() > 1 || (static_cast<unsigned char>(cp932Char[0]) >= 0xA1 &&
                                        static_cast<unsigned char>(cp932Char[0]) <= 0xDF);
    for (bool which : {cjk, !cjk}) {
      Instance* fb = Fallback(base, which);
      if (!fb || fb == &base) continue;
      FT_UInt j = FT_Get_Char_Index(fb->face, cp);
      if (j) return Shaped{fb, j, static_cast<int>(cp932Char.size())};
    }
  }
  return Shaped{&base, idx, static_cast<int>(cp932Char.size())};
}

std::vector<Shaped> Shape(Instance& base, const char* text, size_t len) {
  std::vector<Shaped> out;
  for (const std::string& ch : SplitChars(std::string_view(text, len))) out.push_back(ShapeChar(base, ch));
  return out;
}

int Blend(int dst, int ink, int a) { return (dst * (255 - a) + ink * a + 127) / 255; }

}  // namespace

void ForgetFont(HFONT h) { E().byFont.erase(h); }

}  // namespace vplat::gdi

namespace vplat {
using namespace vplat::gdi;

std::string ResolvedFontFile(const std::string& face, int weight, bool italic) {
  Match m;
  if (!FindFace(Cp932ToUtf8(face), weight, italic, true, m)) return std::string();
  return m.file;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return 0;
  auto f = std::make_unique<FontObj>();
  f->lf = *lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return Insert(std::move(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  Dc* dc = GetDc(hdc);
  if (!dc || !tm) return FALSE;
  Instance* in = DcInstance(*dc);
  FontObj* fo = GetFont(dc->font);
  if (!in || !fo) return FALSE;
  const LOGFONTA& lf = fo->lf;
  *tm = TEXTMETRICA{};
  tm->tmHeight = in->height;
  tm->tmAscent = in->ascent;
  tm->tmDescent = in->descent;
  tm->tmInternalLeading = in->internalLeading;
  tm->tmExternalLeading = in->externalLeading;
  tm->tmAveCharWidth = in->aveCharWidth;
  tm->tmMaxCharWidth = in->maxCharWidth;
  tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic ? 0xFF : 0;
  tm->tmUnderlined = lf.lfUnderline ? 0xFF : 0;
  tm->tmStruckOut = lf.lfStrikeOut ? 0xFF : 0;
  tm->tmPitchAndFamily = static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR |
                                           (in->fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                           (lf.lfPitchAndFamily & 0xF0));
  tm->tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? SHIFTJIS_CHARSET : lf.lfCharSet;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int len, SIZE* size) {
  Dc* dc = GetDc(hdc);
  if (!dc || !size || len < 0 || (len > 0 && !text)) return FALSE;
  Instance* in = DcInstance(*dc);
  if (!in) return FALSE;
  long cx = 0;
  for (const Shaped& s : Shape(*in, text, static_cast<size_t>(len)))
    if (const Glyph* g = LoadGlyph(*s.inst, s.index)) cx += g->advance;
  size->cx = static_cast<LONG>(cx);
  size->cy = in->height;
  return TRUE;
}

DWORD GetGlyphOutline(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb, void* buf,
                      const MAT2* mat) {
  Dc* dc = GetDc(hdc);
  if (!dc || !gm || format != GGO_METRICS) return GDI_ERROR;
  Instance* in = DcInstance(*dc);
  if (!in) return GDI_ERROR;
  ch &= 0xFFFF;
  std::string bytes;
  if (ch > 0xFF) bytes += static_cast<char>(ch >> 8);
  bytes += static_cast<char>(ch & 0xFF);
  Shaped s = ShapeChar(*in, bytes);
  FT_Matrix m{0x10000, 0, 0, 0x10000};
  bool identity = true;
  if (mat) {
    auto fx = [](const FIXED& f) { return static_cast<FT_Fixed>(f.value) * 65536 + f.fract; };
    m.xx = fx(mat->eM11);
    m.xy = fx(mat->eM21);
    m.yx = fx(mat->eM12);
    m.yy = fx(mat->eM22);
    identity = m.xx == 0x10000 && m.xy == 0 && m.yx == 0 && m.yy == 0x10000;
  }
  const Glyph* g = LoadGlyph(*s.inst, s.index, identity ? nullptr : &m);
  if (!g) return GDI_ERROR;
  long x0 = g->xMin >> 6, x1 = (g->xMax + 63) >> 6;  // floor, ceil
  long y0 = g->yMin >> 6, y1 = (g->yMax + 63) >> 6;
  gm->gmBlackBoxX = static_cast<UINT>(std::max(1L, x1 - x0));
  gm->gmBlackBoxY = static_cast<UINT>(std::max(1L, y1 - y0));
  gm->gmptGlyphOrigin = POINT{static_cast<LONG>(x0), static_cast<LONG>(y1)};
  double adv = g->advance;
  gm->gmCellIncX = static_cast<SHORT>(std::lround(adv * std::cos(in->angle)));
  gm->gmCellIncY = static_cast<SHORT>(std::lround(adv * std::sin(in->angle)));
  (void)cb;
  (void)buf;
  return 1;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT len,
                 const int* dx) {
  Dc* dc = GetDc(hdc);
  if (!dc || (len > 0 && !text)) return FALSE;
  Instance* in = DcInstance(*dc);
  if (!in) return FALSE;
  Target t;
  if (!ResolveTarget(*dc, t)) return FALSE;
  std::vector<Shaped> chars = Shape(*in, text, len);
  std::vector<int> adv;
  long extent = 0;
  size_t byte = 0;
  for (const Shaped& s : chars) {
    const Glyph* g = LoadGlyph(*s.inst, s.index);
    int a = g ? g->advance : 0;
    if (dx) {
      a = dx[byte];
      if (s.bytes == 2 && byte + 1 < len) a += dx[byte + 1];
    }
    byte += static_cast<size_t>(s.bytes);
    adv.push_back(a);
    extent += a;
  }
  double ca = std::cos(in->angle), sa = std::sin(in->angle);
  // Baseline origin of the first character.
  double ox = x, oy = y;
  UINT h = dc->textAlign & (TA_CENTER | TA_RIGHT);
  if (h == TA_CENTER) {
    ox -= ca * extent / 2.0;
    oy += sa * extent / 2.0;
  } else if (h == TA_RIGHT) {
    ox -= ca * extent;
    oy += sa * extent;
  }
  UINT v = dc->textAlign & TA_BASELINE;
  double down = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? -in->descent : in->ascent;
  ox += sa * down;
  oy += ca * down;

  std::uint32_t ink = PixelFromColor(dc->textColor);
  auto fill = [&](RECT r, std::uint32_t px) {
    for (const RECT& c : t.clip) {
      RECT o{std::max(r.left + t.ox, c.left), std::max(r.top + t.oy, c.top),
             std::min(r.right + t.ox, c.right), std::min(r.bottom + t.oy, c.bottom)};
      if (o.left >= o.right || o.top >= o.bottom) continue;
      std::uint32_t v = t.mono ? Target::MonoPixel(px) : px;
      for (int yy = o.top; yy < o.bottom; ++yy) std::fill_n(&t.surf->At(o.left, yy), o.right - o.left, v);
      t.TouchRect(o);
    }
  };
  if ((options & ETO_OPAQUE) && rect) fill(*rect, PixelFromColor(dc->bkColor));
  int cellLeft = static_cast<int>(std::lround(ox - sa * in->ascent));
  int cellTop = static_cast<int>(std::lround(oy - ca * in->ascent));
  if (dc->bkMode == OPAQUE && in->angle == 0 && !(options & ETO_OPAQUE && rect))
    fill(RECT{cellLeft, cellTop, cellLeft + static_cast<int>(extent), cellTop + in->height},
         PixelFromColor(dc->bkColor));
  RECT clipRect{-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  if ((options & ETO_CLIPPED) && rect) clipRect = *rect;
  auto plot = [&](int px, int py, int a) {
    if (a == 0 || px < clipRect.left || px >= clipRect.right || py < clipRect.top ||
        py >= clipRect.bottom)
      return;
    int sx = px + t.ox, sy = py + t.oy;
    if (!t.Visible(sx, sy)) return;
    std::uint32_t& d = t.surf->At(sx, sy);
    std::uint32_t out;
    if (a >= 255) {
      out = ink;
    } else {
      out = (static_cast<std::uint32_t>(Blend((d >> 16) & 0xFF, (ink >> 16) & 0xFF, a)) << 16) |
            (Blend((d >> 8) & 0xFF, (ink >> 8) & 0xFF, a) << 8) | Blend(d & 0xFF, ink & 0xFF, a);
    }
    d = t.mono ? Target::MonoPixel(out) : out;
    t.Touch(sx, sy);
  };
  // A glyph onto a single drawable rectangle (a bitmap, an uncovered window)
  // is cut to it once; its inked pixels are then blended as `plot` blends.
  auto glyphInOneRect = [&](const Glyph& g, int gx, int gy) {
    const RECT& c = t.clip.front();
    const long l = std::max<long>({gx, clipRect.left, c.left - t.ox});
    const long r = std::min<long>({static_cast<long>(gx) + g.w, clipRect.right, c.right - t.ox});
    const long top = std::max<long>({gy, clipRect.top, c.top - t.oy});
    const long b = std::min<long>({static_cast<long>(gy) + g.h, clipRect.bottom, c.bottom - t.oy});
    RECT touched{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    for (long py = top; py < b; ++py) {
      const long row = (py - gy) * g.w - gx;
      for (long px = l; px < r; ++px) {
        const int a = g.cov[static_cast<size_t>(row + px)];
        if (a == 0) continue;
        const int sx = static_cast<int>(px) + t.ox, sy = static_cast<int>(py) + t.oy;
        std::uint32_t& d = t.surf->At(sx, sy);
        std::uint32_t out = ink;
        if (a < 255)
          out = (static_cast<std::uint32_t>(Blend((d >> 16) & 0xFF, (ink >> 16) & 0xFF, a)) << 16) |
                (Blend((d >> 8) & 0xFF, (ink >> 8) & 0xFF, a) << 8) | Blend(d & 0xFF, ink & 0xFF, a);
        d = t.mono ? Target::MonoPixel(out) : out;
        touched.left = std::min<LONG>(touched.left, sx);
        touched.top = std::min<LONG>(touched.top, sy);
        touched.right = std::max<LONG>(touched.right, sx + 1);
        touched.bottom = std::max<LONG>(touched.bottom, sy + 1);
      }
    }
    if (touched.right > touched.left) t.TouchRect(touched);
  };
  // Nothing lands outside the clip rectangle and the visible rectangles, so
  // a glyph is walked only where it meets their bounds (a glyph far larger
  // than its target costs what it can paint).
  long long reachL = clipRect.left, reachT = clipRect.top, reachR = clipRect.right, reachB = clipRect.bottom;
  {
    long long vl = 0x7FFFFFFF, vt = 0x7FFFFFFF, vr = -0x7FFFFFFF, vb = -0x7FFFFFFF;
    for (const RECT& c : t.clip) {
      vl = std::min<long long>(vl, c.left);
      vt = std::min<long long>(vt, c.top);
      vr = std::max<long long>(vr, c.right);
      vb = std::max<long long>(vb, c.bottom);
    }
    reachL = std::max(reachL, vl - t.ox);
    reachT = std::max(reachT, vt - t.oy);
    reachR = std::min(reachR, vr - t.ox);
    reachB = std::min(reachB, vb - t.oy);
  }
  double pen = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const Glyph* g = LoadGlyph(*chars[i].inst, chars[i].index);
    if (g) {
      int gx = static_cast<int>(std::lround(ox + ca * pen)) + g->left;
      int gy = static_cast<int>(std::lround(oy - sa * pen)) - g->top;
      if (t.clip.size() == 1) {
        glyphInOneRect(*g, gx, gy);
      } else {
        const int y0 = static_cast<int>(std::clamp<long long>(reachT - gy, 0, g->h));
        const int y1 = static_cast<int>(std::clamp<long long>(reachB - gy, y0, g->h));
        const int x0 = static_cast<int>(std::clamp<long long>(reachL - gx, 0, g->w));
        const int x1 = static_cast<int>(std::clamp<long long>(reachR - gx, x0, g->w));
        for (int yy = y0; yy < y1; ++yy)
          for (int xx = x0; xx < x1; ++xx) plot(gx + xx, gy + yy, g->cov[static_cast<size_t>(yy) * g->w + xx]);
      }
    }
    pen += adv[i];
  }
  FontObj* fo = GetFont(dc->font);
  if (fo && in->angle == 0 && extent > 0) {
    int bx = static_cast<int>(std::lround(ox)), by = static_cast<int>(std::lround(oy));
    auto line = [&](int top, int thick) {
      for (int yy = top; yy < top + thick; ++yy)
        for (int xx = bx; xx < bx + extent; ++xx) plot(xx, yy, 255);
    };
    if (fo->lf.lfUnderline) line(by + in->underlinePos, in->underlineThick);
    if (fo->lf.lfStrikeOut) line(by - in->strikePos, in->strikeThick);
  }
  Finish(t);
  return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int len) {
  if (len < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(len), nullptr);
}

int GetTextFaceA(HDC hdc, int cb, char* face) {
  Dc* dc = GetDc(hdc);
  FontObj* fo = dc ? GetFont(dc->font) : nullptr;
  if (!fo) return 0;
  int n = static_cast<int>(strnlen(fo->lf.lfFaceName, LF_FACESIZE));
  if (!face) return n + 1;
  if (cb <= 0) return 0;
  int k = std::min(n, cb - 1);
  std::memcpy(face, fo->lf.lfFaceName, static_cast<size_t>(k));
  face[k] = 0;
  return k;
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT) {
  if (action == SPI_SETFONTSMOOTHING) {
    bool on = uiParam != 0;
    if (on != g_smoothing) {
      g_smoothing = on;
      // Realized fonts keep their rendering mode; new ones follow the setting.
      E().byFont.clear();
    }
    return TRUE;
  }
  if (action == SPI_GETFONTSMOOTHING) {
    if (!pvParam) return FALSE;
    *static_cast<BOOL*>(pvParam) = g_smoothing ? TRUE : FALSE;
    return TRUE;
  }
  return FALSE;
}

}  // namespace vplat
