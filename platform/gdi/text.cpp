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
#include FT_BITMAP_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/core/cp932.h"
#include "platform/core/cputime.h"
#include "platform/core/paths.h"
#include "platform/gdi/objects.h"

namespace vplat::gdi {
namespace {

bool g_smoothing = true;

// What measuring and placing a glyph takes: its advance and the exact box
// of its transformed outline; no pixels.
struct Glyph {
  int advance = 0;                              // pixels along the baseline
  long xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // outline's box, 26.6, y up
  bool inked = false;                           // has an outline to fill
  // The pixels the glyph can cover: columns Left() .. Left() + W() - 1 from
  // the origin, rows from Top() above the baseline down, H() of them.
  int Left() const { return static_cast<int>(xMin >> 6); }
  int Top() const { return static_cast<int>((yMax + 63) >> 6); }
  int W() const { return inked ? static_cast<int>(((xMax + 63) >> 6) - (xMin >> 6)) : 0; }
  int H() const { return inked ? static_cast<int>(((yMax + 63) >> 6) - (yMin >> 6)) : 0; }
};

// Coverage 0..255 of w x h pixels, row after row.
struct Coverage {
  int w = 0, h = 0;
  std::vector<std::uint8_t> cov;
};

struct Instance {
  std::string key;         // its own, in Engine::instances
  FT_Face face = nullptr;  // the engine's, shared by every size of the face
  FT_Size size = nullptr;  // this instance's own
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
  std::unordered_map<FT_UInt, Coverage> kept;  // coverage of the glyphs small enough to keep
  size_t keptBytes = 0;
  std::uint64_t lastUse = 0;
  ~Instance() {
    if (size) FT_Done_Size(size);
  }
};

struct Match {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// The face matches kept, the least recently used last: a match costs more
// than making an instance, and a list may ask for thousands of face names.
class FaceMatches {
 public:
  struct Entry {
    std::string key;
    bool found = false;
    Match match;
  };
  // The kept entry of key, now the most recently used; null when none.
  const Entry* Find(const std::string& key) {
    auto it = where_.find(key);
    if (it == where_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &*it->second;
  }
  const Entry* Keep(const std::string& key, bool found, const Match& m) {
    order_.push_front(Entry{key, found, m});
    where_[key] = order_.begin();
    while (order_.size() > kFaceMatchesKept) {
      where_.erase(order_.back().key);
      order_.pop_back();
    }
    return &order_.front();
  }
  size_t size() const { return order_.size(); }

 private:
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> where_;
};

struct Engine {
  FT_Library ft = nullptr;
  FcConfig* fc = nullptr;
  FaceMatches matches;
  // Every face file opened once, by file and face index (a null face: it
  // could not be opened); its sizes are the instances'.
  std::map<std::pair<std::string, int>, FT_Face> faces;
  std::map<std::string, std::unique_ptr<Instance>> instances;  // by key
  std::unordered_map<HFONT, Instance*> byFont;
  std::uint64_t clock = 0;      // instance uses, for the least recently used
  std::uint64_t callStart = 1;  // the first use of the call under way
  size_t instancesMade = 0;
  size_t keptBytes = 0;
  size_t faceFilesOpened = 0;
  size_t matchesMade = 0;
  size_t largestRender = 0;
  size_t pixelsRendered = 0;
  size_t glyphsLoaded = 0;
  // While FontsUsedFor shapes a text: each font the layer takes, in order.
  std::vector<FontUsed>* used = nullptr;
  ~Engine() {
    byFont.clear();
    instances.clear();
    for (auto& f : faces)
      if (f.second) FT_Done_Face(f.second);
    faces.clear();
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

std::string FaceUtf8(const LOGFONTA& lf) {
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  return Cp932ToUtf8(face);
}

// What the layer makes of a LOGFONTA: the face it asks fontconfig for and
// the size and rendering of the instance made of that face. Everything that
// tells two fonts apart is here, and nothing else.
struct Request {
  // The face match.
  std::string family;  // UTF-8
  int weight = FW_NORMAL;
  bool italic = false;
  bool japanese = false;
  // The sized instance.
  LONG height = 16;  // within kMaxFontHeight; 0 asks for the default cell
  LONG width = 0;
  LONG escapement = 0;
  bool bold = false;
  bool mono = false;

  std::string MatchKey() const {
    return family + "#" + std::to_string(weight) + (italic ? "i" : "") + (japanese ? "j" : "");
  }
  // The instance's key, once its face is known.
  std::string InstanceKey(const Match& m) const {
    return m.file + "#" + std::to_string(m.index) + "#" + SizeKey();
  }
  std::string SizeKey() const {
    return std::to_string(height) + "#" + std::to_string(width) + "#" + std::to_string(escapement) + "#" +
           (bold ? "b" : "") + (italic ? "i" : "") + (mono ? "m" : "");
  }
};

Request RequestOf(const LOGFONTA& lf) {
  Request r;
  r.family = FaceUtf8(lf);
  r.weight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
  r.italic = lf.lfItalic != 0;
  r.japanese = lf.lfCharSet == SHIFTJIS_CHARSET || lf.lfCharSet == DEFAULT_CHARSET;
  // Heights beyond a few thousand pixels would make glyph bitmaps of
  // hundreds of megabytes; such fonts are made at the largest size kept.
  r.height = std::clamp<LONG>(lf.lfHeight, -kMaxFontHeight, kMaxFontHeight);
  if (r.height == 0) r.height = 16;  // the default cell height
  r.width = lf.lfWidth;
  r.escapement = lf.lfEscapement;
  r.bold = r.weight >= FW_SEMIBOLD;
  r.mono = lf.lfQuality == NONANTIALIASED_QUALITY ||
           (!g_smoothing && lf.lfQuality != ANTIALIASED_QUALITY && lf.lfQuality != CLEARTYPE_QUALITY);
  return r;
}

// Matching is slow next to drawing; the same request always gives the same
// face, so the last kFaceMatchesKept are kept.
bool FindFace(const Request& r, Match& m) {
  Engine& e = E();
  const std::string key = r.MatchKey();
  const FaceMatches::Entry* entry = e.matches.Find(key);
  if (!entry) {
    Match found;
    const bool ok = MatchFace(r.family, r.weight, r.italic, r.japanese, found);
    ++e.matchesMade;
    entry = e.matches.Keep(key, ok, found);
  }
  m = entry->match;
  return entry->found;
}

// The face of a match, opened the first time it is asked for.
FT_Face OpenFace(const Match& m) {
  Engine& e = E();
  const auto key = std::make_pair(m.file, m.index);
  auto it = e.faces.find(key);
  if (it != e.faces.end()) return it->second;
  FT_Face f = nullptr;
  if (FT_New_Face(e.ft, m.file.c_str(), m.index, &f) != 0) f = nullptr;
  ++e.faceFilesOpened;
  e.faces.emplace(key, f);
  return f;
}

void DropKept(Instance& in) {
  E().keptBytes -= in.keptBytes;
  in.keptBytes = 0;
  in.kept.clear();
}

// Makes room for one more instance: the least recently used goes, one at a
// time, but never one used in the call under way (it may be drawing).
void EvictInstances() {
  Engine& e = E();
  while (e.instances.size() >= kFontInstancesKept) {
    auto lru = e.instances.end();
    for (auto it = e.instances.begin(); it != e.instances.end(); ++it)
      if (it->second->lastUse < e.callStart && (lru == e.instances.end() || it->second->lastUse < lru->second->lastUse))
        lru = it;
    if (lru == e.instances.end()) return;
    Instance* gone = lru->second.get();
    for (auto it = e.byFont.begin(); it != e.byFont.end();) it = it->second == gone ? e.byFont.erase(it) : std::next(it);
    DropKept(*gone);
    e.instances.erase(lru);
  }
}

// Notes a font taken while FontsUsedFor is listing them.
void NoteUsed(const std::string& matchKey, const std::string& instanceKey) {
  Engine& e = E();
  if (e.used) e.used->push_back(FontUsed{matchKey, instanceKey});
}

Instance* Realize(const LOGFONTA& lf) {
  Engine& e = E();
  const Request req = RequestOf(lf);
  const bool bold = req.bold, italic = req.italic, mono = req.mono;
  Match m;
  if (!FindFace(req, m)) {
    NoteUsed(req.MatchKey(), std::string());
    return nullptr;
  }
  std::string key = req.InstanceKey(m);
  NoteUsed(req.MatchKey(), key);
  auto it = e.instances.find(key);
  if (it != e.instances.end()) {
    it->second->lastUse = ++e.clock;
    return it->second.get();
  }

  FT_Face f = OpenFace(m);
  if (!f) return nullptr;
  EvictInstances();
  auto inst = std::make_unique<Instance>();
  inst->key = key;
  inst->face = f;
  if (FT_New_Size(f, &inst->size) != 0) {
    inst->size = nullptr;
    return nullptr;
  }
  FT_Activate_Size(inst->size);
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
  const int h = req.height;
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
  raw->lastUse = ++e.clock;
  ++e.instancesMade;
  e.instances.emplace(key, std::move(inst));
  return raw;
}

// The instance of a font, at the start of a call: what the call realizes
// from here on stays until it returns.
Instance* InstanceFor(HFONT hf) {
  Engine& e = E();
  e.callStart = e.clock + 1;
  auto it = e.byFont.find(hf);
  if (it != e.byFont.end()) {
    it->second->lastUse = ++e.clock;
    return it->second;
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

// Loads one glyph's outline into its face's slot at the instance's size,
// transformed as the instance draws it (bold, slant, escapement, then
// `extra`); `advance` gets its advance in 26.6. Null when it cannot be had.
FT_Outline* LoadOutline(Instance& in, FT_UInt index, const FT_Matrix* extra, long& advance) {
  FT_Face f = in.face;
  FT_Activate_Size(in.size);
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (in.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(f, index, flags) != 0 && FT_Load_Glyph(f, 0, flags) != 0) return nullptr;
  FT_GlyphSlot slot = f->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  advance = slot->advance.x;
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
  return &slot->outline;
}

// The measures of one glyph, kept in the instance (with `extra`, made anew
// and valid until the next such call). Nothing is rendered.
// A glyph not yet kept is not loaded once the thread is past its deadline
// of processor time: text of many new glyphs then draws and measures as
// nothing, and the work that asked for it gives up.
const Glyph* GlyphOf(Instance& in, FT_UInt index, const FT_Matrix* extra = nullptr) {
  if (!extra) {
    auto it = in.glyphs.find(index);
    if (it != in.glyphs.end()) return &it->second;
  }
  if (PastCpuDeadline()) return nullptr;
  long advance = 0;
  FT_Outline* o = LoadOutline(in, index, extra, advance);
  ++E().glyphsLoaded;
  if (!o) return nullptr;
  Glyph g;
  g.advance = static_cast<int>((advance + 32) >> 6);
  FT_BBox box;
  FT_Outline_Get_BBox(o, &box);  // the exact box, not the control points'
  g.xMin = box.xMin;
  g.yMin = box.yMin;
  g.xMax = box.xMax;
  g.yMax = box.yMax;
  g.inked = o->n_points > 0 && box.xMax > box.xMin && box.yMax > box.yMin;
  if (extra) {
    static Glyph scratch;
    scratch = g;
    return &scratch;
  }
  return &in.glyphs.emplace(index, g).first->second;
}

// Renders the part of a glyph's pixels from column `left` (of the origin)
// and row `top` (above the baseline), w x h of them: only that part is
// rastered, so a glyph far larger than where it lands costs what lands.
bool RenderPart(Instance& in, FT_UInt index, int left, int top, int w, int h, Coverage& out) {
  out.w = w;
  out.h = h;
  out.cov.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  long advance = 0;
  FT_Outline* o = LoadOutline(in, index, nullptr, advance);
  if (!o) return false;
  if (w < 1 || h < 1 || o->n_points == 0) return true;
  Engine& e = E();
  e.largestRender = std::max(e.largestRender, out.cov.size());
  e.pixelsRendered += out.cov.size();
  // The part's bottom-left corner becomes the bitmap's origin.
  FT_Outline_Translate(o, -static_cast<FT_Pos>(left) * 64, -static_cast<FT_Pos>(top - h) * 64);
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.rows = static_cast<unsigned>(h);
  bm.width = static_cast<unsigned>(w);
  std::vector<std::uint8_t> bits;
  if (in.mono) {
    bm.pitch = (w + 7) / 8;
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    bm.num_grays = 2;
    bits.assign(static_cast<size_t>(bm.pitch) * static_cast<size_t>(h), 0);
    bm.buffer = bits.data();
  } else {
    bm.pitch = w;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    bm.num_grays = 256;
    bm.buffer = out.cov.data();
  }
  if (FT_Outline_Get_Bitmap(e.ft, o, &bm) != 0) return false;
  if (in.mono)
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = bits.data() + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < w; ++x)
        out.cov[static_cast<size_t>(y) * w + x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255;
    }
  return true;
}

// Room for `bytes` more kept coverage: the kept pixels of the least recently
// used instances go, one instance at a time.
void MakeRoomForCoverage(size_t bytes) {
  Engine& e = E();
  while (e.keptBytes + bytes > kKeptCoverageBytes) {
    Instance* lru = nullptr;
    for (auto& [key, inst] : e.instances)
      if (inst->keptBytes > 0 && (!lru || inst->lastUse < lru->lastUse)) lru = inst.get();
    if (!lru) return;
    DropKept(*lru);
  }
}

// The whole coverage of a glyph small enough to keep, rendered once and
// kept; null for a glyph too large to keep (draw it with RenderPart). Valid
// until the next call.
const Coverage* KeptCoverage(Instance& in, FT_UInt index, const Glyph& g) {
  auto it = in.kept.find(index);
  if (it != in.kept.end()) return &it->second;
  const size_t bytes = static_cast<size_t>(g.W()) * static_cast<size_t>(g.H());
  if (bytes > kMaxKeptGlyphBytes) return nullptr;
  MakeRoomForCoverage(bytes);
  Coverage c;
  if (!RenderPart(in, index, g.Left(), g.Top(), g.W(), g.H(), c)) return nullptr;
  in.keptBytes += bytes;
  E().keptBytes += bytes;
  return &in.kept.emplace(index, std::move(c)).first->second;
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

FontCacheStats GetFontCacheStats() {
  Engine& e = E();
  FontCacheStats s;
  s.instances = e.instances.size();
  s.instancesMade = e.instancesMade;
  s.faceFilesOpened = e.faceFilesOpened;
  s.faceMatches = e.matches.size();
  s.faceMatchesMade = e.matchesMade;
  s.keptCoverageBytes = e.keptBytes;
  s.largestRender = e.largestRender;
  s.pixelsRendered = e.pixelsRendered;
  s.glyphsLoaded = e.glyphsLoaded;
  return s;
}

void ReleaseFontCaches() {
  Engine& e = E();
  e.byFont.clear();
  e.instances.clear();
  e.keptBytes = 0;
}

std::string ResolvedFontFile(const std::string& face, int weight, bool italic) {
  Request r;
  r.family = Cp932ToUtf8(face);
  r.weight = weight;
  r.italic = italic;
  r.japanese = true;
  Match m;
  if (!FindFace(r, m)) return std::string();
  return m.file;
}

std::string FontRequestKey(const LOGFONTA& lf) {
  const Request r = RequestOf(lf);
  return r.MatchKey() + "|" + r.SizeKey();
}

std::vector<FontUsed> FontsUsedFor(HDC hdc, const char* text, int len) {
  std::vector<FontUsed> used;
  Dc* dc = GetDc(hdc);
  if (!dc || len < 0 || (len > 0 && !text)) return used;
  // The font's own face match, whichever request made the instance it shares.
  if (FontObj* fo = GetFont(dc->font)) used.push_back(FontUsed{RequestOf(fo->lf).MatchKey(), std::string()});
  Instance* in = DcInstance(*dc);
  if (!in) return used;
  if (used.empty()) used.push_back(FontUsed{std::string(), std::string()});
  used.front().instance = in->key;
  Engine& e = E();
  // Shaped as drawing shapes it: each fallback face the layer takes is noted,
  // until the shaping ends, also when it runs out of memory part way.
  struct Listing {
    Engine& e;
    ~Listing() { e.used = nullptr; }
  } listing{e};
  e.used = &used;
  Shape(*in, text, static_cast<size_t>(len));
  return used;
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
    if (const Glyph* g = GlyphOf(*s.inst, s.index)) cx += g->advance;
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
  const Glyph* g = GlyphOf(*s.inst, s.index, identity ? nullptr : &m);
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
    const Glyph* g = GlyphOf(*s.inst, s.index);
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
  auto glyphInOneRect = [&](const Coverage& g, int gx, int gy) {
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
  auto drawCoverage = [&](const Coverage& g, int gx, int gy) {
    if (t.clip.size() == 1) {
      glyphInOneRect(g, gx, gy);
      return;
    }
    const int y0 = static_cast<int>(std::clamp<long long>(reachT - gy, 0, g.h));
    const int y1 = static_cast<int>(std::clamp<long long>(reachB - gy, y0, g.h));
    const int x0 = static_cast<int>(std::clamp<long long>(reachL - gx, 0, g.w));
    const int x1 = static_cast<int>(std::clamp<long long>(reachR - gx, x0, g.w));
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) plot(gx + xx, gy + yy, g.cov[static_cast<size_t>(yy) * g.w + xx]);
  };
  double pen = 0;
  Coverage part;
  for (size_t i = 0; i < chars.size(); ++i) {
    Instance& gi = *chars[i].inst;
    const Glyph* g = GlyphOf(gi, chars[i].index);
    if (g && g->inked) {
      const int gx = static_cast<int>(std::lround(ox + ca * pen)) + g->Left();
      const int gy = static_cast<int>(std::lround(oy - sa * pen)) - g->Top();
      if (const Coverage* c = KeptCoverage(gi, chars[i].index, *g)) {
        drawCoverage(*c, gx, gy);
      } else {
        // Too large to keep: only the part that can land is rendered.
        const long long l = std::max<long long>(gx, reachL), r = std::min<long long>(gx + g->W(), reachR);
        const long long tp = std::max<long long>(gy, reachT), b = std::min<long long>(gy + g->H(), reachB);
        if (l < r && tp < b &&
            RenderPart(gi, chars[i].index, g->Left() + static_cast<int>(l - gx), g->Top() - static_cast<int>(tp - gy),
                       static_cast<int>(r - l), static_cast<int>(b - tp), part))
          drawCoverage(part, static_cast<int>(l), static_cast<int>(tp));
        part = Coverage{};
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
