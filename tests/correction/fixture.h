// The correction dialog inside a started program on the headless desktop. A
// font window is made as the composing after recognition makes one; the
// user's part is played in phases: each phase is a script built from the
// dialog as it stands when the previous phase has been played out (the
// dialog re-centres itself after every change, so its places move).
#pragma once
#include <deque>
#include <functional>
#include <vector>

#include "correction/capture.h"
#include "correction/dialog.h"
#include "correction/rules.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/window.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"
#include "tests/shell/shell_fixture.h"

namespace correctiontest {

using namespace velmora;
using namespace velmora::correction;

class DialogTest : public shelltest::Started {
 protected:
  using Phase = std::function<void(vplat::Script&)>;

  void SetUp() override {
    shelltest::Started::SetUp();
    ResetCorrectionState();
    vforms::ClearUiLog();
    vplat::SetBeepHook([this](DWORD f, DWORD d) { beeps_.push_back({f, d}); });
    vforms::SetPumpHook([this] {
      OnPump();
      vforms::PumpMessages();
    });
  }
  void TearDown() override {
    // A run that scripted the user's part must have opened the dialog and
    // played every phase of it: a dialog that returns at once fails here.
    EXPECT_TRUE(phases_.empty()) << phases_.size() << " phase(s) of the user's part never played";
    EXPECT_FALSE(atOpen_) << "the check at the dialog's opening never ran";
    EXPECT_TRUE(opened_ || !scripted_) << "the dialog never stood open";
    vplat::StopScript();
    vplat::SetBeepHook(nullptr);
    vforms::SetPumpHook(vforms::PumpMessages);
    shelltest::Started::TearDown();
  }

  // A font window of one character element per box, made as the composing
  // makes it (boxes in drawing-window pixels, rendered at 0.8).
  int MakeWindow(const std::vector<CharBoxInput>& boxes) {
    EXPECT_TRUE(BuildFontWindowFromBoxes(boxes));
    ScaleX = ScaleY = 0.8f;
    EXPECT_TRUE(RenderFontWindow());
    FontWindowRecord& rec = WinRec.at(CurWin);
    std::memcpy(ListBytesOf(rec, 0), ListBytesOf(rec, 1), static_cast<std::size_t>(rec.ListBytes));
    EXPECT_TRUE(CreateWindowFromWorkBitmap());
    return CurWin;
  }
  // A one-element window from typed text.
  int MakeTextWindow(const std::string& cp932) {
    NewText = cp932;
    TextIsSingleByte = 0;
    WinRec.at(NextWinIdx).Origin = kOriginTextEntry;
    NewElemKind = kKindTyped;
    NewElemAux = 0;
    EXPECT_TRUE(CreateTextFontWindow());
    return CurWin;
  }

  // Runs the dialog on window n with the phases of the user's part.
  void SetPhases(std::vector<Phase> phases) {
    scripted_ = scripted_ || !phases.empty();
    phases_.assign(phases.begin(), phases.end());
  }
  void Run(int n, std::vector<Phase> phases) {
    SetPhases(std::move(phases));
    CurWin = static_cast<std::int16_t>(n);
    RunCorrectionDialog();
  }

  // ---- What a phase reads of the dialog as it stands
  static std::vector<ElementBox> Boxes() {
    const FontWindowRecord& rec = WinRec.at(CurWin);
    return ListBoxes(ListBytesOf(rec, 1), static_cast<std::size_t>(rec.ListBytes), rec.ElementCount);
  }
  // Screen point of content pixel (dx, dy) of element i of the copy.
  static POINT ElementPoint(int i, int dx = 1, int dy = 1) {
    const ElementBox b = Boxes().at(static_cast<std::size_t>(i));
    const WindowState& st = WinRec.at(CurWin).States[1];
    return ScreenOf(FormHwnd.at(CurWin), st.InsetX + b.left + dx, st.InsetY + b.top + dy);
  }
  static POINT Centre(const vforms::Form* f) { return ScreenOf(f->hWnd(), f->Width() / 2, f->Height() / 2); }
  static POINT Finish() { return Centre(Buttons[3]); }
  static POINT Cancel() { return Centre(Buttons[7]); }

  // ---- Script pieces
  static void Click(vplat::Script& s, POINT p) {
    s.Move(p.x, p.y).Press(vplat::MK_LBUTTON, 20).Release(vplat::MK_LBUTTON, 20);
  }
  static void Drag(vplat::Script& s, POINT from, int dx, int dy) {
    s.Move(from.x, from.y).Press(vplat::MK_LBUTTON, 20);
    const int steps = 4;
    for (int k = 1; k <= steps; ++k) s.Move(from.x + dx * k / steps, from.y + dy * k / steps, 15);
    s.Release(vplat::MK_LBUTTON, 20);
  }
  // Replaces the text of the focused field and presses Enter.
  static void Type(vplat::Script& s, const std::string& text) {
    s.Key(vplat::VK_END);
    for (int k = 0; k < 6; ++k) s.Key(vplat::VK_BACK);
    if (!text.empty()) s.Text(text);
    s.Key(vplat::VK_RETURN, 20);
  }

  std::vector<std::string> Messages(const std::string& titleUtf8) const {
    std::vector<std::string> out;
    for (const vforms::UiRecord& r : vforms::UiLog())
      if (r.kind == "messagebox" && shelltest::U8(r.Get("title")) == titleUtf8) out.push_back(r.Get("text"));
    return out;
  }

  std::vector<std::pair<DWORD, DWORD>> beeps_;
  std::function<void()> atOpen_;  // runs once when the dialog first stands, before phase 1

 private:
  void OnPump() {
    if (!DialogOpen || FirstSelect != 0.0f || inHook_) return;
    vforms::Form* d = Forms[kDialogWin];
    if (d == nullptr || !d->Visible()) return;
    if (vplat::ScriptRunning() && !vplat::ScriptFinished()) return;
    inHook_ = true;
    opened_ = true;
    if (atOpen_) {
      auto f = std::move(atOpen_);
      atOpen_ = nullptr;
      f();
    }
    vplat::Script s;
    s.Wait(20);
    if (!phases_.empty()) {
      Phase p = std::move(phases_.front());
      phases_.pop_front();
      p(s);
      s.Wait(200);
    }
    vplat::ScriptOptions o;
    o.idleLimitMs = 3000;
    if (started_ && phases_.empty() && s.Steps().size() <= 1) {
      inHook_ = false;
      return;  // the last phase has been played: the watchdog of its script stays
    }
    started_ = true;
    vplat::RunScript(s, o);
    inHook_ = false;
  }

  std::deque<Phase> phases_;
  bool started_ = false;
  bool inHook_ = false;
  bool scripted_ = false;  // phases were given
  bool opened_ = false;    // the dialog stood open and the hook ran
};

}  // namespace correctiontest
