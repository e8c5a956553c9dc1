/*
 * Pins the stored byte form of a font window's record and of its element list, together with the
 * text, byte and state helpers that fill them. The record tests run WriteRecordBytes and
 * ReadRecordBytes against a hand-made 243-byte image and against a filled struct, and compare the
 * results byte by byte. The element tests write a header and a body into a buffer and hand lists
 * to CheckElementList. Texts are CP932 bytes in fixed-width fields, ended by a NUL and padded with
 * blanks. The tests share no state, so their order does not matter.
 */
#include "ground/font_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

// Copies with memcpy because the fields read here may lie at odd offsets, such as the element
// length at e + 1, where dereferencing a cast pointer would be a misaligned access. The bytes are
// taken in host order, so the expected values hold on a little-endian machine.
template <typename T>
T ReadLE(const std::uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Adds the state number to most state fields, so that two states swapped or read from the wrong
// offset differ in the comparison. Reserved arrays get a value too; one that was lost on reading
// would otherwise go unnoticed.
FontWindowRecord SampleRecord() {
  FontWindowRecord r{};
  r.TypeBits = 3;
  r.ElementCount = 0x1234;
  r.SourceSlot = 7;
  SetTextField(r.FileName, "Symbol260102_000");
  r.Origin = kOriginComposed;
  SetTextField(r.ContentText, ContentTextFor(3));
  // Neither -70000 nor 123456 fits 16 bits, so both positions must be stored in four bytes, while
  // width and height take two.
  r.WinLeft = -70000;
  r.WinTop = 123456;
  r.WinWidth = -2;
  r.WinHeight = 300;
  for (int s = 0; s < 3; ++s) {
    WindowState& st = r.States[s];
    st.InkColorRef = 0x00112233 + s;
    st.BackColorRef = 0x00FFFFFF - s;
    st.Reserved8[0] = 0xA0 + s;
    st.StateFlag = 0x5A;
    st.Reserved11[4] = 0xB0 + s;
    st.InsetX = 2 + s;
    st.InsetY = 4 + s;
    st.ContentW = 120 + s;
    st.ContentH = -40 - s;
    st.InsetCopyX = 2 + s;
    st.InsetCopyY = 4 + s;
    st.ListHeap = 0x10000 + s;
    st.ListData = 0x20000 + s;
    st.Reserved36[3] = 0xC0 + s;
  }
  // The fields need not agree with one another: 465 bytes could not hold 0x1234 elements of 16
  // bytes or more, and reading the record still succeeds.
  r.ListBytes = 465;
  r.RootCount = 2;
  r.Reserved217[1] = 0xEE;
  r.HBarCount = 3;
  r.VBarCount = 4;
  r.Bold = -1;
  r.Reserved223[11] = 0xDD;
  r.LineWidth = 3;
  r.Reserved237[0] = 0xCC;
  r.Version = 1;
  return r;
}

// A record image as a stored file holds it, written byte by byte here
// (little-endian, values with the sign bit set where a field is signed).
std::vector<std::uint8_t> StoredRecordImage() {
  // Bytes that are not set below stay zero, among them the content text and the reserved ranges.
  std::vector<std::uint8_t> b(243, 0);
  // Writes the low byte first by shifting, whatever the host's byte order: put(1, 0xFFFE, 2)
  // leaves FE at offset 1 and FF at offset 2.
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 0x83, 1);                     // type bits with the top bit set
  put(1, 0xFFFE, 2);                   // element count -2
  put(3, 0xF0, 1);                     // source slot 240
  const char name[] = "Symbol260102_000";
  // The terminator is left out; the 16 characters fill offsets 4 to 19 and the zero already at 20
  // ends the text. The zeros after it must also survive the round trip, so reading may not replace
  // them with blanks.
  std::memcpy(&b[4], name, sizeof name - 1);
  put(47, kOriginComposed, 1);
  put(80, static_cast<std::uint32_t>(-70000), 4);
  put(84, 123456, 4);
  put(88, 0xFFFE, 2);                  // width -2
  put(90, 0x8001, 2);                  // height -32767
  for (int s = 0; s < 3; ++s) {
    // The three 40-byte states start at 92, 132 and 172 and end at 212, where the list size
    // follows.
    const std::size_t st = 92 + 40 * static_cast<std::size_t>(s);
    put(st + 0, 0x00112233u + s, 4);
    put(st + 4, 0xFFFFFFFFu, 4);       // a background of -1
    put(st + 10, 0x5A, 1);
    put(st + 16, 2 + s, 2);
    put(st + 18, 0xFFFC, 2);           // inset -4
    put(st + 20, 120 + s, 2);
    put(st + 22, 0xFFD8, 2);           // content height -40
    put(st + 28, 0x10000 + s, 4);
    put(st + 32, 0x80000000u + s, 4);
  }
  put(212, 0x80000001u, 4);            // list bytes below zero
  put(216, 200, 1);
  put(219, 3, 1);
  put(220, 255, 1);
  put(221, 0xFFFF, 2);                 // bold: -1
  put(235, 0x8000, 2);                 // line width -32768
  put(241, 1, 2);
  return b;
}

}  // namespace

