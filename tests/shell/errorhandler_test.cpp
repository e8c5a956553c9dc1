#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/paths.h"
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

namespace {

// The program's work files, as its work leaves them.
std::vector<std::string> WorkFiles() {
  return {TempBmpFile, WorkBmpFile, WorkFileDir + WorkSymFile};
}
void WriteWorkFiles() {
  for (const std::string& f : WorkFiles()) std::ofstream(vplat::ToDiskPath(f)) << "work";
}

}  // namespace

TEST(ErrorHandlerRun, ARunTimeErrorEndsTheProgramWithANonZeroStatusAndNoWorkFiles) {
  TempCurrentDir cwd(true);
  ResetAll();
  // The pointer over the panel: its hover handler, once the program's work
  // has left its work files, fails with a division by zero.
  Seams().HandleMainToolbarHover = [] {
    WriteWorkFiles();
    vplat::Raise(vplat::err::kDivisionByZero, 77);
  };
  vplat::InjectPointerMove(200, 300);
  RunOptions o;
  o.frames = 50;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunVelmora(o), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("run-time error 11"), std::string::npos) << err;
  EXPECT_NE(err.find("line 77"), std::string::npos) << err;
  EXPECT_TRUE(Forms[0]->Visible());
  ASSERT_EQ(WorkFiles().size(), 3u);
  for (const std::string& f : WorkFiles()) EXPECT_FALSE(fs::exists(vplat::ToDiskPath(f))) << f;
  vforms::ResetForms();
}

// What the user starts and cannot get the memory for is refused: the
// program goes on, says so, and ends normally.
TEST(ErrorHandlerRun, ACommandWithoutMemoryIsRefusedAndTheProgramGoesOn) {
  TempCurrentDir cwd(true);
  ResetAll();
  int tries = 0;
  Seams().HandleMainToolbarHover = [&tries] {
    if (++tries == 1) throw std::bad_alloc();
  };
  vplat::InjectPointerMove(200, 300);
  RunOptions o;
  o.frames = 50;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunVelmora(o), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("run-time error"), std::string::npos) << err;
  EXPECT_GT(tries, 1) << "the program did not go on";
  int refusals = 0;
  for (const auto& r : vforms::UiLog())
    if (r.kind == "messagebox" && r.Get("text") == vplat::Utf8ToCp932("メモリーが確保出来ません。")) ++refusals;
  EXPECT_EQ(refusals, 1);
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
