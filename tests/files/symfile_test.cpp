// The symbol-file bytes: what the writer puts where, what the reader accepts
// and refuses, the conversion of the older layout, and the path and text
// rules of opening and saving.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>

#include "files/image.h"
#include "files/picsize.h"
#include "files/symfile.h"
#include "platform/core/cputime.h"
#include "fixtures.h"
#include "fontwin/drawing_work.h"
#include "fontwin/textplan.h"
#include "tests/platform/imgconv/codec_files.h"

using namespace velmora;
using namespace velmora::files;
using namespace filestest;

namespace {

// Takes the length instead of stopping at a NUL, because a fixed field may hold a NUL in its
// middle with padding behind it, or none at all, and both must compare over their full width.
std::string Field(const char* p, std::size_t n) { return std::string(p, n); }

// The converted element at `pos` of a list.
struct Converted {
  ElementHeader hdr;
  TextElement text;
};
// `list` must hold a whole element at `pos`. The payload is read from 16 bytes on, behind the
// header, and only for a character; for an image `text` stays zeroed, so a caller has to look at
// `hdr.Type` before it trusts `text`.
Converted At(const Bytes& list, std::size_t pos) {
  Converted c{ReadHeaderBytes(list.data() + pos), {}};
  if (c.hdr.Type == kTypeText) c.text = ReadTextBytes(list.data() + pos + 16);
  return c;
}

}  // namespace

// The expected 336 bytes are the 243-byte record and one character element of 93. The record is
// filled with values that must not reach the file as they stand, so that the offsets checked below
// show what the writer replaces and what it copies.
TEST(SymbolFileWriter, OneCharacterGivesTheRecordAndItsCurrentList) {
  const Bytes list = TextElementBytes("x", 2, 3, 10, 12);
  // The record starts at version 0, so the 1 found at bytes 241 and 242 can only come from the
  // writer.
  FontWindowRecord rec = RecordFor(list, 1, kTypeText, 0);
  rec.SourceSlot = 7;
  rec.Origin = kOriginTextEntry;
  rec.States[0].InkColorRef = 0x123456;  // the initial state differs from the current one
  rec.States[1].InkColorRef = 0x00FF00;
  rec.States[1].ContentW = 40;
  // The list's heap and address belong to the running process; the bytes at 28 and 32 of both
  // states are checked to be 0 in the file.
  rec.States[1].ListHeap = 99;
  rec.States[1].ListData = 0x1000;
  rec.RootCount = 2;
  rec.Bold = -1;
  const Bytes file = SymbolFileBytes(rec, list.data(), list.size());
  ASSERT_EQ(file.size(), 336u);
  EXPECT_EQ(file[3], 0);                                      // no source slot
  EXPECT_EQ(file[47], kOriginTextEntry);
  EXPECT_EQ(file[241] | (file[242] << 8), 1);                 // version 1
  // The two states are 40 bytes each, at 92 and 132. They must be equal because the writer puts
  // the current state, slot 1, in both places: the ink 0x123456 set in slot 0 above must be gone.
  EXPECT_EQ(Bytes(file.begin() + 92, file.begin() + 132), Bytes(file.begin() + 132, file.begin() + 172));
  EXPECT_EQ(file[132], 0x00);                                 // slot 1's ink 0x00FF00
  EXPECT_EQ(file[133], 0xFF);
  EXPECT_EQ(file[216], 2);
  EXPECT_EQ(file[221], 0xFF);
  for (int off : {92 + 28, 132 + 28, 92 + 32, 132 + 32}) EXPECT_EQ(file[static_cast<std::size_t>(off)], 0) << off;
  // The list follows the record at byte 243 with no gap and unchanged. The tests on damaged files
  // and on the reading limits count from this offset.
  EXPECT_EQ(Bytes(file.begin() + 243, file.end()), list);
}

TEST(SymbolFileWriter, FileNameFieldCutsAt43BytesWithoutNul) {
  // The whole 43-byte field as saving leaves it.
  struct Case {
    // The lengths are in bytes, not characters. In the last case 42 letters and a two-byte
    // character make 44 bytes; a cut at 43 would leave the lead byte 0x95 alone, so a space takes
    // its place.
    std::string name;
    std::string field;
  } cases[] = {
      {"a.png", std::string("a.png") + '\0' + std::string(37, ' ')},
      {std::string(38, 'n') + ".png", std::string(38, 'n') + ".png" + '\0'},  // 42 bytes and the NUL
      {std::string(39, 'n') + ".png", std::string(39, 'n') + ".png"},         // 43: no NUL
      {std::string(45, 'n') + ".png", std::string(43, 'n')},                  // longer: the first 43
      {std::string(42, 'n') + "\x95\x5C", std::string(42, 'n') + " "},        // 表 would be split
  };
  for (const Case& c : cases) {
    // The record starts zeroed, so the 37 spaces expected behind "a.png" and its NUL must be
    // written by SetFileNameField itself.
    FontWindowRecord rec{};
    SetFileNameField(rec, c.name);
    // Checks the table, not the code under test: an expected field typed a byte too long or short
    // would otherwise show up as a confusing mismatch below.
    ASSERT_EQ(c.field.size(), 43u);
    EXPECT_EQ(Field(rec.FileName, 43), c.field) << c.name;
  }
}

TEST(SymbolFileReader, RoundTripKeepsElementsAndTheKeptFields) {
  // Two characters of 93 bytes each give the 186 list bytes expected below. The second is a root
  // sign of kind 8, in the 37 x 18 box that the conversion of older files also gives a root.
  const Bytes list = Join({TextElementBytes("x", 0, 0, 11, 14), TextElementBytes("\x81\xE3", 12, 0, 37, 18, 8)});
  FontWindowRecord rec = RecordFor(list, 2, kTypeText);
  rec.RootCount = 1;
  rec.HBarCount = 3;
  rec.Bold = -1;
  rec.LineWidth = 2;
  rec.States[1].InkColorRef = 0x0000FF;
  rec.States[1].BackColorRef = 0x00FFFF;
  // Set to show that reserved bytes pass through writer and reader unchanged, so a file saved
  // again does not lose them.
  rec.Reserved223[5] = 0xAB;
  const Bytes file = SymbolFileBytes(rec, list.data(), list.size());
  // The flag must change nothing here but the origin recorded; a list of characters is taken
  // either way.
  for (bool workCopy : {false, true}) {
    const SymbolFileRead r = ReadSymbolFile(file.data(), file.size(), workCopy);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.list, list);
    EXPECT_EQ(+r.rec.Origin, workCopy ? kOriginExtSymbol : kOriginSymbolFile);
    EXPECT_EQ(+r.rec.Version, 1);
    EXPECT_EQ(+r.rec.SourceSlot, 0);
    EXPECT_EQ(+r.rec.ElementCount, 2);
    EXPECT_EQ(+r.rec.ListBytes, 186);
    EXPECT_EQ(+r.rec.RootCount, 1);
    EXPECT_EQ(+r.rec.HBarCount, 3);
    EXPECT_EQ(+r.rec.Bold, -1);
    EXPECT_EQ(+r.rec.LineWidth, 2);
    EXPECT_EQ(+r.rec.States[1].InkColorRef, 0x0000FF);
    EXPECT_EQ(+r.rec.States[0].BackColorRef, 0x00FFFF);  // slot 0 was written from slot 1
    EXPECT_EQ(+r.rec.Reserved223[5], 0xAB);
  }
}

TEST(SymbolFileReader, BytesBehindTheListAreIgnored) {
  const Bytes list = TextElementBytes("y", 0, 0, 9, 9);
  const Bytes file = FileOf(RecordFor(list, 1, kTypeText), list);
  Bytes longer = file;
  // The tail is 50 bytes that are not zero, so a reader that took the file's length for the list's
  // length would return a different list or refuse the file.
  for (int i = 0; i < 50; ++i) longer.push_back(static_cast<std::uint8_t>(0xC3 + i));
  const SymbolFileRead a = ReadSymbolFile(file.data(), file.size(), false);
  const SymbolFileRead b = ReadSymbolFile(longer.data(), longer.size(), false);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.list, b.list);
  // Compares the whole record byte for byte, so neither the tail nor its length may leave a trace
  // in any field.
  EXPECT_EQ(0, std::memcmp(&a.rec, &b.rec, sizeof a.rec));
}

