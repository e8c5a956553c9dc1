// The fixed tables of the palettes, the icon strip and the help window.
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "palettes/palettes.h"
#include "shell/text.h"

namespace velmora {

const std::array<PaletteBand, 5> PaletteBandTable = {{
    {"英数字", 62, 44, 164},
    {"英字イタリック", 26, 220, 280},
    {"ギリシャ文字", 30, 336, 396},
    {"数学記号", 26, 452, 512},
    {"記号", 69, 568, 718},
}};

namespace {

// The characters of a band written as one UTF-8 string, split by character.
std::vector<std::string> Split(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(J(utf8.substr(i, n)));
    i += n;
  }
  return out;
}

std::vector<std::vector<std::string>> MakeChars() {
  std::vector<std::vector<std::string>> b(5);
  b[0] = Split("０１２３４５６７８９ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
               "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ");
  b[1] = Split("abcdefghijklmnopqrstuvwxyz");
  b[2] = Split("ΘΛΠΦΨΩαβγδεζηθικλμνξοπρστυφχψω");
  b[3] = Split("≒≡∫∬∮∑√⊥∠∟⊿∵∂∩∪∈∋⊆⊇⊂⊃∀∃⌒∧∨");
  b[4] = Split("、。，・：；？！＾仝々〆〇／＼～∥｜…‥（）［］｛｝《》「」『』＋－±×÷＝≠＜＞≦≧∞∴′″℃￥＄％＃＆＊＠§◎◇□△▽〒→←↑↓Å⇒⇔");
  return b;
}

}  // namespace

const std::vector<std::string>& PaletteChars(int band) {
  static const std::vector<std::vector<std::string>> chars = MakeChars();
  return chars.at(static_cast<std::size_t>(band));
}

POINT SymbolTileCorner(int band, int n) {
  return POINT{32 + 30 * (n % 16), PaletteBandTable.at(static_cast<std::size_t>(band)).top + 30 * (n / 16)};
}

POINT ExtTileCorner(int k) { return POINT{16 + 74 * (k % 8), 16 + 74 * (k / 8)}; }

std::string BandHeading(int band) {
  const PaletteBand& b = PaletteBandTable.at(static_cast<std::size_t>(band));
  // The count in full-width digits.
  static const char* digits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  std::string count;
  for (char c : std::to_string(b.count)) count += digits[c - '0'];
  return J(std::string("・") + b.name + "（" + count + "文字）");
}

const std::array<ToolButton, 4> ToolBtnTable = {{
    {8, 6, 39, 25, "記号Window操作の説明"},
    {52, 6, 71, 25, "記号Window作成の対象となる記号"},
    {84, 10, 113, 20, "拡 張 記 号"},
    {125, 4, 148, 27, "開  く"},
}};

int FindToolButton(int x, int y) {
  for (int i = 0; i < 4; ++i) {
    const ToolButton& b = ToolBtnTable[static_cast<std::size_t>(i)];
    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return i;
  }
  return -1;
}

// The help text, as the help window draws it. Fragments after the first on
// a line carry no leading blanks; their x follows from the measured widths.
const std::array<HelpFragment, 29> HelpFragments = {{
    {"■ 分数式の作成", true, false, 16},
    {"       分母、分子に式を入力して 「作成」 を押すと、分数式が作成されます。", false, false, 38},
    {"■ 記号ウィンドウに於ける操作", true, false, 68},
    {"       True Type フォントで構成されたウィンドウを記号ウィンドウと呼びます。", false, false, 90},
    {"   ◇ 新しい記号の作成", false, false, 118},
    {"        メニューの「記号Window作成の対象となる記号」又は「拡張記号」又は「テキスト入力」より新しく作成", false,
     false, 138},
    {"        する記号の要素となる記号Windowを作成し、それらをドラッグして目的の記号になる様に配置します。", false,
     false, 156},
    {"        そして、それらを", false, false, 174},
    {"右クリック＆ドラッグ", false, true, 174},
    {"で包み込むと新しい記号が作成されます。", false, false, 174},
    {"   ◇ 記号の拡大縮小", false, false, 204},
    {"        記号ウィンドウの境界を", false, false, 224},
    {"「左クリック＆ドラッグ」", false, true, 224},
    {"すると、ウィンドウの大きさが変わり、それに合わせて", false, false, 224},
    {"        記号の大きさや形が変わります。", false, false, 242},
    {"   ◇ 記号ウィンドウの合成", false, false, 268},
    {"        複数の記号ウィンドウを希望の位置に配置して、それらを包み込む様に", false, false, 288},
    {"「右クリック＆ドラッグ」で", false, true, 288},
    {"        四角形を描くと、四角形に含まれた記号のウィンドウが合成されます。", false, false, 306},
    {"   ◇ 記号ウィンドウの拡大縮小", false, false, 332},
    {"        記号ウィンドウの境界を", false, false, 352},
    {"「右クリック＆ドラッグ」", false, true, 352},
    {"すると、ウィンドウの大きさだけが変わります。", false, false, 352},
    {"        記号の大きさや形は変わりせん。", false, false, 370},
    {"   ◇ 記号の一部抽出", false, false, 396},
    {"        既に作成されている記号ウィンドウの一部分を", false, false, 414},
    {"「右クリック＆ドラッグ」", false, true, 414},
    {"で包み込むとその領域に", false, false, 414},
    {"　　 　含まれる記号だけが作成されます。", false, false, 432},
}};

