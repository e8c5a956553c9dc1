// What the program makes of an opened symbol file it can save and open
// again: the property commands of the font-window menu change a window only
// as far as its symbol file stays what the reader takes, and a save never
// writes a symbol file its own open would refuse.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editing/menu.h"
#include "editing/properties.h"
#include "files/texts.h"
#include "fontwin/textplan.h"
#include "platform/core/eventlog.h"
#include "platform/forms/answers.h"
#include "program_fixture.h"

using namespace velmora;
using namespace filestest;
using cp932::kHBar;
using cp932::kRoot;
using cp932::kVBar;

namespace {

const std::string kRefusedTitle = "\x8B\xD6\x8E\x7E";  // 禁止

// A character element, or a root (kind 8) or bar (9, 10) with its face name.
Bytes Element(std::string_view text, int x, int y, int w, int h, int kind = kKindCharacter, int thickness = 0) {
  TextElement t{};
  SetTextField(t.Text, text);
  t.FontSize = 22.0f;
  SetTextField(t.Face, kind == kKindSquareRoot       ? "Square Root"
                       : kind == kKindHorizontalBar ? "Horizontal Line"
                       : kind == kKindVerticalBar   ? "Vertical Line"
                                                    : "Times New Roman");
  return progstart::TextElementRecord(
      progstart::TextHeader(x, y, w, h, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(thickness)), t);
}

// Every box of a list inside what the reader admits, -16000 .. 16000.
::testing::AssertionResult BoxesWithinTheBound(const Bytes& list) {
  for (std::size_t at = 0; at + kElementHeaderBytes <= list.size();) {
    const ElementHeader h = ReadHeaderBytes(list.data() + at);
    if (h.X < -16000 || h.Y < -16000 || h.X + h.W > 16000 || h.Y + h.H > 16000)
      return ::testing::AssertionFailure() << "box (" << h.X << ", " << h.Y << ") " << h.W << " x " << h.H;
    if (h.Length < kElementHeaderBytes) break;
    at += static_cast<std::size_t>(h.Length);
  }
  return ::testing::AssertionSuccess();
}

class Reopened : public FilesProgram {
 protected:
  void SetUp() override {
    FilesProgram::SetUp();
    editing::InstallMenuAndFraction();
    editing::ResetPropertyState();
    vforms::CustomColors().fill(0xFFFFFF);
  }

  // Writes eq.bmp with eq.SYM beside it holding `list` and opens the picture:
  // the window rebuilt from the symbol file.
  int OpenWith(const Bytes& list, int count, int roots) {
    FontWindowRecord rec = RecordFor(list, count, kTypeText);
    rec.RootCount = static_cast<std::uint8_t>(roots);
    WriteFile(Disk("eq.bmp"), Rgb3x2());
    WriteFile(Disk("eq.SYM"), files::SymbolFileBytes(rec, list.data(), list.size()));
    const int before = NextWinIdx;
    Open(Cp("eq.bmp"));
    EXPECT_EQ(NextWinIdx, before + 1);
    EXPECT_EQ(+WinRec[CurWin].TypeBits, kTypeText) << "the picture was imported";
    return CurWin;
  }

  // Opens window n's menu with the pointer inside it and picks `choice`;
  // the colour commands get `colour` from their dialog.
  static void Menu(int n, const std::string& choice, COLORREF colour = 0x0000FF) {
    RECT r{};
    vplat::GetWindowRect(FormHwnd.at(static_cast<std::size_t>(n)), &r);
    vplat::SetCursorPos(r.left + 3, r.top + 3);
    CurWin = static_cast<std::int16_t>(n);
    vforms::AnswerMenu(choice);
    if (choice == "sel0820" || choice == "sel0830") vforms::AnswerColor(colour);
    editing::ShowFontWindowMenu();
    vforms::ClearAnswers();
  }

