#include "platform/forms/form.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"
#include "tests/support/temp_folder.h"

using namespace vforms;
namespace v = vplat;

namespace {

class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    v::ResetDesktop();
    ResetForms();
    ResetEvents();
    SetResourceDir(VFORMS_TEST_DIR);
    SetProgramEndHandler([this] { ended = true; });
    form = Form::Load("TESTFORM");
    form->Show();
  }
  void TearDown() override {
    ResetForms();
    ResetEvents();
    SetProgramEndHandler(nullptr);
  }
  // Screen point of a client point of a window.
  static POINT At(Form* f, int x, int y) {
    POINT p{x, y};
    v::ClientToScreen(f->hWnd(), &p);
    return p;
  }
  void Click(Form* f, int x, int y) {
    POINT p = At(f, x, y);
    v::InjectPointerMove(p.x, p.y);
    v::InjectButton(v::MK_LBUTTON, true);
    v::InjectButton(v::MK_LBUTTON, false);
    DoEvents();
  }
  void Key(int vk) {
    v::InjectKey(vk, true);
    v::InjectKey(vk, false);
    DoEvents();
  }
  Form* form = nullptr;
  bool ended = false;
  std::vector<std::string> ran;
};

}  // namespace

TEST_F(Forms, BuildsTheFormAndItsControlsFromTheDescription) {
  EXPECT_EQ(form->Name(), "TESTFORM");
  EXPECT_EQ(form->Left(), 100);
  EXPECT_EQ(form->Top(), 80);
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 300);
  RECT in = v::NonClientInsets(form->hWnd());
  EXPECT_EQ(form->ScaleWidth(), 400 - in.left - in.right);
  EXPECT_EQ(form->ScaleHeight(), 300 - in.top - in.bottom);
  EXPECT_EQ(v::GetWindowTextA(form->hWnd()), form->Caption());
  EXPECT_TRUE(form->Visible());
  Form* b = form->Control("button4");
  EXPECT_TRUE(b->IsControl());
  EXPECT_EQ(b->ParentForm(), form);
  EXPECT_EQ(b->Left(), 20);
  EXPECT_EQ(b->Top(), 200);
  EXPECT_EQ(b->Width(), 78);
  EXPECT_FALSE(form->Control("EDIT5")->Visible());
  EXPECT_TRUE(form->Control("RADIO1")->Value());
  EXPECT_EQ(Form::FromHandle(b->hWnd()), b);
  EXPECT_ANY_THROW(form->Control("NOSUCH"));
  form->Unload();
  EXPECT_FALSE(form->Exists());
  EXPECT_FALSE(b->Exists());
}

TEST_F(Forms, AButtonClickQueuesExactlyOneProcedure) {
  RegisterProcedure("BUTTON4_ON", [&] { ran.push_back("BUTTON4_ON"); });
  Form* b = form->Control("BUTTON4");
  Click(b, 10, 10);
  EXPECT_EQ(QueuedEventCount(), 1u);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(RunOneEvent());
  EXPECT_EQ(ran, (std::vector<std::string>{"BUTTON4_ON"}));
  EXPECT_FALSE(EventQueued());
  // Pressed on the button but released outside: no click.
  POINT p = At(b, 10, 10);
  v::InjectPointerMove(p.x, p.y);
  v::InjectButton(v::MK_LBUTTON, true);
  v::InjectPointerMove(p.x + 200, p.y);
  v::InjectButton(v::MK_LBUTTON, false);
  DoEvents();
  EXPECT_FALSE(EventQueued());
}

TEST_F(Forms, TypingAndEnterInAnEdit) {
  RegisterProcedure("EDIT3_ENTER", [&] { ran.push_back("EDIT3_ENTER"); });
  Form* e = form->Control("EDIT3");
  Click(e, 5, 5);
  EXPECT_TRUE(e->HasFocus());
  v::InjectText("ab\x83\x65");  // a, b, テ
  DoEvents();
  EXPECT_EQ(e->Text(), "ab\x83\x65");
  Key(v::VK_BACK);  // a whole double-byte character goes
  EXPECT_EQ(e->Text(), "ab");
  Key(v::VK_HOME);
  v::InjectText("X");
  DoEvents();
  EXPECT_EQ(e->Text(), "Xab");
  EXPECT_FALSE(EventQueued());
  Key(v::VK_RETURN);
  EXPECT_EQ(QueuedEventCount(), 1u);
  RunOneEvent();
  EXPECT_EQ(ran, (std::vector<std::string>{"EDIT3_ENTER"}));
  e->SelectAll();
  EXPECT_EQ(e->SelText(), "Xab");
  v::InjectText("z");
  DoEvents();
  EXPECT_EQ(e->Text(), "z");
}

