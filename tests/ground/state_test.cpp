#include "ground/state.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(State, TheLastNumberOfEveryTableIsItsOwnAndResetClearsIt) {
  // The window numbers the program uses lie inside the window tables, the
  // fixed ones before the first font window, the font windows before the
  // label and fraction windows.
  for (int w : {kMainForm, kDrawWin, kPopupWin, kPanelWin, kMarkerWin, kSymbolPalette, kLowercaseWin, kDialogWin,
                kExtPalette, kMainHelpWin, kSubHelpWin})
    EXPECT_LT(w, kFirstFontWin) << w;
  EXPECT_LE(kFontWinLimit, kLabelWin);
  EXPECT_LT(kLabelWin + 2, kFractionWin);
  EXPECT_LE(kFractionWin + 2, kLastWin);
  // Writing the last entry of each table touches nothing before it, and a
  // reset clears it too.
  ResetState();
  FormHwnd.at(kLastWin) = 7;
  InkFormHwnd.at(kLastWin) = 7;
  reinterpret_cast<unsigned char*>(&WinRec.at(kLastWin))[sizeof(FontWindowRecord) - 1] = 0xA5;
  reinterpret_cast<unsigned char*>(&InkWinRec.at(kLastWin))[0] = 0xA5;
  FontRecent.at(kListSize - 1) = 9;
  SelList.at(kListSize - 1) = 9;
  EditHwnd.at(20) = 3;
  SourceFiles.at(500) = "C:\\last.sym";
  EXPECT_EQ(FormHwnd[kLastWin - 1], 0u);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&WinRec[kLastWin - 1])[sizeof(FontWindowRecord) - 1], 0);
  EXPECT_EQ(FontRecent[kListSize - 2], 0);
  EXPECT_EQ(SourceFiles[499], "");
  ResetState();
  EXPECT_EQ(FormHwnd[kLastWin], 0u);
  EXPECT_EQ(InkFormHwnd[kLastWin], 0u);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&WinRec[kLastWin])[sizeof(FontWindowRecord) - 1], 0);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&InkWinRec[kLastWin])[0], 0);
  EXPECT_EQ(FontRecent[kListSize - 1], 0);
  EXPECT_EQ(SelList[kListSize - 1], 0);
  EXPECT_EQ(EditHwnd[20], 0u);
  EXPECT_EQ(SourceFiles[500], "");
  // An index past the table is a subscript error, not a stray write.
  EXPECT_THROW(FormHwnd.at(kTableSize), std::out_of_range);
  EXPECT_THROW(SelList.at(kListSize), std::out_of_range);
}

TEST(State, AFullRecentListKeepsTheMostRecentWindows) {
  ResetState();
  // One more window than the list holds: the oldest one drops out.
  for (int w = 0; w <= kListSize; ++w) {
    CurWin = static_cast<std::int16_t>(kFirstFontWin + w);
    PushRecentFontWindow();
  }
  EXPECT_EQ(FontRecentCount, kListSize);
  EXPECT_EQ(FontRecent[0], kFirstFontWin + kListSize);
  EXPECT_EQ(FontRecent[kListSize - 1], kFirstFontWin + 1);
  // A window already listed moves to the front; the count stays.
  CurWin = static_cast<std::int16_t>(kFirstFontWin + 1);
  PushRecentFontWindow();
  EXPECT_EQ(FontRecentCount, kListSize);
  EXPECT_EQ(FontRecent[0], kFirstFontWin + 1);
  EXPECT_EQ(FontRecent[1], kFirstFontWin + kListSize);
  EXPECT_EQ(FontRecent[kListSize - 1], kFirstFontWin + 2);
  ResetState();
}

TEST(State, ResetClearsEverythingStartUpSets) {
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