// Each case changes one thing in a file that would otherwise be taken, so that the reason given
// can be tied to that change. The first case is the untouched file, which shows that the helpers
// build something the reader accepts.
TEST(SymbolFileReader, FilesThatDoNotHoldWhatTheyAnnounceAreRefused) {
  const Bytes text = TextElementBytes("a", 0, 0, 9, 9);
  const Bytes image = ImageElementBytes(2, 2, 3, {1, 2, 3});
  using R = SymbolRefusal;
  struct Case {
    const char* what;
    Bytes file;
    R why = R::None;          // None: taken
    bool workCopy = false;
    std::uint8_t bits = 0;    // the type bits of the record taken
  };
  std::vector<Case> cases;
  const Bytes good = FileOf(RecordFor(text, 1, kTypeText), text);
  cases.push_back({"the file as it should be", good, R::None, false, kTypeText});
  // 242 bytes is one short of the record. The next case has the full record but one byte less of
  // the list than it announces, 335 bytes instead of 336; both count as short.
  cases.push_back({"shorter than the record", Bytes(good.begin(), good.begin() + 242), R::Short});
  cases.push_back({"list past the end", Bytes(good.begin(), good.end() - 1), R::Short});
  FontWindowRecord neg = RecordFor(text, 1, kTypeText);
  neg.ListBytes = -5;
  cases.push_back({"negative list size", FileOf(neg, text), R::Record});
  cases.push_back({"version 2", FileOf(RecordFor(text, 1, kTypeText, 2), text), R::Record});
  // One element stands in the list but two are announced; the case below has it the other way
  // round. The count and the list's bytes must run out together.
  cases.push_back({"count above the elements", FileOf(RecordFor(text, 2, kTypeText), text), R::Elements});
  cases.push_back(
      {"count below the elements", FileOf(RecordFor(Join({text, text}), 1, kTypeText), Join({text, text})), R::Elements});
  cases.push_back({"no elements", FileOf(RecordFor({}, 0, 0), {}), R::Record});
  Bytes shortText = text;
  // One byte less than the 93 of a character element. The low byte of an element's length stands
  // at offset 1, behind the type.
  shortText[1] = 92;
  cases.push_back({"character of 92 bytes", FileOf(RecordFor(shortText, 1, kTypeText), shortText), R::Elements});
  Bytes zeroWide = image;
  // Offset 16 is the width in the bitmap head, which is separate from the box in the element
  // header at offsets 9 to 12. Here the box stays as it was and the picture itself has no width.
  zeroWide[16] = 0;
  cases.push_back({"image 0 wide", FileOf(RecordFor(zeroWide, 1, kTypeBitmap), zeroWide), R::Elements});
  Bytes graph = text;
  graph[0] = kTypeGraph;
  cases.push_back({"graph element", FileOf(RecordFor(graph, 1, kTypeGraph), graph), R::Elements});
  // The left edge at 15990 is within the limit, but the right edge at 15990 + 20 = 16010 is past
  // 16000: the box's far side counts.
  const Bytes far = TextElementBytes("a", 15990, 0, 20, 9);
  cases.push_back({"box past 16000", FileOf(RecordFor(far, 1, kTypeText), far), R::Geometry});
  // The element is 24 + 3 * 2 * 3 = 42 bytes long, while the older layout needs 4 bytes a pixel,
  // 24 + 24 = 48.
  const Bytes oldImage = ImageElementBytes(3, 2, 3, {1, 2, 3});  // 3-byte pixels: too short for the older layout
  cases.push_back({"older image of 3-byte pixels", FileOf(RecordFor(oldImage, 1, kTypeBitmap, 0), oldImage), R::Legacy});
  // The element is well formed, yet it is refused unless the file is read as the work copy, as the
  // next case shows. This refusal has a reason of its own, and `imageRefused` goes with it.
  cases.push_back({"image element", FileOf(RecordFor(image, 1, kTypeBitmap), image), R::Images});
  cases.push_back({"image element of WK", FileOf(RecordFor(image, 1, kTypeBitmap), image), R::None, true, kTypeBitmap});
  // The elements walked decide what the file holds, not the record's bits.
  const Bytes mixed = Join({text, image});
  cases.push_back({"text claimed over an image", FileOf(RecordFor(mixed, 2, kTypeText), mixed), R::Images});
  cases.push_back({"no bits claimed over an image", FileOf(RecordFor(mixed, 2, 0), mixed), R::Images});
  cases.push_back({"text claimed over an image, WK", FileOf(RecordFor(mixed, 2, kTypeText), mixed), R::None, true,
                   kTypeText | kTypeBitmap});
  // A wrong claim in the type bits is no reason to refuse a file. The bits are set anew from the
  // elements walked, so 0, the bitmap bit and 0xF0 all end as the text bit.
  cases.push_back({"no bits over a character", FileOf(RecordFor(text, 1, 0), text), R::None, false, kTypeText});
  cases.push_back({"an image claimed over a character", FileOf(RecordFor(text, 1, kTypeBitmap), text), R::None, false,
                   kTypeText});
  cases.push_back({"unknown bits over a character", FileOf(RecordFor(text, 1, 0xF0), text), R::None, false, kTypeText});
  // What drawing the elements would take, not only their bytes, decides.
  const Bytes w4000 = WithFontSize(TextElementBytes("W", 0, 0, 9, 9), 4000.0f);
  cases.push_back({"one character of size 4000", FileOf(RecordFor(w4000, 1, kTypeText), w4000), R::None, false, kTypeText});
  // One such character is taken, as the case above shows, but 200 of them, each with a box of 4000
  // x 4000, are refused: the drawing work is summed over the list, though the list has only 200 *
  // 93 = 18600 bytes.
  const Bytes manyW = Repeated(WithFontSize(TextElementBytes("W", 0, 0, 4000, 4000), 4000.0f), 200);
  cases.push_back({"200 characters of size 4000 in 4000 x 4000", FileOf(RecordFor(manyW, 200, kTypeText), manyW),
                   R::TooMuchDrawing});
  // The counterpart to the case above: 32767 elements fill about 3 MB, far more bytes than the
  // refused list, but each is cheap to draw. A limit on the count or the bytes alone would get
  // both cases wrong.
  const Bytes small = Repeated(WithFontSize(TextElementBytes("x", 0, 0, 10, 10), 8.0f), 32767);
  cases.push_back({"32767 characters of size 8", FileOf(RecordFor(small, 32767, kTypeText), small), R::None, false,
                   kTypeText});
  // The box covers 30 million pixels; the root of 2000 x 5000 further down covers 10 million and
  // is taken. The limit on the drawing work of a single root lies between the two.
  Bytes tallRoot = TextElementBytes("\x81\xE3", 0, 0, 2000, 15000, 8);
  tallRoot[15] = 101;  // automatic thickness
  cases.push_back({"a root of 2000 x 15000", FileOf(RecordFor(tallRoot, 1, kTypeText), tallRoot), R::TooMuchDrawing});
  Bytes root = TextElementBytes("\x81\xE3", 0, 0, 2000, 5000, 8);
  root[15] = 101;
  cases.push_back({"a root of 2000 x 5000", FileOf(RecordFor(root, 1, kTypeText), root), R::None, false, kTypeText});
  const Bytes wideImage = ImageElementBytes(1, 1, 3, {1, 2, 3});
  // The picture stays 1 x 1, so the element is 27 bytes long, while its box becomes 4096 x 4096,
  // over 16 million pixels to fill. It is read as the work copy, since otherwise it would be
  // refused for being an image before this limit could show.
  Bytes stretched = wideImage;
  stretched[9] = stretched[11] = 0;
  stretched[10] = stretched[12] = 0x10;  // 4096 x 4096
  cases.push_back({"a pixel stretched over 4096 x 4096 in WK", FileOf(RecordFor(stretched, 1, kTypeBitmap), stretched),
                   R::TooMuchDrawing, true});
  for (const Case& c : cases) {
    const SymbolFileRead r = ReadSymbolFile(c.file.data(), c.file.size(), c.workCopy);
    EXPECT_EQ(r.ok, c.why == R::None) << c.what << ": " << r.error;
    EXPECT_EQ(r.refusal, c.why) << c.what;
    EXPECT_EQ(r.imageRefused, c.why == R::Images) << c.what;
    if (r.ok) {
      EXPECT_EQ(+r.rec.TypeBits, +c.bits) << c.what;
    } else {
      // A refused file must give a message and leave no partial list behind, so a caller that
      // looks at the list alone finds nothing to draw.
      EXPECT_FALSE(r.error.empty()) << c.what;
      EXPECT_TRUE(r.list.empty()) << c.what;
    }
  }
}

