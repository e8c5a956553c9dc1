// The pointer and the screen while a large picture is opened and saved
// through the dialogs as a user does it: the dialog is off the screen before
// the work begins, the pointer shows the wait shape while it runs (looked at
// from inside the work), and the usual shape afterwards, also after a file
// that is refused.
#include <set>

#include "editing/editing.h"
#include "editing/menu.h"
#include "ink/ink.h"
#include "platform/core/errors.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/script.h"
#include "program_fixture.h"
#include "tests/editing/menu_fixture.h"
#include "tests/platform/imgconv/codec_files.h"

using namespace velmora;
using namespace filestest;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致

// What the screen and the pointer show at one moment of a command.
struct Seen {
  std::uint32_t shape = 0;
  bool modalsGone = false;   // every window the command opened on top is gone
  bool modalsClean = false;  // and where they were, the screen is painted again
  int modals = 0;            // how many it opened so far
};

// Follows the top-level windows (dialogs, message boxes, menus) a command
// opens, and tells at any moment what the pointer and the screen show.
class Watch {
 public:
  Watch() {
    for (HWND h : vplat::TopLevelWindows()) before_.insert(h);
    vplat::SetExposeListener([this](HWND h, const std::vector<RECT>&) {
      // The screen painted afresh (in Now) tells of its exposures too.
      if (looking_) return;
      if (vplat::GetParent(h) == 0 && !before_.count(h) && !Opened(h)) {
        RECT r{};
        vplat::GetWindowRect(h, &r);
        opened_.emplace_back(h, r);
      }
      if (onExpose) onExpose(h);
    });
  }
  ~Watch() { vplat::SetExposeListener(nullptr); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  Seen Now() {
    looking_ = true;
    Seen s;
    s.shape = vplat::CurrentCursorShape();
    s.modals = static_cast<int>(opened_.size());
    s.modalsGone = true;
    s.modalsClean = true;
    const vplat::Surface again = vplat::RepaintedScreen();
    const vplat::Surface& shown = vplat::Screen();
    for (const auto& [h, r] : opened_) {
      if (vplat::IsWindow(h)) s.modalsGone = false;
      for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(shown.height, static_cast<int>(r.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(shown.width, static_cast<int>(r.right)); ++x)
          if (shown.At(x, y) != again.At(x, y)) s.modalsClean = false;
    }
    looking_ = false;
    return s;
  }
  bool Opened(HWND h) const {
    for (const auto& o : opened_)
      if (o.first == h) return true;
    return false;
  }

  std::function<void(HWND)> onExpose;

 private:
  bool looking_ = false;
  std::set<HWND> before_;
  std::vector<std::pair<HWND, RECT>> opened_;
};

class BusyPointer : public FilesProgram {
 protected:
  void SetUp() override {
    FilesProgram::SetUp();
    HandOvers() = InkHandOvers{};
    editing::InstallEditing();
    editing::InstallMenuAndFraction();
    // The dialogs and message boxes are answered through their windows.
    vforms::SetUnattended(false);
    // The pointer rests on the bare main form, where the arrow shows.
    const RECT m = vplat::ClientScreenRect(FormHwnd[kMainForm]);
    vplat::SetCursorPos(m.right - 40, m.bottom - 60);
  }
  void TearDown() override {
    vplat::StopScript();
    vplat::SetBeepHook({});
    vforms::SetUnattended(true);
    HandOvers() = InkHandOvers{};
    FilesProgram::TearDown();
  }

  // Types `name` into the file dialog and presses Enter, then runs `inBox`
  // inside the message box that comes next (if `inBox` is set) and presses
  // Enter there too. The box's steps come a second after the name, later
  // than a beep's wait, so that they fall due in the box.
  static void ScriptDialog(const std::string& name, std::function<void()> inBox = {}) {
    vplat::Script s;
    s.Text(name, 50).Key(vplat::VK_RETURN, 30);
    if (inBox) s.Call(std::move(inBox), 1000).Key(vplat::VK_RETURN, 30);
    vplat::RunScript(s);
  }

  static std::uint32_t ShapeNow() { return vplat::CurrentCursorShape(); }

  // The open button of the panel's icon strip, as the toolbar takes it.
  static void OpenButton() { velmora::ChooseSymbolFile(); }
  // The font-window menu's choice on window n.
  static void MenuCommand(int n, const char* item) {
    RECT r{};
    vplat::GetWindowRect(FormHwnd.at(static_cast<std::size_t>(n)), &r);
    vplat::SetCursorPos(r.left + 3, r.top + 3);
    CurWin = static_cast<std::int16_t>(n);
    vforms::AnswerMenu(item);
    editing::ShowFontWindowMenu();
  }
};

TEST_F(BusyPointer, ALargePictureOpensAndSavesUnderTheWaitPointerWithTheDialogGone) {
  WriteFile(Disk("photo.jpg"), testimg::MakeJpeg(testimg::Photo(2000, 1500), testimg::JpegKind::Baseline, 90));
  ASSERT_EQ(ShapeNow(), vplat::IDC_ARROW);

  // Open: the new window shows inside the open's work.
  std::vector<Seen> inOpen;
  {
    Watch watch;
    const HWND main = FormHwnd[kMainForm];
    watch.onExpose = [&](HWND h) {
      if (vplat::GetParent(h) == main && !watch.Opened(h)) inOpen.push_back(watch.Now());
    };
    ScriptDialog("photo.jpg");
    OpenButton();
  }
  ASSERT_GE(CurWin, kFirstFontWin);
  const int win = CurWin;
  ASSERT_NE(FormHwnd[win], 0u);
  EXPECT_EQ(Forms[win]->Width(), 2000);
  ASSERT_FALSE(inOpen.empty());
  for (const Seen& s : inOpen) {
    EXPECT_EQ(s.shape, vplat::IDC_WAIT);
    EXPECT_EQ(s.modals, 1);  // the open dialog
    EXPECT_TRUE(s.modalsGone);
    EXPECT_TRUE(s.modalsClean);
  }
  vplat::SetCursorPos(0, 0);
  vplat::SetCursorPos(vplat::ClientScreenRect(FormHwnd[kMainForm]).right - 40, 200);
  EXPECT_EQ(ShapeNow(), vplat::IDC_ARROW);

  // Save as PNG from the window's menu: the path goes to the clipboard once
  // the picture is written, inside the save's work.
  std::vector<Seen> inSave;
  bool pictureThere = false, symbolThere = true;
  {
    Watch watch;
    vforms::SetSystemClipboardSync(
        [&](const std::string& t) {
          inSave.push_back(watch.Now());
          pictureThere = fs::exists(Disk("out.png"));
          symbolThere = fs::exists(Disk("out.SYM"));
          vplat::SetSystemClipboardText(t);
        },
        [](std::string&) { return false; });
    ScriptDialog("out.png");
    MenuCommand(win, "sel11");
    vforms::SetSystemClipboardSync(nullptr, nullptr);
    // The save dialog was opened (the menu's choice is scripted).
    ASSERT_EQ(inSave.size(), 1u);
    EXPECT_EQ(inSave[0].modals, 1);
  }
  EXPECT_EQ(inSave[0].shape, vplat::IDC_WAIT);
  EXPECT_TRUE(inSave[0].modalsGone);
  EXPECT_TRUE(inSave[0].modalsClean);
  EXPECT_TRUE(pictureThere);
  EXPECT_FALSE(symbolThere);
  EXPECT_TRUE(fs::exists(Disk("out.SYM")));
  EXPECT_NE(ShapeNow(), vplat::IDC_WAIT);
  vplat::SetCursorPos(vplat::ClientScreenRect(FormHwnd[kMainForm]).right - 40, 200);
  EXPECT_EQ(ShapeNow(), vplat::IDC_ARROW);
}

TEST_F(BusyPointer, AfterARefusedFileThePointerIsTheArrowAgain) {
  // A picture cut short: the open refuses it with a message box.
  Bytes jpeg = testimg::MakeJpeg(testimg::Photo(640, 480), testimg::JpegKind::Baseline, 90);
  jpeg.resize(jpeg.size() / 3);
  WriteFile(Disk("cut.jpg"), jpeg);
  const int before = NextWinIdx;
  {
    Watch watch;
    std::vector<Seen> atBox, inBox;
    watch.onExpose = [&](HWND h) {
      if (watch.Opened(h) && watch.Now().modals == 2 && atBox.empty()) atBox.push_back(watch.Now());
    };
    ScriptDialog("cut.jpg", [&] { inBox.push_back(watch.Now()); });
    OpenButton();
    // The box came up from the work, with the dialog gone and the pointer
    // waiting; while it asked, the pointer was the arrow.
    ASSERT_EQ(atBox.size(), 1u);
    EXPECT_EQ(atBox[0].shape, vplat::IDC_WAIT);
    ASSERT_EQ(inBox.size(), 1u);
    EXPECT_EQ(inBox[0].shape, vplat::IDC_ARROW);
    EXPECT_FALSE(inBox[0].modalsGone);
  }
  EXPECT_EQ(MessageBoxes(kMismatch), 1);
  EXPECT_EQ(NextWinIdx, before);
  EXPECT_EQ(ShapeNow(), vplat::IDC_ARROW);

  // A save as a name without an extension: a beep, then the refusal's box.
  TypedWindow("x");
  const int win = CurWin;
  {
    Watch watch;
    std::vector<Seen> atBeep, inBox;
    vplat::SetBeepHook([&](DWORD, DWORD) { atBeep.push_back(watch.Now()); });
    ScriptDialog("noext", [&] { inBox.push_back(watch.Now()); });
    MenuCommand(win, "sel11");
    ASSERT_EQ(atBeep.size(), 1u);
    EXPECT_EQ(atBeep[0].shape, vplat::IDC_WAIT);
    EXPECT_TRUE(atBeep[0].modalsGone);
    EXPECT_TRUE(atBeep[0].modalsClean);
    ASSERT_EQ(inBox.size(), 1u);
    EXPECT_EQ(inBox[0].shape, vplat::IDC_ARROW);
  }
  EXPECT_EQ(MessageBoxes(J("拡張子の未指定")), 1);
  EXPECT_FALSE(fs::exists(Disk("noext")));
  vplat::SetCursorPos(vplat::ClientScreenRect(FormHwnd[kMainForm]).right - 40, 200);
  EXPECT_EQ(ShapeNow(), vplat::IDC_ARROW);
}

TEST_F(BusyPointer, AnOpenThatEndsInARunTimeErrorLeavesTheArrow) {
  WriteFile(Disk("small.bmp"), Rgb3x2());
  // The open of a dropped file, with a run-time error at its end.
  const auto open = Seams().OpenSymbolOrImage;
  std::vector<std::uint32_t> inOpen;
  Seams().OpenSymbolOrImage = [&] {
    open();
    inOpen.push_back(ShapeNow());
    vplat::Raise(6);
  };
  OpenFile = Cp("small.bmp");
  int number = 0;
  try {
    velmora::OpenSymbolOrImage();
  } catch (const vplat::RuntimeError& e) {
    number = e.number();
  }
  Seams().OpenSymbolOrImage = open;
  EXPECT_EQ(number, 6);
  EXPECT_EQ(inOpen, std::vector<std::uint32_t>{vplat::IDC_WAIT});
  EXPECT_EQ(ShapeNow(), vplat::IDC_ARROW);
}

}  // namespace
