// The started program, every subsystem in it, told to end (SIGTERM and the
// display closed come as the desktop's end request) while it waits in each of
// its loops: every loop gives up within moments of virtual time, the main loop
// closes the main form as the user would, and the work files are gone. And
// keys typed while the pointer rests on a font window reach the text field
// at once.
#include <functional>

#include "ink/ink.h"
#include "platform/core/clock.h"
#include "platform/desktop/script.h"
#include "recogdialog/dialog.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

// The started program with every subsystem, answered through its windows.
class EndRoad : public ::testing::Test {
 public:
  void SetUp() override {
    ResetKeepingSubsystems([] {
      ink::InstallIntoShell();
      recog::InstallRecognitionHandOvers();
    });
    RegisterEventProcedures();
    LoadMainForm();
    StartUp();
    vforms::SetUnattended(false);
    client_ = vplat::ClientScreenRect(FormHwnd[kMainForm]);
  }
  void TearDown() override {
    vplat::StopScript();
    vforms::SetUnattended(true);
    vforms::ResetForms();
    vforms::ResetEvents();
  }
  // Text typed into the panel's text field and entered: font window 15.
  void MakeFontWindow(vplat::Script& s) const {
    s.Move(client_.left + 58, client_.top + 268, 100)
        .Press(vplat::MK_LBUTTON)
        .Release(vplat::MK_LBUTTON)
        .Text("x2", 50)
        .Move(client_.left + 90, client_.top + 306, 50)
        .Press(vplat::MK_LBUTTON)
        .Release(vplat::MK_LBUTTON)
        .Wait(300);
  }
  // The pointer to the middle of font window 15, wherever it came to lie.
  static void OntoFontWindow(vplat::Script& s) {
    s.Call([] {
      RECT r{};
      vplat::GetWindowRect(FormHwnd[kFirstFontWin], &r);
      vplat::InjectPointerMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
  }
  // A "2" written in the drawing window and the right button to recognise
  // it (positions on the default desktop): the recognition dialog waits.
  static void WriteTwoAndRecognise(vplat::Script& s) {
    s.Move(450, 360, 300).Press(vplat::MK_LBUTTON, 200);
    for (auto [x, y] : {std::pair{470, 345}, {495, 340}, {515, 350}, {520, 370}, {510, 395}, {490, 420},
                        {465, 445}, {450, 460}, {480, 460}, {510, 460}, {535, 460}})
      s.Move(x, y, 50);
    s.Release(vplat::MK_LBUTTON, 50).Move(600, 500, 500).Press(vplat::MK_RBUTTON, 300).Release(vplat::MK_RBUTTON, 300);
    s.Wait(1500);
  }
  // Plays the script through the main loop; a loop that does not give up
  // lets the watchdog stop the run.
  static void Play(const vplat::Script& s) {
    vplat::ScriptOptions so;
    so.idleLimitMs = 5000;
    vplat::RunScript(s, so);
    MainLoop();
  }
  TempCurrentDir cwd_{true};
  RECT client_{};
};

// The modal window that runs now (read without changing it).
HWND RunningModal() {
  const HWND m = vplat::SetModalWindow(0);
  vplat::SetModalWindow(m);
  return m;
}

bool DialogShowing(const char* captionUtf8) {
  vforms::Form* d = Forms[kDialogWin];
  return d != nullptr && d->Exists() && d->Visible() && U8(d->Caption()) == captionUtf8;
}

struct EndCase {
  const char* name;
  // Brings the program into the state; the end request follows.
  std::function<void(const EndRoad&, vplat::Script&)> reach;
  // Whether the program is in that state when the request comes.
  std::function<bool()> inState;
  // How many of the work files lie in the current directory by then.
  int workFiles = 0;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndRequest : public EndRoad, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndRequest, EndsTheProgramAtOnceAndRemovesTheWorkFiles) {
  const EndCase& c = GetParam();
  vplat::Script s;
  c.reach(*this, s);
  bool inState = false;
  int workFilesAtRequest = 0;
  DWORD requestedAt = 0;
  s.Call([&] {
    inState = c.inState();
    for (const std::string& f : {TempBmpFile, WorkBmpFile, WorkFileDir + WorkSymFile})
      if (fs::exists(cwd_.path() / U8(f))) ++workFilesAtRequest;
    requestedAt = vplat::GetTickCount();
    vplat::InjectQuit();
  });
  // What the program would do next if it ran on.
  s.Wait(20000);
  Play(s);
  const DWORD took = vplat::GetTickCount() - requestedAt;
  EXPECT_TRUE(inState) << "the program was not in the state when the request came";
  EXPECT_GE(workFilesAtRequest, c.workFiles);
  EXPECT_TRUE(ProgramEnding());
  EXPECT_FALSE(vforms::Form::MainForm() != nullptr && vforms::Form::MainForm()->Exists())
      << "the main form was not closed";
  EXPECT_LT(took, 2000u) << "the program ended " << took << " ms after the request";
  for (const std::string& f : {TempBmpFile, WorkBmpFile, WorkFileDir + WorkSymFile})
    EXPECT_FALSE(fs::exists(cwd_.path() / U8(f))) << f << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    EveryLoop, EndRequest,
    ::testing::Values(
        EndCase{"MainLoop", [](const EndRoad&, vplat::Script& s) { s.Move(900, 300, 100).Wait(200); },
                [] { return HoverWin == 0 && RunningModal() == 0; }},
        EndCase{"PointerRestingOnAFontWindow",
                [](const EndRoad& r, vplat::Script& s) {
                  r.MakeFontWindow(s);
                  EndRoad::OntoFontWindow(s);
                  s.Wait(500);
                },
                [] { return HoverWin != 0 && HoverWin == FormHwnd[kFirstFontWin]; }},
        EndCase{"DraggingAFontWindow",
                [](const EndRoad& r, vplat::Script& s) {
                  r.MakeFontWindow(s);
                  EndRoad::OntoFontWindow(s);
                  s.Wait(200).Press(vplat::MK_LBUTTON, 50).Wait(100);
                  s.Call([] {
                    const POINT p = vplat::PointerPos();
                    vplat::InjectPointerMove(p.x + 30, p.y + 20);
                  });
                  s.Wait(200);
                },
                [] { return HoverWin != 0 && (vplat::ButtonsDown() & vplat::MK_LBUTTON) != 0; }},
        EndCase{"SaveDialog",
                [](const EndRoad& r, vplat::Script& s) {
                  r.MakeFontWindow(s);
                  EndRoad::OntoFontWindow(s);
                  s.Answer("menu", "sel11").Wait(200).Press(vplat::MK_RBUTTON).Release(vplat::MK_RBUTTON, 50).Wait(500);
                },
                [] { return RunningModal() != 0; }},
        EndCase{"MessageBox",
                [](const EndRoad& r, vplat::Script& s) {
                  r.MakeFontWindow(s);
                  EndRoad::OntoFontWindow(s);
                  // A name without an extension is refused in a message box.
                  s.Answer("menu", "sel11").Answer("save", "noext").Wait(200);
                  s.Press(vplat::MK_RBUTTON).Release(vplat::MK_RBUTTON, 50).Wait(500);
                },
                [] { return RunningModal() != 0; }},
        EndCase{"RecognitionDialogWaiting",
                [](const EndRoad&, vplat::Script& s) { EndRoad::WriteTwoAndRecognise(s); },
                [] { return DialogShowing("ストロークの区切りと認識結果に対する処理"); }, 1},
        EndCase{"CorrectionDialog",
                [](const EndRoad&, vplat::Script& s) {
                  EndRoad::WriteTwoAndRecognise(s);
                  s.Move(642, 676, 200).Press(vplat::MK_LBUTTON, 200).Release(vplat::MK_LBUTTON, 200).Wait(1500);
                },
                [] { return DialogShowing("記号要素の位置及び大きさの修正"); }, 1},
        EndCase{"WritingAStroke",
                [](const EndRoad&, vplat::Script& s) {
                  s.Move(450, 360, 300).Press(vplat::MK_LBUTTON, 200).Move(470, 380, 50).Move(490, 400, 50);
                },
                [] { return vplat::WindowFromPoint(vplat::PointerPos()) == FormHwnd[kDrawWin] &&
                            (vplat::ButtonsDown() & vplat::MK_LBUTTON) != 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Keys typed into the panel's text field while the pointer rests on a font
// window show there at once, not when the pointer leaves.
TEST_F(EndRoad, KeysTypedWhileThePointerRestsOnAFontWindowReachTheTextField) {
  vplat::Script s;
  MakeFontWindow(s);
  // The text field takes the focus again, then the pointer rests on the window.
  s.Move(client_.left + 58, client_.top + 268, 100).Press(vplat::MK_LBUTTON).Release(vplat::MK_LBUTTON);
  OntoFontWindow(s);
  s.Wait(300).Text("ab", 10).Wait(300);
  bool resting = false;
  std::string shown;
  s.Call([&] {
    resting = HoverWin != 0 && HoverWin == FormHwnd[kFirstFontWin];
    shown = Edits[9]->Text();
  });
  s.Move(900, 300, 100).Wait(200).Call([] { vplat::InjectQuit(); });
  Play(s);
  EXPECT_TRUE(resting) << "the pointer was not resting on the font window";
  EXPECT_EQ(shown, "x2ab");
}
