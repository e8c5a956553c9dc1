#include "platform/core/errors.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

TEST(ErrorReport, LineAndNumberStandBackToBack) {
  EXPECT_EQ(ErrorReportLine(5, 12), " 12  5 ");
  EXPECT_EQ(ErrorReportLine(9, -1), "-1  9 ");
  EXPECT_EQ(ErrorReportLine(63, 1234), " 1234  63 ");
}

namespace {

class ErrorHandlerTest : public Started {
 protected:
  // Whether anything but the back colour lies in the cells from column 80 of a row.
  bool RowHasInk(int row) {
    vforms::Form* m = Forms[0];
    const int cw = m->TextWidth(".");
    const int ch = m->TextHeight(".");
    const COLORREF back = m->BackColor() & 0xFFFFFF;
    for (int y = row * ch; y < (row + 1) * ch; ++y)
      for (int x = 80 * cw; x < m->ScaleWidth(); ++x) {
        const COLORREF c = m->Point(x, y);
        if (c != CLR_INVALID && (c & 0xFFFFFF) != back) return true;
      }
    return false;
  }
};

}  // namespace

TEST_F(ErrorHandlerTest, ReportsOnTheMainFormShownAgain) {
  struct Case {
    std::string menu;
    bool row4;
  };
  for (const Case& c : {Case{"", false}, Case{"sel24", true}, Case{"\x1b", false}}) {
    Forms[0]->Hide();
    MenuChoice = c.menu;
    ReportRuntimeError(5, 12);
    EXPECT_TRUE(Forms[0]->Visible());
    EXPECT_TRUE(RowHasInk(3));
    if (c.menu != "\x1b") {
      EXPECT_EQ(RowHasInk(4), c.row4) << c.menu;
    }
  }
}

TEST(ErrorHandlerRun, ARunTimeErrorEndsTheProgramWithANonZeroStatus) {
  TempCurrentDir cwd(true);
  ResetAll();
  // The pointer over the panel: its hover handler fails with a division by zero.
  Seams().HandleMainToolbarHover = [] { vplat::Raise(vplat::err::kDivisionByZero, 77); };
  vplat::InjectPointerMove(200, 300);
  RunOptions o;
  o.frames = 50;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunVelmora(o), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("run-time error 11"), std::string::npos) << err;
  EXPECT_NE(err.find("line 77"), std::string::npos) << err;
  EXPECT_TRUE(Forms[0]->Visible());
  vforms::ResetForms();
}

TEST(ErrorHandlerRun, ClosingTheMainFormEndsWithStatusZero) {
  TempCurrentDir cwd(true);
  ResetAll();
  Seams().HandleMainToolbarHover = [] { Forms[0]->RequestClose(); };
  vplat::InjectPointerMove(200, 300);
  RunOptions o;
  o.frames = 50;
  EXPECT_EQ(RunVelmora(o), 0);
  vforms::ResetForms();
}