  // Saves window n in place from its menu, closes it and opens its picture
  // again: the new window, or 0 when none was made.
  int SaveInPlaceAndReopen(int n) {
    Menu(n, "sel10");
    EXPECT_EQ(MessageBoxes(files::text::SaveErrorTitle()), 0) << "the save failed";
    Close(n);
    const int before = NextWinIdx;
    Open(Cp("eq.bmp"));
    return NextWinIdx == before + 1 ? CurWin : 0;
  }
};

// A window opened from its symbol file, made bold and changed by ten more
// property commands (every line width of its roots and bars, both colours,
// the face) is saved in place and opened again as the same list.
TEST_F(Reopened, BoldAndTenPropertyCommandsSaveInPlaceAndOpenAgainAsTheSameList) {
  const Bytes list = Join({Element("x", 0, 4, 11, 14), Element(kRoot, 14, 0, 37, 18, kKindSquareRoot, 1),
                           Element("H", 54, 4, 14, 13), Element(kHBar, 0, 24, 70, 2, kKindHorizontalBar, 1),
                           Element(kVBar, 74, 0, 2, 28, kKindVerticalBar, 1)});
  const int n = OpenWith(list, 5, 1);
  Menu(n, "sel31");
  for (const char* c : {"sel412", "sel423", "sel431", "sel0820", "sel413", "sel422", "sel841", "sel0830", "sel411",
                        "sel433"})
    Menu(n, c, std::string(c) == "sel0830" ? 0x00FFFF : 0x0000FF);
  EXPECT_EQ(MessageBoxes(kRefusedTitle), 0) << "a command was refused";
  EXPECT_EQ(+WinRec[n].Bold, -1);
  EXPECT_EQ(+WinRec[n].States[1].InkColorRef, 0x0000FF);
  EXPECT_EQ(+WinRec[n].States[1].BackColorRef, 0x00FFFF);
  const Bytes changed = ListOf(n);
  ASSERT_NE(changed, list);
  const int m = SaveInPlaceAndReopen(n);
  ASSERT_NE(m, 0);
  EXPECT_EQ(+WinRec[m].TypeBits, kTypeText) << "the picture was imported instead of the symbol file";
  EXPECT_EQ(ListOf(m, 0), changed);
  EXPECT_EQ(ListOf(m, 1), changed);
  EXPECT_EQ(+WinRec[m].States[1].InkColorRef, 0x0000FF);
  EXPECT_EQ(+WinRec[m].Bold, -1);
}

// Near the bound of the reader the commands that would carry a box past it
// (the window's growth after bold, scaled again at every command), or ask
// for more drawing than an open may, are refused with a beep and a message;
// the window stays as it was, and what is saved opens again as it is.
TEST_F(Reopened, CommandsNearTheReadersBoundAreRefusedAndTheSavedWindowOpensAgain) {
  struct Case {
    const char* what;
    Bytes list;
    int count;
    std::vector<const char*> commands;  // after bold
    int refusedFirstAt;                 // the first command refused (0 the first after bold)
  };
  const std::vector<Case> cases = {
      // After bold the content is 2 px wider, and each later command moves
      // the far "H" right by about a pixel: the third root width would end
      // it at 16001, and so would a colour after it.
      {"far right character",
       Join({Element("A", 0, 0, 15, 15), Element(kRoot, 20, 0, 37, 18, kKindSquareRoot, 2),
             Element("H", 15982, 0, 14, 13)}),
       3,
       {"sel411", "sel412", "sel413", "sel0820"},
       2},
      // The automatic width of a large root: its ink would make a picture
      // larger than an open draws.
      {"automatic width of a large root",
       Join({Element("A", 0, 0, 15, 15), Element(kRoot, 20, 0, 3400, 3400, kKindSquareRoot, 1)}),
       2,
       {"sel414", "sel412"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = OpenWith(c.list, c.count, 1);
    Menu(n, "sel31");
    int refusals = 0;
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
      SCOPED_TRACE(c.commands[i]);
      FontWindowRecord before = WinRec[n];
      const Bytes listBefore = ListOf(n);
      const int boxes = MessageBoxes(kRefusedTitle), beeps = Beeps();
      Menu(n, c.commands[i], std::string(c.commands[i]) == "sel0830" ? 0x00FFFF : 0x0000FF);
      EXPECT_TRUE(BoxesWithinTheBound(ListOf(n)));
      const bool refused = MessageBoxes(kRefusedTitle) > boxes;
      if (static_cast<int>(i) < c.refusedFirstAt) {
        EXPECT_FALSE(refused) << "refused too early";
      }
      if (static_cast<int>(i) == c.refusedFirstAt) {
        EXPECT_TRUE(refused) << "not refused";
      }
      if (!refused) continue;
      ++refusals;
      EXPECT_EQ(Beeps(), beeps + 1);
      // Nothing of the refused change is left: record, list and window.
      EXPECT_EQ(std::memcmp(&before, &WinRec[n], sizeof before), 0);
      EXPECT_EQ(ListOf(n), listBefore);
    }
    EXPECT_GT(refusals, 0);
    const Bytes kept = ListOf(n);
    const int m = SaveInPlaceAndReopen(n);
    ASSERT_NE(m, 0);
    EXPECT_EQ(+WinRec[m].TypeBits, kTypeText) << "the picture was imported instead of the symbol file";
    EXPECT_EQ(ListOf(m, 0), kept);
    EXPECT_EQ(ListOf(m, 1), kept);
    Close(m);
    vforms::ClearUiLog();
  }
}

// A window whose symbol file its own open would refuse (a list the commands
// no longer make, put in its current list here) is not saved: the
// save-failure box names the symbol file and why, and the picture and the
// symbol file beside it stay as they were, with nothing else left there.
TEST_F(Reopened, ASaveWhoseSymbolFileItsOpenWouldRefuseWritesNothingAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(std::uint8_t* second)> damage;  // on the second element
    files::SymbolRefusal why;
  };
  const std::vector<Case> cases = {
      {"a box past 16000",
       [](std::uint8_t* e) {
         ElementHeader h = ReadHeaderBytes(e);
         h.X = 15990;
         WriteHeaderBytes(h, e);
       },
       files::SymbolRefusal::Geometry},
      {"a character size past 4000",
       [](std::uint8_t* e) {
         const float size = 4001.0f;
         std::memcpy(e + kElementHeaderBytes + offsetof(TextElement, FontSize), &size, sizeof size);
       },
       files::SymbolRefusal::Geometry},
  };
  const Bytes list = Join({Element("x", 0, 4, 11, 14), Element("H", 14, 4, 14, 13)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = OpenWith(list, 2, 0);
    const Bytes picture = ReadFile(Disk("eq.bmp")), sym = ReadFile(Disk("eq.SYM"));
    vforms::ResetClipboard();
    vforms::ClearUiLog();
    vplat::ClearEventLog();
    c.damage(ListBytesOf(WinRec[n], 1) + kTextElementLength);
    Menu(n, "sel10");
    EXPECT_EQ(MessageBoxes(files::text::SaveErrorTitle()), 1);
    for (const auto& u : vforms::UiLog()) {
      if (u.kind == "messagebox") {
        EXPECT_EQ(u.Get("text"), files::text::SymbolWouldNotOpen(Cp("eq.SYM"), c.why));
      }
    }
    EXPECT_EQ(ReadFile(Disk("eq.bmp")), picture);
    EXPECT_EQ(ReadFile(Disk("eq.SYM")), sym);
    for (const auto& e : fs::directory_iterator(Disk("eq.bmp").parent_path()))
      EXPECT_EQ(e.path().string().find("~part"), std::string::npos) << e.path();
    EXPECT_EQ(vforms::ClipboardText(), "");
    Close(n);
  }
}

// The judgement of a window's list before a save is the reader's own: the
// same answer as reading the bytes the save would write.
TEST_F(Reopened, TheSavesJudgementIsTheReadersOwn) {
  const Bytes x = Element("x", 0, 4, 11, 14);
  const Bytes image = progstart::ImageElementRecord(2, 2, 0, 0, 2, 2);
  struct Case {
    const char* what;
    Bytes list;
    int count;
    files::SymbolRefusal why;
  };
  const std::vector<Case> cases = {
      {"characters", Join({x, Element("H", 15986, 0, 14, 13)}), 2, files::SymbolRefusal::None},
      {"a box at 16001", Join({x, Element("H", 15987, 0, 14, 13)}), 2, files::SymbolRefusal::Geometry},
      {"a box above -16000", Element("H", 0, -16001, 14, 13), 1, files::SymbolRefusal::Geometry},
      {"a character of size 4001", WithFontSize(x, 4001.0f), 1, files::SymbolRefusal::Geometry},
      {"200 characters of size 4000", Repeated(WithFontSize(x, 4000.0f), 200), 200,
       files::SymbolRefusal::TooMuchDrawing},
      {"an image", Join({x, image}), 2, files::SymbolRefusal::Images},
      {"no elements", {}, 0, files::SymbolRefusal::Record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontWindowRecord rec = RecordFor(c.list, c.count, kTypeText);
    rec.Version = 0;  // a save writes its version
    const files::SymbolFileRead judged = files::JudgeSavedSymbolFile(rec, c.list.data(), c.list.size());
    const Bytes file = files::SymbolFileBytes(rec, c.list.data(), c.list.size());
    const files::SymbolFileRead read = files::ReadSymbolFile(file.data(), file.size(), false);
    EXPECT_EQ(judged.ok, read.ok);
    EXPECT_EQ(judged.refusal, read.refusal);
    EXPECT_EQ(judged.refusal, c.why);
    EXPECT_EQ(judged.error, read.error);
    EXPECT_TRUE(judged.list.empty());
    // A window of a picture opens again from its picture.
    const files::SymbolRefusal reopen = files::ReopenRefusal(rec, c.list.data(), c.list.size());
    EXPECT_EQ(reopen, c.why == files::SymbolRefusal::Images ? files::SymbolRefusal::None : c.why);
  }
}

}  // namespace