TEST(LegacyConversion, CharactersBecomeBoldInTheirFontsAndLinesBecomeRootsAndBars) {
  // The table pairs an old character with what it must become. Full-width ｋ turns into a
  // half-width italic k, full-width capital Ａ stays as it is in the Gothic font, and ｌ, ー and √
  // become drawn lines of kinds 10, 9 and 8.
  struct Case {
    const char* text;
    const char* face;
    int italic, charSet, kind;
    const char* newText;
    // Characters keep their 20 x 30 box. A vertical bar keeps the height and becomes 1 wide, a
    // horizontal bar keeps the width and becomes 1 high, and a root gets 37 x 18 whatever it had.
    int w, h;  // the box after the conversion
  } cases[] = {
      {"x", "Times New Roman", 1, 0, 0, "x", 20, 30},
      {"ab", "Times New Roman", 1, 0, 0, "ab", 20, 30},
      {"\x82\x8B", "Times New Roman", 1, 0, 0, "k", 20, 30},      // ｋ
      {"'", "Times New Roman", 1, 0, 0, "'", 20, 30},
      {"z1", "MS UI Gothic", 0, 128, 0, "z1", 20, 30},
      {"\x82\x60", "MS UI Gothic", 0, 128, 0, "\x82\x60", 20, 30},  // Ａ
      {"\x82\x8C", "Vertical Line", 1, 0, 10, "\x81\x62", 1, 30},  // ｌ: l, then a vertical bar
      {"\x81\x5B", "Horizontal Line", 0, 128, 9, "\x81\x7C", 20, 1},  // ー
      {"\x81\xE3", "Square Root", 0, 128, 8, "\x81\xE3", 37, 18},  // √ at any old size
  };
  for (const Case& c : cases) {
    const Bytes old = TextElementBytes(c.text, 5, 6, 20, 30, 3, 0, 0x5A);
    // Version 0 marks the older layout. The conversion changes this record in place and writes the
    // new list to `out`.
    FontWindowRecord rec = RecordFor(old, 1, kTypeText, 0);
    Bytes out;
    ASSERT_TRUE(ConvertLegacySymbol(rec, old.data(), old.size(), out)) << c.text;
    ASSERT_EQ(out.size(), 93u);
    const Converted e = At(out, 0);
    EXPECT_EQ(GetTextField(e.text.Text), c.newText) << c.text;
    EXPECT_EQ(GetTextField(e.text.Face), c.face) << c.text;
    EXPECT_EQ(+e.hdr.Kind, c.kind) << c.text;
    EXPECT_EQ(+e.hdr.X, 5);
    EXPECT_EQ(+e.hdr.Y, 6);
    EXPECT_EQ(+e.hdr.W, c.w) << c.text;
    EXPECT_EQ(+e.hdr.H, c.h) << c.text;
    EXPECT_EQ(+e.hdr.Length, 93);
    // For the three line shapes the italic and character-set columns of the table are not checked,
    // so the values there promise nothing.
    if (c.kind == 0) {
      EXPECT_EQ(+e.text.Italic, c.italic) << c.text;
      EXPECT_EQ(+e.text.CharSet, c.charSet) << c.text;
    }
    EXPECT_EQ(+e.text.Weight, 700);
    EXPECT_EQ(+e.text.Underline, 1);
    EXPECT_EQ(+e.text.LineGraphic, 0);
    EXPECT_EQ(+e.text.OldCharSet, 0x5A);
    EXPECT_FLOAT_EQ(e.text.FontSize, 22.0f);
    EXPECT_EQ(+rec.Bold, -1);
    EXPECT_EQ(+rec.Origin, kOriginOldSymbolFile);
    EXPECT_EQ(+rec.TypeBits, kTypeText);
    // A converted line raises one of the three counters and a plain character none. The sum tells
    // that one was raised, not which.
    EXPECT_EQ(+rec.RootCount + rec.HBarCount + rec.VBarCount, c.kind == 0 ? 0 : 1);
  }
}

// In the older layout, roots and bars could stand as small images, so the shape alone decides. 47
// x 18 is a root, height 1 a horizontal bar and width 1 a vertical one. 47 x 1 is still a bar, so
// a root needs both sides to match, and 1 x 1 counts as vertical.
TEST(LegacyConversion, LineShapedImagesBecomeLinesAndOthersThreeBytePixels) {
  struct Case {
    int w, h, kind, newW, newH;
  } lines[] = {{47, 18, 8, 37, 18}, {120, 1, 9, 120, 1}, {1, 1, 10, 1, 1}, {47, 1, 9, 47, 1}, {1, 40, 10, 1, 40}};
  for (const Case& c : lines) {
    const Bytes old = ImageElementBytes(c.w, c.h, 4, {9, 9, 9, 0});
    // Version -1 takes the same path as version 0. The record claims a bitmap, and the text bit
    // expected at the end shows that the bits follow the converted element.
    FontWindowRecord rec = RecordFor(old, 1, kTypeBitmap, -1);
    Bytes out;
    ASSERT_TRUE(ConvertLegacySymbol(rec, old.data(), old.size(), out));
    ASSERT_EQ(out.size(), 93u) << c.w << "x" << c.h;
    const Converted e = At(out, 0);
    EXPECT_EQ(+e.hdr.Type, kTypeText);
    EXPECT_EQ(+e.hdr.Kind, c.kind) << c.w << "x" << c.h;
    EXPECT_EQ(+e.hdr.W, c.newW);
    EXPECT_EQ(+e.hdr.H, c.newH);
    EXPECT_EQ(+rec.TypeBits, kTypeText);
  }
  // 3 x 2 pixels of 4 bytes: 24 + 18 bytes, red and blue swapped into place.
  const Bytes old = Join({TextElementBytes("a", 0, 0, 9, 9), ImageElementBytes(3, 2, 4, {0x11, 0x22, 0x33, 0x00}, 7, 8)});
  FontWindowRecord rec = RecordFor(old, 2, kTypeText | kTypeBitmap, 0);
  Bytes out;
  ASSERT_TRUE(ConvertLegacySymbol(rec, old.data(), old.size(), out));
  ASSERT_EQ(out.size(), 93u + 42u);
  EXPECT_EQ(+rec.ListBytes, 135);
  EXPECT_EQ(+rec.TypeBits, kTypeText | kTypeBitmap);
  const Converted img = At(out, 93);
  EXPECT_EQ(+img.hdr.Length, 42);
  EXPECT_EQ(+img.hdr.X, 7);
  EXPECT_EQ(+img.hdr.Y, 8);
  const BitmapElement head = ReadBitmapHeadBytes(out.data() + 93 + 16);
  EXPECT_EQ(+head.Width, 3);
  EXPECT_EQ(+head.Height, 2);
  for (int p = 0; p < 6; ++p) {
    // Skips the 93-byte character and the image's 24 bytes of heads, then 3 bytes a pixel. The
    // source pixel 11 22 33 00 must come out as 33 22 11, with its fourth byte dropped.
    const std::uint8_t* px = out.data() + 93 + 24 + 3 * p;
    EXPECT_EQ(px[0], 0x33);
    EXPECT_EQ(px[1], 0x22);
    EXPECT_EQ(px[2], 0x11);
  }
}