TEST_F(Forms, ALetterTallerThanItsEditBoxKeepsItsBodyInside) {
  // The recognition result box: 45 x 22 with a sunken edge, an italic letter
  // whose line is taller than the box.
  Form* e = form->Control("EDIT3");
  e->Move(20, 20, 45, 22);
  e->SetFontName("Times New Roman");
  e->SetFontItalic(true);
  e->SetFontSize(21);
  e->SetText("x");
  ASSERT_FALSE(e->HasFocus());
  const int w = e->ScaleWidth(), h = e->ScaleHeight();
  int top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((e->Point(x, y) & 0xFF) < 0x80) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(bottom, 0) << "no ink";
  EXPECT_LT(bottom, h - 1) << "the letter is cut at the bottom of the box";
  EXPECT_GE(bottom - top + 1, 8);
}

TEST_F(Forms, DigitsOnlyEditRefusesLetters) {
  Form* e = form->Control("EDIT5");
  e->Show();
  e->SetFocus();
  v::InjectText("1a2-b\x82\x50" "3");  // letters, a sign and a full-width digit are refused
  DoEvents();
  EXPECT_EQ(e->Text(), "123");
}

TEST_F(Forms, RadioButtonsExcludeEachOther) {
  RegisterProcedure("RADIO2_ON", [&] { ran.push_back("RADIO2_ON"); });
  Click(form->Control("RADIO2"), 5, 5);
  EXPECT_TRUE(form->Control("RADIO2")->Value());
  EXPECT_FALSE(form->Control("RADIO1")->Value());
  EXPECT_EQ(QueuedEventCount(), 1u);
}

