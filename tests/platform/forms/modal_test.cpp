// The interactive message boxes, menus and dialogs, driven by a desktop
// script the way a user would with mouse and keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/canvas.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"

using namespace vforms;
namespace v = vplat;

namespace {

class Interactive : public ::testing::Test {
 protected:
  void SetUp() override {
    v::ResetDesktop();
    ResetForms();
    ResetEvents();
    ClearAnswers();
    SetResourceDir(VFORMS_TEST_DIR);
    owner = Form::Load("TESTFORM");
    owner->Show();
    SetUnattended(false);  // answered through the windows themselves
  }
  void TearDown() override {
    v::StopScript();
    SetUnattended(true);
    ResetForms();
  }
  Form* owner = nullptr;
};

// The dialogs' file system replaced for one test: a current folder, the
// folders and files that exist, and the names every folder lists.
class FakeFolders {
 public:
  FakeFolders(std::string current, std::vector<std::string> dirs, std::vector<std::string> files,
              std::vector<std::string> listed)
      : saved_(DialogFiles()) {
    DialogFiles().currentDir = [current] { return current; };
    DialogFiles().dirExists = [dirs](const std::string& d) { return std::find(dirs.begin(), dirs.end(), d) != dirs.end(); };
    DialogFiles().fileExists = [files](const std::string& p) {
      return std::find(files.begin(), files.end(), p) != files.end();
    };
    std::vector<ListedName> names;
    for (const std::string& n : listed) names.push_back(ListedName{n, true});
    DialogFiles().list = [names](const std::string&, bool dirs) { return dirs ? std::vector<ListedName>{} : names; };
  }
  ~FakeFolders() { DialogFiles() = saved_; }

 private:
  DialogFileSystem saved_;
};

}  // namespace

TEST_F(Interactive, MessageBoxByKeyboard) {
  v::Script s;
  s.Key(v::VK_TAB, 30).Key(v::VK_RETURN);  // from Yes to No, then Enter
  v::RunScript(s);
  EXPECT_EQ(MessageBoxA(owner->hWnd(), "q?", "t", MB_YESNO | MB_ICONQUESTION), IDNO);
  v::Script esc;
  esc.Key(v::VK_ESCAPE, 30);
  v::RunScript(esc);
  EXPECT_EQ(MessageBoxA(owner->hWnd(), "x", "t", MB_OKCANCEL), IDCANCEL);
}

