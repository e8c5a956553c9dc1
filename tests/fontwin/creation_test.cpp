// Window records built from character boxes, in private heaps.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"

using namespace velmora;

namespace {

// Builds font window records in slot 15 of WinRec and reads back the element lists placed in their
// private heaps. SetUp points NextWinIdx at slot 15 and Hdr and Txt read that same slot, so these
// must change together. A record holds two lists, one per state, with 93 bytes an element: a
// header followed by its text part. CharBoxesOf turns raw 40-byte box records into the input of
// BuildFontWindowFromBoxes, whose result the tests decode from the bytes.
class CreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetRenderState();
    NextWinIdx = 15;
  }
  void TearDown() override {
    // A test may have freed its record already, so this relies on FreeFontWindowHeaps accepting a
    // record whose heap handles are 0.
    for (auto& r : WinRec) FreeFontWindowHeaps(r);
  }
  // Element 2 starts at byte 186. Neither a null list nor an index past ElementCount is checked
  // here, so use it after a build that succeeded.
  static ElementHeader Hdr(int state, int i) { return ReadHeaderBytes(ListBytesOf(WinRec[15], state) + 93 * i); }
  static TextElement Txt(int state, int i) {
    return ReadTextBytes(ListBytesOf(WinRec[15], state) + 93 * i + kElementHeaderBytes);
  }
};

}  // namespace

TEST_F(CreationTest, RecordSetUpWithTwoZeroFilledHeaps) {
  // Differs from the expected face, so the check further down proves that the call replaced it.
  FaceName = "x";
  ASSERT_TRUE(InitFontWindowRecord(2));
  EXPECT_EQ(CurWin, 15);
  // The call fills the slot but does not move on to the next one.
  EXPECT_EQ(NextWinIdx, 15);
  const FontWindowRecord& r = WinRec[15];
  EXPECT_EQ(+r.ElementCount, 2);
  EXPECT_EQ(+r.ListBytes, 186);
  EXPECT_NE(+r.States[0].ListHeap, +r.States[1].ListHeap);
  for (int s = 0; s < 2; ++s) {
    const std::uint8_t* list = ListBytesOf(r, s);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 186; ++i) EXPECT_EQ(list[i], 0);
  }
  EXPECT_EQ(FaceName, cp932::kMincho);
  EXPECT_EQ(GetTextField(ElemText.Face), cp932::kMincho);
  EXPECT_EQ(ElemText.CharSet, 128);
  EXPECT_EQ(InkColor, 0);
  EXPECT_EQ(BackColor, 0xFFFFFF);
}

TEST_F(CreationTest, BoxesBecomeElementsInOrder) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"x", 3, 4, 5, 30},
                                        {".", 10, 0, 4, 4},
                                        {std::string(cp932::kRoot), 20, 0, 40, 30},
                                        {std::string(cp932::kHBar), 0, 40, 100, 8},
                                        {"\x82\xA0", 70, 0, 30, 30}}));
  const FontWindowRecord& r = WinRec[15];
  EXPECT_EQ(+r.ElementCount, 5);
  EXPECT_EQ(+r.ListBytes, 465);
  EXPECT_EQ(r.TypeBits, 1);
  EXPECT_EQ(r.RootCount, 1);
  EXPECT_EQ(r.HBarCount, 1);
  EXPECT_EQ(r.VBarCount, 0);
  EXPECT_EQ(+Hdr(0, 0).X, 3);
  EXPECT_EQ(+Hdr(0, 0).W, 8);      // at least 8 wide
  EXPECT_EQ(+Hdr(0, 1).H, 8);
  EXPECT_EQ(GetTextField(Txt(0, 1).Face), "Times New Roman");
  EXPECT_EQ(Hdr(0, 2).Kind, kKindSquareRoot);
  EXPECT_EQ(Hdr(0, 2).Thickness, 1);
  EXPECT_EQ(+Txt(0, 2).FontSize, 0.0f);
  EXPECT_EQ(Hdr(0, 3).Kind, kKindHorizontalBar);
  EXPECT_EQ(GetTextField(Txt(0, 4).Face), "MS UI Gothic");
  // The two lists hold the same bytes.
  EXPECT_EQ(0, std::memcmp(ListBytesOf(r, 0), ListBytesOf(r, 1), 465));
}