TEST(LegacyConversion, ElementsOutsideTheirListAreRefused) {
  const Bytes text = TextElementBytes("a", 0, 0, 9, 9);
  Bytes longText = text;
  longText[1] = 200;  // longer than the list
  Bytes shortText = text;
  shortText[1] = 50;  // too short for the payload
  Bytes fewPixels = ImageElementBytes(3, 2, 4, {1, 2, 3, 0});
  // Six pixels of 4 bytes would make 48 bytes. The length is set to 44 and the list cut to match,
  // so the element fits its list exactly and only the check against width and height can refuse
  // it.
  fewPixels[1] = 24 + 4 * 5;  // one pixel missing
  fewPixels.resize(44);
  Bytes negative = ImageElementBytes(3, 2, 4, {1, 2, 3, 0});
  negative[10] = 0xFF;  // width -1
  negative[9] = 0xFF;
  Bytes other = text;
  // A type that the conversion does not take, on an element otherwise in order.
  other[0] = 4;
  for (const Bytes& list : {longText, shortText, fewPixels, negative, other}) {
    // All five lists go in with the same count, type bits and version, so the refusal has to come
    // from the element itself.
    FontWindowRecord rec = RecordFor(list, 1, 1, 0);
    Bytes out;
    std::string error;
    EXPECT_FALSE(ConvertLegacySymbol(rec, list.data(), list.size(), out, &error));
    EXPECT_FALSE(error.empty());
  }
  // Through the reader: the file is refused, not read past its list.
  const Bytes file = FileOf(RecordFor(longText, 1, 1, -1), longText);
  EXPECT_FALSE(ReadSymbolFile(file.data(), file.size(), false).ok);
  // A good older file passes the reader, converted and version 1.
  const Bytes goodOld = ImageElementBytes(2, 2, 4, {1, 2, 3, 0});
  const Bytes goodFile = FileOf(RecordFor(goodOld, 1, kTypeBitmap, -1), goodOld);
  // Read without the work-copy flag, yet the image is taken: the refusal of images that meets a
  // version 1 file does not meet an older one. The 2 x 2 image goes from 24 + 16 = 40 bytes to 24
  // + 12 = 36.
  const SymbolFileRead r = ReadSymbolFile(goodFile.data(), goodFile.size(), false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.list.size(), 36u);
  EXPECT_EQ(+r.rec.Version, 1);
  EXPECT_EQ(+r.rec.Origin, kOriginOldSymbolFile);
}

// Paths are CP932 bytes, in which the second byte of a two-byte character can be 0x5C, the same as
// a backslash. The folder 表 in the first path is such a case, and a search by single bytes would
// split the path in its middle.
TEST(FilePaths, SplitAndRoutesByExtension) {
  const SplitPath s = Split("C:\\data\\\x95\x5C\\eq.1.PNG");
  EXPECT_EQ(s.dir, "C:\\data\\\x95\x5C\\");
  // The last dot starts the extension, so earlier ones stay in the base. Further down, the dot in
  // the folder name `a.b` must not be taken for one.
  EXPECT_EQ(s.base, "eq.1");
  EXPECT_EQ(s.ext, ".PNG");
  EXPECT_EQ(Split("noext").ext, "");
  EXPECT_EQ(Split("\\a.b\\noext").base, "noext");
  // A colon is a drive's only as a letter and ':' standing first.
  EXPECT_EQ(Split("\\tmp\\a:b.png").base, "a:b");
  EXPECT_EQ(Split("a:b.png").base, "a:b");
  EXPECT_EQ(Split("a:b.png").dir, "");
  EXPECT_EQ(Split("C:").dir, "C:");
  // Extensions match without regard to case. Reading and saving are judged apart: .rle, .jpe and
  // .j61 can be opened but not saved under, so a change to one table must not be copied blindly to
  // the other.
  struct Case {
    const char* ext;
    ImportRoute route;
    SaveFormat save;
  } cases[] = {
      {".bmp", ImportRoute::Bmp, SaveFormat::Bmp},       {".DIB", ImportRoute::Bmp, SaveFormat::Bmp},
      {".rle", ImportRoute::Bmp, SaveFormat::Refused},   {".JPG", ImportRoute::Jpeg, SaveFormat::Jpeg},
      {".Jpeg", ImportRoute::Jpeg, SaveFormat::Jpeg},    {".jpe", ImportRoute::Jpeg, SaveFormat::Refused},
      {".j61", ImportRoute::Jpeg, SaveFormat::Refused},  {".PNG", ImportRoute::Png, SaveFormat::Png},
      {".gif", ImportRoute::Gif, SaveFormat::Gif},       {".tif", ImportRoute::Refused, SaveFormat::Refused},
      {".end", ImportRoute::Refused, SaveFormat::Refused}, {".txt", ImportRoute::Refused, SaveFormat::Refused},
      {"", ImportRoute::Refused, SaveFormat::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyImageExtension(c.ext), c.route) << c.ext;
    EXPECT_EQ(ClassifySave(c.ext), c.save) << c.ext;
  }
}

TEST(FilePaths, ClipboardTextTurnsOnlyRealBackslashes) {
  // Each separator becomes a slash on its own, so the doubled backslash in the next line gives two
  // slashes rather than one.
  EXPECT_EQ(ClipboardPathText("C:\\\x95\x5C\\a.png"), "C:/\x95\x5C/a.png");  // 表 keeps its 5C
  EXPECT_EQ(ClipboardPathText("\\\x83\x5C\\\\x"), "/\x83\x5C//x");           // ソ too
  // ｋ, Ａ, ０ and the full-width space each shrink from two bytes to one. The last character has no
  // half-width Latin form and must come through with both bytes.
  EXPECT_EQ(HalfWidthLatin("\x82\x8B\x82\x60\x82\x4F\x81\x40\x82\xA0"), "kA0 \x82\xA0");  // あ stays
}

TEST(BmpHeaders, UnusableHeadersAreRefusedAndTablesSizedByTheirCount) {
  struct Case {
    const char* what;
    BmpSpec spec;
    bool ok;
    int colours = 0;
  };
  BmpSpec base;
  // Changes a copy of the base, so no case carries over what another one set, and each header
  // differs from the accepted 24-bit one just as its lambda says.
  auto with = [&](auto change) {
    BmpSpec s = base;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"24-bit", base, true},
      {"biSizeImage 0 accepted", with([](BmpSpec& s) { s.sizeImage = 0; }), true},
      {"108-byte header", with([](BmpSpec& s) { s.infoSize = 108; }), false},
      {"124-byte header", with([](BmpSpec& s) { s.infoSize = 124; }), false},
      {"top-down", with([](BmpSpec& s) { s.height = -2; }), false},
      {"width 0", with([](BmpSpec& s) { s.width = 0; }), false},
      {"width 40000", with([](BmpSpec& s) { s.width = 40000; s.rowBytes = 0; }), false},
      {"bit count 0", with([](BmpSpec& s) { s.bits = 0; }), false},
      {"bit count 7", with([](BmpSpec& s) { s.bits = 7; }), false},
      {"bit count -1", with([](BmpSpec& s) { s.bits = 0xFFFF; s.rowBytes = 0; }), false},
      {"257 colours", with([](BmpSpec& s) { s.bits = 8; s.clrUsed = 257; }), false},
      {"bit-field masks", with([](BmpSpec& s) { s.bits = 32; s.compression = 3; s.tableEntries = 3; }), false},
      {"rows cut short", with([](BmpSpec& s) { s.rowBytes = 15; }), false},
      {"table cut short", with([](BmpSpec& s) { s.bits = 8; s.tableEntries = 10; s.offBits = 54 + 40; s.rowBytes = 0; }), false},
      {"offset past the end", with([](BmpSpec& s) { s.offBits = 5000; s.fileSize = 300; }), false},
      {"1 bit, 2 colours", with([](BmpSpec& s) { s.bits = 1; }), true, 2},
      {"4 bits, 16 colours", with([](BmpSpec& s) { s.bits = 4; }), true, 16},
      {"8 bits, biClrUsed 16", with([](BmpSpec& s) { s.bits = 8; s.clrUsed = 16; }), true, 16},
      {"RLE8", with([](BmpSpec& s) { s.bits = 8; s.compression = 1; s.sizeImage = 4; s.rowBytes = 4; }), true, 256},
      {"RLE8 at 24 bits", with([](BmpSpec& s) { s.compression = 1; s.sizeImage = 4; s.rowBytes = 4; }), false},
      {"RLE without a size", with([](BmpSpec& s) { s.bits = 8; s.compression = 1; s.rowBytes = 4; }), false},
  };
  for (const Case& c : cases) {
    const Bytes file = BmpBytes(c.spec);
    BmpLayout layout;
    std::string error;
    EXPECT_EQ(CheckBmpHeaders(file.data(), file.size(), layout, &error), c.ok) << c.what << ": " << error;
    if (c.ok) {
      // With no colour count in the header the table has one entry for each value a pixel can
      // take: 2 at 1 bit, 16 at 4 bits and 256 at 8. A count that is given wins, as with biClrUsed
      // 16 at 8 bits. Without a table the answer is 0.
      EXPECT_EQ(layout.colours, c.colours) << c.what;
      // A header may leave the image size at 0 for plain rows, and such a file is taken. The
      // layout handed back must have the size filled in, so later code can rely on it.
      EXPECT_GT(layout.info.bmiHeader.biSizeImage, 0u) << c.what;
    }
  }
  EXPECT_FALSE(CheckBmpHeaders(nullptr, 0, *std::make_unique<BmpLayout>()));
}