// A box stands centred over the part of its owner that is seen, on the screen
// and within its parent: an owner far wider than the screen, or partly off
// it, does not push it to an edge.
TEST_F(Interactive, AMessageBoxStandsOverTheVisiblePartOfItsOwner) {
  const RECT work = v::GetWorkArea();
  const int midX = (work.left + work.right) / 2;
  const struct {
    int left, top, width, height;
    int centreX, centreY;  // where the box's centre should be
  } cases[] = {
      {0, 0, 16000, 600, midX, 300},
      {-8000, 100, 16000, 400, midX, 300},
      {-300, 0, 700, 16000, 200, (work.top + work.bottom) / 2},
      {100, 100, 400, 300, 300, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    v::MoveWindow(owner->hWnd(), c.left, c.top, c.width, c.height);
    RECT box{};
    v::Script s;
    s.Call([&] { v::GetWindowRect(v::GetActiveWindow(), &box); }, 30).Key(v::VK_RETURN, 30);
    v::RunScript(s);
    EXPECT_EQ(MessageBoxA(owner->hWnd(), "x", "t", MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_NEAR((box.left + box.right) / 2, c.centreX, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2, c.centreY, 2);
  }
  // A child window 16,000 pixels wide, seen only within its parent's client
  // area.
  v::MoveWindow(owner->hWnd(), 100, 100, 500, 400);
  const HWND wide = v::CreateWindowExA(0, "Form", "", v::WS_CHILD | v::WS_VISIBLE, 100, 20, 16000, 60, owner->hWnd());
  ASSERT_NE(wide, 0u);
  const RECT client = v::ClientScreenRect(owner->hWnd());
  RECT box{};
  v::Script s;
  s.Call([&] { v::GetWindowRect(v::GetActiveWindow(), &box); }, 30).Key(v::VK_RETURN, 30);
  v::RunScript(s);
  EXPECT_EQ(MessageBoxA(wide, "x", "t", MB_OK | MB_ICONSTOP), IDOK);
  EXPECT_NEAR((box.left + box.right) / 2, (client.left + 100 + client.right) / 2, 2);
  EXPECT_NEAR((box.top + box.bottom) / 2, client.top + 50, 2);
  v::DestroyWindow(wide);
}

// A line wider than the screen (a long path) is broken: the box stays in the
// work area and its buttons can be clicked.
TEST_F(Interactive, AMessageBoxWithALineWiderThanTheScreenStaysInTheWorkArea) {
  const RECT work = v::GetWorkArea();
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a path", "\\tmp\\" + std::string(600, 'a') + ".png " + v::Utf8ToCp932("は既に存在します。")},
      {"words", [] {
         std::string t;
         for (int i = 0; i < 150; ++i) t += "word ";
         return t;
       }()},
      {"double-byte", [] {
         std::string t;
         for (int i = 0; i < 200; ++i) t += "\xE5\xAD\x97";  // 字
         return v::Utf8ToCp932(t);
       }()},
  };
  // The height of a box of one line, to see the long ones take several.
  RECT one{};
  v::Script s1;
  s1.Call([&one] { v::GetWindowRect(v::GetActiveWindow(), &one); }, 30).Key(v::VK_RETURN);
  v::RunScript(s1);
  EXPECT_EQ(MessageBoxA(owner->hWnd(), "x", "t", MB_OKCANCEL | MB_ICONEXCLAMATION), IDOK);
  ASSERT_GT(one.bottom - one.top, 0);
  for (const Case& c : cases) {
    RECT box{};
    v::Script s;
    s.Call([&box] { v::GetWindowRect(v::GetActiveWindow(), &box); }, 30);
    // Where the OK button of an OK-Cancel box stands: left of the middle,
    // above the bottom margin; Esc afterwards if the click missed.
    s.Call([&box] {
      const int fy = v::GetSystemMetrics(v::SM_CYFIXEDFRAME);
      v::InjectPointerMove((box.left + box.right) / 2 - 41, box.bottom - fy - 12 - 11);
    });
    s.Call([] { v::InjectButton(v::MK_LBUTTON, true); });
    s.Call([] { v::InjectButton(v::MK_LBUTTON, false); }, 60);
    s.Key(v::VK_ESCAPE, 100);
    v::RunScript(s);
    EXPECT_EQ(MessageBoxA(owner->hWnd(), c.text, "t", MB_OKCANCEL | MB_ICONEXCLAMATION), IDOK) << c.name;
    EXPECT_GE(box.left, work.left) << c.name;
    EXPECT_LE(box.right, work.right) << c.name;
    EXPECT_GT(box.bottom - box.top, one.bottom - one.top) << c.name << ": the text takes several lines";
  }
}

TEST_F(Interactive, PopupMenuByMouseAndByEscape) {
  auto menu = Menu::Load("TESTMENU");
  TextFont f;
  f.pixelHeight = 12;
  int lh = LineHeight(f);
  int x = 300, y = 200;
  // Rows: sel1 (submenu), sep1, sel23, sel24, sel4.
  int sel24Top = 4 + (lh + 8) + 8 + (lh + 8);
  v::Script s;
  s.Move(x + 30, y + sel24Top + 4, 30).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  v::RunScript(s);
  EXPECT_EQ(menu->Show("sel", owner, x, y), "sel24");
  // A grayed item cannot be chosen; Esc then dismisses.
  menu->SetEnabled("sel24", false);
  v::Script g;
  g.Move(x + 30, y + sel24Top + 4, 30).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON).Key(v::VK_ESCAPE, 30);
  v::RunScript(g);
  EXPECT_EQ(menu->Show("sel", owner, x, y), kMenuDismissed);
  // A click outside every menu window dismisses it too.
  v::Script out;
  out.Move(5, 5, 30).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  v::RunScript(out);
  EXPECT_EQ(menu->Show("sel", owner, x, y), kMenuDismissed);
}

TEST_F(Interactive, APopupMenuAtTheBottomOpensAboveTheTaskBar) {
  auto menu = Menu::Load("TESTMENU");
  TextFont f;
  f.pixelHeight = 12;
  const int lh = LineHeight(f);
  const int height = 4 + 4 * (lh + 8) + 8 + 4;  // four items and a separator
  const RECT work = v::GetWorkArea();
  ASSERT_LT(work.bottom, v::GetSystemMetrics(v::SM_CYSCREEN));
  const int x = 300, top = work.bottom - height;
  const int sel24Top = 4 + (lh + 8) + 8 + (lh + 8);
  v::Script s;
  s.Move(x + 30, top + sel24Top + 4, 30).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  v::RunScript(s);
  EXPECT_EQ(menu->Show("sel", owner, x, v::GetSystemMetrics(v::SM_CYSCREEN) - 5), "sel24");
}

TEST_F(Interactive, PopupMenuByKeyboardThroughASubmenu) {
  auto menu = Menu::Load("TESTMENU");
  v::Script s;
  // Down to the first entry (the file submenu), Right opens it, Down twice
  // passes the separator to "sel11", Enter chooses it.
  s.Key(v::VK_DOWN, 30).Key(v::VK_RIGHT).Key(v::VK_DOWN).Key(v::VK_DOWN).Key(v::VK_RETURN);
  v::RunScript(s);
  EXPECT_EQ(menu->Show("sel", owner, 100, 100), "sel11");
}

TEST_F(Interactive, SaveDialogTakesATypedName) {
  FakeFolders folders("C:\\work", {"C:\\work"}, {}, {"a.bmp", "b.txt"});
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = "BMP(*.BMP)";
  ofn.lpstrFile = "";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  v::Script s;
  s.Text("new.bmp", 30).Key(v::VK_RETURN);
  v::RunScript(s);
  EXPECT_TRUE(GetSaveFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\work\\new.bmp");
  v::Script c;
  c.Key(v::VK_ESCAPE, 30);
  v::RunScript(c);
  OPENFILENAMEA again;
  EXPECT_FALSE(GetOpenFileNameA(again));
}

// Types each entry into a file dialog's name box, with Enter after each,
// and gives the path the dialog returns ("" when it was left otherwise).
static std::string TypedIntoFileDialog(const std::vector<std::string>& entries, DWORD flags, bool save) {
  v::Script s;
  for (const std::string& e : entries) s.Text(e, 30).Key(v::VK_RETURN);
  v::RunScript(s);
  OPENFILENAMEA ofn;
  ofn.lpstrFile = "";
  ofn.Flags = flags;
  const BOOL ok = save ? GetSaveFileNameA(ofn) : GetOpenFileNameA(ofn);
  return ok ? ofn.lpstrFile : std::string();
}

TEST_F(Interactive, TypedAbsoluteAndClimbingPathsInTheFileDialogs) {
  FakeFolders folders("\\home\\u", {"\\home\\u", "\\home", "\\tmp"}, {"\\tmp\\pic.png"}, {});
  // A name typed with the disk's own separators, from the root.
  EXPECT_EQ(TypedIntoFileDialog({"/tmp/new.png"}, OFN_PATHMUSTEXIST, true), "\\tmp\\new.png");
  // ".." goes up a folder; a name typed then is seen from there.
  EXPECT_EQ(TypedIntoFileDialog({"..", "x.png"}, OFN_PATHMUSTEXIST, true), "\\home\\x.png");
  // The open dialog takes an absolute path to an existing file.
  EXPECT_EQ(TypedIntoFileDialog({"\\home\\u\\..\\..\\tmp\\pic.png"}, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, false),
            "\\tmp\\pic.png");
}

// Characters typed that CP932 cannot spell are refused with a box, not put
// into the name as "?" (which would make a type filter of it); the rest of
// the name is typed on.
TEST_F(Interactive, TypedCharactersWithoutACp932SpellingAreRefused) {
  FakeFolders folders("C:\\work", {"C:\\work"}, {}, {});
  ClearUiLog();
  v::Script s;
  s.Text("na", 30).TextUtf8("ï€").Key(v::VK_RETURN).Text("ive.png").Key(v::VK_RETURN);
  v::RunScript(s);
  OPENFILENAMEA ofn;
  ofn.lpstrFile = "";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  EXPECT_TRUE(GetSaveFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\work\\naive.png");
  ASSERT_FALSE(UiLog().empty());
  EXPECT_EQ(UiLog()[0].kind, "messagebox");
  EXPECT_EQ(UiLog()[0].Get("text"), UnspellableNameText());
}

// A folder or file on disk whose name CP932 cannot spell is listed grey, and
// choosing it (Enter on it, a click on it) only says that it cannot be used:
// it is neither entered nor put into the name box.
TEST_F(Interactive, ListedNamesWithoutACp932SpellingCannotBeChosen) {
  FakeFolders folders("C:\\work", {"C:\\work"}, {}, {});
  DialogFiles().list = [](const std::string& dir, bool dirs) {
    if (dir != "C:\\work") return std::vector<ListedName>{};
    return dirs ? std::vector<ListedName>{{"r?sum?", false}, {"sub", true}}
                : std::vector<ListedName>{{"caf?.png", false}, {"plain.png", true}};
  };
  ClearUiLog();
  TextFont font;
  font.pixelHeight = 12;
  const int lh = LineHeight(font) + 2;
  // Clicks the list's row (0 is "..") of the running dialog, the active
  // window.
  auto clickRow = [lh](int row) {
    const HWND dialog = v::GetActiveWindow();
    POINT p{30, 30 + 2 + row * lh + lh / 2};
    v::ClientToScreen(dialog, &p);
    v::InjectPointerMove(p.x, p.y);
    v::InjectButton(v::MK_LBUTTON, true);
    v::InjectButton(v::MK_LBUTTON, false);
  };
  v::Script s;
  // Down to "[r?sum?]", Enter (the box), Enter (its OK); a click on
  // "caf?.png", Enter (its OK); Esc leaves the dialog.
  s.Key(v::VK_DOWN, 30).Key(v::VK_DOWN).Key(v::VK_RETURN).Key(v::VK_RETURN, 30);
  s.Call([&] { clickRow(3); }, 30).Key(v::VK_RETURN, 30).Key(v::VK_ESCAPE, 30);
  v::RunScript(s);
  OPENFILENAMEA ofn;
  ofn.lpstrFile = "";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameA(ofn));
  std::vector<std::string> boxes;
  for (const UiRecord& r : UiLog())
    if (r.kind == "messagebox") boxes.push_back(r.Get("text"));
  EXPECT_EQ(boxes, (std::vector<std::string>{UnspellableNameText("[r?sum?]"), UnspellableNameText("caf?.png")}));
}

TEST_F(Interactive, TheOwnerOfARunningDialogStaysOutOfReach) {
  DialogFileSystem saved = DialogFiles();
  DialogFiles().currentDir = [] { return std::string("C:\\work"); };
  DialogFiles().dirExists = [](const std::string& d) { return d == "C:\\work"; };
  DialogFiles().fileExists = [](const std::string&) { return false; };
  DialogFiles().list = [](const std::string&, bool) { return std::vector<ListedName>{}; };
  // A click on the owner's caption and in its client area, and on its
  // task-bar button, while the save dialog runs: the name typed afterwards
  // still goes to the dialog, and the owner is neither moved nor raised.
  RECT r{};
  v::GetWindowRect(owner->hWnd(), &r);
  const RECT bar = v::GetTaskBarRect();
  int bx = bar.left;
  while (bx < bar.right && v::TaskBarButtonAt(POINT{bx, bar.top + 10}) != owner->hWnd()) ++bx;
  ASSERT_LT(bx, bar.right);
  v::Script s;
  s.Move(r.left + 10, r.top + 12, 30).Press(v::MK_LBUTTON).Move(r.left + 60, r.top + 40).Release(v::MK_LBUTTON);
  s.Move(r.left + 20, r.bottom - 10).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  s.Move(bx + 5, bar.top + 10).Press(v::MK_LBUTTON).Release(v::MK_LBUTTON);
  s.Text("new.bmp", 30).Key(v::VK_RETURN);
  v::RunScript(s);
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = "BMP(*.BMP)";
  ofn.lpstrFile = "";
  EXPECT_TRUE(GetSaveFileNameA(ofn));
  EXPECT_EQ(ofn.lpstrFile, "C:\\work\\new.bmp");
  RECT after{};
  v::GetWindowRect(owner->hWnd(), &after);
  EXPECT_EQ(after.left, r.left);
  EXPECT_EQ(after.top, r.top);
  DialogFiles() = saved;
}

TEST_F(Interactive, ColorDialogByMouse) {
  CHOOSECOLORA cc;
  cc.Flags = CC_RGBINIT;
  v::Script s;
  v::RunScript(s.Wait(30).Key(v::VK_RETURN));  // OK keeps the initial colour
  cc.rgbResult = 0x112233;
  EXPECT_TRUE(ChooseColorA(cc));
  EXPECT_EQ(cc.rgbResult, 0x112233u);
  v::Script e;
  v::RunScript(e.Wait(30).Key(v::VK_ESCAPE));
  EXPECT_FALSE(ChooseColorA(cc));
}

// The end request closes each modal as cancelled, whether it comes while the
// modal runs or came before it opened, and stays set for the loops the modal
// was opened from.
TEST_F(Interactive, TheEndRequestClosesEveryModalAsCancelled) {
  FakeFolders folders("C:\\work", {"C:\\work"}, {}, {"a.bmp"});
  auto menu = Menu::Load("TESTMENU");
  struct Modal {
    const char* name;
    std::function<bool()> cancelled;
  };
  const std::vector<Modal> modals = {
      {"message box", [&] { return MessageBoxA(owner->hWnd(), "q?", "t", MB_YESNOCANCEL) == IDCANCEL; }},
      {"save dialog",
       [] {
         OPENFILENAMEA ofn;
         ofn.lpstrFilter = "BMP(*.BMP)";
         ofn.lpstrFile = "";
         return !GetSaveFileNameA(ofn);
       }},
      {"popup menu", [&] { return menu->Show("sel", owner, 300, 200) == kMenuDismissed; }},
  };
  for (bool before : {false, true}) {
    for (const Modal& m : modals) {
      v::Script s;
      // The rests the modal has taken when the request comes.
      std::uint64_t restsAtRequest = RestsTaken();
      // While the modal runs: the request comes from the script; otherwise
      // it is already set from the round before.
      if (!before) {
        v::ResetDesktop();
        ResetForms();
        owner = Form::Load("TESTFORM");
        owner->Show();
        s.Call([&restsAtRequest] {
          restsAtRequest = RestsTaken();
          v::InjectQuit();
        }, 30);
      }
      s.Key(v::VK_TAB, 30000).Key(v::VK_RETURN);  // a user's answer, long after
      v::RunScript(s);
      const DWORD from = v::GetTickCount();
      const std::uint64_t restsAtOpen = RestsTaken();
      EXPECT_TRUE(m.cancelled()) << m.name << (before ? " opened after" : " open when") << " the request";
      EXPECT_LT(v::GetTickCount() - from, 1000u) << m.name;
      // The modal waits with the waiting pass, whose rest the request ends:
      // it rested until the request came and took no rest after it.
      if (!before) {
        EXPECT_GT(restsAtRequest, restsAtOpen) << m.name << " did not rest with the waiting pass";
      }
      EXPECT_EQ(RestsTaken(), before ? restsAtOpen : restsAtRequest) << m.name << " rested after the request";
      EXPECT_TRUE(v::QuitRequested()) << m.name;
      EXPECT_TRUE(ProgramEnded()) << m.name;
      v::StopScript();
    }
  }
}