namespace {

// A run of one colour of a help line.
struct HelpRun {
  std::string text;  // CP932
  bool red;
};
struct HelpLine {
  std::vector<HelpRun> runs;
  int y;
  bool heading;
};

bool IsBlankAt(const std::string& s, std::size_t i, std::size_t* len) {
  static const std::string ideographic = J("　");
  if (s[i] == ' ') return *len = 1, true;
  if (s.compare(i, ideographic.size(), ideographic) == 0) return *len = ideographic.size(), true;
  return false;
}

// The bytes of the blanks a text begins with, and how many blanks they are.
std::size_t IndentBytes(const std::string& s, int* blanks = nullptr) {
  std::size_t i = 0, len = 0;
  int n = 0;
  while (i < s.size() && IsBlankAt(s, i, &len)) i += len, ++n;
  if (blanks) *blanks = n;
  return i;
}

// The byte length of the character at i.
std::size_t CharLen(const std::string& s, std::size_t i) {
  return vplat::IsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}

bool LatinWordChar(const std::string& c) {
  const auto b = static_cast<unsigned char>(c[0]);
  return c.size() == 1 && ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
}

// Whether a line may break between the characters `before` and `after`.
bool MayBreak(const std::string& before, const std::string& after) {
  static const std::vector<std::string> noStart = [] {
    std::vector<std::string> v = {" ", ")", "]", ",", ".", "!", "?", ":", ";"};
    for (const char* c : {"、", "。", "，", "．", "・", "：", "；", "？", "！", "ー", "」", "』", "）", "］", "｝",
                          "〕", "〉", "》", "】", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "っ", "ゃ", "ゅ", "ょ", "ゎ",
                          "ァ", "ィ", "ゥ", "ェ", "ォ", "ッ", "ャ", "ュ", "ョ", "ヮ", "ヵ", "ヶ", "々"})
      v.push_back(J(c));
    return v;
  }();
  static const std::vector<std::string> noEnd = [] {
    std::vector<std::string> v = {"(", "[", "{"};
    for (const char* c : {"「", "『", "（", "［", "｛", "〔", "〈", "《", "【"}) v.push_back(J(c));
    return v;
  }();
  auto in = [](const std::vector<std::string>& set, const std::string& c) {
    return std::find(set.begin(), set.end(), c) != set.end();
  };
  if (LatinWordChar(before) && LatinWordChar(after)) return false;
  return !in(noStart, after) && !in(noEnd, before);
}

// Positions of the runs of a line: a red run after a plain one 2 pixels on.
int RunX(int x, const std::vector<HelpRun>& runs, std::size_t r) {
  return r > 0 && runs[r].red && !runs[r - 1].red ? x + 2 : x;
}

// Breaks `runs` where the part before ends within `limit`: returns what does
// not fit (empty when all of it does). The line breaks at the last place
// where it may that fits; where none fits, inside a word, after the last
// character that fits; where not even the first character after the indent
// fits, after that character. So the part kept always holds a character
// beyond the line's leading blanks, and every line makes progress.
std::vector<HelpRun> BreakLine(std::vector<HelpRun>& runs, bool heading, const HelpMeasure& measure, int limit) {
  // The whole line first: most lines fit.
  std::vector<int> widths;
  int x = kHelpMargin;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    x = RunX(x, runs, r);
    widths.push_back(measure(runs[r].text, heading));
    x += widths.back();
  }
  if (x <= limit) return {};
  // The places between characters after the first one past the leading
  // blanks, whichever runs those blanks span, in reading order: (run, byte).
  // The part before a place grows with the place, so the scan stops at the
  // first place whose part runs past the limit.
  using Place = std::pair<std::size_t, std::size_t>;
  std::optional<Place> first, lastFit, lastAllowed;
  std::string before;
  bool pastIndent = false;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    int base = kHelpMargin;  // where the runs before this one end
    for (std::size_t k = 0; k < r; ++k) base = RunX(base, runs, k) + widths[k];
    const int start = RunX(base, runs, r);
    bool over = false;
    for (std::size_t i = 0, n = 0; i < runs[r].text.size(); i += n) {
      n = CharLen(runs[r].text, i);
      const std::string c = runs[r].text.substr(i, n);
      std::size_t len = 0;
      if (pastIndent) {
        const Place here{r, i};
        if (!first) first = here;
        const int end = i > 0 ? start + measure(runs[r].text.substr(0, i), heading) : base;
        if (end > limit) {
          over = true;
          break;
        }
        lastFit = here;
        if (MayBreak(before, c)) lastAllowed = here;
      } else if (!IsBlankAt(runs[r].text, i, &len)) {
        pastIndent = true;
      }
      before = c;
    }
    if (over) break;
  }
  if (!first) return {};  // one character past the blanks: the line stays as it is
  const Place cut = lastAllowed ? *lastAllowed : lastFit ? *lastFit : *first;
  std::vector<HelpRun> rest;
  if (cut.second > 0) {
    rest.push_back({runs[cut.first].text.substr(cut.second), runs[cut.first].red});
    runs[cut.first].text.resize(cut.second);
    rest.insert(rest.end(), runs.begin() + static_cast<std::ptrdiff_t>(cut.first) + 1, runs.end());
    runs.resize(cut.first + 1);
  } else {
    rest.assign(runs.begin() + static_cast<std::ptrdiff_t>(cut.first), runs.end());
    runs.resize(cut.first);
  }
  return rest;
}

