/*
 * Pins the exact results of the numeric helpers: rounding, range-checked stores, index checks,
 * error raising and number formatting. Most tests walk a table of inputs and expected values, and
 * ErrorOf turns a failing call into the error number to compare, 6 for overflow and 9 for a bad
 * index. The error tests also check the recorded line, so their __LINE__ arithmetic depends on the
 * layout of the source.
 */
#include "platform/core/numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "tests/platform/core/error_of.h"

using namespace vplat;

TEST(Rounding, Table) {
  struct Row {
    double v;
    int even, away, floor, fix;
  };
  // Only an exact tie tells the modes apart from plain nearest: -2.5 gives -2 to even, -3 away
  // from zero, -3 by floor and -2 by truncation, while 2.4999 and 2.5001 round alike in the first
  // two.
  const Row rows[] = {
      {2.5, 2, 3, 2, 2},     {3.5, 4, 4, 3, 3},     {-2.5, -2, -3, -3, -2}, {-3.5, -4, -4, -4, -3},
      {0.5, 0, 1, 0, 0},     {-0.5, 0, -1, -1, 0},  {1.5, 2, 2, 1, 1},      {2.4999, 2, 2, 2, 2},
      {2.5001, 3, 3, 2, 2},  {-2.7, -3, -3, -3, -2}, {7.0, 7, 7, 7, 7},     {0.0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_EQ(CInt(r.v), r.even);
    EXPECT_EQ(CLng(r.v), r.even);
    EXPECT_EQ(RoundAway(r.v), r.away);
    EXPECT_EQ(Floor(r.v), r.floor);
    EXPECT_EQ(Fix(r.v), r.fix);
  }
}

TEST(Rounding, OverflowIsError6) {
  // The range applies to the rounded value: 32767.4 becomes 32767 and fits, but 32767.5 ties to
  // the even 32768 and overflows.
  EXPECT_EQ(CInt(32767.4), 32767);
  EXPECT_EQ(CInt(-32768.5), -32768);  // tie to even stays in range
  EXPECT_EQ(ErrorOf([] { CInt(32767.5); }), 6);
  EXPECT_EQ(ErrorOf([] { CInt(-32768.6); }), 6);
  EXPECT_EQ(ErrorOf([] { CInt(NAN); }), 6);
  EXPECT_EQ(CByte(255.4), 255);
  EXPECT_EQ(ErrorOf([] { CByte(255.5); }), 6);
  EXPECT_EQ(ErrorOf([] { CByte(-0.6); }), 6);
  // The tie goes to even 0, which a byte holds; -0.6 rounds to -1 and does not fit.
  EXPECT_EQ(CByte(-0.5), 0);
  EXPECT_EQ(ErrorOf([] { CLng(3e9); }), 6);
  // Away from zero this is -2147483649, one below the 32-bit minimum.
  EXPECT_EQ(ErrorOf([] { RoundAway(-2147483648.5); }), 6);
}

TEST(CheckedStores, Int16ByteInt32) {
  EXPECT_EQ(ToInt16(-32768), -32768);
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_EQ(ErrorOf([] { ToInt16(32768); }), 6);
  EXPECT_EQ(ErrorOf([] { ToInt16(-32769); }), 6);
  EXPECT_EQ(ToByte(255), 255);
  EXPECT_EQ(ErrorOf([] { ToByte(256); }), 6);
  EXPECT_EQ(ErrorOf([] { ToByte(-1); }), 6);
  EXPECT_EQ(ErrorOf([] { ToInt32(1LL << 31); }), 6);
}

TEST(CheckedIndex, Bounds) {
  EXPECT_EQ(CheckIndex(15, 15, 1500), 0u);
  // Both bounds are inclusive and the result is a zero-based offset: 1500 - 15 = 1485.
  EXPECT_EQ(CheckIndex(1500, 15, 1500), 1485u);
  EXPECT_EQ(ErrorOf([] { CheckIndex(14, 15, 1500); }), 9);
  EXPECT_EQ(ErrorOf([] { CheckIndex(1501, 15, 1500); }), 9);
  std::array<int, 3> a{1, 2, 3};
  At(a, 2) = 7;
  EXPECT_EQ(a[2], 7);
  EXPECT_EQ(ErrorOf([&] { At(a, 3); }), 9);
  EXPECT_EQ(ErrorOf([&] { At(a, -1); }), 9);
  std::vector<short> v;
  EXPECT_EQ(ErrorOf([&] { At(v, 0); }), 9);
}

TEST(Errors, CarryNumberAndLine) {
  int line = 0;
  try {
    // Must stay directly above the Raise call, or the expected line is off.
    line = __LINE__ + 1;
    Raise(err::kSubscript);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.line(), line);
  }
  EXPECT_EQ(ErrorNumberOf(std::out_of_range("x")), 9);
  EXPECT_EQ(ErrorNumberOf(RuntimeError(54, 1)), 54);
}