TEST_F(Forms, QueryCloseCancelKeepsTheForm) {
  std::int16_t answer = 1;
  RegisterCloseProcedure("TESTFORM_QUERYCLOSE", [&](std::int16_t& cancel) { cancel = answer; });
  // A click on the close box at the right end of the caption.
  RECT cap = v::CaptionRect(form->hWnd());
  RECT wr;
  v::GetWindowRect(form->hWnd(), &wr);
  int bs = (cap.bottom - cap.top) - 8;
  int x = wr.left + cap.right - 3 - bs / 2, y = wr.top + cap.top + 3 + bs / 2;
  auto clickClose = [&] {
    v::InjectPointerMove(x, y);
    v::InjectButton(v::MK_LBUTTON, true);
    v::InjectButton(v::MK_LBUTTON, false);
    DoEvents();
  };
  clickClose();
  EXPECT_TRUE(form->Exists());
  EXPECT_FALSE(EventQueued());  // close requests are never queued
  // With the close command disabled the procedure does not even run.
  EnableMenuItem(GetSystemMenu(form->hWnd(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
  answer = 0;
  clickClose();
  EXPECT_TRUE(form->Exists());
  EnableMenuItem(GetSystemMenu(form->hWnd(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  clickClose();
  EXPECT_FALSE(form->Exists());
  EXPECT_TRUE(ended);  // the first form loaded is the main form
}

TEST_F(Forms, ResizeQueuesTheFormsResizeEvent) {
  RegisterProcedure("TESTFORM_RESIZE", [&] { ran.push_back("resize"); });
  form->Move(10, 10, 500, 320);
  EXPECT_EQ(QueuedEventCount(), 1u);
  form->Move(20, 20, 500, 320);  // moved, not resized
  EXPECT_EQ(QueuedEventCount(), 1u);
}

TEST_F(Forms, AutoRedrawKeepsDrawingWhenUncovered) {
  // Two forms drawn the same way, one with AutoRedraw on, one off.
  FormDescription d = *ParseFormDescription("form PLAIN\nborder none\nposition 100 80\nsize 200 100\n"
                                            "backcolor &HFFFFFF\nend\n");
  for (bool autoRedraw : {true, false}) {
    Form* f = Form::Load(d);
    f->Show();
    f->SetAutoRedraw(autoRedraw);
    f->Line(10, 10, 60, 10, 0x0000FF);
    f->PSet(5, 5, 0x00FF00);
    EXPECT_EQ(f->Point(20, 10), 0x0000FFu);
    EXPECT_EQ(f->Point(60, 10), 0xFFFFFFu);  // the end point is left out
    EXPECT_EQ(f->Point(5, 5), 0x00FF00u);
    // Cover it with another window, then uncover it.
    FormDescription cd = *ParseFormDescription("form COVER\nborder none\nposition 90 70\nsize 300 200\nend\n");
    Form* cover = Form::Load(cd);
    cover->Show();
    if (!autoRedraw) {
      EXPECT_EQ(f->Point(20, 10), CLR_INVALID);  // covered: not readable on screen
    }
    cover->Unload();
    // Kept in both settings: uncovered, the drawing shows again.
    EXPECT_EQ(f->Point(20, 10), 0x0000FFu) << autoRedraw;
    EXPECT_EQ(f->Point(5, 5), 0x00FF00u) << autoRedraw;
    EXPECT_EQ(f->Point(60, 10), 0xFFFFFFu) << autoRedraw;
    f->Unload();
  }
}

TEST_F(Forms, ChangingAutoRedrawDiscardsWhatWasKept) {
  for (bool from : {false, true}) {
    form->SetAutoRedraw(from);
    form->SetBackColor(0xFFFFFF);
    form->PSet(7, 7, 0x0000FF);
    form->SetAutoRedraw(from);  // no change: the drawing stays
    EXPECT_EQ(form->Point(7, 7), 0x0000FFu) << from;
    form->SetAutoRedraw(!from);
    EXPECT_EQ(form->Point(7, 7), 0xFFFFFFu) << from;
  }
}

TEST_F(Forms, BoxesTextAndClear) {
  form->SetAutoRedraw(true);
  form->SetBackColor(0xAAE8EE);
  form->LineBox(10, 10, 20, 15, QBColor(1), true, 0xFFE289);
  EXPECT_EQ(form->Point(10, 10), QBColor(1));
  EXPECT_EQ(form->Point(20, 15), QBColor(1));  // both corners drawn
  EXPECT_EQ(form->Point(15, 12), 0xFFE289u);
  EXPECT_EQ(form->Point(21, 12), 0xAAE8EEu);
  form->SetForeColorIndex(0);
  form->PrintAt(40, 40, "Hello");
  int w = form->TextWidth("Hello"), h = form->TextHeight("Hello");
  EXPECT_GT(w, 10);
  EXPECT_GT(h, 5);
  int ink = 0;
  for (int y = 40; y < 40 + h; ++y)
    for (int x = 40; x < 40 + w; ++x) ink += form->Point(x, y) != 0xAAE8EEu;
  EXPECT_GT(ink, 10);  // transparent text: only glyph pixels change
  EXPECT_EQ(form->Point(39, 40), 0xAAE8EEu);
  form->Cls();
  EXPECT_EQ(form->Point(15, 12), 0xAAE8EEu);
  EXPECT_EQ(form->CurrentX(), 0);
}

TEST_F(Forms, PicturesPaintWholeAndInPart) {
  form->SetAutoRedraw(true);
  form->SetBackColor(0xFFFFFF);
  Picture p = Picture::New(4, 3);
  EXPECT_EQ(p.GetPixel(0, 0), 0xFFFFFFu);
  p.SetPixel(1, 1, 0x123456);
  p.SetPixel(3, 2, 0xABCDEF);
  form->PaintPicture(p, 50, 50);
  EXPECT_EQ(form->Point(51, 51), 0x123456u);
  EXPECT_EQ(form->Point(53, 52), 0xABCDEFu);
  form->PaintPicture(p, 80, 80, 2, 2, 2, 1);  // the block at (2, 1), 2 x 2
  EXPECT_EQ(form->Point(81, 81), 0xABCDEFu);
  EXPECT_EQ(form->Point(82, 81), 0xFFFFFFu);
  // A block reaching past the picture copies only what the picture has.
  form->PaintPicture(p, 120, 120, 10, 10, -2, 0);
  EXPECT_EQ(form->Point(123, 121), 0x123456u);
  EXPECT_EQ(form->Point(121, 121), 0xFFFFFFu);
  EXPECT_ANY_THROW(Picture::New(0, 5));
}

TEST_F(Forms, SizingWithRowsShowsWhatSizingAndThenPaintingThemShows) {
  // Rows painted as the form takes its size: its picture and the screen are
  // those of the form sized and the rows painted after (the rows in their
  // place, what was drawn before kept where the form had it, the background
  // around them), and stay so as the form grows again and is cleared.
  struct Case {
    bool autoRedraw;
    int w, h;
    RECT rows;
  } cases[] = {
      {true, 300, 180, {10, 20, 130, 110}},  // background around the rows
      {false, 300, 180, {10, 20, 130, 110}},
      {true, 150, 80, {-5, 10, 295, 110}},   // the rows past the form on three sides
      {true, 200, 100, {30, 30, 90, 70}},    // the size stays: painted as before
      {true, 120, 60, {0, 0, 120, 60}},      // the rows are the whole picture
  };
  constexpr int kRowsW = 300, kRowsH = 100;
  std::vector<std::uint8_t> bgr(3 * kRowsW * kRowsH);
  for (int y = 0; y < kRowsH; ++y)
    for (int x = 0; x < kRowsW; ++x) {
      std::uint8_t* p = &bgr[3 * (static_cast<std::size_t>(y) * kRowsW + x)];
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = static_cast<std::uint8_t>(x ^ y);
    }
  const FormDescription d = *ParseFormDescription(
      "form PLAIN\nborder none\nposition 100 80\nsize 200 100\nbackcolor &HFFFFFF\nend\n");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h) + (k.autoRedraw ? "" : ", AutoRedraw off"));
    const int rw = k.rows.right - k.rows.left, rh = k.rows.bottom - k.rows.top;
    const std::uint8_t* rows = bgr.data();
    // Each step's picture and screen, along the two roads.
    std::vector<std::vector<std::uint32_t>> shown[2];
    for (int together = 0; together < 2; ++together) {
      v::ResetDesktop();
      ResetForms();
      ResetEvents();
      Form* f = Form::Load(d);
      f->Show();
      f->SetAutoRedraw(k.autoRedraw);
      f->Line(0, 5, 199, 5, 0x0000FF);
      f->PSet(199, 99, 0x00FF00);
      auto step = [&] {
        shown[together].push_back(f->Image()->px);
        shown[together].push_back(v::Screen().px);
        EXPECT_TRUE(v::Screen().px == v::RepaintedScreen().px) << "step " << shown[together].size() / 2;
      };
      if (together) {
        f->SetSizeAndPaintBgrRows(k.w, k.h, rows, 3 * kRowsW, rw, rh, k.rows.left, k.rows.top);
      } else {
        f->SetSize(k.w, k.h);
        f->PaintBgrRows(rows, 3 * kRowsW, rw, rh, k.rows.left, k.rows.top);
      }
      EXPECT_EQ(f->ScaleWidth(), k.w);
      step();
      const vplat::Surface& img = *f->Image();
      auto at = [&](int x, int y) {  // the picture as it must be after the sizing
        if (x >= k.rows.left && x < k.rows.right && y >= k.rows.top && y < k.rows.bottom) {
          const std::uint8_t* p = rows + 3 * (static_cast<std::size_t>(y - k.rows.top) * kRowsW + (x - k.rows.left));
          return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
        if (y == 5 && x < 199) return std::uint32_t{0xFF0000};  // the line without its end point
        if (x == 199 && y == 99) return std::uint32_t{0x00FF00};
        return std::uint32_t{0xFFFFFF};
      };
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) ASSERT_EQ(img.At(x, y), at(x, y)) << x << ", " << y << " road " << together;
      f->SetSize(k.w + 40, k.h + 30);
      step();
      const vplat::Surface& grown = *f->Image();
      for (int y = 0; y < grown.height; ++y)
        for (int x = 0; x < grown.width; ++x)
          ASSERT_EQ(grown.At(x, y), x < k.w && y < k.h ? at(x, y) : 0xFFFFFFu) << x << ", " << y << " grown";
      f->Cls();
      step();
      for (std::uint32_t p : f->Image()->px) ASSERT_EQ(p, 0xFFFFFFu) << "cleared";
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    for (std::size_t i = 0; i < shown[0].size(); ++i)
      EXPECT_TRUE(shown[0][i] == shown[1][i]) << (i % 2 ? "screen" : "picture") << " of step " << i / 2;
  }
}

TEST_F(Forms, PictureSaveThatFailsAtTheLastBytesKeepsTheOldFile) {
  // The last bytes of a small file only reach the disk when the stream is
  // closed; a failure there (the file size limit here, a full disk alike)
  // must not replace the old file.
  const testtmp::TempFolder dir("vforms_pic");
  std::string path = dir / "p.bmp";
  ASSERT_TRUE(SavePicture(Picture::New(2, 2, 0xFF0000), path));  // 70 bytes
  Picture p = Picture::New(10, 10, 0x00FF00);                     // 374 bytes
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 100;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = SavePicture(p, path);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  Picture q = LoadPicture(path);
  EXPECT_EQ(q.Width(), 2);
  EXPECT_EQ(q.GetPixel(0, 0), 0xFF0000u);
  EXPECT_NE(access((path + ".tmp~").c_str(), F_OK), 0);
}

// A picture saved where something stands at its name or at its temporary's:
// a link there is replaced as the link, never written through; a FIFO is never
// opened, and the save is refused (at the temporary's name too). A work file
// is written in place, made afresh the same way.
TEST_F(Forms, PictureSavesNeverWriteThroughALinkNorWaitOnAFifo) {
  char made[] = "/tmp/vforms_picXXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::filesystem::path dir(made);
  struct Removed {
    std::filesystem::path dir;
    ~Removed() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } removed{dir};
  std::filesystem::create_directory(dir / "away");
  ASSERT_EQ(::mkfifo((dir / "away" / "fifo").c_str(), 0600), 0);
  { std::ofstream(dir / "away" / "file") << "keep"; }
  const std::string path = (dir / "p.bmp").string();
  struct Case {
    const char* what;
    std::string at;  // where it stands
    std::function<void(const std::string&)> make;
    bool fifo;  // a FIFO itself: refused where it stands at a name the save makes
  };
  const auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  const auto toFifo = [&](const std::string& p) { std::filesystem::create_symlink(dir / "away" / "fifo", p); };
  const auto toFile = [&](const std::string& p) { std::filesystem::create_symlink(dir / "away" / "file", p); };
  const auto dangling = [&](const std::string& p) { std::filesystem::create_symlink(dir / "away" / "none", p); };
  const Case cases[] = {
      {"a FIFO at the temporary's name", path + ".tmp~", fifo, true},
      {"a link to a FIFO at the temporary's name", path + ".tmp~", toFifo, false},
      {"a link to a file at the temporary's name", path + ".tmp~", toFile, false},
      {"a dangling link at the temporary's name", path + ".tmp~", dangling, false},
      {"a FIFO at the name", path, fifo, true},
      {"a link to a FIFO at the name", path, toFifo, false},
      {"a link to a file at the name", path, toFile, false},
      {"a dangling link at the name", path, dangling, false},
  };
  const Picture pic = Picture::New(3, 2, 0x0000FF);
  for (const bool workFile : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (workFile ? ", as a work file" : ""));
      c.make(c.at);
      const bool atName = c.at == path;
      vplat::WorkFileFault fault = vplat::WorkFileFault::None;
      const bool saved = workFile ? pic.SaveWorkFile(path, &fault) : pic.Save(path);
      // A work file is written in place: the temporary's name is not its.
      const bool refused = c.fifo && (atName || !workFile);
      EXPECT_EQ(saved, !refused);
      EXPECT_EQ(fault, workFile && !saved ? vplat::WorkFileFault::NotAFile : vplat::WorkFileFault::None);
      std::error_code ec;
      const auto kind = std::filesystem::symlink_status(path, ec).type();
      if (saved) {
        EXPECT_EQ(kind, std::filesystem::file_type::regular);
        EXPECT_EQ(LoadPicture(path).GetPixel(0, 0), 0x0000FFu);
      } else {
        EXPECT_EQ(std::filesystem::symlink_status(c.at, ec).type(), std::filesystem::file_type::fifo);
      }
      // Nothing elsewhere is made or changed; the temporary's name is the
      // save's own only while it writes.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "away" / "none")));
      std::string kept;
      std::getline(std::ifstream(dir / "away" / "file"), kept);
      EXPECT_EQ(kept, "keep");
      EXPECT_EQ(std::filesystem::symlink_status(dir / "away" / "fifo").type(), std::filesystem::file_type::fifo);
      if (!atName && !workFile && saved) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c.at)));
      }
      std::filesystem::remove(path, ec);
      std::filesystem::remove(path + ".tmp~", ec);
    }
}

