#include "platform/core/cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vplat;

TEST(Cp932, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), lead) << b;
  }
  EXPECT_FALSE(IsLeadByte('\\'));
  EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(0xB1)));  // half-width ｱ
}

TEST(Cp932, RoundTrips) {
  const char* utf8[] = {"表", "数学記号ライブラリ\\INDEX", "ＭＳ 明朝", "ｱｲｳ", "abc", "√∑χ", "－￥￣"};
  for (const char* u : utf8) {
    std::string c = Utf8ToCp932(u);
    EXPECT_EQ(Cp932ToUtf8(c), u);
  }
  // Known bytes: "表" is 95 5C (a trail byte that looks like a backslash);
  // "ＭＳ 明朝" is 82 6C 82 72 20 96 BE 92 A9.
  EXPECT_EQ(Utf8ToCp932("表"), "\x95\x5C");
  EXPECT_EQ(Utf8ToCp932("ＭＳ 明朝"), "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9");
}

TEST(Cp932, BadInputBecomesQuestionMarks) {
  EXPECT_EQ(Cp932ToUtf8("a\x81"), "a?");          // lead byte at the end
  EXPECT_EQ(Cp932ToUtf8("\x81\x20z"), "? z");     // lead byte with no valid trail
  EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80z"), "a?z");  // no CP932 form
}

// Conversions one after another: what one met (an unfinished character at
// its end, bytes that are no character) never reaches the next, and each
// gives what it gives as the first conversion of a fresh thread.
TEST(Cp932, EachConversionStartsAfreshWhateverCameBefore) {
  struct Step {
    bool toUtf8;
    std::string in, out;
  };
  const std::vector<Step> steps = {
      {true, "a\x81", "a?"},             // a lead byte left unfinished
      {true, "\x40", "@"},               // is not the first byte of this one
      {true, "\x82", "?"},
      {true, "\xA0", "?"},               // no character
      {true, "\x82\xA0", "\xE3\x81\x82"},
      {false, "\xE3\x81", "?"},          // an unfinished UTF-8 sequence
      {false, "\x82", "?"},              // a lone continuation byte
      {false, "\xE3\x81\x82x", "\x82\xA0x"},
      {false, "\xF0\x9F\x98\x80", "?"},  // no CP932 form
      {false, "\xEF\xBC\x91", "\x82\x50"},
      {true, "\x95\x5C\\", "\xE8\xA1\xA8\\"},
  };
  auto convert = [](const Step& st) { return st.toUtf8 ? Cp932ToUtf8(st.in) : Utf8ToCp932(st.in); };
  for (const Step& st : steps) EXPECT_EQ(convert(st), st.out) << st.in;
  for (const Step& st : steps) {
    std::string alone;
    std::thread([&] { alone = convert(st); }).join();
    EXPECT_EQ(alone, st.out) << st.in;
  }
}

TEST(Cp932, CharacterFunctions) {
  std::string s = "a" + Utf8ToCp932("表") + "b" + Utf8ToCp932("√");
  EXPECT_EQ(CharCount(s), 4u);
  EXPECT_EQ(Mid(s, 2, 1), "\x95\x5C");
  EXPECT_EQ(Mid(s, 3), "b" + Utf8ToCp932("√"));
  EXPECT_EQ(Left(s, 2), "a\x95\x5C");
  EXPECT_EQ(Right(s, 1), Utf8ToCp932("√"));
  EXPECT_EQ(SplitChars(s).size(), 4u);
  EXPECT_EQ(CharCode("A"), 0x41u);
  EXPECT_EQ(CharCode(Utf8ToCp932("あ")), 0x82A0u);
  EXPECT_EQ(CodeToChar(0x82A0), Utf8ToCp932("あ"));
}

TEST(Cp932, FullAndHalfWidth) {
  struct Row {
    const char* half;
    const char* full;
  };
  const Row rows[] = {
      {"1", "１"},   {"a", "ａ"},   {"-", "－"},   {" ", "　"},   {"\"", "”"},   {"'", "’"},
      {"\\", "￥"},  {"~", "￣"},   {"_", "＿"},   {"Draw_007", "Ｄｒａｗ＿００７"},
      {"ｱ", "ア"},   {"｡", "。"},   {"･", "・"},   {"ｶﾞ", "ガ"},  {"ﾊﾟ", "パ"},  {"ｳﾞ", "ヴ"},
      {"ｰ", "ー"},
  };
  for (const Row& r : rows) {
    std::string half = Utf8ToCp932(r.half), full = Utf8ToCp932(r.full);
    EXPECT_EQ(ToFullWidth(half), full) << r.half;
    EXPECT_EQ(ToHalfWidth(full), half) << r.full;
  }
  // Characters without another form stay as they are.
  std::string kanji = Utf8ToCp932("表あ√");
  EXPECT_EQ(ToFullWidth(kanji), kanji);
  EXPECT_EQ(ToHalfWidth(kanji), kanji);
}