TEST_F(CreationTest, NoBoxesGiveAnEmptyRecord) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({}));
  EXPECT_EQ(+WinRec[15].ElementCount, 0);
  EXPECT_EQ(+WinRec[15].ListBytes, 0);
  EXPECT_EQ(WinRec[15].TypeBits, 0);
  // A heap is made even for a list of 0 bytes, so an empty record has to be freed too.
  EXPECT_NE(+WinRec[15].States[0].ListHeap, 0);
}

TEST_F(CreationTest, AddressesThatHoldNothingAreNotTrusted) {
  ASSERT_TRUE(InitFontWindowRecord(1));
  FontWindowRecord copy = WinRec[15];
  // The list is one element of 93 bytes, and 50 bytes further on only 43 of them are left. The
  // copy still has the heap handles of the record, so it is the address that ListBytesOf refuses.
  copy.States[1].ListData += 50;  // runs past its block
  EXPECT_EQ(ListBytesOf(copy, 1), nullptr);
  copy.States[1].ListData = 0;
  EXPECT_EQ(ListBytesOf(copy, 1), nullptr);
  FreeFontWindowHeaps(WinRec[15]);
  EXPECT_EQ(+WinRec[15].States[0].ListHeap, 0);
  EXPECT_EQ(ListBytesOf(WinRec[15], 0), nullptr);
}

TEST_F(CreationTest, CharBoxRecordsOfTwoInkWindows) {
  // Two ink windows of 2 and 3 boxes, the second 100 right and 5 below the first.
  auto boxes = [](std::vector<std::pair<std::string, std::array<std::int16_t, 4>>> in) {
    std::vector<std::uint8_t> b(40 * in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      // The text and its 0 go over these spaces: "x" leaves x, 0 and two spaces, so a reader that
      // missed the 0 would return extra bytes. Text and 0 must end before byte 24, where the box
      // of four 16-bit numbers starts.
      std::memcpy(b.data() + 40 * i, "    ", 4);
      std::memcpy(b.data() + 40 * i, in[i].first.data(), in[i].first.size());
      b[40 * i + in[i].first.size()] = 0;
      std::memcpy(b.data() + 40 * i + 24, in[i].second.data(), 8);
    }
    return b;
  };
  const auto first = boxes({{"x", {0, 0, 10, 20}}, {"\x81\xE3", {12, 0, 30, 20}}});
  const auto second = boxes({{"1", {0, 0, 5, 30}}, {"2", {8, 0, 9, 30}}, {"\x82\xA0", {20, 2, 20, 20}}});
  std::vector<CharBoxInput> all = CharBoxesOf(first.data(), first.size(), 2, 0, 0);
  const auto more = CharBoxesOf(second.data(), second.size(), 3, 100, 5);
  // The order matters below: element 2 of the record is the "1" of the second window, at 0 + 100
  // and 0 + 5.
  all.insert(all.end(), more.begin(), more.end());
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].text, "\x81\xE3");
  EXPECT_EQ(all[4].x, 120);
  EXPECT_EQ(all[4].y, 7);
  ASSERT_TRUE(BuildFontWindowFromBoxes(all));
  EXPECT_EQ(+WinRec[15].ListBytes, 465);
  EXPECT_EQ(+Hdr(0, 2).X, 100);
  EXPECT_EQ(+Hdr(0, 2).Y, 5);
  EXPECT_EQ(Hdr(0, 1).Kind, kKindSquareRoot);
  // Only whole records inside the block are read, and at most 301.
  EXPECT_EQ(CharBoxesOf(second.data(), 79, 3, 0, 0).size(), 1u);
  EXPECT_TRUE(CharBoxesOf(nullptr, 0, 3, 0, 0).empty());
}
