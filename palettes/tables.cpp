// The fixed tables of the palettes, the icon strip and the help window.
#include <string_view>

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

int HelpFragmentX(int i, const std::array<int, 29>& widths) {
  const HelpFragment& f = HelpFragments.at(static_cast<std::size_t>(i));
  const bool afterFirst = i > 0 && HelpFragments[static_cast<std::size_t>(i - 1)].y == f.y;
  if (!afterFirst) return 16;
  // The line's first fragment and, for the fragment after the red one, the red one.
  if (f.red) return 16 + widths[static_cast<std::size_t>(i - 1)] + 2;
  return 16 + widths[static_cast<std::size_t>(i - 2)] + widths[static_cast<std::size_t>(i - 1)] + 2;
}

}  // namespace velmora
