// The recognition dialog inside a started program on the headless desktop:
// ink given as strokes, the library's answers given per group length (or the
// real library), and the user's part played as a script that starts when the
// first turn asks the library, once window 8 has its place.
#pragma once
#include <map>
#include <vector>

#include "platform/core/kernel32.h"
#include "platform/desktop/script.h"
#include "platform/forms/form.h"
#include "recogdialog/dialog.h"
#include "tests/recogdialog/pen_points.h"
#include "tests/shell/shell_fixture.h"

namespace recogtest {

using namespace velmora;
using namespace velmora::recog;

// A group the test does not name gets a poor answer.
struct Answer {
  std::int32_t status = 1;
  std::string name = "?";  // CP932
  double score = 20000;
  std::int16_t kind = 0;
};
inline Answer Status(std::int32_t s) { return Answer{s, "", 0, 0}; }

class DialogTest : public shelltest::Started {
 protected:
  void SetUp() override {
    shelltest::Started::SetUp();
    ResetRecognitionState();
    vforms::ClearUiLog();
    InkSource() = [this] {
      InkInput in;
      in.points = points_.data();
      in.count = static_cast<std::int32_t>(points_.size());
      int w = 1, h = 1;
      for (const PenPoint& p : points_) w = std::max(w, p.x + 1), h = std::max(h, p.y + 1);
      in.width = w;
      in.height = h;
      return in;
    };
    RecognitionCall() = [this](std::int32_t n, const PenPoint* pts, void* results) {
      StartScriptOnce();
      const std::int32_t first = static_cast<std::int32_t>(pts - points_.data());
      calls_.push_back({n, first});
      if (real_) return real_(n, pts, results);
      Answer a;
      if (auto it = answers_.find({first, n}); it != answers_.end()) a = it->second;
      if (a.status >= 1) {
        auto* r = static_cast<norvel::RecognitionResult*>(results);
        std::memset(r, 0, sizeof *r);
        std::memcpy(r->Name, a.name.data(), std::min<std::size_t>(a.name.size(), 15));
        r->Score = a.score;
        r->Kind = a.kind;
        r->Aux[0] = 77;
      }
      return a.status;
    };
    CurInkWin = 3;
  }
  void TearDown() override {
    vplat::StopScript();
    InkSource() = DefaultInkInput;
    RecognitionCall() = nullptr;
    shelltest::Started::TearDown();
  }

  // Screen point of client (x, y) of window 8 once it has been placed.
  static POINT DialogPoint(int x, int y) { return ScreenOf(FormHwnd[kDialogWin], x, y); }
  static POINT Button3() { return DialogPoint(330 + 10, 310 + 8); }

  // The user's part: built when the first library call comes, so that it can
  // use the dialog's place.
  std::function<void(vplat::Script&)> user_;
  void StartScriptOnce() {
    if (started_) return;
    started_ = true;
    vplat::Script s;
    s.Wait(50);
    if (user_) user_(s);
    vplat::ScriptOptions o;
    o.idleLimitMs = 5000;
    vplat::RunScript(s, o);
  }
  static void Click(vplat::Script& s, POINT p, DWORD after = 200) {
    s.Move(p.x, p.y).Press(vplat::MK_LBUTTON, 20).Release(vplat::MK_LBUTTON, 20).Wait(after);
  }
  static void Accept(vplat::Script& s) { Click(s, Button3()); }
  // Where EDIT3 stands when group k is proposed.
  static POINT Edit3Point(int k) {
    vforms::Form& d = *Forms[kDialogWin];
    const double size = d.FontSize();
    d.SetFontSize(14);
    const int tw = d.TextWidth(Cp932("認識結果"));
    d.SetFontSize(size);
    return DialogPoint(ResultLabelPlace(k, tw).editX + 10, 191 + 8);
  }

  std::string BoxText(int i) const { return Text4Text(*reinterpret_cast<const Text4*>(CharBoxes[i].Candidates[0])); }
  std::vector<std::string> MessageTexts(const std::string& titleUtf8) const {
    std::vector<std::string> out;
    for (const vforms::UiRecord& r : vforms::UiLog())
      if (r.kind == "messagebox" && shelltest::U8(r.Get("title")) == titleUtf8) out.push_back(shelltest::U8(r.Get("text")));
    return out;
  }

  std::vector<PenPoint> points_;
  std::map<std::pair<std::int32_t, std::int32_t>, Answer> answers_;  // (first record, n)
  std::vector<std::pair<std::int32_t, std::int32_t>> calls_;  // n, first record
  RecognitionFn real_;
  bool started_ = false;
};

}  // namespace recogtest