TEST(ImageLibrary, LoadResultsThatMeanFailure) {
  // True means failure here, so a caller must negate the answer to learn that it holds a handle.
  // Failures are certain single values and not a range: 0x10001 is one, while 0x10000 and 0x10002
  // are handles.
  for (std::uint32_t v : {0u, 0x10001u, 0x10005u, 0x30001u, 0x80001u}) EXPECT_TRUE(CheckImgctlResult(v)) << v;
  // Handles, among them values next to the failure values.
  for (std::uint32_t v : {1u, 2u, 0x10000u, 0x10002u, 0x30000u, 0x80002u, 0xFFFFFFFFu})
    EXPECT_FALSE(CheckImgctlResult(v)) << v;
}

namespace {

// The size the image library decodes a file at (through the BMP it writes of
// it); false when it refuses the file.
bool LibrarySize(ImportRoute route, const Bytes& file, PictureSize& out) {
  // The folder is removed again before the return, whether the library took the file or not. Keep
  // any new early exit behind that removal.
  const std::filesystem::path dir = testimg::TempDir();
  testimg::WriteFile(dir / "in", file);
  const testimg::Picconv& lib = testimg::Lib();
  // Any route but JPEG and PNG goes to the GIF reader, so a caller must pass one of these three.
  const PicconvReadFn load = route == ImportRoute::Jpeg ? lib.JPGtoDIB : route == ImportRoute::Png ? lib.PNGtoDIB : lib.GIFtoDIB;
  const std::uint32_t dib = load((dir / "in").string().c_str());
  bool ok = !CheckImgctlResult(dib);
  if (ok) {
    ok = lib.DIBtoBMP((dir / "out.bmp").string().c_str(), dib) == PICCONV_OK;
    // The handle is given back even when writing the BMP failed; it stands inside the check
    // because a failure value is no handle to delete.
    lib.DeleteDIB(dib);
  }
  BmpLayout layout;
  const Bytes bmp = ok ? testimg::ReadFile(dir / "out.bmp") : Bytes{};
  ok = ok && CheckBmpHeaders(bmp.data(), bmp.size(), layout);
  std::filesystem::remove_all(dir);
  // `out` is set only on success, so after a refusal the caller still has what it put there.
  if (ok) out = {layout.info.bmiHeader.biWidth, layout.info.bmiHeader.biHeight};
  return ok;
}

// A JPEG as its segments up to its first scan (each from its marker on, the
// start of image first), and the rest from the scan on.
struct JpegSegments {
  std::vector<Bytes> head;
  Bytes rest;
};
JpegSegments SplitJpeg(const Bytes& j) {
  JpegSegments s;
  s.head.push_back(Bytes(j.begin(), j.begin() + 2));
  // Starts behind the two bytes of the start-of-image marker, which has no length field.
  std::size_t pos = 2;
  while (pos + 4 <= j.size() && j[pos + 1] != 0xDA) {
    // A segment's length is big-endian and counts its own two bytes but not the marker's, hence
    // the 2 added: FF FE 00 02 is a whole segment of 4 bytes. The walk trusts these lengths, so it
    // is for JPEGs that the test's own encoder made.
    const std::size_t n = 2 + (std::size_t{j[pos + 2]} << 8 | j[pos + 3]);
    s.head.push_back(Bytes(j.begin() + static_cast<std::ptrdiff_t>(pos), j.begin() + static_cast<std::ptrdiff_t>(pos + n)));
    pos += n;
  }
  s.rest.assign(j.begin() + static_cast<std::ptrdiff_t>(pos), j.end());
  return s;
}

// The JPEG `j` with `extra` right after its start of image, and the Huffman
// tables moved there first when `tablesFirst`.
Bytes JpegWith(const Bytes& j, const Bytes& extra, bool tablesFirst = false) {
  const JpegSegments s = SplitJpeg(j);
  // The start of image has to stay first; `extra` goes directly behind it and ahead of any table
  // moved forward, so a reader meets the odd bytes before anything else.
  Bytes out = s.head[0];
  out.insert(out.end(), extra.begin(), extra.end());
  if (tablesFirst)
    for (const Bytes& seg : s.head)
      if (seg[1] == 0xC4) out.insert(out.end(), seg.begin(), seg.end());
  // Begins at 1 because the start of image is already written. Tables moved forward are left out
  // here, otherwise the file would hold them twice.
  for (std::size_t i = 1; i < s.head.size(); ++i)
    if (!tablesFirst || s.head[i][1] != 0xC4) out.insert(out.end(), s.head[i].begin(), s.head[i].end());
  out.insert(out.end(), s.rest.begin(), s.rest.end());
  return out;
}

}  // namespace

