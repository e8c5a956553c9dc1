// What the user does while the recognition dialog waits on a turn, with the
// symbol palette's own hover handling in the dialog's poll: leaving the
// symbol-list link straight for another window, a pick from the palette that
// becomes the accepted character, and presses of the finish button that each
// accept the turn shown when they were made.
#include <gtest/gtest.h>

#include <set>

#include "dialog_fixture.h"
#include "fontwin/creation.h"
#include "ink/ink.h"
#include "palettes/palettes.h"
#include "platform/desktop/surface.h"

using namespace recogtest;
using shelltest::U8;

namespace {

class WaitingTurn : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    palettes::InstallIntoShell();
    SymbolPaletteScroll = 0;
  }
  static POINT Link() { return DialogPoint(550, 325); }
  static POINT Background() { return DialogPoint(60, 300); }
  // Screen point of the middle of cell n of band b of the symbol palette.
  static POINT PaletteCell(int band, int n) {
    const POINT corner = SymbolTileCorner(band, n);
    return ScreenOf(FormHwnd[kSymbolPalette], corner.x + static_cast<int>(PaletteImageX) + 13,
                    corner.y + static_cast<int>(PaletteImageY) - SymbolPaletteScroll + 13);
  }
};

TEST_F(WaitingTurn, APickFromThePaletteReachedStraightFromTheLinkIsTheAcceptedCharacter) {
  // The whole road: a stroke in the drawing window becomes an ink window, the
  // dialog proposes "？" and the user picks "Ｍ" from the palette instead.
  ink::InstallIntoShell();
  InstallRecognitionHandOvers();
  InkSource() = DefaultInkInput;
  RecognitionCall() = [this](std::int32_t, const PenPoint*, void* results) {
    StartScriptOnce();
    auto* r = static_cast<norvel::RecognitionResult*>(results);
    std::memset(r, 0, sizeof *r);
    std::memcpy(r->Name, "?", 1);
    r->Score = 100;
    return 1;
  };
  int len = static_cast<int>(StrokeLen);
  for (const std::int16_t v : std::initializer_list<std::int16_t>{60, 40, 90, 80, 120, 60, kStrokeEnd, kStrokeEnd})
    StrokeBuffer[static_cast<std::size_t>(len++)] = v;
  StrokeLen = StrokeLenUp = static_cast<float>(len);

  const int band = 0, cell = 22;
  const std::string pick = PaletteChars(band).at(cell);
  ASSERT_EQ(U8(pick), "Ｍ");
  int redInTile = -1, raisedFrame = -1;
  std::string edit3AfterPick;
  user_ = [&](vplat::Script& s) {
    const POINT link = Link();
    s.Move(link.x, link.y, 30).Wait(30).Press(vplat::MK_LBUTTON, 30).Release(vplat::MK_LBUTTON, 30).Wait(60);
    // The palette now at (0, 0); from the link straight onto the cell.
    s.Call([&] {
      const POINT c = PaletteCell(band, cell);
      vplat::SetCursorPos(c.x, c.y);
    });
    s.Wait(80).Call([&] {
      // The hover's highlight as the screen shows it: a raised frame, the
      // symbol red on white.
      const POINT c = PaletteCell(band, cell);
      const auto shows = [&](int x, int y, COLORREF colour) {
        return vplat::Screen().At(c.x - 13 + x, c.y - 13 + y) == vplat::PixelFromColor(colour);
      };
      raisedFrame = shows(0, 0, 0xFFFFFF) && shows(27, 27, 0x808080);
      redInTile = 0;
      for (int y = 2; y <= 25; ++y)
        for (int x = 2; x <= 25; ++x) redInTile += shows(x, y, 0x0000FF);
    });
    s.Press(vplat::MK_LBUTTON, 20).Release(vplat::MK_LBUTTON, 20).Wait(80);
    s.Call([&] { edit3AfterPick = Edits[3]->Text(); });
    Accept(s);
    // Over the dialog's background, which ends a link hover however it went.
    s.Move(Background().x, Background().y, 30).Wait(60);
  };
  const int windowsBefore = NextWinIdx;
  velmora::ConvertNewStrokes();

  EXPECT_EQ(raisedFrame, 1);
  EXPECT_GT(redInTile, 10);
  EXPECT_EQ(edit3AfterPick, pick);
  ASSERT_EQ(BoxCount, 1);
  EXPECT_EQ(BoxText(0), pick);
  // The accepted character is the font window's element.
  ASSERT_EQ(NextWinIdx, windowsBefore + 1);
  const std::uint8_t* list = ListBytesOf(WinRec.at(CurWin), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetTextField(ReadTextBytes(list + kElementHeaderBytes).Text), pick);
}