TEST(Records, AStoredRecordImageReadsIntoItsFieldsWithTheirSigns) {
  const std::vector<std::uint8_t> image = StoredRecordImage();
  FontWindowRecord r{};
  ASSERT_TRUE(ReadRecordBytes(image.data(), image.size(), r));
  // The unary plus passes a promoted copy, so a one-byte field is compared and printed as a number
  // instead of a character.
  EXPECT_EQ(+r.TypeBits, 0x83);
  EXPECT_EQ(+r.ElementCount, -2);
  EXPECT_EQ(+r.SourceSlot, 240);
  EXPECT_EQ(GetTextField(r.FileName), "Symbol260102_000");
  EXPECT_EQ(+r.Origin, kOriginComposed);
  EXPECT_EQ(+r.WinLeft, -70000);
  EXPECT_EQ(+r.WinTop, 123456);
  EXPECT_EQ(+r.WinWidth, -2);
  EXPECT_EQ(+r.WinHeight, -32767);
  for (int s = 0; s < 3; ++s) {
    const WindowState& st = r.States[s];
    EXPECT_EQ(+st.InkColorRef, 0x00112233 + s);
    EXPECT_EQ(+st.BackColorRef, -1);
    EXPECT_EQ(+st.StateFlag, 0x5A);
    EXPECT_EQ(+st.InsetX, 2 + s);
    EXPECT_EQ(+st.InsetY, -4);
    EXPECT_EQ(+st.ContentW, 120 + s);
    EXPECT_EQ(+st.ContentH, -40);
    // Addresses from a file mean nothing: the two lists in use are cleared,
    // the spare state keeps what it read.
    EXPECT_EQ(+st.ListHeap, s == 2 ? 0x10002 : 0);
    // The cast keeps the comparison unsigned; as a signed field the spare state's 0x80000002 is
    // negative.
    EXPECT_EQ(static_cast<std::uint32_t>(st.ListData), s == 2 ? 0x80000002u : 0u);
  }
  EXPECT_EQ(+r.ListBytes, static_cast<std::int32_t>(0x80000001u));
  EXPECT_EQ(+r.RootCount, 200);
  EXPECT_EQ(+r.HBarCount, 3);
  EXPECT_EQ(+r.VBarCount, 255);
  EXPECT_EQ(+r.Bold, -1);
  EXPECT_EQ(+r.LineWidth, -32768);
  EXPECT_EQ(+r.Version, 1);
  // Written again, the image comes back but for the cleared addresses.
  std::uint8_t out[243];
  WriteRecordBytes(r, out);
  for (std::size_t i = 0; i < 243; ++i) {
    // The heap and data addresses sit at 28 to 35 within a state, which gives bytes 120 to 127 for
    // the first state and 160 to 167 for the second. The third state's are compared like other
    // bytes.
    const bool address = (i >= 92 + 28 && i < 92 + 36) || (i >= 132 + 28 && i < 132 + 36);
    EXPECT_EQ(out[i], address ? 0 : image[i]) << "byte " << i;
  }
}

// Starts from a struct instead of an image and writes it twice, before and after reading.
// Comparing the two images covers the reserved bytes as well, which the field checks above do not
// look at.
TEST(Records, RecordWrittenThenReadIsByteForByteButForTheListAddresses) {
  const FontWindowRecord r = SampleRecord();
  std::uint8_t a[243];
  WriteRecordBytes(r, a);
  FontWindowRecord back{};
  ASSERT_TRUE(ReadRecordBytes(a, sizeof a, back));
  std::uint8_t b[243];
  WriteRecordBytes(back, b);
  for (int i = 0; i < 243; ++i) {
    const bool addressByte = (i >= 92 + 28 && i < 92 + 36) || (i >= 132 + 28 && i < 132 + 36);
    if (addressByte)
      EXPECT_EQ(b[i], 0) << "byte " << i;
    else
      EXPECT_EQ(b[i], a[i]) << "byte " << i;
  }
  // The spare state keeps even its heap fields: nothing reads or owns them.
  EXPECT_EQ(+back.States[2].ListHeap, 0x10002);
}

