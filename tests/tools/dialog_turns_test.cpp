// The evaluation's turns of the recognition dialog against the real dialog:
// handwriting samples (single characters and three side by side) given to
// the started program's dialog on the headless desktop with the real library
// and the program directory's tables, the user accepting every proposal; each
// turn must take the points and store the character the evaluation predicts
// with the same tables.
#include <gtest/gtest.h>

#include "recognizer/engine.h"
#include "tests/recogdialog/dialog_fixture.h"
#include "tools/tablebuilder/evaluation.h"

using namespace recogtest;

namespace {

struct Case {
  std::vector<PenPoint> points;
  std::vector<inkset::DialogTurn> predicted;
};

// The program directory's tables through the engine, as the evaluation calls
// the library.
class Predictor {
 public:
  bool Load() {
    int counter = 0;
    if (norvel::LoadPatternTables(std::string(VELMORA_BIN_DIR) + "/", tables_, &counter) != 1) return false;
    engine_ = std::make_unique<norvel::Engine>();
    engine_->Reserve(tables_);
    return true;
  }
  std::vector<inkset::DialogTurn> Turns(const std::vector<PenPoint>& pts) {
    return inkset::DialogTurns(pts, [this](int n, const PenPoint* p, norvel::RecognitionResult* out) {
      const int status = engine_->Preprocess(n, p, &tables_);
      if (status < 1) return status;
      const int c = engine_->Match(tables_);
      return c == 0 ? 0 : engine_->Report(c, out);
    });
  }

 private:
  norvel::PatternTables tables_;
  std::unique_ptr<norvel::Engine> engine_;
};

// A handful of cases: single characters the dialog splits and ones it takes
// whole, and lines of three characters of one writer. `haveData` tells
// whether they come from the handwriting data or, without it, from our own
// stroke templates alone.
std::vector<Case> Cases(Predictor& predictor, bool& haveData) {
  inkset::Corpus corpus;
  std::string err;
  inkset::CorpusOptions co{VELMORA_INK_DATA_DIR, std::string(VELMORA_SOURCE_DIR) + "/resources/inktemplates"};
  if (!inkset::LoadCorpus(co, corpus, err)) return {};
  haveData = corpus.haveData;
  inkset::Selection sel;
  sel.maxPerClass = 3;
  inkset::PrepareJob job;
  job.indexes = inkset::Select(corpus, sel);
  job.keepPen = true;
  const std::vector<inkset::Prepared> samples = inkset::PrepareSamples(corpus, job, nullptr);
  auto proposalsShown = [](const std::vector<inkset::DialogTurn>& turns) {
    for (const auto& t : turns)
      if (t.accepted.empty()) return false;  // the user would have to type one
    return !turns.empty();
  };
  std::vector<Case> out;
  int split = 0, whole = 0, lines = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto& pen = samples[i].pen;
    int strokes = 0;
    for (const PenPoint& p : pen) strokes += p.code == 3;
    if (strokes < 2) continue;
    Case c{pen, predictor.Turns(pen)};
    if (!proposalsShown(c.predicted)) continue;
    int& have = c.predicted.size() > 1 ? split : whole;
    if (have >= 3) continue;
    ++have;
    out.push_back(std::move(c));
  }
  for (std::size_t i = 0; i + 2 < samples.size() && lines < 4; i += 97) {
    const std::vector<const std::vector<PenPoint>*> chars{&samples[i].pen, &samples[i + 1].pen,
                                                          &samples[i + 2].pen};
    Case c;
    c.points = inkset::InkLine(chars, 0.5, nullptr);
    c.predicted = predictor.Turns(c.points);
    if (!proposalsShown(c.predicted)) continue;
    ++lines;
    out.push_back(std::move(c));
  }
  return out;
}

class DialogTurns : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    real_ = [](std::int32_t n, const PenPoint* pts, void* results) {
      using Fn = int (*)(int, const norvel::PenPoint*, norvel::RecognitionResult*);
      return static_cast<std::int32_t>(vplat::BindFunction<Fn>("norvel", "Norvel_Pattern_Recognition")(
          n, pts, static_cast<norvel::RecognitionResult*>(results)));
    };
  }

  // Runs the dialog on the points; the user accepts each proposal with the
  // finish button. Returns the proposed group of each turn.
  std::vector<int> RunDialog(const std::vector<PenPoint>& points) {
    points_ = points;
    started_ = false;
    ResetRecognitionState();
    vforms::Form& palette = *Forms[kSymbolPalette];
    palette.Move(ScreenW - 220, 0);
    palette.Show();
    const POINT rest{ScreenW - 120, 120};
    user_ = [rest](vplat::Script& s) { s.Move(rest.x, rest.y); };
    std::vector<int> chosen;
    int seenTurn = -1;
    Seams().HandlePaletteHover = [&, rest] {
      if (seenTurn == BoxCount) return;
      seenTurn = BoxCount;
      chosen.push_back(ChosenJ);
      vplat::Script s;
      Click(s, Button3());
      s.Move(rest.x, rest.y);
      vplat::ScriptOptions o;
      o.idleLimitMs = 5000;
      vplat::RunScript(s, o);
    };
    RunRecognitionDialog();
    Seams().HandlePaletteHover = nullptr;
    return chosen;
  }
};

TEST_F(DialogTurns, EvaluationTurnsAreTheDialogsTurns) {
  Predictor predictor;
  ASSERT_TRUE(predictor.Load()) << "no tables in " << VELMORA_BIN_DIR;
  bool haveData = false;
  const std::vector<Case> cases = Cases(predictor, haveData);
  ASSERT_GE(cases.size(), 4u);
  int turnsChecked = 0;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE("case " + std::to_string(n));
    const std::vector<int> chosen = RunDialog(c.points);
    ASSERT_EQ(BoxCount, static_cast<int>(c.predicted.size()));
    ASSERT_EQ(chosen.size(), c.predicted.size());
    for (int t = 0; t < BoxCount; ++t) {
      const inkset::DialogTurn& p = c.predicted[static_cast<std::size_t>(t)];
      EXPECT_EQ(chosen[static_cast<std::size_t>(t)], p.chosen) << "turn " << t;
      EXPECT_EQ(BoxText(t), p.accepted) << "turn " << t;
      EXPECT_EQ(CharBoxes[t].FirstPoint, p.firstPoint) << "turn " << t;
      EXPECT_EQ(CharBoxes[t].PointCount, p.endPoint - p.firstPoint) << "turn " << t;
      ++turnsChecked;
    }
  }
  // The templates alone give fewer characters the dialog splits.
  if (haveData) EXPECT_GE(turnsChecked, 12);
  else EXPECT_GE(turnsChecked, 8) << "no handwriting data in " VELMORA_INK_DATA_DIR ": our own templates only";
}

}  // namespace