// Two presses of the finish button while the dialog's poll is held up in a
// different way each; each press acts once, on the turn shown when it was made.
struct HeldPoll {
  const char* name;
  bool viaLink;    // the pointer leaves the link straight onto the button
  bool holdEnter;  // Enter is held down in EDIT3 while both presses are made
  std::vector<int> seenAtPress;  // turns accepted before each press
  int acceptedAfter;             // turns accepted after the two presses
};
void PrintTo(const HeldPoll& h, std::ostream* os) { *os << h.name; }

class TwoFinishPresses : public WaitingTurn, public ::testing::WithParamInterface<HeldPoll> {};

TEST_P(TwoFinishPresses, EachAcceptsTheTurnShown) {
  const HeldPoll& c = GetParam();
  // Three strokes far apart, each recognised alone: three turns.
  points_ = Points({{{0, 0}, {0, 30}}, {{60, 0}, {60, 30}}, {{120, 0}, {120, 30}}});
  for (int first : {0, 3, 6}) answers_[{first, 3}] = {1, "a", 100};
  std::vector<int> seen;
  int after = -1, linkWhite = -1;
  user_ = [&](vplat::Script& s) {
    if (c.viaLink) s.Move(Link().x, Link().y, 30).Wait(60);
    if (c.holdEnter) s.KeyDown(vplat::VK_RETURN, 30);
    const POINT b = Button3();
    s.Move(b.x, b.y, 30);
    for (int k = 0; k < 2; ++k) {
      s.Wait(40).Call([&] { seen.push_back(BoxCount); });
      s.Press(vplat::MK_LBUTTON, 0).Release(vplat::MK_LBUTTON, 20);
    }
    if (c.holdEnter) s.KeyUp(vplat::VK_RETURN, 30);
    // The link, left behind, shows at rest while the pointer stays off it.
    linkWhite = 0;
    for (int k = 0; k < 20; ++k)
      s.Call(
          [&] {
            const RECT r = vplat::ClientScreenRect(FormHwnd[kDialogWin]);
            for (int y = 318; y <= 334; ++y)
              for (int x = 490; x <= 612; ++x)
                linkWhite += vplat::Screen().At(r.left + x, r.top + y) == vplat::PixelFromColor(0xFFFFFF);
          },
          7);
    s.Move(Background().x, Background().y, 30).Wait(200);
    s.Call([&] { after = BoxCount; });
    for (int k = c.acceptedAfter; k < 3; ++k) Accept(s);
  };
  RunRecognitionDialog();
  EXPECT_EQ(seen, c.seenAtPress);
  EXPECT_EQ(after, c.acceptedAfter);
  EXPECT_EQ(linkWhite, 0);
  EXPECT_EQ(after, static_cast<int>(std::set<int>(seen.begin(), seen.end()).size()));
  EXPECT_EQ(BoxCount, 3);
}

INSTANTIATE_TEST_SUITE_P(Ways, TwoFinishPresses,
                         ::testing::Values(HeldPoll{"FromTheLinkStraightOntoTheButton", true, false, {0, 1}, 2},
                                           HeldPoll{"WhileEnterIsHeld", false, true, {0, 0}, 1}),
                         [](const ::testing::TestParamInfo<HeldPoll>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

TEST_F(WaitingTurn, AFinishPressLeftOverFromTheLastTurnIsNotKeptForWhatFollows) {
  // Two presses while Enter is held on the only turn: the first accepts it,
  // the second goes with the dialog instead of finishing whatever dialog
  // polls next (the correction of the new window).
  points_ = Points({{{0, 0}, {0, 30}}});
  answers_[{0, 3}] = {1, "a", 100};
  user_ = [](vplat::Script& s) {
    s.KeyDown(vplat::VK_RETURN, 30);
    const POINT b = Button3();
    s.Move(b.x, b.y, 30);
    for (int k = 0; k < 2; ++k) s.Press(vplat::MK_LBUTTON, 40).Release(vplat::MK_LBUTTON, 20);
    s.KeyUp(vplat::VK_RETURN, 30);
  };
  RunRecognitionDialog();
  EXPECT_EQ(BoxCount, 1);
  EXPECT_EQ(vforms::QueuedEventCount(), 0u);
}

}  // namespace
