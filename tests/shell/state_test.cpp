/*
 * Pins the sizes of the global tables and records, and checks that ResetState clears values set by
 * hand beforehand.
 */
#include "shell/state.h"

#include <gtest/gtest.h>

using namespace velmora;

// The sizes are one more than the highest index: 1501 entries run from 0 to 1500.
TEST(State, TablesHaveTheProgramsBounds) {
  EXPECT_EQ(Forms.size(), 1501u);
  EXPECT_EQ(FormHwnd.size(), 1501u);
  EXPECT_EQ(WinRec.size(), 1501u);
  EXPECT_EQ(InkFormHwnd.size(), 1501u);
  EXPECT_EQ(FontRecent.size(), 301u);
  EXPECT_EQ(SelList.size(), 301u);
  EXPECT_EQ(EditHwnd.size(), 21u);
  EXPECT_EQ(SourceFiles.size(), 501u);
  EXPECT_EQ(ExtIndex.size(), 151u);
  // An odd size such as 243 or 101 is possible only while no member needs alignment above one
  // byte.
  EXPECT_EQ(sizeof(FontWindowRecord), 243u);
  EXPECT_EQ(sizeof(InkWindowRecord), 101u);
  EXPECT_EQ(sizeof(PatTable), 6u * 6u * 38u);
  // An index past the table is a subscript error, not a stray write.
  EXPECT_THROW(FormHwnd.at(1501), std::out_of_range);
}

TEST(State, ResetClearsEverythingStartUpSets) {
  // Non-zero values go in first, or the checks below could pass without any clearing.
  FormHwnd[7] = 42;
  NextWinIdx = 99;
  FontRecent[0] = 15;
  FontRecentCount = 3;
  ExeDir = "C:\\x\\";
  StrokeBuffer.assign(kStrokeBufferSize, 5);
  reinterpret_cast<unsigned char*>(&WinRec[20])[0] = 1;
  EventCode = 95;
  ResetState();
  EXPECT_EQ(FormHwnd[7], 0u);
  EXPECT_EQ(NextWinIdx, 0);
  EXPECT_EQ(FontRecent[0], 0);
  EXPECT_EQ(FontRecentCount, 0);
  EXPECT_TRUE(ExeDir.empty());
  EXPECT_TRUE(StrokeBuffer.empty());
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&WinRec[20])[0], 0);
  EXPECT_EQ(EventCode, 0);
}
