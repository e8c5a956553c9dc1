// Real handwriting through the whole road: samples from the handwriting data
// written into the stroke buffer of the drawing window side by side, turned
// into an ink window, recognised in the dialog with the real library and its
// tables, accepted by a scripted user, and composed into a font window.
#include <gtest/gtest.h>

#include <fstream>

#include "dialog_fixture.h"
#include "fontwin/creation.h"
#include "ground/seams.h"
#include "ink/ink.h"
#include "tests/ink/sample_strokes.h"

using namespace recogtest;
using shelltest::U8;

namespace {

using Strokes = std::vector<std::vector<POINT>>;

// The first sample of each wanted character (UTF-8) with the given number of
// strokes, from one sample file.
std::vector<std::pair<std::string, Strokes>> Samples(const std::string& path,
                                                     const std::vector<std::pair<std::string, int>>& wanted) {
  std::vector<std::pair<std::string, Strokes>> found(wanted.size());
  std::ifstream in(path);
  std::string line;
  std::size_t missing = wanted.size();
  while (missing > 0 && std::getline(in, line)) {
    const std::size_t t1 = line.find('\t'), t2 = line.rfind('\t');
    if (t1 == std::string::npos || t2 == t1) continue;
    const std::string ch = line.substr(0, t1);
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (found[i].first.empty() && wanted[i].first == ch) {
        Strokes s = inktest::ParseStrokeField(line.substr(t2 + 1));
        if (static_cast<int>(s.size()) != wanted[i].second) continue;
        found[i] = {ch, s};
        --missing;
      }
  }
  if (missing > 0) return {};
  return found;
}

// Strokes of a sample scaled so that its longer side is `size` pixels, at
// (left, top) of the drawing window.
void WriteSample(const Strokes& strokes, int left, int top, int size) {
  int w = 1, h = 1;
  for (const auto& s : strokes)
    for (const POINT& p : s) w = std::max(w, p.x + 1), h = std::max(h, p.y + 1);
  const int span = std::max(w, h);
  for (const auto& s : strokes) {
    std::vector<POINT> pts;
    for (const POINT& p : s) {
      const POINT q{left + p.x * size / span, top + p.y * size / span};
      if (pts.empty() || pts.back().x != q.x || pts.back().y != q.y) pts.push_back(q);
    }
    if (pts.size() < 2) continue;
    int len = static_cast<int>(StrokeLen);
    for (const POINT& q : pts) {
      StrokeBuffer[static_cast<std::size_t>(len++)] = static_cast<std::int16_t>(q.x);
      StrokeBuffer[static_cast<std::size_t>(len++)] = static_cast<std::int16_t>(q.y);
    }
    StrokeBuffer[static_cast<std::size_t>(len++)] = kStrokeEnd;
    StrokeBuffer[static_cast<std::size_t>(len++)] = kStrokeEnd;
    StrokeLen = StrokeLenUp = static_cast<float>(len);
  }
}

std::vector<std::string> ElementTexts(const FontWindowRecord& rec) {
  std::vector<std::string> out;
  const std::uint8_t* list = ListBytesOf(rec, 1);
  if (!list) return out;
  for (int i = 0; i < rec.ElementCount; ++i) {
    const char* text = reinterpret_cast<const char*>(list + i * kTextElementLength + kElementHeaderBytes);
    out.emplace_back(text, strnlen(text, 30));
  }
  return out;
}

class ReplayTest : public DialogTest {
 protected:
  int answered_ = 0;
  void SetUp() override {
    DialogTest::SetUp();
    ink::InstallIntoShell();
    InstallRecognitionHandOvers();
    InkSource() = DefaultInkInput;
    // The real library, bound by name, after the user's script is under way.
    real_ = [](std::int32_t n, const PenPoint* pts, void* results) {
      using Fn = int (*)(int, const norvel::PenPoint*, norvel::RecognitionResult*);
      return static_cast<std::int32_t>(vplat::BindFunction<Fn>("norvel", "Norvel_Pattern_Recognition")(
          n, pts, static_cast<norvel::RecognitionResult*>(results)));
    };
    RecognitionCall() = [this](std::int32_t n, const PenPoint* pts, void* results) {
      StartScriptOnce();
      const std::int32_t status = real_(n, pts, results);
      if (status >= 1) ++answered_;
      return status;
    };
  }
};

TEST_F(ReplayTest, HandwritingBecomesAFontWindow) {
  const std::string path = std::string(RECOG_INK_DATA_DIR) + "/detexify.tsv";
  const std::vector<std::pair<std::string, int>> wanted = {{"√", 1}, {"α", 1}, {"∫", 1}, {"φ", 2}};
  const auto samples = Samples(path, wanted);
  if (samples.empty()) GTEST_SKIP() << "no handwriting samples at " << path;
  int left = 20;
  for (const auto& s : samples) {
    WriteSample(s.second, left, 60, 48);
    left += 90;
  }
  // The user looks at each proposal and corrects it: drags the separator to
  // the group of the character's strokes when another group is proposed,
  // clicks into the result box and empties it, types the
  // character written and presses the finish button. The test sees the
  // proposal while the pointer rests on the symbol palette, whose hover
  // handling the dialog's poll runs; from there it plays the user's steps.
  std::vector<int> strokeCounts;
  for (const auto& w : wanted) strokeCounts.push_back(w.second);
  vforms::Form& palette = *Forms[kSymbolPalette];
  palette.Move(ScreenW - 220, 0);
  palette.Show();
  const POINT rest{ScreenW - 120, 120};
  user_ = [rest](vplat::Script& s) { s.Move(rest.x, rest.y); };
  int seenTurn = -1;
  Seams().HandlePaletteHover = [&, rest] {
    if (seenTurn == BoxCount || BoxCount >= static_cast<int>(samples.size())) return;
    seenTurn = BoxCount;
    const int want = strokeCounts[static_cast<std::size_t>(BoxCount)] - 1;
    vplat::Script s;
    if (ChosenJ != want) {
      const POINT bar = DialogPoint(SeparatorX(ChosenJ) + 1, 140);
      const int dx = (SlotLeft(want) + 40) - (SeparatorX(ChosenJ) + 1);
      s.Move(bar.x, bar.y, 20).Press(vplat::MK_LBUTTON, 20).Move(bar.x + dx, bar.y, 20);
      s.Release(vplat::MK_LBUTTON, 20).Wait(60);
    }
    Click(s, Edit3Point(want), 60);
    s.Key(0x24, 30).Key(0x2E, 30).Key(0x2E, 30);  // Home, Delete, Delete
    s.Text(Cp932(samples[static_cast<std::size_t>(BoxCount)].first), 30).Wait(60);
    Click(s, Button3());
    s.Move(rest.x, rest.y);
    vplat::ScriptOptions o;
    o.idleLimitMs = 5000;
    vplat::RunScript(s, o);
  };
  const int windowsBefore = NextWinIdx;
  velmora::ConvertNewStrokes();

  std::vector<std::string> accepted;
  for (int i = 0; i < BoxCount; ++i) accepted.push_back(U8(BoxText(i)));
  std::vector<std::string> expected;
  for (const auto& s : samples) expected.push_back(s.first);
  EXPECT_EQ(accepted, expected);
  // The font window holds one element per accepted character.
  ASSERT_EQ(NextWinIdx, windowsBefore + 1);
  const FontWindowRecord& rec = WinRec.at(CurWin);
  std::vector<std::string> texts;
  for (const std::string& t : ElementTexts(rec)) texts.push_back(U8(t));
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(InkWinRec.at(SelList[0]).BoxCount, BoxCount);
  EXPECT_GT(answered_, 0);  // the real library answered
  // The boxes tile the ink window's points.
  int next = 0;
  for (int i = 0; i < BoxCount; ++i) {
    EXPECT_EQ(CharBoxes[i].FirstPoint, next);
    next += CharBoxes[i].PointCount;
  }
  EXPECT_EQ(next, PointCount);
}

}  // namespace
