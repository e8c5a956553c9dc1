// The correction dialog with each allocation of its road failing in turn, on
// a text window and on a window of one image: the dialog is either played out
// (here cancelled) or refused for memory, and in both cases the font window
// stands on the main form again, at its place and with its record as before;
// it is never left out of sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ground/text.h"
#include "tests/correction/fixture.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/image_window.h"

using namespace correctiontest;

namespace {

RECT PlaceOf(HWND h) {
  RECT r{};
  vplat::GetWindowRect(h, &r);
  return r;
}

class NoMemoryDialog : public DialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoMemoryDialog, EachAllocationFailingInTurnLeavesTheWindowOnTheMainForm) {
  const int n = MakeTextWindow(J("Ab"));
  if (GetParam()) progstart::MakeImageOnly(n, 40, 30);
  const auto at = static_cast<std::size_t>(n);
  const FontWindowRecord before = WinRec.at(at);
  const RECT place = PlaceOf(FormHwnd.at(at));
  const auto cancelled = [](vplat::Script& s) { Click(s, Cancel()); };

  SetPhases({cancelled});
  CurWin = static_cast<std::int16_t>(n);
  progstart::AllocationFaults::Arm(0);
  EXPECT_TRUE(RunDrawingCommand([] { RunCorrectionDialog(); }));
  const long count = progstart::AllocationFaults::Disarm();
  ASSERT_GT(count, 0);

  // Every step of the first 200, then about 100 more spread up to the last.
  const long stride = std::max<long>(1, (count - 200) / 100);
  for (long k = 1; k <= count; k += k < 200 ? 1 : stride) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(count) + " fails");
    vplat::StopScript();
    SetPhases({cancelled});
    CurWin = static_cast<std::int16_t>(n);
    progstart::AllocationFaults::Arm(k);
    RunDrawingCommand([] { RunCorrectionDialog(); });
    progstart::AllocationFaults::Disarm();
    SetPhases({});
    EXPECT_FALSE(DialogOpen);
    EXPECT_FALSE(Forms[kDialogWin]->Visible());
    for (const int w : {kMainForm, kPanelWin, kDrawWin})
      EXPECT_TRUE(vplat::IsWindowVisible(FormHwnd.at(static_cast<std::size_t>(w)))) << "window " << w << " stays hidden";
    const HWND h = FormHwnd.at(at);
    ASSERT_NE(h, 0u) << "the window is gone";
    ASSERT_NE(Forms.at(at), nullptr);
    EXPECT_EQ(Forms.at(at)->hWnd(), h);
    EXPECT_EQ(vplat::GetParent(h), FormHwnd[kMainForm]) << "the window is not on the main form";
    EXPECT_TRUE(vplat::IsWindowVisible(h)) << "the window is out of sight";
    const RECT now = PlaceOf(h);
    EXPECT_EQ(std::memcmp(&now, &place, sizeof now), 0) << "the window moved";
    EXPECT_EQ(std::memcmp(&WinRec.at(at), &before, sizeof before), 0) << "its record changed";
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(TextAndImage, NoMemoryDialog, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Image" : "Text"; });

}  // namespace
