/*
 * Plays whole recognition dialogs on the headless desktop and checks the characters they store,
 * the messages they log and some of the pixels they draw. A test fills points_ with strokes and
 * answers_ with one answer per group, puts its clicks in user_, and then calls
 * RunRecognitionDialog. The first library call starts the script, so all three must be set before
 * the run. Each turn proposes one group of strokes, and the next turn begins at the first record
 * the accepted group left. Results are read from globals such as CharBoxes, StrokeGroups and
 * ChosenJ, which later turns overwrite, so tests about the first turn wrap RecognitionCall and
 * read them there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "dialog_fixture.h"

using namespace recogtest;
using shelltest::U8;

namespace {

// A stroke takes one record more than it has points, so each of these takes three. The keys of
// answers_ count records: {0, 3} is the first stroke alone, {0, 6} the first two together, {3, 3}
// the second alone.
const Stroke kSlash{{0, 20}, {20, 0}};
const Stroke kBackslash{{0, 0}, {20, 20}};

// The groups compete by score per stroke, the lowest winning: 900 / 1 = 900 for the first stroke
// alone against 600 / 2 = 300 for both, so group 1 is proposed and one click accepts all six
// records.
TEST_F(DialogTest, OneCharacterOfTwoStrokes) {
  points_ = Points({kBackslash, kSlash});
  answers_[{0, 3}] = {1, Cp932("＼"), 900};
  answers_[{0, 6}] = {2, Cp932("χ"), 600};  // 300 per stroke
  user_ = [](vplat::Script& s) { Accept(s); };
  RunRecognitionDialog();

  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0], std::make_pair(3, 0));
  EXPECT_EQ(calls_[1], std::make_pair(6, 0));
  EXPECT_EQ(ChosenJ, 1);
  ASSERT_EQ(BoxCount, 1);
  const CharBox& b = CharBoxes[0];
  EXPECT_EQ(BoxText(0), "x");  // "χ" read as x, shown as the italic x
  // A character is held in four bytes: its text, a nul, then blanks. The explicit length of 4 is
  // needed because the nul would otherwise end the literal after the x.
  EXPECT_EQ(std::string(b.Candidates[0], 4), std::string("x\0  ", 4));
  for (int c = 1; c < 6; ++c) EXPECT_EQ(std::string(b.Candidates[c], 4), std::string(4, '\0'));
  EXPECT_EQ(b.X, 0);
  EXPECT_EQ(b.Y, 0);
  // Width and height count both end pixels: x runs from 0 to 20, which makes 21.
  EXPECT_EQ(b.W, 21);
  EXPECT_EQ(b.H, 21);
  EXPECT_EQ(b.Kind, 2);
  EXPECT_EQ(b.FirstPoint, 0);
  EXPECT_EQ(b.PointCount, 6);
  EXPECT_EQ(b.IsRoot, 0);
  EXPECT_EQ(b.UnderRoot, 0);
  // Both heap copies hold the boxes.
  for (int k = 0; k < 2; ++k) {
    // A box is 40 bytes, and here there is one box, so the first 40 bytes of each block are
    // compared with the whole of CharBoxes[0].
    ASSERT_NE(BoxBlocks[k], 0u);
    EXPECT_EQ(std::memcmp(vplat::MemoryAt(BoxBlocks[k], 40), &CharBoxes[0], 40), 0);
  }
  EXPECT_NE(BoxHeaps[0], BoxHeaps[1]);
  EXPECT_EQ(SelCount, 1);
  EXPECT_EQ(SelList[0], 3);
  EXPECT_FALSE(Forms[kDialogWin]->Visible());
  EXPECT_FALSE(Forms[kLowercaseWin]->Visible());
  EXPECT_FALSE(Forms[kMainForm]->Visible());
  EXPECT_TRUE(Forms[kPopupWin]->Visible());
  EXPECT_EQ(Edits[3]->FontName(), "MS UI Gothic");
  EXPECT_FALSE(Edits[3]->FontItalic());
  EXPECT_EQ(U8(Forms[kDialogWin]->Caption()), "ストロークの区切りと認識結果に対する処理");
  // What the turn drew on window 8 (its picture keeps it).
  vforms::Form& d = *Forms[kDialogWin];
  // Both corners are included. A COLORREF holds red in its low byte, so 0x00CCFF is red 255 with
  // green 204, and 0x0000FF is pure red.
  auto any = [&](int x1, int y1, int x2, int y2, COLORREF c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (d.Point(x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(any(154, 20, 699, 45, 0x00CCFF));   // the ink in the strip
  EXPECT_FALSE(any(154, 46, 699, 54, 0x00CCFF));  // squeezed to 25 px
  auto reddish = [&](int x1, int y1, int x2, int y2) {  // smoothed red text
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        // Smoothing blends the edges of the text with what lies under it, so no pixel need be pure
        // red. It is enough that red is above 0xC0 while green and blue stay below 0x80 and 0xA0.
        const COLORREF c = d.Point(x, y);
        if ((c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x80 && ((c >> 16) & 0xFF) < 0xA0) return true;
      }
    return false;
  };
  EXPECT_TRUE(reddish(177, 68, 199, 88));  // the character number
  EXPECT_TRUE(reddish(89, 234, 111, 254));
  EXPECT_TRUE(any(209, 234, 237, 254, 0x0000FF)); // the character in the panel
  for (int y = 90; y <= 185; ++y)                 // the result bar of group 1
    for (int x = 346; x <= 349; ++x) EXPECT_EQ(d.Point(x, y), 0x000000u) << x << "," << y;
  // This column is 88 pixels left of the bar's first column at 346, one slot's width. A dark pixel
  // at y 100 and a lighter one at y 103 tell a dotted line from a solid one.
  EXPECT_EQ(d.Point(258, 100), 0x000000u);        // the dotted separator of slot 0
  EXPECT_NE(d.Point(258, 103), 0x000000u);
  EXPECT_EQ(d.Point(200, 185), 0x000000u);        // the baseline
  EXPECT_TRUE(any(170 + 10, 113, 170 + 78, 163, 0x000000));  // group 0's ink in its slot
  EXPECT_EQ(Forms[kDialogWin]->ScaleWidth(), 710);
  EXPECT_EQ(Forms[kDialogWin]->ScaleHeight(), 370);
}

TEST_F(DialogTest, TheDiagnosticsListShowsControlBytesAsBlanks) {
  vforms::Form& w2 = *Forms[kPopupWin];
  w2.Show();
  // Clears window 2, prints one line and returns a copy of the picture, so that each line is
  // compared from the same empty start.
  auto picture = [&](const std::string& line) {
    w2.Cls();
    PrintDiagnostics(1, line);
    return *w2.Image();
  };
  const vplat::Surface blank = picture("");
  // The length of 13 keeps the nul inside the line. The three control bytes stand where the spaced
  // line has three of its five blanks, so both lines have 13 characters and must give the same
  // pixels.
  const vplat::Surface padded = picture(std::string(" 1   x\0\x01\x1F  99", 13));
  const vplat::Surface spaced = picture(" 1   x     99");
  // Shows that printing drew something. Without it, two empty pictures would pass the comparison
  // that follows.
  EXPECT_NE(padded.px, blank.px);
  EXPECT_EQ(padded.px, spaced.px);
}

TEST_F(DialogTest, TheResultBoxLeavesNothingWhereItWas) {
  vforms::Form& d = *Forms[kDialogWin];
  d.Show();
  d.PaintPicture(ResPicture(0), 0, 0);
  vforms::Form& e = *Edits[3];
  e.Move(98, 191);
  e.Show();
  e.SetText("x");
  // Moves the box three slots of 88 pixels to the right, from 98 to 362, well clear of the 45 x 22
  // pixels that are compared at its old place.
  e.Move(98 + 88 * 3, 191);
  // The old place shows the dialog's own picture again.
  const vplat::Surface* kept = vplat::PersistentImage(d.hWnd());
  ASSERT_NE(kept, nullptr);
  const RECT c = vplat::ClientScreenRect(d.hWnd());
  // Counts the pixels where the screen differs from the dialog's kept picture. A count shows in a
  // failure how much of the box stayed behind.
  int differ = 0;
  for (int y = 191; y < 191 + 22; ++y)
    for (int x = 98; x < 98 + 45; ++x) differ += vplat::Screen().At(c.left + x, c.top + y) != kept->At(x, y);
  EXPECT_EQ(differ, 0);
}

// Each turn's single stroke must win: 200 against 5000 / 2 = 2500 in the first turn, 100 against
// 3000 / 2 = 1500 in the second. The group of all three strokes is not named in answers_, so it
// gets 20000, or about 6667 per stroke. The last stroke has four points and so takes five records,
// 6 to 10.
TEST_F(DialogTest, CharactersInTurnsTileThePoints) {
  // "｜" then "－" then a root: three turns.
  points_ = Points({{{0, 0}, {0, 30}}, {{40, 15}, {70, 15}}, {{90, 10}, {95, 25}, {100, 0}, {130, 0}}});
  answers_[{0, 3}] = {1, "1", 200};
  answers_[{0, 6}] = {1, "1", 5000};
  answers_[{3, 3}] = {1, Cp932("ー"), 100};
  answers_[{3, 8}] = {1, "x", 3000};
  answers_[{6, 5}] = {1, Cp932("√"), 50};
  user_ = [](vplat::Script& s) { Accept(s); Accept(s); Accept(s); };
  RunRecognitionDialog();
  ASSERT_EQ(BoxCount, 3);
  EXPECT_EQ(U8(BoxText(0)), "｜");
  EXPECT_EQ(U8(BoxText(1)), "－");  // "ー" stored as the bar
  EXPECT_EQ(U8(BoxText(2)), "√");
  EXPECT_EQ(CharBoxes[2].IsRoot, 1);
  EXPECT_EQ(InkHasRoot, 1);
  // The boxes must follow one another without gap or overlap: 0 to 2, 3 to 5 and 6 to 10, ending
  // at the 11 records of points_.
  int next = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CharBoxes[i].FirstPoint, next);
    next += CharBoxes[i].PointCount;
  }
  EXPECT_EQ(next, static_cast<int>(points_.size()));
  // A vertical stroke has a single x and a level one a single y. As both ends are counted, the
  // thin side is 1 and not 0.
  EXPECT_EQ(CharBoxes[0].W, 1);
  EXPECT_EQ(CharBoxes[1].X, 40);
  EXPECT_EQ(CharBoxes[1].H, 1);
  // The text gathers four bytes for each character: two of CP932, a nul and a blank.
  EXPECT_EQ(RecText, Cp932("｜") + std::string("\0 ", 2) + Cp932("－") + std::string("\0 ", 2) +
                         Cp932("√") + std::string("\0 ", 2));
}

// Status 0 for the two-stroke group brings up a message and leaves the group with an empty text
// and the score 32767, so group 0 is proposed with its 300. The second turn then reads the other
// stroke.
TEST_F(DialogTest, AGroupWithoutAnswerInheritsNothing) {
  points_ = Points({kBackslash, kSlash});
  answers_[{0, 3}] = {3, Cp932("ａ"), 300};
  answers_[{0, 6}] = Status(0);
  answers_[{3, 3}] = {1, Cp932("＋"), 100};
  std::string firstTurnGroup1;
  double firstTurnUnit1 = 0;
  user_ = [&](vplat::Script& s) {
    Accept(s);
    Accept(s);
  };
  // The state of group 1 as the first turn left it, read at the second turn's call.
  RecognitionFn fake = RecognitionCall();
  RecognitionCall() = [&](std::int32_t n, const PenPoint* p, void* r) {
    // A call that begins at record 3 belongs to the second turn, made before its answers replace
    // the first turn's. The test for empty keeps later calls from overwriting what was noted; the
    // text noted is four bytes long even for a group without an answer.
    if (p == points_.data() + 3 && firstTurnGroup1.empty()) {
      firstTurnGroup1 = Text4Bytes(StrokeGroups[1].Chars[0]);
      firstTurnUnit1 = StrokeGroups[1].UnitScores[0];
    }
    // Passes the call on to the fixture's function, which gives the answers and also starts the
    // script at its first call. Without this no click would ever come.
    return fake(n, p, r);
  };
  RunRecognitionDialog();
  EXPECT_EQ(MessageTexts("文字認識エラー"), std::vector<std::string>{"認識対象文字が在りません。"});
  EXPECT_EQ(firstTurnGroup1, std::string("\0   ", 4));  // not the "ａ" of group 0
  EXPECT_EQ(firstTurnUnit1, 32767);
  ASSERT_EQ(BoxCount, 2);
  EXPECT_EQ(BoxText(0), "a");
  EXPECT_EQ(CharBoxes[0].PointCount, 3);
  EXPECT_EQ(U8(BoxText(1)), "＋");
}

TEST_F(DialogTest, FailedCallsLeaveAnEmptyBoxThatMustBeFilled) {
  points_ = Points({kSlash});
  // These values are set after SetUp has reset the state, so the dialog itself has to replace
  // them. If it did not, the box would offer "q" and the first click would be accepted.
  StrokeGroups[0].UnitScores[0] = 100;  // left by an earlier dialog
  StrokeGroups[0].Chars[0] = FixedText4("q");
  answers_[{0, 3}] = Status(-1);
  user_ = [](vplat::Script& s) {
    Accept(s);  // refused: nothing in the box
    Click(s, Edit3Point(0), 50);
    s.Text("b");
    Accept(s);
  };
  // The failed call, status -1, brings up no recognition message, unlike status 0. The one message
  // comes from accepting the empty box; the dialog stays open, and the typed "b" is taken at the
  // second click.
  RunRecognitionDialog();
  EXPECT_TRUE(MessageTexts("文字認識エラー").empty());
  EXPECT_EQ(MessageTexts("文字エラー"), std::vector<std::string>{"認識文字を指定して下さい。"});
  EXPECT_EQ(StrokeGroups[0].UnitScores[0], 32767);
  ASSERT_EQ(BoxCount, 1);
  EXPECT_EQ(BoxText(0), "b");
  EXPECT_EQ(CharBoxes[0].Kind, 2);
}

TEST_F(DialogTest, AnAnswerThenNoAnswerThenAFailedCall) {
  // Group 0 answered above the threshold, group 1 answered nothing (0),
  // group 2's call failed: only the answer takes part in the choice, and
  // the group without an answer takes nothing over from group 0.
  points_ = Points({kSlash, kBackslash, kSlash});
  answers_[{0, 3}] = {1, Cp932("＋"), 900};
  answers_[{0, 6}] = Status(0);
  answers_[{0, 9}] = Status(-1);
  // In the second turn the pair scores 100 / 2 = 50, while the stroke at {3, 3} alone is not named
  // and gets 20000. The two strokes therefore make one character of six records.
  answers_[{3, 6}] = {1, Cp932("－"), 100};
  std::vector<std::string> chars;
  std::vector<double> units;
  int chosen = -1;
  RecognitionFn fake = RecognitionCall();
  RecognitionCall() = [&](std::int32_t n, const PenPoint* p, void* r) {
    // ChosenJ and StrokeGroups still hold the first turn's results here. The start value of -1 for
    // chosen lets them be read once only.
    if (p == points_.data() + 3 && chosen < 0) {  // the second turn's first call
      chosen = ChosenJ;
      for (int j = 0; j < 3; ++j) {
        chars.push_back(Text4Bytes(StrokeGroups[j].Chars[0]));
        units.push_back(StrokeGroups[j].UnitScores[0]);
      }
    }
    return fake(n, p, r);
  };
  user_ = [](vplat::Script& s) {
    Accept(s);
    Accept(s);
  };
  RunRecognitionDialog();
  EXPECT_EQ(MessageTexts("文字認識エラー"), std::vector<std::string>{"認識対象文字が在りません。"});
  EXPECT_EQ(chosen, 0);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0], Cp932("＋") + std::string("\0 ", 2));
  EXPECT_EQ(chars[1], std::string("\0   ", 4));
  EXPECT_EQ(chars[2], std::string("\0   ", 4));
  EXPECT_EQ(units[0], 900);
  EXPECT_EQ(units[1], 32767);
  EXPECT_EQ(units[2], 32767);
  ASSERT_EQ(BoxCount, 2);
  EXPECT_EQ(U8(BoxText(0)), "＋");
  EXPECT_EQ(CharBoxes[0].PointCount, 3);
  EXPECT_EQ(U8(BoxText(1)), "－");
  EXPECT_EQ(CharBoxes[1].PointCount, 6);
}

TEST_F(DialogTest, EveryCallOfATurnFailing) {
  // No group is scored: the proposal is group 0 with an empty box, which the
  // user must fill; results an earlier dialog left are not used.
  points_ = Points({kSlash, kBackslash});
  // If these old scores counted, group 1 with its 50 would beat group 0 with its 100 and "q" would
  // be proposed. Both must read 32767 after the failed calls.
  StrokeGroups[0].UnitScores[0] = 100;
  StrokeGroups[1].UnitScores[0] = 50;
  StrokeGroups[1].Chars[0] = FixedText4("q");
  answers_[{0, 3}] = Status(-1);
  answers_[{0, 6}] = Status(-1);
  answers_[{3, 3}] = {1, Cp932("＋"), 100};
  int chosen = -1;
  double unit0 = 0, unit1 = 0;
  RecognitionFn fake = RecognitionCall();
  RecognitionCall() = [&](std::int32_t n, const PenPoint* p, void* r) {
    if (p == points_.data() + 3 && chosen < 0) {
      chosen = ChosenJ;
      unit0 = StrokeGroups[0].UnitScores[0];
      unit1 = StrokeGroups[1].UnitScores[0];
    }
    return fake(n, p, r);
  };
  // Three clicks on the button are needed for two characters: the first is refused, the second
  // takes the typed "b" for the first stroke, and the third accepts the second turn's answer.
  user_ = [](vplat::Script& s) {
    Accept(s);  // refused: nothing in the box
    Click(s, Edit3Point(0), 50);
    s.Text("b");
    Accept(s);
    Accept(s);
  };
  RunRecognitionDialog();
  EXPECT_TRUE(MessageTexts("文字認識エラー").empty());
  EXPECT_EQ(MessageTexts("文字エラー"), std::vector<std::string>{"認識文字を指定して下さい。"});
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(unit0, 32767);
  EXPECT_EQ(unit1, 32767);
  ASSERT_EQ(BoxCount, 2);
  EXPECT_EQ(BoxText(0), "b");
  EXPECT_EQ(CharBoxes[0].PointCount, 3);
  EXPECT_EQ(U8(BoxText(1)), "＋");
}

TEST_F(DialogTest, ErrorAnswersAreReportedAndSkipped) {
  points_ = Points({kSlash, kBackslash});
  // Status -3 has a message of its own, whose trailing blank is part of the text compared. The
  // turn goes on after it, and group 1 is proposed with 400 / 2 = 200.
  answers_[{0, 3}] = Status(-3);
  answers_[{0, 6}] = {1, Cp932("Ｘ"), 400};
  user_ = [](vplat::Script& s) { Accept(s); };
  RunRecognitionDialog();
  EXPECT_EQ(MessageTexts("文字認識エラー"), std::vector<std::string>{"１ストローク内の点列数が１個又は２個です。 "});
  EXPECT_EQ(ChosenJ, 1);
  ASSERT_EQ(BoxCount, 1);
  EXPECT_EQ(BoxText(0), "x");  // Ｘ lowered and made italic
}

TEST_F(DialogTest, DraggingTheBarChoosesAnotherGroup) {
  points_ = Points({kSlash, kBackslash});
  answers_[{0, 3}] = {1, Cp932("／"), 200};
  // Both groups score 200 per stroke, 200 / 1 and 400 / 2, and group 1 is the one proposed. The
  // drag therefore starts at the bar of group 1.
  answers_[{0, 6}] = {1, Cp932("Ｘ"), 400};
  user_ = [](vplat::Script& s) {
    const POINT bar = DialogPoint(SeparatorX(1) + 1, 140);
    s.Move(bar.x, bar.y).Press(vplat::MK_LBUTTON, 20);
    // The bars stand 88 pixels apart, so 89 to the left ends one pixel beyond the earlier bar's
    // first column, and group 0 is chosen. The stroke given up is read in a second turn, hence two
    // accepts.
    s.Move(bar.x - 40, bar.y, 20).Move(bar.x - 89, bar.y, 20).Release(vplat::MK_LBUTTON, 20).Wait(100);
    Accept(s);
    Accept(s);
  };
  answers_[{3, 3}] = {1, Cp932("＼"), 200};
  RunRecognitionDialog();
  ASSERT_EQ(BoxCount, 2);
  EXPECT_EQ(U8(BoxText(0)), "／");
  EXPECT_EQ(CharBoxes[0].PointCount, 3);
}

// Releases of the separator bar in the dialog, from the proposal of group 1
// of three. Each drag presses the bar where the group it starts from has it
// and moves the pointer by the given offsets, one step each, before letting go.
struct BarDrag {
  // The group whose bar is pressed. In a second drag it must be the group the first one chose,
  // because the bar stands there by then.
  int from;
  // Offsets from the point of the press, not from the step before: {2, -3} visits 2 right and then
  // 3 left of it. Empty means a press and release on the spot.
  std::vector<int> moves;
};
// One row of the table: the drags in order, and the group that must be chosen after the last of
// them, 0 to 2.
struct BarRelease {
  const char* name;
  std::vector<BarDrag> drags;
  int chosen;
};

// GoogleTest finds this by its name and argument type, and prints the row's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const BarRelease& r, std::ostream* os) { *os << r.name; }

// Adds the parameter to the existing fixture. TestWithParam would bring in a second
// ::testing::Test base beside the one DialogTest already has.
class BarReleases : public DialogTest, public ::testing::WithParamInterface<BarRelease> {};

TEST_P(BarReleases, ChooseTheGroupOfTheBarNearestTheRelease) {
  const BarRelease& r = GetParam();
  points_ = Points({kSlash, kBackslash, kSlash});
  answers_[{0, 3}] = {1, Cp932("／"), 200};
  answers_[{0, 6}] = {1, Cp932("Ｘ"), 400};
  answers_[{0, 9}] = {1, Cp932("Ｙ"), 3000};  // 1000 per stroke: group 1 is proposed
  user_ = [&r](vplat::Script& s) {
    for (const BarDrag& d : r.drags) {
      const POINT bar = DialogPoint(SeparatorX(d.from) + 1, 140);
      s.Move(bar.x, bar.y).Press(vplat::MK_LBUTTON, 20);
      // Every step is measured from the bar's place at the press, so the last offset alone gives
      // the point of release.
      for (int dx : d.moves) s.Move(bar.x + dx, bar.y, 20);
      s.Release(vplat::MK_LBUTTON, 20).Wait(100);
    }
    // The strokes left after the chosen group make one more character.
    for (int turn = 0; turn < (r.chosen == 2 ? 1 : 2); ++turn) Accept(s);
  };
  RunRecognitionDialog();
  ASSERT_GE(BoxCount, 1);
  EXPECT_EQ(CharBoxes[0].PointCount, 3 * (r.chosen + 1));  // three records a stroke
  // Groups left out of answers_ get 20000. When group 0 was chosen, the two strokes left score
  // 20000 alone and 10000 together, so they make one character; when group 1 was chosen, a single
  // stroke is left.
  EXPECT_EQ(BoxCount, r.chosen == 2 ? 1 : 2);
}

// A bar is four columns wide and the press is on its first, so bar 1 covers offsets 0 to 3, the
// earlier bar -88 to -85 and the later one 88 to 91. At -42 bar 1 is 42 away and the earlier bar
// 43, so group 1 stays; at -43 it is the other way round. On the right the change falls between 45
// and 46 in the same way. The names become parts of test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    SeparatorBar, BarReleases,
    ::testing::Values(BarRelease{"PressAndRelease", {{1, {}}}, 1},
                      BarRelease{"OnePixelRightAndBack", {{1, {1, 0}}}, 1},
                      BarRelease{"OnePixelLeftAndBack", {{1, {-1, 0}}}, 1},
                      BarRelease{"OnTheBarsSecondColumn", {{1, {1}}}, 1},
                      BarRelease{"OnTheBarsThirdColumn", {{1, {2}}}, 1},
                      BarRelease{"OnTheBarsFourthColumn", {{1, {3}}}, 1},
                      BarRelease{"OnePixelLeft", {{1, {-1}}}, 1},
                      BarRelease{"WobbleEndingLeft", {{1, {2, -3, 1, -2}}}, 1},
                      BarRelease{"WobbleEndingRight", {{1, {-2, 3, -1, 5}}}, 1},
                      BarRelease{"NearerTheOldBarOnTheLeft", {{1, {-42}}}, 1},
                      BarRelease{"NearerTheEarlierBar", {{1, {-43}}}, 0},
                      BarRelease{"NearerTheOldBarOnTheRight", {{1, {45}}}, 1},
                      BarRelease{"NearerTheLaterBar", {{1, {46}}}, 2},
                      BarRelease{"OntoTheEarlierBar", {{1, {-88}}}, 0},
                      BarRelease{"OntoTheEarlierPicture", {{1, {-100}}}, 0},
                      BarRelease{"OntoTheLaterBar", {{1, {88}}}, 2},
                      BarRelease{"OntoTheLaterPicture", {{1, {50}}}, 2},
                      BarRelease{"AwayAndBackInOneDrag", {{1, {-88, -40, 0}}}, 1},
                      BarRelease{"BackOntoTheOldPlaceFromTheLeft", {{1, {-88}}, {0, {88}}}, 1},
                      BarRelease{"BackJustShortFromTheLeft", {{1, {-88}}, {0, {87}}}, 1},
                      BarRelease{"BackOntoTheLastColumnFromTheLeft", {{1, {-88}}, {0, {91}}}, 1},
                      BarRelease{"BackOntoTheOldPlaceFromTheRight", {{1, {88}}, {2, {-88}}}, 1},
                      BarRelease{"BackJustShortFromTheRight", {{1, {88}}, {2, {-84}}}, 1},
                      BarRelease{"BackOntoTheSecondColumnFromTheRight", {{1, {88}}, {2, {-87}}}, 1}),
    [](const ::testing::TestParamInfo<BarRelease>& i) { return std::string(i.param.name); });

TEST_F(DialogTest, OrdinaryLowercaseOption) {
  points_ = Points({kSlash});
  answers_[{0, 3}] = {1, Cp932("Ｃ"), 200};
  user_ = [](vplat::Script& s) {
    // The option is clicked before the character is accepted, as it decides the form in which the
    // character is stored: kind 0 here, where the italic letters of the other tests have kind 2.
    Click(s, ScreenOf(Forms[kLowercaseWin]->hWnd(), 62, 80));  // RADIO2
    Accept(s);
  };
  RunRecognitionDialog();
  EXPECT_EQ(LowercaseMode, 2);
  ASSERT_EQ(BoxCount, 1);
  EXPECT_EQ(U8(BoxText(0)), "ｃ");  // the italic c becomes the full-width ｃ, not Ｃ
  EXPECT_EQ(CharBoxes[0].Kind, 0);
  // Selects the first option again, so that the choice made here is not left behind.
  Forms[kLowercaseWin]->FindControl("RADIO1")->SetValue(true);
}

// Each known code has its text, compared with its trailing blanks, and a code outside the list,
// -20, still brings up a box, with an empty text.
TEST_F(DialogTest, LibraryOpenReport) {
  struct Case {
    std::int16_t code;
    const char* text;
  } cases[] = {{-11, "ライブラリーが見当たりません。"}, {-12, "ファイルマップエラー   "},
               {-13, "マップビューエラー     "},      {-14, "メモリーが確保出来ません。"},
               {-20, ""}};
  for (const Case& c : cases) {
    // The log must hold this round's box alone, because exactly one text is expected each time.
    vforms::ClearUiLog();
    MsgText.clear();
    LibraryOpenResult = c.code;
    InstallRecognitionHandOvers();
    EXPECT_THROW(ReportLibraryOpenFailure(), ProgramExit);
    const auto texts = MessageTexts("DLL OPEN エラー");
    ASSERT_EQ(texts.size(), 1u) << c.code;
    EXPECT_EQ(texts[0], c.text);
    EXPECT_EQ(U8(vforms::UiLog().back().Get("icon")), "stop");
    // The report ends in ProgramExit. The ending is taken back so that the next code can be tried
    // in the same process.
    ResetProgramEnding();
  }
}

}  // namespace

namespace {

TEST_F(DialogTest, SymbolListLinkShowsThePalette) {
  points_ = Points({kSlash});
  answers_[{0, 3}] = {1, Cp932("∑"), 200};
  vforms::Form& palette = *Forms[kSymbolPalette];
  // Starts the palette away from the corner and hidden, so that a position of 0, 0 afterwards can
  // only come from the click on the link.
  palette.Move(300, 300);
  palette.Hide();
  user_ = [](vplat::Script& s) {
    const POINT link = DialogPoint(550, 325);
    s.Move(link.x, link.y, 30).Wait(30).Press(vplat::MK_LBUTTON, 30).Release(vplat::MK_LBUTTON, 30).Wait(60);
    const POINT away = DialogPoint(60, 300);
    s.Move(away.x, away.y, 30).Wait(60);
    Accept(s);
  };
  RunRecognitionDialog();
  EXPECT_EQ(palette.Left(), 0);  // moved there by the click on the link
  EXPECT_EQ(palette.Top(), 0);
  EXPECT_FALSE(palette.Visible());  // hidden again at the end of the dialog
  ASSERT_EQ(BoxCount, 1);
  EXPECT_EQ(U8(BoxText(0)), "∑");
}

}  // namespace

namespace {

// With 302 strokes of three records each, turn i begins at record 3 * i, and the named answer
// makes each stroke an "a". The 302nd finds no room: 301 boxes are kept, the last beginning at
// record 300 * 3 = 900, and the message is given once.
TEST_F(DialogTest, AtMost301CharactersAreStored) {
  std::vector<Stroke> strokes;
  for (int i = 0; i < 302; ++i) strokes.push_back({{i % 50, 0}, {i % 50, 9}});
  points_ = Points(strokes);
  for (int i = 0; i < 302; ++i) answers_[{3 * i, 3}] = {1, "a", 100};
  user_ = [](vplat::Script& s) {
    // Waits 40 ms after a click instead of the usual 200, which saves about 48 seconds of script
    // time over 301 clicks.
    for (int i = 0; i < 301; ++i) Click(s, Button3(), 40);
  };
  RunRecognitionDialog();
  EXPECT_EQ(BoxCount, 301);
  EXPECT_EQ(MessageTexts("文字認識エラー"), std::vector<std::string>{"一度に認識できる文字は３０１文字までです。"});
  EXPECT_EQ(CharBoxes[300].FirstPoint, 900);
  ASSERT_NE(BoxBlocks[1], 0u);
  // The block must have grown with the boxes: 301 * 40 = 12040 bytes have to be readable before
  // they are compared.
  EXPECT_TRUE(vplat::IsValidRange(BoxBlocks[1], 301 * 40));
  EXPECT_EQ(std::memcmp(vplat::MemoryAt(BoxBlocks[1], 301 * 40), CharBoxes.data(), 301 * 40), 0);
}

}  // namespace

// A recognition that runs out of memory part way (here in the library's
// call) is refused where it was started: the dialog and the windows it
// showed go, the ink window keeps what it had, and the user is told.
TEST_F(DialogTest, ARecognitionWithoutMemoryEndsTheDialogAndLeavesTheInkWindow) {
  points_ = Points({kBackslash, kSlash});
  const InkWindowRecord before = InkWinRec[3];
  int calls = 0;
  // Replaces the fixture's function altogether, so no script is started and the dialog has to end
  // by the exception alone. The return type must be written out, since a body that only throws
  // would be taken to return void.
  RecognitionCall() = [&calls](std::int32_t, const PenPoint*, void*) -> std::int32_t {
    ++calls;
    throw std::bad_alloc();
  };
  EXPECT_FALSE(RunUserCommand([] { RunRecognitionDialog(); }));
  // One call shows that the recognition was not tried again after the failure.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Forms[kDialogWin]->Visible());
  // Compares the whole record of window 3, the ink window the fixture makes current, byte for byte
  // with the copy taken before the run.
  EXPECT_EQ(std::memcmp(&InkWinRec[3], &before, sizeof before), 0);
  EXPECT_EQ(MessageTexts("禁止"), std::vector<std::string>{"メモリーが確保出来ません。"});
}