TEST_F(Forms, StatusBarPartsAndTexts) {
  INITCOMMONCONTROLSEX icc{8, ICC_BAR_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  HWND bar = CreateStatusWindow(0x50000103, "", form->hWnd(), 0);
  ASSERT_NE(bar, 0u);
  std::int32_t parts[] = {120, 214, 374, 500, -1};
  EXPECT_TRUE(SendMessageA(bar, SB_SETPARTS, 5, parts));
  EXPECT_EQ(StatusBarParts(bar), 5);
  EXPECT_TRUE(SendMessageA(bar, SB_SETTEXTA, 3, std::string("\x94\x46")));
  EXPECT_FALSE(SendMessageA(bar, SB_SETTEXTA, 5, std::string("x")));  // no part 5
  EXPECT_EQ(StatusBarText(bar, 3), "\x94\x46");
  RECT r;
  v::GetWindowRect(bar, &r);
  RECT c = v::ClientScreenRect(form->hWnd());
  EXPECT_EQ(r.bottom, c.bottom);
  EXPECT_EQ(r.right - r.left, c.right - c.left);
  form->Move(form->Left(), form->Top(), 500, 300);
  SendMessageA(bar, WM_SIZE, 0, 0);
  v::GetWindowRect(bar, &r);
  c = v::ClientScreenRect(form->hWnd());
  EXPECT_EQ(r.right - r.left, c.right - c.left);
}

TEST_F(Forms, AStatusTextLongerThanItsPartStaysInIt) {
  HWND bar = CreateStatusWindow(0x50000103, "", form->hWnd(), 0);
  std::int32_t parts[] = {60, 160, -1};
  SendMessageA(bar, SB_SETPARTS, 3, parts);
  const vplat::Surface* img = v::PersistentImage(bar);
  ASSERT_NE(img, nullptr);
  auto secondPart = [&] {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < img->height; ++y)
      for (int x = 60; x < 160; ++x) px.push_back(img->At(x, y));
    return px;
  };
  const std::vector<std::uint32_t> empty = secondPart();
  SendMessageA(bar, SB_SETTEXTA, 0, std::string("(1224 , 1008)-(1343 , 1052) WWWWWWWW"));
  EXPECT_EQ(secondPart(), empty);
  // Its own part shows it.
  int ink = 0;
  for (int y = 0; y < img->height; ++y)
    for (int x = 4; x < 56; ++x) ink += (img->At(x, y) & 0xFF) < 0x60;
  EXPECT_GT(ink, 20);
}