TEST(PictureHeaders, TheSizeIsReadAsTheLibraryDecodesIt) {
  using R = ImportRoute;
  using testimg::JpegKind;
  struct Case {
    std::string what;
    R route;
    Bytes bytes;
    // False asks nothing of the library: the case is compared if it decodes and passed over if it
    // does not. That suits both the damaged segments and the fuzz seeds.
    bool decodes;  // whether the library is known to take the file
  };
  std::vector<Case> cases;
  // The codec files of the image library's own tests: every JPEG kind, every
  // PNG colour type and depth, GIF frames placed on their screens.
  const testimg::Rgb photo = testimg::Photo(37, 23);
  const std::pair<JpegKind, const char*> kinds[] = {{JpegKind::Baseline, "baseline"},
                                                    {JpegKind::Progressive, "progressive"},
                                                    {JpegKind::Grey, "grey"},
                                                    {JpegKind::Cmyk, "cmyk"},
                                                    {JpegKind::ProgressiveCmyk, "progressive cmyk"},
                                                    {JpegKind::SeparateScans, "components in separate scans"}};
  for (const auto& [kind, name] : kinds) cases.push_back({std::string("jpeg ") + name, R::Jpeg, MakeJpeg(photo, kind), true});
  for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY_ALPHA,
                   PNG_COLOR_TYPE_RGB_ALPHA})
    for (int depth : {1, 2, 4, 8, 16})
      for (bool interlaced : {false, true}) {
        // PNG allows grey at all five depths, palettes up to 8 bits, and the other types at 8 and
        // 16 bits. Other pairs are left out because no valid file can have them.
        const bool valid = type == PNG_COLOR_TYPE_GRAY || (type == PNG_COLOR_TYPE_PALETTE ? depth <= 8 : depth >= 8);
        if (!valid) continue;
        testimg::Rgb want;
        cases.push_back({"png type " + std::to_string(type) + " depth " + std::to_string(depth) +
                             (interlaced ? " interlaced" : ""),
                         R::Png, MakePng({type, depth, interlaced, false}, 29, 17, want), true});
      }
  {
    testimg::Rgb want;
    cases.push_back({"png with tRNS", R::Png, MakePng({PNG_COLOR_TYPE_PALETTE, 4, false, true}, 9, 31, want), true});
  }
  const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // The frame starts at x = 100 and is 300 wide, so it ends exactly at the 400 of its screen.
  // Bytes 6 and 7, changed below, hold the screen's width with the low byte first.
  testimg::GifFrame frame{100, 50, 300, 20, false, 2, {}, Bytes(300 * 20, 1)};
  cases.push_back({"gif frame inside its screen", R::Gif, testimg::MakeGif(400, 100, palette, {frame}), true});
  Bytes narrow = testimg::MakeGif(400, 100, palette, {frame});
  narrow[6] = 200;  // a screen of 200 x 100 under a frame reaching x = 400
  narrow[7] = 0;
  cases.push_back({"gif frame past its screen", R::Gif, narrow, true});
  // The screen is 5 wide while the frame covers x from 3 to 10, so this one passes its screen too.
  // There is no global palette, so the reader must also step over a local one.
  testimg::GifFrame interlaced{3, 0, 7, 13, true, -1, {0x123456, 0x654321}, Bytes(7 * 13, 1)};
  cases.push_back({"gif interlaced, local palette", R::Gif, testimg::MakeGif(5, 20, {}, {interlaced}), true});
  cases.push_back({"gif of one pixel", R::Gif, OnePixelGif(), true});
  Bytes commented = OnePixelGif();
  const Bytes comment = {0x21, 0xFE, 2, 'h', 'i', 0};
  // 19 bytes are the 6 of the signature, the 7 of the screen and a table of two colours at 3 bytes
  // each. The comment goes there because blocks may start only behind the table.
  commented.insert(commented.begin() + 19, comment.begin(), comment.end());  // after the table
  cases.push_back({"gif with a comment before its frame", R::Gif, commented, true});
  // JPEG layouts around the frame: the walk must pass every segment the
  // decoder passes and stop at the frame it reads.
  const Bytes jpeg = MakeJpeg(photo, JpegKind::Baseline);
  const Bytes progressive = MakeJpeg(photo, JpegKind::Progressive);
  cases.push_back({"jpeg, Huffman tables before the frame", R::Jpeg, JpegWith(jpeg, {}, true), true});
  cases.push_back({"progressive jpeg, Huffman tables before the frame", R::Jpeg, JpegWith(progressive, {}, true), true});
  // A length counts its own two bytes, so 0 and 1 are impossible values. The library still decodes
  // files with them in an APPn or comment segment, so the header walk must get past them as well;
  // in a table segment below they are not marked as known to decode.
  cases.push_back({"jpeg, APP0 of length 0", R::Jpeg, JpegWith(jpeg, {0xFF, 0xE0, 0x00, 0x00}), true});
  cases.push_back({"jpeg, APP0 of length 1", R::Jpeg, JpegWith(jpeg, {0xFF, 0xE0, 0x00, 0x01}), true});
  cases.push_back({"jpeg, APP1 of length 1", R::Jpeg, JpegWith(jpeg, {0xFF, 0xE1, 0x00, 0x01}), true});
  cases.push_back({"jpeg, comment of length 0", R::Jpeg, JpegWith(jpeg, {0xFF, 0xFE, 0x00, 0x00}), true});
  cases.push_back({"jpeg, APP0 of length 1 and the tables first", R::Jpeg, JpegWith(jpeg, {0xFF, 0xE0, 0x00, 0x01}, true), true});
  // The bytes inserted are a stray 0x12, a fill byte FF before the restart marker FF D0, and then
  // an APP2 segment of length 4. The restart marker has no length field, so a walk that read one
  // there would lose its place.
  cases.push_back({"jpeg, a stray byte and a restart marker behind a fill byte", R::Jpeg,
                   JpegWith(progressive, {0x12, 0xFF, 0xFF, 0xD0, 0xFF, 0xE2, 0x00, 0x04, 'J', 'F'}), true});
  cases.push_back({"jpeg, quantisation table of length 0", R::Jpeg, JpegWith(jpeg, {0xFF, 0xDB, 0x00, 0x00}), false});
  cases.push_back({"jpeg, Huffman table of length 1", R::Jpeg, JpegWith(jpeg, {0xFF, 0xC4, 0x00, 0x01}), false});
  cases.push_back({"jpeg, an unknown marker", R::Jpeg, JpegWith(jpeg, {0xFF, 0x02, 0x00, 0x02}), false});
  // The fuzz seeds of the library's readers.
  const std::pair<const char*, R> seedDirs[] = {{"picconv_jpeg", R::Jpeg}, {"picconv_png", R::Png}, {"picconv_gif", R::Gif}};
  for (const auto& [dir, route] : seedDirs)
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/fuzz/seeds" / dir))
      cases.push_back({e.path().filename().string(), route, testimg::ReadFile(e.path()), false});

  int decoded = 0;
  std::set<int> heldSeen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureSize lib, header;
    // The library's decoding is the measure, not numbers written in the table: the header walk
    // must give the size that comes out of the decoded picture.
    const bool libraryTakesIt = LibrarySize(c.route, c.bytes, lib);
    if (c.decodes) {
      EXPECT_TRUE(libraryTakesIt);
    }
    // For a file the library refuses there is nothing to compare with, and what the header walk
    // says of it is left open.
    if (!libraryTakesIt) continue;
    ++decoded;
    EXPECT_TRUE(PictureSizeOf(c.route, c.bytes.data(), c.bytes.size(), header));
    EXPECT_EQ(header.width, lib.width);
    EXPECT_EQ(header.height, lib.height);
    if (c.route == R::Jpeg) {
      EXPECT_EQ(header.heldComponents, testimg::JpegHeldComponents(c.bytes));
      heldSeen.insert(header.heldComponents);
    }
  }
  // Guards against a test that checks nothing: if the library began to refuse most files, the loop
  // would skip them silently.
  EXPECT_GT(decoded, 40);
  // All three values must have come up among the JPEGs decoded, otherwise the comparison of held
  // components would have covered just part of the cases.
  EXPECT_EQ(heldSeen, (std::set<int>{0, 3, 4}));
}

TEST(PictureHeaders, FilesThatEndBeforeTheirSizeGiveNone) {
  using R = ImportRoute;
  struct Case {
    const char* what;
    R route;
    Bytes bytes;
  };
  auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
  // A PNG's signature, chunk length, chunk name, width and height end at byte 24. The cut at 23
  // used below takes away the last byte of the height, the smallest loss that makes the size
  // unreadable.
  const Bytes small = GreyPng(3, 2);
  const Bytes jpeg = MakeJpeg(testimg::Photo(8, 8), testimg::JpegKind::Baseline);
  // Looks for the baseline frame marker FF C0. Its marker, length, precision, height and width
  // take 9 bytes, so the cut at `frameAt + 8` below loses the low byte of the width.
  std::size_t frameAt = 2;
  while (frameAt + 1 < jpeg.size() && !(jpeg[frameAt] == 0xFF && jpeg[frameAt + 1] == 0xC0)) ++frameAt;
  const Bytes gif = OnePixelGif();
  // The comment starts at byte 19, so the cut at 22 below ends behind its 21 FE 02, where two
  // bytes of text are announced and none follow. The cut of the plain GIF at 12 is one short of
  // the 13 bytes that signature and screen take.
  Bytes commented(gif.begin(), gif.begin() + 19);  // header, screen and table
  for (std::uint8_t b : Bytes{0x21, 0xFE, 2, 'h', 'i', 0}) commented.push_back(b);
  commented.insert(commented.end(), gif.begin() + 19, gif.end());
  const Case cases[] = {
      {"png cut in its header", R::Png, cut(small, 23)},
      {"png without its signature", R::Png, Bytes(small.begin() + 1, small.end())},
      {"jpeg cut in its frame", R::Jpeg, cut(jpeg, frameAt + 8)},
      {"jpeg with a scan before its frame", R::Jpeg, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}},
      {"jpeg with a second start of image", R::Jpeg, {0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0}},
      {"jpeg segment longer than the file", R::Jpeg, {0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00, 0}},
      {"jpeg, quantisation table of length 0", R::Jpeg, {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x00, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0}},
      {"gif cut in its screen", R::Gif, cut(gif, 12)},
      {"gif cut in its comment", R::Gif, cut(commented, 22)},
      {"gif with no frame", R::Gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}},
      {"a png read as a gif", R::Gif, small},
  };
  for (const Case& c : cases) {
    PictureSize size;
    EXPECT_FALSE(PictureSizeOf(c.route, c.bytes.data(), c.bytes.size(), size)) << c.what;
  }
}

