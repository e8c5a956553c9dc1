/*
 * Tests the main loop one pass at a time. A test queues a form event or asks a form to close, runs
 * Pass, and reads the program's globals, its windows and the log of beeps and message boxes.
 * Opening a file and building a fraction are replaced by recorders, so these tests see whether the
 * pass got that far and with which values. Part of a close happens inside RequestClose, before a
 * pass runs, so some tests need no Pass.
 */
#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/forms/shell.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

class MainLoopTest : public Started {
 protected:
  void SetUp() override {
    Started::SetUp();
    // Events left from the start-up are dropped, so that the first pass of a test takes the event
    // that the test queued.
    vforms::ClearEventQueue();
    // Keep the pointer where no window is, so that passes hand nothing over.
    vplat::InjectPointerMove(1270, 1010);
    // The globals are copied at the moment of the call, which shows what the pass had set before
    // it handed over.
    Seams().OpenSymbolOrImage = [this] {
      opened.push_back(OpenFile);
      kind = NewElemKind;
    };
    Seams().BuildFraction = [this] { ++fractions; };
  }
  // Runs one pass and returns the virtual milliseconds it took.
  DWORD Pass() {
    const DWORD t0 = vplat::GetTickCount();
    MainLoopPass();
    return vplat::GetTickCount() - t0;
  }
  std::vector<std::string> opened;
  int kind = -1;
  int fractions = 0;
};

}  // namespace

TEST_F(MainLoopTest, ResizeRedrawsAndPausesOnlyWhenTheClientSizeChanged) {
  struct Case {
    const char* form;
    int host;
  };
  for (const Case& c : {Case{"MAINFORM", 0}, Case{"INPWND", 1}}) {
    SCOPED_TRACE(c.form);
    vforms::Form* f = Forms[static_cast<std::size_t>(c.host)];
    // Same size as last handled: the event changes nothing and costs no pause.
    vforms::QueueEvent(c.form, "RESIZE");
    EXPECT_LT(Pass(), 300u);
    // The code is the host's number plus one, 1 for MAINFORM and 2 for INPWND.
    EXPECT_EQ(EventCode, c.host + 1);
    // A new size: the bar follows, the background is drawn anew, 0.3 s pause.
    f->SetSize(f->Width() + 40, f->Height() + 30);
    // SetSize queues the RESIZE itself, so none is queued by hand here.
    ASSERT_TRUE(vforms::EventQueued());
    EXPECT_GE(Pass(), 300u);
    EXPECT_EQ(LastClientW[static_cast<std::size_t>(c.host)], f->ScaleWidth());
    EXPECT_EQ(LastClientH[static_cast<std::size_t>(c.host)], f->ScaleHeight());
    RECT bar{};
    vplat::GetWindowRect(StatusHwnd[static_cast<std::size_t>(c.host)], &bar);
    EXPECT_EQ(bar.right, vplat::ClientScreenRect(f->hWnd()).right);
    // Back to the size handled last time: nothing more.
    vforms::QueueEvent(c.form, "RESIZE");
    EXPECT_LT(Pass(), 300u);
  }
}

TEST_F(MainLoopTest, ADropOpensOnlyTheFirstFileAndAnEmptyDropNothing) {
  vforms::QueueEvent("MAINFORM", "DROPFILES",
                     static_cast<std::int32_t>(vforms::MakeDrop({"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"}, POINT{300, 40})));
  Pass();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "C:\\a.bmp");
  EXPECT_EQ(kind, 2);
  vforms::QueueEvent("MAINFORM", "DROPFILES", static_cast<std::int32_t>(vforms::MakeDrop({}, POINT{300, 40})));
  Pass();
  // The list still holds the one entry of the first drop, so the seam was not called again.
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(MainLoopTest, FractionNeedsBothTextsAndAnEmptyOneOnlyBeeps) {
  struct Case {
    const char* num;
    const char* den;
    int fractions;
    int beeps;
  };
  // Only a text of length zero counts as missing: a single blank as denominator passes and builds
  // the fraction without a beep.
  const Case cases[] = {{"1", "", 0, 1}, {"", "2", 0, 1}, {"1", " ", 1, 0}, {"a", "b", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.num) + "/" + c.den);
    fractions = 0;
    vplat::ClearEventLog();
    Edits[7]->SetText(c.num);
    Edits[8]->SetText(c.den);
    vforms::QueueEvent("BUTTON4", "ON");
    Pass();
    EXPECT_EQ(fractions, c.fractions);
    const auto beeps = vplat::EventsOf(vplat::EventKind::Beep);
    ASSERT_EQ(beeps.size(), static_cast<std::size_t>(c.beeps));
    if (c.beeps) {
      EXPECT_EQ(beeps[0].a, 3560);
      EXPECT_EQ(beeps[0].b, 500);
    }
    EXPECT_TRUE(vplat::EventsOf(vplat::EventKind::MessageBox).empty());
  }
}

TEST_F(MainLoopTest, TextEntryMakesAFontWindow) {
  Edits[9]->SetText("abc");
  vforms::QueueEvent("BUTTON5", "ON");
  Pass();
  // The first font window takes number 15, and NextWinIdx moves on to 16.
  EXPECT_EQ(NextWinIdx, 16);
  ASSERT_NE(FormHwnd[15], 0u);
  EXPECT_EQ(vplat::GetParent(FormHwnd[15]), FormHwnd[0]);
  EXPECT_EQ(FontRecent[0], 15);
}