// A body line whose indent is four blanks or more goes on with the sentence
// of such a line before it.
bool GoesOn(const HelpLine& line, const HelpLine& before) {
  int a = 0, b = 0;
  IndentBytes(line.runs[0].text, &a);
  IndentBytes(before.runs[0].text, &b);
  return !line.heading && !before.heading && a >= 4 && b >= 4;
}

}  // namespace

std::vector<HelpPiece> LayOutHelpText(const std::array<std::string, 29>& texts, const HelpMeasure& measure,
                                      int windowWidth) {
  std::vector<HelpLine> lines;
  for (std::size_t i = 0; i < HelpFragments.size(); ++i) {
    const HelpFragment& f = HelpFragments[i];
    if (lines.empty() || lines.back().y != f.y) lines.push_back({{}, f.y, f.heading});
    lines.back().runs.push_back({texts[i], f.red});
  }
  const int limit = windowWidth - kHelpMargin;
  std::vector<HelpPiece> out;
  auto emit = [&](const std::vector<HelpRun>& runs, int y, bool heading) {
    int x = kHelpMargin;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      x = RunX(x, runs, r);
      if (!runs[r].text.empty()) out.push_back({runs[r].text, x, y, heading, runs[r].red});
      x += measure(runs[r].text, heading);
    }
  };
  int shift = 0, lastY = 0;
  std::vector<HelpRun> carry;
  std::string carryIndent;
  bool carryHeading = false;
  // What a line could not hold, on lines of its own.
  auto flush = [&] {
    while (!carry.empty()) {
      shift += kHelpLineStep;
      lastY += kHelpLineStep;
      std::vector<HelpRun> runs = carry;
      runs.insert(runs.begin(), HelpRun{carryIndent, false});
      carry = BreakLine(runs, carryHeading, measure, limit);
      emit(runs, lastY, carryHeading);
    }
  };
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::vector<HelpRun> runs = lines[l].runs;
    if (!carry.empty() && l > 0 && GoesOn(lines[l], lines[l - 1])) {
      // The carried text goes on after this line's indent.
      const std::size_t n = IndentBytes(runs[0].text);
      std::vector<HelpRun> merged{{runs[0].text.substr(0, n), false}};
      merged.insert(merged.end(), carry.begin(), carry.end());
      merged.push_back({runs[0].text.substr(n), runs[0].red});
      merged.insert(merged.end(), runs.begin() + 1, runs.end());
      runs.clear();
      for (HelpRun& r : merged) {
        if (!runs.empty() && runs.back().red == r.red) runs.back().text += r.text;
        else if (!r.text.empty() || runs.empty()) runs.push_back(std::move(r));
      }
      carry.clear();
    }
    flush();
    const int y = lines[l].y + shift;
    carry = BreakLine(runs, lines[l].heading, measure, limit);
    carryIndent = lines[l].runs[0].text.substr(0, IndentBytes(lines[l].runs[0].text));
    carryHeading = lines[l].heading;
    emit(runs, y, lines[l].heading);
    lastY = y;
  }
  flush();
  return out;
}

}  // namespace velmora