// The largest sides a PNG header can give are read as they stand and refused
// for their memory, with no arithmetic on them overflowing.
TEST(PictureHeaders, TheLargestSidesAPngHeaderCanGiveAreRefusedForTheirMemory) {
  // The values are the largest signed 32-bit number, the one above it and the largest unsigned
  // one. Kept in 32 signed bits, the last two would turn negative, and a negative side could slip
  // under a limit.
  for (std::uint32_t side : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(side);
    for (bool interlaced : {false, true}) {
      // Colour type 6 at 16 bits takes 8 bytes a pixel. Even the smallest of these sides gives
      // about 3.7e19 bytes, more than an unsigned 64-bit number holds, so a plain product would
      // wrap round to a wrong and perhaps small size.
      const Bytes header = PngStart(side, side, 16, 6, interlaced);
      PictureSize size;
      // Reading the size succeeds; refusing it is left to ImportRefusal, so the two steps can be
      // told apart when this fails.
      ASSERT_TRUE(PictureSizeOf(ImportRoute::Png, header.data(), header.size(), size));
      EXPECT_EQ(size.width, std::int64_t{side});
      EXPECT_EQ(size.height, std::int64_t{side});
      EXPECT_EQ(ImportRefusal(size), kNeedsMoreMemory);
    }
  }
}

// The walk to the picture's size gives up past the thread's deadline of
// processor time, in a JPEG of many segments before its frame or a GIF of
// many sub-blocks before its first image.
TEST(PictureHeaders, AWalkOfManySegmentsGivesUpPastTheDeadline) {
  Bytes jpeg = {0xFF, 0xD8};
  // FF FE 00 02 is a valid comment with no text. There are 10000 of them, so the walk has many
  // steps to make before it meets the frame, in a file of only about 40 KB.
  for (int i = 0; i < 10000; ++i) jpeg.insert(jpeg.end(), {0xFF, 0xFE, 0x00, 0x02});
  // The smallest frame that gives a size: length 11, 8 bits a sample, height 1, width 1 and one
  // component.
  const Bytes frame = {0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};
  jpeg.insert(jpeg.end(), frame.begin(), frame.end());
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE};
  for (int i = 0; i < 10000; ++i) gif.insert(gif.end(), {1, 'x'});
  // The leading 0 ends the comment's sub-blocks; 2C then starts an image of 1 x 1 at the origin.
  const Bytes image = {0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  gif.insert(gif.end(), image.begin(), image.end());
  for (const auto& [route, file] : {std::pair{ImportRoute::Jpeg, jpeg}, std::pair{ImportRoute::Gif, gif}}) {
    PictureSize size;
    // First without a deadline, to show that the file is good and the refusal below comes from the
    // time limit alone.
    EXPECT_TRUE(PictureSizeOf(route, file.data(), file.size(), size));
    EXPECT_EQ(size.width, 1);
    // The deadline is not passed to the call, which finds it through the thread. It has to be a
    // named object that lives across the call, and it must end with this turn of the loop, since
    // the next file is first read without a limit.
    const vplat::CpuDeadline deadline(0);
    EXPECT_FALSE(PictureSizeOf(route, file.data(), file.size(), size));
  }
}

namespace {

// A file's bytes as the reader from disk takes them, counting what it reads
// and passes over; bytes past `held` (up to `size`) read as zeros, as the
// hole of a sparse file does. `stopAfter` pieces, then it stops the read.
class BytesSource : public SymbolByteSource {
 public:
  // A size of 0 stands for the length of the bytes given. A larger one makes a file of gigabytes
  // without the memory for it.
  explicit BytesSource(const Bytes& b, std::uint64_t size = 0) : b_(b), size_(size ? size : b.size()) {}
  std::uint64_t Size() const override { return size_; }
  // A null `out` means passing over `n` bytes: the position moves the same, but they are counted
  // apart. A request past the end fails as a whole, with neither position nor counters changed.
  bool Read(std::uint8_t* out, std::size_t n) override {
    if (pos_ + n > size_) return false;
    for (std::size_t i = 0; i < n; ++i, ++pos_) {
      if (out != nullptr) out[i] = pos_ < b_.size() ? b_[pos_] : 0;
    }
    (out != nullptr ? read : passedOver) += n;
    return true;
  }
  // Counts before it compares, so with `stopAfter` at 1 the first question is answered yes and the
  // second no.
  bool GoOn(std::size_t) override { return ++pieces <= stopAfter; }
  std::uint64_t read = 0, passedOver = 0;
  int pieces = 0, stopAfter = 1 << 30;

 private:
  // Held by reference, so the bytes must outlive the source; pass a named object, not a temporary.
  const Bytes& b_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

}  // namespace

// The reader from disk answers as the reader of bytes does, for files taken
// and files refused for every reason, while it reads no more than the usable
// bytes: not the pixels of a picture window's file, not what an older list's
// size counts behind its elements.
TEST(SymbolFileReader, TheReaderFromDiskAnswersAsTheReaderOfBytes) {
  const Bytes text = TextElementBytes("a", 0, 0, 9, 9);
  // 40 x 30 pixels of 3 bytes are 3600 bytes, enough for the limits on bytes read to show whether
  // the pixels were touched.
  const Bytes image = ImageElementBytes(40, 30, 3, {1, 2, 3});
  const Bytes oldImage = ImageElementBytes(3, 2, 4, {1, 2, 3, 0});
  using R = SymbolRefusal;
  struct Case {
    const char* what;
    Bytes file;
    bool workCopy;
    R why;
    std::uint64_t mostRead;  // bytes the reader from disk may read (0: the whole file)
  };
  std::vector<Case> cases;
  const Bytes good = FileOf(RecordFor(text, 1, kTypeText), text);
  cases.push_back({"a character", good, false, R::None, 0});
  cases.push_back({"a character and bytes behind", Join({good, Bytes(500, 7)}), false, R::None, good.size()});
  cases.push_back({"short record", Bytes(good.begin(), good.begin() + 100), false, R::Short, 0});
  // The record and the file's size already tell that the list cannot fit, so the limit is the 243
  // bytes of the record.
  cases.push_back({"list past the end", Bytes(good.begin(), good.end() - 1), false, R::Short, 243});
  cases.push_back({"version 3", FileOf(RecordFor(text, 1, kTypeText, 3), text), false, R::Record, 243});
  cases.push_back({"count above the elements", FileOf(RecordFor(text, 2, kTypeText), text), false, R::Elements, 0});
  Bytes badLength = text;
  // The length in the header is already wrong, so reading must stop behind the 16 header bytes and
  // leave the payload alone.
  badLength[1] = 92;
  cases.push_back({"a character of 92 bytes", FileOf(RecordFor(badLength, 1, kTypeText), badLength), false, R::Elements,
                   243 + 16});
  const Bytes far = TextElementBytes("a", 15990, 0, 20, 9);
  cases.push_back({"box past 16000", FileOf(RecordFor(far, 1, kTypeText), far), false, R::Geometry, 0});
  const Bytes picture = Join({text, image});
  // The limit is 360 bytes: the record, the character and the image's two heads. The heads are
  // enough to know that an image stands there, so its 3600 bytes of pixels need not be read.
  cases.push_back({"a picture window's file", FileOf(RecordFor(picture, 2, kTypeBitmap), picture), false, R::Images,
                   243 + 93 + 24});
  cases.push_back({"the same as WK", FileOf(RecordFor(picture, 2, kTypeBitmap), picture), true, R::None, 0});
  Bytes brokenPicture = picture;
  // The reason must be the damage and not the image: an element's own numbers are checked before
  // the reader refuses it for what it is.
  brokenPicture[93 + 16] = 41;  // the image's width no longer matches its length
  cases.push_back({"a picture window's file, damaged", FileOf(RecordFor(brokenPicture, 2, kTypeBitmap), brokenPicture),
                   false, R::Elements, 243 + 93 + 24});
  const Bytes old = Join({text, oldImage});
  FontWindowRecord oldRec = RecordFor(old, 2, kTypeBitmap, 0);
  cases.push_back({"older list", FileOf(oldRec, old), false, R::None, 0});
  // The elements make up 93 + 48 = 141 bytes and the record now claims 4141. An older list is
  // accepted with such a surplus, but the reader may take no more than 243 + 141 = 384 bytes from
  // the disk.
  oldRec.ListBytes += 4000;  // announces more than its elements hold
  cases.push_back({"older list shorter than announced", Join({FileOf(oldRec, old), Bytes(4000, 9)}), false, R::None,
                   243 + old.size()});
  Bytes padded = Join({text, Bytes(7, 0)});
  padded[1] = 100;  // an older character of 100 bytes
  cases.push_back({"older character of 100 bytes", FileOf(RecordFor(padded, 1, kTypeText, -1), padded), false,
                   R::Legacy, 243 + 16});
  // The pixels account for 48 bytes and the length now says 52. Unlike surplus behind the whole
  // list, surplus inside an older element is refused, and from its header alone.
  Bytes longImage = Join({oldImage, Bytes(4, 0)});
  longImage[1] = static_cast<std::uint8_t>(longImage.size());
  cases.push_back({"older image longer than its pixels", FileOf(RecordFor(longImage, 1, kTypeBitmap, 0), longImage),
                   false, R::Legacy, 243 + 16});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SymbolFileRead a = ReadSymbolFile(c.file.data(), c.file.size(), c.workCopy);
    BytesSource src(c.file);
    const SymbolFileRead b = ReadSymbolFile(src, c.workCopy);
    // Ties the reader of bytes to the table first and then the reader from disk to it, so a
    // failure shows which of the two went astray.
    EXPECT_EQ(a.refusal, c.why) << a.error;
    EXPECT_EQ(b.refusal, a.refusal) << b.error;
    EXPECT_EQ(b.ok, a.ok);
    EXPECT_EQ(b.imageRefused, a.imageRefused);
    EXPECT_EQ(b.list, a.list);
    if (a.ok) { EXPECT_EQ(0, std::memcmp(&a.rec, &b.rec, sizeof a.rec)); }
    // Counts bytes read, not those passed over, so skipping pixels is allowed here.
    EXPECT_LE(src.read, c.mostRead ? c.mostRead : c.file.size());
  }
}