// The image is one byte short of 243. A refusal must leave the target as it was: had the bytes
// been taken over, the element count would read 0x1111. A null pointer is refused even with the
// right size.
TEST(Records, ShortRecordImageIsRefused) {
  std::vector<std::uint8_t> bytes(242, 0x11);
  FontWindowRecord r = SampleRecord();
  EXPECT_FALSE(ReadRecordBytes(bytes.data(), bytes.size(), r));
  EXPECT_EQ(+r.ElementCount, 0x1234);
  EXPECT_FALSE(ReadRecordBytes(nullptr, 243, r));
}

// A text element is a 16-byte header and a 77-byte body, 93 in all. In the body the text takes 30
// bytes from offset 16, the size follows at 46, four two-byte values run from 50 to 57, the face
// takes 32 bytes from 58, and three single bytes end the element.
TEST(Records, ElementHeaderAndTextElementBytes) {
  ElementHeader h{};
  h.Type = kTypeText;
  h.Length = kTextElementLength;
  h.X = -5;
  h.Y = 7;
  h.W = 300;
  h.H = 18;
  h.Kind = kKindSquareRoot;
  h.PaletteBand = 4;
  h.Thickness = 103;
  TextElement t{};
  SetTextField(t.Text, "\x81\xE3");  // √
  t.FontSize = 20.7f;
  t.Weight = 700;
  t.Italic = 1;
  // Italic, underline and strike-out get different numbers, so that exchanged fields are noticed.
  t.Underline = 2;
  t.StrikeOut = 3;
  SetTextField(t.Face, "Square Root");
  t.LineGraphic = 1;
  t.OldCharSet = 9;
  t.CharSet = 128;

  std::uint8_t e[93];
  WriteHeaderBytes(h, e);
  WriteTextBytes(t, e + 16);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(ReadLE<std::int32_t>(e + 1), 93);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 5), -5);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 7), 7);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 9), 300);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 11), 18);
  EXPECT_EQ(e[13], 8);
  EXPECT_EQ(e[14], 4);
  EXPECT_EQ(e[15], 103);
  EXPECT_EQ(e[16], 0x81);
  EXPECT_EQ(e[17], 0xE3);
  EXPECT_EQ(e[18], 0);
  for (int i = 19; i < 46; ++i) EXPECT_EQ(e[i], 0x20) << i;  // 27 blanks
  EXPECT_EQ(ReadLE<float>(e + 46), 20.7f);
  EXPECT_EQ(ReadLE<std::uint32_t>(e + 46), 0x41A5999Au);  // IEEE single of 20.7
  EXPECT_EQ(ReadLE<std::int16_t>(e + 50), 700);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 52), 1);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 54), 2);
  EXPECT_EQ(ReadLE<std::int16_t>(e + 56), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e + 58)), "Square Root");
  // "Square Root" and its NUL occupy 58 to 69, so the blanks run from 70 to 89.
  for (int i = 58 + 12; i < 90; ++i) EXPECT_EQ(e[i], 0x20) << i;  // 20 blanks
  EXPECT_EQ(e[90], 1);
  EXPECT_EQ(e[91], 9);
  EXPECT_EQ(e[92], 128);

  // A field that reading dropped or misplaced would make the second image differ from the first.
  const ElementHeader h2 = ReadHeaderBytes(e);
  const TextElement t2 = ReadTextBytes(e + 16);
  std::uint8_t e2[93];
  WriteHeaderBytes(h2, e2);
  WriteTextBytes(t2, e2 + 16);
  EXPECT_EQ(0, std::memcmp(e, e2, 93));
}