TEST(NumberText, SignedAndBareForms) {
  struct Row {
    long long v;
    const char* signedText;
    const char* bare;
  };
  // Str keeps a leading column for the sign, blank for zero and positive numbers; NumText drops
  // the blank but keeps a minus.
  const Row rows[] = {{7, " 7", "7"}, {-3, "-3", "-3"}, {0, " 0", "0"}, {32767, " 32767", "32767"}};
  for (const Row& r : rows) {
    EXPECT_EQ(Str(r.v), r.signedText);
    EXPECT_EQ(NumText(r.v), r.bare);
  }
  EXPECT_EQ(Str(static_cast<short>(224)), " 224");
  EXPECT_EQ(NumText(static_cast<unsigned char>(101)), "101");
}

TEST(NumberText, SingleSixSignificantDigits) {
  struct Row {
    float v;
    const char* text;
  };
  // Six significant digits decide the form: 999999.5 rounds up to 1E+06, and 0.0001 stays plain
  // while 0.00001 takes an exponent.
  const Row rows[] = {
      {16.0f, "16"},         {10.5f, "10.5"},       {0.8f, "0.8"},          {-0.25f, "-0.25"},
      {1.0f / 3, "0.333333"}, {123456.7f, "123457"}, {1234567.0f, "1.23457E+06"}, {1e-5f, "1E-05"},
      {0.0001f, "0.0001"},   {22.0f, "22"},         {999999.5f, "1E+06"},    {0.0f, "0"},
  };
  for (const Row& r : rows) EXPECT_EQ(NumText(r.v), r.text) << r.v;
  EXPECT_EQ(Str(10.5f), " 10.5");
  EXPECT_EQ(Str(-10.5f), "-10.5");
}

TEST(NumberText, DoubleFifteenDigits) {
  EXPECT_EQ(NumText(523.0), "523");
  EXPECT_EQ(Str(15000.0), " 15000");
  EXPECT_EQ(NumText(0.1 + 0.2), "0.3");
  EXPECT_EQ(NumText(1.0 / 3), "0.333333333333333");
}

TEST(Errors, OneHandlerAtTheTop) {
  std::vector<std::pair<int, int>> handled;
  auto handler = [&](int n, int l) { handled.emplace_back(n, l); };
  int line = __LINE__ + 1;
  EXPECT_EQ(RunWithErrorHandler([] { Raise(53); }, handler), 53);
  // The standard out_of_range maps to 9 and carries no line, so the handler receives 0.
  EXPECT_EQ(RunWithErrorHandler([] { std::array<int, 2> a{}; (void)a.at(5); }, handler), 9);
  EXPECT_EQ(RunWithErrorHandler([] {}, handler), 0);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[0], std::make_pair(53, line));
  EXPECT_EQ(handled[1], std::make_pair(9, 0));
  // An error inside the handler is not handled again.
  int calls = 0;
  EXPECT_EQ(RunWithErrorHandler([] { Raise(6); },
                                [&](int, int) {
                                  ++calls;
                                  Raise(5);
                                }),
            6);
  EXPECT_EQ(calls, 1);
}

TEST(NumberText, PrintUsingPattern) {
  struct Row {
    double v;
    const char* text;
  };
  // The pattern is six characters wide. 9999.96 would round to 10000.0, seven characters, so it
  // prints unrounded after a percent sign; -0.01 rounds to zero and loses its minus.
  const Row rows[] = {
      {174.333, " 174.3"}, {5000, "5000.0"}, {15000, "% 15000"}, {523, " 523.0"}, {0.05, "   0.1"},
      {9999.96, "% 9999.96"}, {-5, "  -5.0"}, {-0.01, "   0.0"}, {0, "   0.0"}, {-999.4, "-999.4"},
      {-1000, "%-1000"},
  };
  for (const Row& r : rows) EXPECT_EQ(PrintUsing(r.v, "####.#"), r.text) << r.v;
  EXPECT_EQ(PrintUsing(7.25, "##"), " 7");
}