TEST_F(MainLoopTest, CodesOfOtherLoopsAreDropped) {
  for (const char* ctl : {"RADIO1", "RADIO2", "BUTTON3", "BUTTON6"}) {
    vforms::QueueEvent(ctl, "ON");
    Pass();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(fractions, 0);
    // The next pass's clear erases it.
    vforms::QueueEvent("MAINFORM", "RESIZE");
    Pass();
    EXPECT_EQ(EventCode, 1);
  }
}

TEST_F(MainLoopTest, ACloseRequestOfWindow8WithThePaletteFocusedClosesThePalette) {
  Forms[6]->Show();
  vplat::SetFocus(FormHwnd[6]);
  // The form refuses to close and notes code 95 with the focused window; the palette goes in the
  // pass that follows, after which the code is back at 0.
  EXPECT_FALSE(Forms[8]->RequestClose());
  EXPECT_EQ(EventCode, 95);
  EXPECT_EQ(EventHwnd, FormHwnd[6]);
  EXPECT_TRUE(Forms[8]->Exists());
  Pass();
  EXPECT_FALSE(Forms[6]->Exists());
  EXPECT_EQ(EventCode, 0);
  // With another focus nothing is closed.
  vplat::SetFocus(FormHwnd[0]);
  Forms[8]->RequestClose();
  Pass();
  EXPECT_TRUE(Forms[9]->Exists());
  EXPECT_TRUE(Forms[8]->Exists());
}

TEST_F(MainLoopTest, AToolWindowsCloseBoxHidesIt) {
  Forms[9]->Show();
  const POINT p = OuterOf(FormHwnd[9], 30, 10);
  vplat::InjectPointerMove(p.x, p.y);
  EXPECT_FALSE(Forms[9]->RequestClose());
  EXPECT_TRUE(Forms[9]->Exists());
  // No pass is needed: the form is hidden within the request, and the refusal keeps it in
  // existence.
  EXPECT_FALSE(Forms[9]->Visible());
}

TEST_F(MainLoopTest, ClosingTheMainFormDeletesTheWorkFilesAndEndsTheLoop) {
  const fs::path dir = cwd_.path();
  // The WK.SYM here is a decoy with the name of the one in prog, and other.bmp must survive
  // because it is no work file.
  for (const char* name : {"wkkk@ooa&.bmp", "wkkk&oo1&.bmp", "WK.SYM", "other.bmp"})
    std::ofstream(dir / name) << "x";
  fs::create_directories(dir / "prog");
  std::ofstream(dir / "prog" / "WK.SYM") << "x";
  WorkFileDir = vplat::ToProgramPath((dir / "prog").string()) + "\\";
  EXPECT_TRUE(Forms[0]->RequestClose());
  EXPECT_FALSE(fs::exists(dir / "wkkk@ooa&.bmp"));
  EXPECT_FALSE(fs::exists(dir / "wkkk&oo1&.bmp"));
  // "WK.SYM" is deleted where the program writes it, not in the current directory.
  EXPECT_FALSE(fs::exists(dir / "prog" / "WK.SYM"));
  EXPECT_TRUE(fs::exists(dir / "WK.SYM"));
  EXPECT_TRUE(fs::exists(dir / "other.bmp"));
  EXPECT_TRUE(ProgramEnding());
  MainLoop(1000);  // returns at once
}

TEST_F(MainLoopTest, AWorkFileThatCannotBeDeletedIsNoError) {
  // A directory of a work file's name is not a file: it stays, silently.
  fs::create_directories(cwd_.path() / "wkkk&oo1&.bmp");
  EXPECT_TRUE(Forms[0]->RequestClose());
  EXPECT_TRUE(fs::exists(cwd_.path() / "wkkk&oo1&.bmp"));
}

TEST_F(MainLoopTest, TheCaptionIconIsRedrawnWhenPaintedOver) {
  // A window DC counts from the outer corner, caption included, so the black square covers columns
  // 116 to 133 and rows 8 to 25 of the window.
  const HDC dc = vplat::GetWindowDC(FormHwnd[1]);
  for (int x = 116; x < 134; ++x)
    for (int y = 8; y < 26; ++y) vplat::SetPixelV(dc, x, y, 0x000000);
  Pass();
  // GetPixel gives blue in the high byte: 0x4FD8FF is red FF, green D8, blue 4F, not the black
  // painted above.
  EXPECT_EQ(vplat::GetPixel(dc, 121, 8) & 0xFFFFFF, 0x4FD8FFu);
  vplat::ReleaseDC(FormHwnd[1], dc);
}

TEST_F(MainLoopTest, NoTextWindowOnceTheFontWindowNumbersAreUsedUp) {
  NextWinIdx = kFontWinLimit;  // 1400 and up are reserved
  vplat::ClearEventLog();
  Edits[9]->SetText("abc");
  vforms::QueueEvent("BUTTON5", "ON");
  Pass();
  EXPECT_EQ(NextWinIdx, kFontWinLimit);
  // The label window 1400 keeps its number.
  EXPECT_EQ(FormHwnd[kFontWinLimit], Forms[kFontWinLimit]->hWnd());
  const auto beeps = vplat::EventsOf(vplat::EventKind::Beep);
  ASSERT_FALSE(beeps.empty());
  EXPECT_EQ(beeps[0].a, 3560);
  // Unlike a missing fraction text, which only beeps, this refusal also shows a message box.
  EXPECT_FALSE(vplat::EventsOf(vplat::EventKind::MessageBox).empty());
}