// The simple bar shows one text across the whole bar, past the parts' edges;
// the parts keep their texts meanwhile, set or not, and show again as they
// were when the bar shows its parts.
TEST_F(Forms, TheSimpleBarShowsOneTextAcrossTheBarAndThePartsAfterIt) {
  HWND bar = CreateStatusWindow(0x50000103, "", form->hWnd(), 0);
  std::int32_t parts[] = {60, 160, -1};
  SendMessageA(bar, SB_SETPARTS, 3, parts);
  SendMessageA(bar, SB_SETTEXTA, 0, std::string("part 0"));
  const vplat::Surface* img = v::PersistentImage(bar);
  ASSERT_NE(img, nullptr);
  const std::vector<std::uint32_t> withParts = img->px;
  // Dark pixels between the rows of the parts' borders.
  auto inkIn = [&](int x0, int x1) {
    int ink = 0;
    for (int y = 4; y < img->height - 3; ++y)
      for (int x = x0; x < x1; ++x) ink += (img->At(x, y) & 0xFF) < 0x60;
    return ink;
  };
  EXPECT_FALSE(SendMessageA(bar, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(inkIn(64, 150), 0);  // part 1 is empty
  // Its text set while the parts show changes nothing on the bar.
  const std::string line = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  EXPECT_TRUE(SendMessageA(bar, SB_SETTEXTA, SB_SIMPLEID, line));
  EXPECT_EQ(img->px, withParts);
  SendMessageA(bar, SB_SIMPLE, TRUE, 0);
  EXPECT_TRUE(SendMessageA(bar, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(StatusBarText(bar, static_cast<int>(SB_SIMPLEID)), line);
  EXPECT_GT(inkIn(4, 56), 20);    // from the bar's left
  EXPECT_GT(inkIn(64, 150), 20);  // over the parts after the first
  EXPECT_GT(inkIn(166, 240), 20);
  // A part's text is kept, not shown.
  SendMessageA(bar, SB_SETTEXTA, 1, std::string("part 1"));
  EXPECT_EQ(StatusBarText(bar, 1), "part 1");
  const std::vector<std::uint32_t> simple = img->px;
  SendMessageA(bar, SB_SETTEXTA, 1, std::string(""));
  EXPECT_EQ(img->px, simple);
  SendMessageA(bar, SB_SIMPLE, FALSE, 0);
  EXPECT_EQ(img->px, withParts);
  EXPECT_EQ(StatusBarText(bar, static_cast<int>(SB_SIMPLEID)), line);
}

// A status part is drawn again only when its text changes, and then only
// that part: a mark left in each part's picture shows which were drawn.
TEST_F(Forms, AStatusPartIsDrawnAgainOnlyWhenItsTextChanges) {
  HWND bar = CreateStatusWindow(0x50000103, "", form->hWnd(), 0);
  std::int32_t parts[] = {50, 100, 160, 220, -1};
  SendMessageA(bar, SB_SETPARTS, 5, parts);
  for (int i = 0; i < 5; ++i) SendMessageA(bar, SB_SETTEXTA, i, "part " + std::to_string(i));
  v::Surface* img = v::PersistentImage(bar);
  ASSERT_NE(img, nullptr);
  ASSERT_GT(img->width, 240);
  const int lefts[] = {0, 50, 100, 160, 220};
  constexpr std::uint32_t kMark = 0x00FF00FF;  // a colour no part is drawn in
  struct Step {
    int part;
    const char* text;
    bool drawn;
  };
  const Step steps[] = {
      {2, "part 2", false}, {2, "(224 ,8)-(343 ,52)", true}, {2, "(224 ,8)-(343 ,52)", false},
      {0, "part 0", false}, {4, "", true},                   {4, "", false},
  };
  for (const Step& st : steps) {
    for (int x : lefts) img->At(x + 1, img->height / 2) = kMark;
    EXPECT_TRUE(SendMessageA(bar, SB_SETTEXTA, static_cast<WPARAM>(st.part), std::string(st.text)));
    for (int i = 0; i < 5; ++i) {
      const bool kept = img->At(lefts[i] + 1, img->height / 2) == kMark;
      EXPECT_EQ(kept, !(st.drawn && i == st.part)) << "part " << i << " after \"" << st.text << "\" in part " << st.part;
    }
  }
}

// A changed part drawn on its own leaves the bar as drawing all of it again
// does, in its picture and on the screen.
TEST_F(Forms, AChangedStatusPartLooksAsTheWholeBarDrawnAgain) {
  HWND bar = CreateStatusWindow(0x50000103, "", form->hWnd(), 0);
  std::vector<int> edges = {60, 140, 300, 360, -1};
  Form* f = Form::FromHandle(bar);
  ASSERT_NE(f, nullptr);
  f->SetStatusParts(edges);
  const std::string texts[][2] = {{"1", " 120 x45 \xCB\xDF\xB8\xBE\xD9"},
                                  {"2", "(224 \x81\x43" "8)\x81\x5B(343 \x81\x43" "52) WWWWWWWWWWWWWWWW"},
                                  {"2", "(1 ,2)"},
                                  {"1", ""},
                                  {"4", "\x8D\x87\x90\xAC\x8B\x4C\x8D\x86\x90\x94=3  MS UI Gothic"},
                                  {"0", "Draw_007"}};
  for (const auto& t : texts) {
    f->SetStatusText(std::stoi(t[0]), t[1]);
    const std::vector<std::uint32_t> partly = v::PersistentImage(bar)->px;
    DoEvents();
    const v::Surface ref = v::RepaintedScreen();
    EXPECT_EQ(v::Screen().px, ref.px) << "part " << t[0] << " shown on the screen";
    f->SetStatusParts(edges);  // the whole bar drawn again
    EXPECT_EQ(v::PersistentImage(bar)->px, partly) << "part " << t[0];
  }
}

TEST_F(Forms, DroppedFilesReachTheFormThatAcceptsThem) {
  std::vector<std::string> got;
  RegisterProcedure("TESTFORM_DROPFILES", [&](std::int32_t h) {
    UINT n = DragQueryFileA(static_cast<HDROP>(h), 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) got.push_back(DragQueryFile(static_cast<HDROP>(h), i));
  });
  POINT p = At(form, 100, 100);
  v::InjectDropFiles(p.x, p.y, {"/tmp/a.bmp", "/tmp/b.sym"});
  DoEvents();
  ASSERT_EQ(QueuedEventCount(), 1u);
  RunOneEvent();
  EXPECT_EQ(got, (std::vector<std::string>{"\\tmp\\a.bmp", "\\tmp\\b.sym"}));
  // A form without WS_EX_ACCEPTFILES refuses drops.
  DragAcceptFiles(form->hWnd(), FALSE);
  v::InjectDropFiles(p.x, p.y, {"/tmp/c.bmp"});
  DoEvents();
  EXPECT_FALSE(EventQueued());
}

TEST_F(Forms, MousePointerWaitTakesTheCaptureAndArrowReleasesIt) {
  form->SetMousePointer(kPointerWait);
  EXPECT_EQ(v::GetCapture(), form->hWnd());
  form->SetMousePointer(kPointerSizeWE);
  EXPECT_EQ(v::GetWindowCursor(form->hWnd()), v::LoadCursorA(0, v::IDC_SIZEWE));
  form->SetMousePointer(kPointerArrow);
  EXPECT_EQ(v::GetCapture(), 0u);
}

TEST_F(Forms, HaltWritesTheBreakNoticeAndWaitsForAKey) {
  form->SetAutoRedraw(true);
  SetHaltWaits(false);
  Halt(form, "Velmora", 12);
  EXPECT_GT(form->CurrentY(), 0);
  // Waiting: a key typed into the form ends the wait.
  SetHaltWaits(true);
  v::Script s;
  s.Key(v::VK_SPACE, 50);
  v::RunScript(s);
  form->SetFocus();
  Halt(form, "Velmora", 13);
  EXPECT_TRUE(v::ScriptFinished());
  v::StopScript();
  SetHaltWaits(false);
}

TEST_F(Forms, PicturesSaveAsBmpAndLoadBack) {
  const testtmp::TempFolder dir("vforms_pic");
  std::string path = dir / "p.bmp";
  Picture p = Picture::New(5, 3, 0x00FF00);
  p.SetPixel(4, 2, 0x0000FF);
  ASSERT_TRUE(SavePicture(p, path));
  Picture q = LoadPicture(path);
  EXPECT_EQ(q.Width(), 5);
  EXPECT_EQ(q.Height(), 3);
  EXPECT_EQ(q.GetPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(q.GetPixel(4, 2), 0x0000FFu);
  // A missing file and a file that is no picture are run-time errors.
  EXPECT_ANY_THROW(LoadPicture(dir / "none.bmp"));
  FILE* f = std::fopen((dir / "bad.bmp").c_str(), "wb");
  std::fputs("not a bitmap", f);
  std::fclose(f);
  EXPECT_ANY_THROW(LoadPicture(dir / "bad.bmp"));
  EXPECT_FALSE(SavePicture(p, dir / "nofolder/x.bmp"));
}