// The length is 16 for the header, 8 for the bitmap head and 3 bytes a pixel: 24 + 3 * 3 * 2 = 42.
// Rows are not padded; rounding them up to four bytes would give 48.
TEST(Records, BitmapElementOfThreeByTwo) {
  EXPECT_EQ(BitmapElementLength(3, 2), 42);
  std::vector<std::uint8_t> e(42, 0);
  ElementHeader h{};
  h.Type = kTypeBitmap;
  h.Length = 42;
  WriteHeaderBytes(h, e.data());
  BitmapElement b{};
  b.Width = 3;
  b.Height = 2;
  WriteBitmapHeadBytes(b, e.data() + 16);
  EXPECT_EQ(ReadLE<std::int16_t>(e.data() + 16), 3);
  EXPECT_EQ(ReadLE<std::int16_t>(e.data() + 18), 2);
  EXPECT_EQ(ReadLE<std::int32_t>(e.data() + 20), 0);
  // The pixels are still zero here, and the list is accepted with them.
  EXPECT_TRUE(CheckElementList(e.data(), e.size(), 1).ok);
}

// The width counts the terminating NUL, so at most width - 1 bytes of the value are kept.
struct FieldCase {
  std::string value;
  std::size_t width;
  std::string kept;
};

// Fifteen kanji into 30 bytes show the rule: 29 bytes are usable, fourteen characters take 28, and
// the fifteenth would need bytes 29 and 30, so it is dropped whole instead of leaving half a
// character before the NUL.
TEST(Records, TextFieldsCutOnCharacterBoundariesAndPadWithBlanks) {
  const std::string dbcs14(28, 'x');
  std::string kanji15;
  for (int i = 0; i < 15; ++i) kanji15 += "\x88\x9F";  // 亜 x 15 = 30 bytes
  const std::vector<FieldCase> cases = {
      {"", 30, ""},
      {std::string(29, 'a'), 30, std::string(29, 'a')},        // exactly the maximum
      {std::string(30, 'a'), 30, std::string(29, 'a')},        // one more is cut
      {kanji15, 30, kanji15.substr(0, 28)},                    // the straddling character goes whole
      {std::string(31, 'f'), 32, std::string(31, 'f')},
      {std::string(50, 'n'), 43, std::string(42, 'n')},
      {"a\x88\x9F\x88\x9F", 5, "a\x88\x9F"},                    // 4 bytes left: "a" + one kanji
      {"ab\x88\x9F", 4, "ab"},                                 // the kanji would need bytes 2-3 + NUL
  };
  for (const auto& c : cases) {
    // The field starts as zeros, so blanks found after the NUL must have been written by
    // SetTextField.
    std::vector<char> f(c.width, 0);
    SetTextField(f.data(), c.width, c.value);
    EXPECT_EQ(GetTextField(f.data(), c.width), c.kept) << c.value.size() << " into " << c.width;
    EXPECT_EQ(f[c.kept.size()], '\0');
    for (std::size_t i = c.kept.size() + 1; i < c.width; ++i) EXPECT_EQ(f[i], ' ');
  }
  char never[32] = {};
  EXPECT_EQ(GetTextField(never), "");
  // A view of no storage at all (as unknown type bits used to give) is an
  // empty text; nothing is read from it.
  char none[32];
  // The filler would remain visible if an empty text left the old contents in place.
  std::memset(none, 'q', sizeof none);
  SetTextField(none, std::string_view{});
  EXPECT_EQ(none[0], '\0');
  EXPECT_EQ(none[31], ' ');
}

// The cut has to be found by walking from the start of the text. In CP932 the trail byte range
// overlaps the lead bytes and the ASCII letters, so a byte looked at alone does not tell where a
// character begins.
TEST(Records, Cp932CutNeverSplitsADoubleByteCharacter) {
  // 28-byte cut of 13 single bytes then kanji: 13 + 2*7 = 27, the next kanji would straddle.
  std::string s(13, 'a');
  for (int i = 0; i < 10; ++i) s += "\x82\xA0";  // あ
  EXPECT_EQ(Cp932CutLength(s, 28), 27u);
  EXPECT_EQ(Cp932CutLength(std::string(40, 'z'), 28), 28u);
  // A trail byte that is 0x5C (ソ = 83 5C) belongs to its lead byte.
  EXPECT_EQ(Cp932CutLength("\x83\x5C\x83\x5C", 3), 2u);
  // A lone lead byte at the very end counts as one byte.
  EXPECT_EQ(Cp932CutLength("ab\x83", 28), 3u);
}

// A plain cast would turn 256 into 0. StoreByte leaves the old value instead when the new one is
// outside 0 to 255, and 0 itself is still stored.
TEST(Records, OneByteFieldsKeepTheirValueOutOfRange) {
  std::uint8_t f = 255;
  StoreByte(f, 256);
  EXPECT_EQ(f, 255);
  StoreByte(f, -1);
  EXPECT_EQ(f, 255);
  StoreByte(f, 0);
  EXPECT_EQ(f, 0);
}

