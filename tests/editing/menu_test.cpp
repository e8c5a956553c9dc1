// The font-window popup menu: the item states set before each show, the
// show at the click, dismissal, restore, delete and the refusal to show for
// a window that no longer exists.
#include "tests/editing/menu_fixture.h"

using namespace velmora;
using namespace edtest;

namespace {

using MenuTest = Editing;

struct Expect {
  const char* item;
  bool enabled;
  bool checked;
};

void ExpectStates(const std::vector<Expect>& want) {
  for (const Expect& e : want) {
    SCOPED_TRACE(e.item);
    EXPECT_EQ(FontWinMenu->Enabled(e.item), e.enabled);
    EXPECT_EQ(FontWinMenu->Checked(e.item), e.checked);
  }
}

TEST_F(MenuTest, StatesFollowTheKindOfWindow) {
  const std::string root = J("√");
  struct Case {
    const char* name;
    std::function<int()> make;
    std::vector<Expect> want;
  };
  const std::vector<Case> cases = {
      {"text, no source file",
       [] { return Typed("A"); },
       {{"sel10", false, false}, {"sel11", true, false}, {"sel23", false, false}, {"sel31", true, false},
        {"sel4", false, false}, {"sel41", false, false}, {"sel411", true, false}, {"sel841", true, false},
        {"sel842", true, false}, {"sel840", true, false}}},
      {"text with a file of its own, bold",
       [] {
         const int n = Typed("A");
         WinRec[n].SourceSlot = 3;
         WinRec[n].Bold = -1;
         return n;
       },
       {{"sel10", true, false}, {"sel31", true, true}}},
      {"image only, bold flag set",
       [] {
         const int n = Typed("A");
         MakeImageOnly(n, 6, 5);
         WinRec[n].Bold = -1;
         return n;
       },
       {{"sel31", false, true}, {"sel841", false, false}, {"sel842", true, false}, {"sel840", true, false},
        {"sel4", false, false}}},
      {"one root",
       [&] { return Typed(root); },
       {{"sel4", true, false}, {"sel41", true, false}, {"sel42", false, false}, {"sel43", false, false},
        {"sel411", true, true}, {"sel414", true, false}}},
      {"a root of automatic thickness",
       [&] {
         const int n = Typed(root);
         ElementHeader h = Header(n, 1, 0);
         h.Thickness = 105;
         WriteHeaderBytes(h, ListBytesOf(WinRec[n], 1));
         return n;
       },
       {{"sel411", true, false}, {"sel414", true, true}}},
      {"two roots at 1 and 2 over a bar",
       [&] {
         const int n = Fraction(root, root);
         ElementHeader h = Header(n, 1, 1);
         h.Thickness = 2;
         WriteHeaderBytes(h, ListBytesOf(WinRec[n], 1) + kTextElementLength);
         return n;
       },
       {{"sel41", true, false}, {"sel411", true, true}, {"sel412", true, true}, {"sel413", true, false},
        {"sel42", true, false}, {"sel421", true, true}, {"sel43", false, false}, {"sel431", true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.make();
    const vforms::UiRecord shown = Menu(n, vforms::kMenuDismissed);
    ASSERT_EQ(shown.kind, "menu");
    ExpectStates(c.want);
  }
}

TEST_F(MenuTest, TheMenuOpensAtTheClickInsideTheWindow) {
  const int n = Typed("A");
  RECT r{};
  vplat::GetWindowRect(FormHwnd[n], &r);
  // The layer records the click on the window; the menu opens there.
  vplat::Script s;
  s.Move(r.left + 5, r.top + 4).Press(vplat::MK_RBUTTON).Release(vplat::MK_RBUTTON);
  vplat::RunScript(s);
  vplat::RunScriptToEnd();
  vforms::DoEvents();
  CurWin = static_cast<std::int16_t>(n);
  vforms::ClearUiLog();
  editing::ShowFontWindowMenu();
  ASSERT_EQ(vforms::UiLog().size(), 1u);
  const vforms::UiRecord& u = vforms::UiLog()[0];
  EXPECT_EQ(u.Get("popup"), "sel");
  EXPECT_EQ(u.Get("x"), std::to_string(r.left + 5));
  EXPECT_EQ(u.Get("y"), std::to_string(r.top + 4));
  EXPECT_EQ(MenuChoice, vforms::kMenuDismissed);
}

TEST_F(MenuTest, NoMenuOverTheBareMainFormNorForAWindowThatIsGone) {
  const int n = Typed("A");
  // Over the bare main form.
  const POINT p = ScreenOf(FormHwnd[0], 600, 500);
  vplat::SetCursorPos(p.x, p.y);
  vforms::ClearUiLog();
  CurWin = static_cast<std::int16_t>(n);
  editing::ShowFontWindowMenu();
  EXPECT_TRUE(vforms::UiLog().empty());
  // A deleted window: the pointer is over another window, CurWin names the dead slot.
  const int other = Typed("B");
  Menu(n, "sel24");
  ASSERT_EQ(FormHwnd[n], 0u);
  RECT r{};
  vplat::GetWindowRect(FormHwnd[other], &r);
  vplat::SetCursorPos(r.left + 2, r.top + 2);
  CurWin = static_cast<std::int16_t>(n);
  vforms::ClearUiLog();
  vforms::AnswerMenu("sel31");
  editing::ShowFontWindowMenu();
  vforms::ClearAnswers();
  EXPECT_TRUE(vforms::UiLog().empty());
  // Before any window: the first font-window slot holds nothing.
  CurWin = 1300;
  editing::ShowFontWindowMenu();
  EXPECT_TRUE(vforms::UiLog().empty());
}

TEST_F(MenuTest, DeleteLowersTheCaptionCountAndForgetsTheHeaps) {
  const int a = Typed("A");
  const int b = Typed("B");
  const std::string withTwo = Caption();
  EXPECT_EQ(withTwo, MainCaption + "2");
  Menu(a, "sel24");
  EXPECT_EQ(Caption(), MainCaption + "1");
  EXPECT_EQ(FormHwnd[a], 0u);
  EXPECT_EQ(+WinRec[a].States[0].ListHeap, 0);
  EXPECT_EQ(+WinRec[a].States[1].ListData, 0);
  EXPECT_EQ(CurWin, a);  // stays on the dead slot
  const int c = Typed("C");
  EXPECT_EQ(c, b + 1);   // a new slot, never the deleted one
  EXPECT_EQ(Caption(), MainCaption + "2");
}

TEST_F(MenuTest, DismissingChangesNothing) {
  const int n = Typed("A");
  const std::vector<std::uint8_t> list = ListCopy(n, 1);
  FontWindowRecord before = WinRec[n];
  const std::vector<std::uint32_t> pic = Picture(n);
  const int windows = NextWinIdx;
  Menu(n, vforms::kMenuDismissed);
  EXPECT_EQ(MenuChoice, vforms::kMenuDismissed);
  EXPECT_EQ(std::memcmp(&before, &WinRec[n], sizeof before), 0);
  EXPECT_EQ(ListCopy(n, 1), list);
  EXPECT_EQ(Picture(n), pic);
  EXPECT_EQ(NextWinIdx, windows);
}

TEST_F(MenuTest, RestoreBringsBackTheInitialListAndStateByteForByte) {
  const int n = Fraction("x", J("√"));
  const std::vector<std::uint32_t> first = Picture(n);
  Menu(n, "sel31");  // bold
  Menu(n, "sel412");
  vforms::AnswerColor(0x0000FF);
  Menu(n, "sel0820");
  // A resize leaves the current list scaled.
  WinRec[n].States[1].ContentW = static_cast<std::int16_t>(WinRec[n].States[0].ContentW * 2);
  editing::RedrawAfterPropertyChange();
  ASSERT_NE(ListCopy(n, 1), ListCopy(n, 0));
  Menu(n, "sel21");
  const FontWindowRecord& rec = WinRec[n];
  EXPECT_EQ(ListCopy(n, 1), ListCopy(n, 0));
  WindowState s0 = rec.States[0], s1 = rec.States[1];
  s0.ListHeap = s1.ListHeap;
  s0.ListData = s1.ListData;
  EXPECT_EQ(std::memcmp(&s0, &s1, sizeof s0), 0);
  EXPECT_EQ(+WinRec[n].Bold, -1);  // the bold flag is not restored
  // Drawn again at its first size, in black on white.
  const std::vector<std::uint32_t> now = Picture(n);
  EXPECT_EQ(now.size(), first.size());
  int red = 0;
  for (std::uint32_t p : now) red += (p & 0xFFFFFF) == vplat::PixelFromColor(0x0000FF) ? 1 : 0;
  EXPECT_EQ(red, 0);
}

}  // namespace

namespace {

TEST_F(MenuTest, CommandsOfSubsystemsNotInThisBuildSaySo) {
  const int n = Typed("A");
  // The correction dialog is not built: a box says so.
  vplat::ClearEventLog();
  Menu(n, "sel32");
  const auto boxes = vplat::EventsOf(vplat::EventKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, J("位置及び大きさの補正 は未実装です"));
  EXPECT_NE(FormHwnd[n], 0u);
  // Saving is the files subsystem's: the menu hands the capture to its seams
  // and releases what they leave; the shell's defaults say what is missing.
  for (const char* item : {"sel10", "sel11"}) {
    SCOPED_TRACE(item);
    vplat::ClearEventLog();
    Menu(n, item);
    EXPECT_TRUE(vplat::EventsOf(vplat::EventKind::MessageBox).empty());
    EXPECT_TRUE(Bmp[18].Empty());
    EXPECT_NE(FormHwnd[n], 0u);
  }
  EXPECT_EQ(vforms::StatusBarText(StatusHwnd[0], 0), J("名前を付けて保存 は未実装です"));
  // Filled seams are called with the capture and say nothing of their own.
  int saved = 0;
  bool captured = false;
  Seams().SaveFontWindowAs = [&] {
    ++saved;
    captured = !Bmp[18].Empty();
  };
  vplat::ClearEventLog();
  Menu(n, "sel11");
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(captured);
  EXPECT_TRUE(Bmp[18].Empty());
  EXPECT_TRUE(vplat::EventsOf(vplat::EventKind::MessageBox).empty());
}

}  // namespace