// A record that announces more list than its elements can make up is
// refused before any of the list is read, whatever the file's size; a list
// within that is read only as far as its first bad element.
TEST(SymbolFileReader, AnAnnouncedListIsJudgedBeforeItIsRead) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(MaxDrawnImagePixels());
  // A version 1 list can hold at most 93 bytes for each announced element besides its pixels,
  // which take 3 bytes each and are bounded by what may be drawn. The pixel share is added once
  // for the list, not once for each element.
  EXPECT_EQ(LargestAcceptableList(1, 1), 93 + 3 * pixels);
  EXPECT_EQ(LargestAcceptableList(32767, 1), 32767u * 93 + 3 * pixels);
  // Older pixels take 4 bytes. The 24 + 4 * 47 * 18 = 3408 bytes for each element are those of a
  // 47 x 18 image, the shape that the conversion turns into a root of 93 bytes.
  EXPECT_EQ(LargestAcceptableList(2, 0), 2u * (24 + 4 * 47 * 18) + 4 * pixels);
  EXPECT_EQ(LargestAcceptableList(2, -1), LargestAcceptableList(2, 0));
  // With no elements, or a version the reader does not know, no list is acceptable, and the bound
  // is 0.
  EXPECT_EQ(LargestAcceptableList(0, 1), 0u);
  EXPECT_EQ(LargestAcceptableList(5, 2), 0u);
  // A file of 2 GB whose record announces all of it behind itself as its
  // list, the list a hole of zeros.
  const std::int32_t whole = std::numeric_limits<std::int32_t>::max();
  // Added in 64 bits, because 243 on top of the largest 32-bit number would overflow.
  const std::uint64_t size = 243 + static_cast<std::uint64_t>(whole);
  struct Case {
    int count, version;
    bool workCopy;
    SymbolRefusal why;
    std::uint64_t mostRead;
  } cases[] = {
      {1, 1, false, SymbolRefusal::Record, 243},      {1, 1, true, SymbolRefusal::Record, 243},
      {32767, 1, false, SymbolRefusal::Record, 243},  {1, 0, false, SymbolRefusal::Record, 243},
      {32767, 0, false, SymbolRefusal::Record, 243},  {32767, -1, true, SymbolRefusal::Record, 243},
      {8200, 0, false, SymbolRefusal::Record, 243},   {16383, -1, false, SymbolRefusal::Record, 243},
  };
  // The bound stays below what a list size can be at every element count,
  // so that it bounds at all of them.
  for (int count = 1; count <= 32767; ++count)
    for (const int version : {1, 0, -1})
      ASSERT_LT(LargestAcceptableList(count, version), static_cast<std::uint64_t>(whole)) << count << " " << version;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " elements, version " + std::to_string(c.version));
    FontWindowRecord rec = RecordFor({}, c.count, kTypeText, static_cast<std::int16_t>(c.version));
    // Set by hand after RecordFor, which was given an empty list. The record then claims
    // 2147483647 bytes that no element stands for.
    rec.ListBytes = whole;
    const Bytes head = FileOf(rec, {});
    BytesSource src(head, size);
    const SymbolFileRead r = ReadSymbolFile(src, c.workCopy);
    EXPECT_EQ(r.refusal, c.why) << r.error;
    // Counts skipped bytes as well, so the list may not even be passed over before it is refused.
    EXPECT_LE(src.read + src.passedOver, c.mostRead);
  }
  // At the largest list a count allows, the judging lets the list be read.
  FontWindowRecord edge = RecordFor({}, 1, kTypeText);
  // At the bound itself the size is let through, and the zeros that follow are then refused as
  // elements; one byte more is refused for the record. The two reasons show that the limit is
  // inclusive and exactly where the function puts it.
  for (const std::uint64_t n : {LargestAcceptableList(1, 1), LargestAcceptableList(1, 1) + 1}) {
    edge.ListBytes = static_cast<std::int32_t>(n);
    const Bytes head = FileOf(edge, {});
    BytesSource src(head, 243 + n);
    const SymbolFileRead r = ReadSymbolFile(src, true);
    EXPECT_EQ(r.refusal, n == LargestAcceptableList(1, 1) ? SymbolRefusal::Elements : SymbolRefusal::Record) << n;
  }
}

// The read of a long list stops where its source says so (the open's
// deadline), a piece at a time, and is refused.
TEST(SymbolFileReader, AReadStoppedPartWayIsRefused) {
  // About 3 MB of pixels, so the read has to come in more than one piece and there is something
  // left to stop.
  const Bytes image = ImageElementBytes(1000, 1000, 3, {9, 9, 9});
  const Bytes file = FileOf(RecordFor(image, 1, kTypeBitmap), image);
  BytesSource src(file);
  src.stopAfter = 1;
  const SymbolFileRead r = ReadSymbolFile(src, true);
  EXPECT_FALSE(r.ok);
  // The reason has to be that the file could not be read, not that its content was bad, since the
  // part not read was never judged.
  EXPECT_EQ(r.refusal, SymbolRefusal::Unreadable);
  EXPECT_LT(src.read, file.size() / 2);
  // The same file without the stop is taken, which proves that the refusal above came from the
  // stop and not from the file.
  BytesSource whole(file);
  EXPECT_TRUE(ReadSymbolFile(whole, true).ok);
}