// The heap fields stay with the target because a state's list belongs to that state. Copying them
// would lose the target's own heap and leave two states naming the same one.
TEST(Records, StateCopyKeepsTheTargetsList) {
  FontWindowRecord r = SampleRecord();
  CopyState(r.States[0], r.States[1]);
  EXPECT_EQ(+r.States[1].ListHeap, 0x10001);
  EXPECT_EQ(+r.States[1].ListData, 0x20001);
  std::uint8_t b[243];
  WriteRecordBytes(r, b);
  // Compares the 28 bytes before the two addresses and the 4 after them, so the reserved bytes
  // must be copied too.
  EXPECT_EQ(0, std::memcmp(b + 92, b + 132, 28));
  EXPECT_EQ(0, std::memcmp(b + 92 + 36, b + 132 + 36, 4));
}

TEST(Records, ContentTextsAndTypeCodes) {
  EXPECT_EQ(ContentTextFor(1), "\x83\x65\x83\x4C\x83\x58\x83\x67");
  EXPECT_EQ(ContentTextFor(7).size(), 26u);  // the longest description
  EXPECT_EQ(TypeCodeFor(3), "SymIma");
  EXPECT_EQ(TypeCodeFor(7), "SyImGr");
  EXPECT_EQ(TypeCodeFor(0), "");
  EXPECT_EQ(ContentTextFor(8), "");
  // Bits that name no content still give a text that can be copied from.
  for (int bits : {0, 8, -1}) {
    // An empty view without storage also compares equal to "", so the pointer is checked
    // separately.
    EXPECT_NE(ContentTextFor(bits).data(), nullptr) << bits;
    EXPECT_NE(TypeCodeFor(bits).data(), nullptr) << bits;
    FontWindowRecord r{};
    SetTextField(r.ContentText, ContentTextFor(bits));
    EXPECT_EQ(GetTextField(r.ContentText), "");
  }
}

namespace {
// The header declares the given length even when the buffer differs. Lengths below 16 or from
// 100000 up get a 16-byte buffer, so Element(1, 8) is 16 bytes that declare 8.
std::vector<std::uint8_t> Element(std::uint8_t type, std::int32_t length, std::int16_t w = 0,
                                  std::int16_t h = 0) {
  std::vector<std::uint8_t> e(length >= 16 && length < 100000 ? length : 16, 0);
  ElementHeader hd{};
  hd.Type = type;
  hd.Length = length;
  WriteHeaderBytes(hd, e.data());
  // The bitmap head takes bytes 16 to 23; a shorter buffer would be overrun.
  if (type == kTypeBitmap && e.size() >= 24) {
    BitmapElement b{};
    b.Width = w;
    b.Height = h;
    WriteBitmapHeadBytes(b, e.data() + 16);
  }
  return e;
}
// Puts the elements back to back, since a list has no gaps and the next element starts where the
// declared length ends.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace

// A list passes when exactly the given count of elements uses up its bytes. The text and the 3 by
// 2 image make 93 + 42 = 135 bytes. A 1 by 1 image must be 27 long, so 30 is refused, and 109
// bytes with a count of 1 leave 16 over. Type 4 is stepped over by its declared length.
TEST(Records, ElementListChecks) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> list;
    int count;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0, true},
      {"text + image", Join({Element(1, 93), Element(2, 24 + 3 * 6, 3, 2)}), 2, true},
      {"graph stepped over", Join({Element(4, 20), Element(1, 93)}), 2, true},
      {"text of wrong length", Element(1, 92), 1, false},
      {"length below a header", Element(1, 8), 1, false},
      {"length past the list", Element(1, 93 + 1000), 1, false},
      {"image of zero width", Element(2, 24, 0, 5), 1, false},
      {"image of negative height", Element(2, 24, 2, -1), 1, false},
      {"image length not 24 + 3wh", Element(2, 30, 1, 1), 1, false},
      {"count larger than the list", Element(1, 93), 2, false},
      {"bytes left over", Join({Element(1, 93), Element(4, 16)}), 1, false},
      {"negative count", {}, -1, false},
  };
  for (const auto& c : cases) {
    const ListCheck r = CheckElementList(c.list.data(), c.list.size(), c.count);
    EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error;
    // The error text must be empty on success and filled on refusal.
    EXPECT_EQ(r.error.empty(), c.ok) << c.what;
  }
}
