// Font windows on the main form: typed text, the work picture, layout,
// generated names, refusals and the auto-redraw rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "platform/core/clock.h"
#include "platform/core/eventlog.h"
#include "platform/core/kernel32.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/gdi/gdi32.h"
#include "tests/support/program_start.h"
#include "tests/support/screenshot_file.h"
#include "tests/support/window_lists.h"

using namespace velmora;

namespace {

constexpr const char* kTextKind = "\x83\x65\x83\x4C\x83\x58\x83\x67";  // テキスト

// Every test drives the program's global tables (WinRec, Forms, FormHwnd, Bmp) directly, so the
// fixture has to rebuild them before a test and release them after it. The first font window a
// test makes takes number 15. In a record, States[0] holds the original state and States[1] the
// current one.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.emplace("fontwin_window_");
    progstart::ResetHeadless(FONTWIN_RESOURCE_DIR);
    progstart::SetWindowDefaults();
    CurWin = 15;
    progstart::LoadMainForm(20, 20, 900, 640);
    progstart::LoadTextPanel();
  }
  // Font windows go before the forms are reset, and the clock returns to real time so that later
  // tests in the process do not inherit the virtual one. The work directory is removed last.
  void TearDown() override {
    progstart::ReleaseFontWindows();
    vforms::ResetForms();
    vplat::UseVirtualClock(false);
    work_.reset();
  }
  // Takes the same path as a user's entry: the text goes into Edits[9], then the submit routine
  // reads it from there. Nothing is returned, so callers judge success by NextWinIdx.
  void Type(const std::string& text) {
    Edits[9]->SetText(text);
    SubmitTextInput();
  }
  // Reads the first element of the list only. Txt skips that element's header, so its result has
  // meaning only when the first element is text.
  static ElementHeader Hdr(int win, int state) { return ReadHeaderBytes(ListBytesOf(WinRec[win], state)); }
  static TextElement Txt(int win, int state) {
    return ReadTextBytes(ListBytesOf(WinRec[win], state) + kElementHeaderBytes);
  }
  // A pixel of a window's client area as the screen shows it.
  static std::uint32_t ScreenAt(int win, int x, int y) {
    POINT p{x, y};
    vplat::ClientToScreen(FormHwnd[win], &p);
    // The mask drops the top byte, leaving red in bits 16 to 23 and blue in the lowest eight, so
    // white compares as 0xFFFFFF.
    return vplat::Screen().At(p.x, p.y) & 0xFFFFFF;
  }
  // Pixels of a window on the screen that are not white.
  static int InkOf(int win) {
    int n = 0;
    for (int y = 0; y < Forms[win]->Height(); ++y)
      for (int x = 0; x < Forms[win]->Width(); ++x) n += ScreenAt(win, x, y) != 0xFFFFFF;
    return n;
  }
  static int Beeps() {
    int n = 0;
    // A beep with other arguments is not counted, so the tests check the kind of beep as well as
    // the number.
    for (const auto& e : vplat::EventsOf(vplat::EventKind::Beep)) n += e.a == 3560 && e.b == 500;
    return n;
  }

  std::string Dir() const { return work_->path().string(); }

  // Optional because the directory is made in SetUp and must be destroyed at a chosen point in
  // TearDown, not with the fixture object.
  std::optional<progstart::TempWorkDir> work_;
};

}  // namespace

TEST_F(WindowTest, TypedTextBecomesAFontWindowRightOfThePanel) {
  Type("y=ax+b");
  ASSERT_EQ(NextWinIdx, 16);
  ASSERT_EQ(CurWin, 15);
  const FontWindowRecord& r = WinRec[15];
  EXPECT_EQ(r.Origin, kOriginTextEntry);
  EXPECT_EQ(r.TypeBits, 1);
  // The unary plus passes a temporary value, so the macro binds no reference to the record's field
  // itself.
  EXPECT_EQ(+r.ElementCount, 1);
  // One text element takes 93 bytes, header included.
  EXPECT_EQ(+r.ListBytes, 93);
  EXPECT_EQ(GetTextField(r.FileName), "Symbol260102_000");
  EXPECT_EQ(GetTextField(r.ContentText), kTextKind);
  // The name fills indices 0 to 15 and a zero byte ends it. The blank at index 42 shows that the
  // rest of the field is not zeroed.
  EXPECT_EQ(r.FileName[16], '\0');
  EXPECT_EQ(r.FileName[42], ' ');
  const ElementHeader h = Hdr(15, 0);
  EXPECT_EQ(h.Kind, kKindTyped);
  EXPECT_EQ(+h.X, 0);
  EXPECT_EQ(+h.Y, 0);
  // These loose bounds hold for whatever font the system substitutes. The exact size is checked
  // only when the known italic file is the one resolved.
  EXPECT_GT(+h.W, 40);
  EXPECT_GT(+h.H, 8);
  // Times New Roman is Liberation Serif (fonts-liberation2 2.1.5) through
  // resources/fonts.conf: the ink of "y=ax+b" in italic at 22 pixels.
  if (vplat::ResolvedFontFile("Times New Roman", 400, true).find("LiberationSerif-Italic") != std::string::npos) {
    EXPECT_EQ(+h.W, 66);
    EXPECT_EQ(+h.H, 18);
  }
  EXPECT_EQ(+h.W, +r.States[0].ContentW);
  EXPECT_EQ(+h.H, +r.States[0].ContentH);
  // A new window starts with the same list bytes in its original and its current state.
  EXPECT_EQ(0, std::memcmp(ListBytesOf(r, 0), ListBytesOf(r, 1), 93));
  const TextElement t = Txt(15, 0);
  EXPECT_EQ(GetTextField(t.Text), "y=ax+b");
  EXPECT_EQ(GetTextField(t.Face), "Times New Roman");
  EXPECT_EQ(+t.FontSize, 22.0f);
  EXPECT_EQ(+t.Italic, 1);
  EXPECT_EQ(t.CharSet, 0);
  // Margins of 2 round the content, at (224, 8) of the main form's client area.
  vforms::Form* f = Forms[15];
  ASSERT_NE(f, nullptr);
  // With content of 66 x 18 this gives a window of 70 x 22.
  EXPECT_EQ(f->Width(), h.W + 4);
  EXPECT_EQ(f->Height(), h.H + 4);
  EXPECT_EQ(f->Left(), 224);
  EXPECT_EQ(f->Top(), 8);
  EXPECT_EQ(+r.States[1].InsetX, 2);
  EXPECT_EQ(+r.States[1].InsetCopyY, 2);
  RECT wr{}, mr{};
  vplat::GetWindowRect(FormHwnd[15], &wr);
  vplat::GetWindowRect(FormHwnd[0], &mr);
  // The record measures from the outer corner of the main form, whereas Left and Top count from
  // its client area. That is why WinTop exceeds 8 although Top is 8.
  EXPECT_EQ(+r.WinLeft, wr.left - mr.left);
  EXPECT_GT(+r.WinTop, 8);  // the main form's frame and caption are included
  EXPECT_EQ(+r.WinWidth, h.W + 4);
  EXPECT_GT(InkOf(15), 20);
  EXPECT_EQ(Forms[0]->Caption(), "Main:1");
  EXPECT_EQ(FontRecent[0], 15);
  EXPECT_EQ(Edits[9]->Text(), "y=ax+b");  // the text stays in the entry
  EXPECT_EQ(Bmp[21].Width(), +h.W);        // the element's picture stays for the caller

  Type("y=ax+b");  // Enter again: another window at the same place
  EXPECT_EQ(NextWinIdx, 17);
  EXPECT_EQ(GetTextField(WinRec[16].FileName), "Symbol260102_001");
  EXPECT_EQ(Forms[16]->Left(), 224);
  EXPECT_EQ(Forms[0]->Caption(), "Main:2");
  EXPECT_EQ(FontRecent[0], 16);
  EXPECT_EQ(FontRecent[1], 15);
}

// A double-byte text switches the whole font choice: size 16, upright, character set 128
// (SHIFTJIS_CHARSET), where single-byte text gets 22, italic and set 0.
TEST_F(WindowTest, DoubleByteTextIsSetInMincho) {
  Type("\x82\xA0\x82\xA2\x82\xA4");  // あいう
  ASSERT_EQ(NextWinIdx, 16);
  const TextElement t = Txt(15, 0);
  EXPECT_EQ(GetTextField(t.Face), cp932::kMincho);
  EXPECT_EQ(+t.FontSize, 16.0f);
  EXPECT_EQ(t.CharSet, 128);
  EXPECT_EQ(+t.Italic, 0);
  EXPECT_GT(InkOf(15), 20);
}

TEST_F(WindowTest, EmptyAndBlankTextAreRefusedWithTheBeep) {
  // Nothing, three single-byte spaces and two double-byte spaces. Each is refused once, which
  // makes the three beeps counted after the loop.
  for (const char* text : {"", "   ", "\x81\x40\x81\x40"}) {
    Type(text);
    EXPECT_EQ(NextWinIdx, 15) << text;
  }
  EXPECT_EQ(Beeps(), 3);
  EXPECT_EQ(Forms[15], nullptr);
  EXPECT_EQ(WinRec[15].Origin, 0);  // the record is not touched
  EXPECT_EQ(+WinRec[15].States[0].ListHeap, 0);
}

TEST_F(WindowTest, LineGraphicsGetTheirWindowSizes) {
  // Sizes include the clear space round the drawing. A horizontal bar covers x 4 to 19 on row 4,
  // so 4 + 16 + 4 = 24 and 4 + 1 + 4 = 9. The root has margins of 2: 37 + 4 = 41.
  struct Case {
    std::string text;
    int kind, w, h;
  } cases[] = {{"-", kKindHorizontalBar, 24, 9},
               {std::string(cp932::kHBar), kKindHorizontalBar, 24, 9},
               {"|", kKindVerticalBar, 9, 24},
               {std::string(cp932::kRoot), kKindSquareRoot, 41, 22}};
  int win = 15;
  for (const Case& c : cases) {
    Type(c.text);
    // Stops the test on a refusal, because the lines below dereference Forms[win]. The cases must
    // stay in this order, since the checks after the loop name windows 15 to 18.
    ASSERT_EQ(NextWinIdx, win + 1) << c.text;
    EXPECT_EQ(Hdr(win, 1).Kind, c.kind) << c.text;
    EXPECT_EQ(Hdr(win, 1).Thickness, 1) << c.text;
    EXPECT_EQ(Forms[win]->Width(), c.w) << c.text;
    EXPECT_EQ(Forms[win]->Height(), c.h) << c.text;
    if (c.kind == kKindHorizontalBar) {  // the whole top row, both ends drawn
      EXPECT_EQ(ScreenAt(win, 4, 4), 0u);
      EXPECT_EQ(ScreenAt(win, 4 + 15, 4), 0u);
      EXPECT_EQ(ScreenAt(win, 4 + 15, 5), 0xFFFFFFu);
      EXPECT_EQ(ScreenAt(win, 3, 4), 0xFFFFFFu);
    }
    ++win;
  }
  EXPECT_EQ(WinRec[15].HBarCount, 1);
  // Both bars give the same window, but the stored font size still follows the typed character: 22
  // for the single-byte one, 16 for the double-byte one.
  EXPECT_EQ(+Txt(15, 0).FontSize, 22.0f);  // single-byte "-"
  EXPECT_EQ(+Txt(16, 0).FontSize, 16.0f);
  EXPECT_EQ(WinRec[17].VBarCount, 1);
  EXPECT_EQ(WinRec[18].RootCount, 1);
  // The root's picture: the template polyline, its final pixel (36, 0) left white.
  EXPECT_EQ(ScreenAt(18, 2 + 36, 2 + 0), 0xFFFFFFu);
  // Content pixel (35, 0) lies at (37, 2) once the margins of 2 are added.
  EXPECT_EQ(ScreenAt(18, 2 + 35, 2 + 0), 0u);
  EXPECT_EQ(ScreenAt(18, 2 + 0, 2 + 11), 0u);

}

TEST_F(WindowTest, WindowNumbersStopBeforeTheReservedOnes) {
  // Setting the counter by hand reaches the limit without making over a thousand windows. 1400 is
  // refused and leaves the counter alone; 1399 is the last number given out.
  NextWinIdx = 1400;
  Type("x");
  EXPECT_EQ(NextWinIdx, 1400);
  EXPECT_EQ(Forms[1400], nullptr);
  EXPECT_EQ(Beeps(), 1);
  // Must hold before back() is called, which is undefined on an empty log.
  ASSERT_FALSE(vforms::UiLog().empty());
  EXPECT_EQ(vforms::UiLog().back().Get("title"), "\x8b\xd6\x8e\x7e");  // 禁止
  NextWinIdx = 1399;
  Type("x");
  EXPECT_EQ(NextWinIdx, 1400);
}

TEST_F(WindowTest, WindowFromTheWorkPictureOfCharacterBoxes) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"x", 0, 0, 20, 30},
                                        {std::string(cp932::kRoot), 30, 0, 60, 40},
                                        {std::string(cp932::kHBar), 0, 45, 90, 8}}));
  // The scale has to be set before rendering, which uses it to draw the list and leaves the
  // resulting size in ListW and ListH.
  ScaleX = ScaleY = 0.8f;
  ASSERT_TRUE(RenderFontWindow());
  // Copied first, so that the checks do not depend on what window creation leaves in these
  // globals.
  const int w = ListW, h = ListH;
  ASSERT_TRUE(CreateWindowFromWorkBitmap());
  EXPECT_EQ(NextWinIdx, 16);
  EXPECT_EQ(CurWin, 15);
  // Creation from the work picture uses up both bitmaps, unlike typed text, which leaves Bmp[21]
  // filled.
  EXPECT_TRUE(Bmp[20].Empty());
  EXPECT_TRUE(Bmp[21].Empty());
  EXPECT_EQ(Forms[15]->Width(), w + 4);
  EXPECT_EQ(Forms[15]->Height(), h + 4);
  EXPECT_EQ(+WinRec[15].States[1].ContentW, w);
  EXPECT_EQ(WinRec[15].Origin, kOriginCharBoxes);
  EXPECT_GT(InkOf(15), 50);
  // A screenshot of the window with a character, a root and a bar.
  ASSERT_TRUE(vplat::SaveScreenshot(Dir() + "/boxes.png"));
  // An empty answer means that the saved file and the screen agree.
  EXPECT_EQ(testshot::DiffersFromScreen(Dir() + "/boxes.png"), "");
}

TEST_F(WindowTest, ShowingAPictureSwitchesAutoRedrawByArea) {
  Type("x");
  CurWin = 15;
  struct Case {
    int w, h;
    bool on;
  } cases[] = {{96, 96, false}, {97, 96, true}, {150, 150, true}, {80, 80, false}};
  // The switch lies between 96 x 96 = 9216 and 97 x 96 = 9312 picture pixels. The last case comes
  // after two large ones to show that auto-redraw is also turned off again.
  for (const Case& c : cases) {
    // ShowFontWindowBitmap takes its input from these globals, so the size and the picture must be
    // set together before the call.
    ListW = c.w;
    ListH = c.h;
    Bmp[20] = vforms::Picture::New(c.w, c.h, 0x000000);
    ShowFontWindowBitmap();
    EXPECT_EQ(Forms[15]->Width(), c.w + 4);
    EXPECT_EQ(Forms[15]->AutoRedraw(), c.on) << c.w << "x" << c.h;
    EXPECT_EQ(+WinRec[15].States[1].ContentW, c.w);
    EXPECT_EQ(ScreenAt(15, 2, 2), 0u);  // the picture inside the margins
    EXPECT_EQ(ScreenAt(15, 1, 1), 0xFFFFFFu);
  }
}

TEST_F(WindowTest, StateCopiesKeepTheCurrentList) {
  Type("x");
  FontWindowRecord& r = WinRec[15];
  // Saved to show that copying a state leaves the current list's handle and data alone while the
  // other fields follow.
  const auto heap = +r.States[1].ListHeap, data = +r.States[1].ListData;
  r.States[0].StateFlag = 7;
  r.States[0].InkColorRef = 0x123456;
  // Selects the state that is copied over the current one.
  SubIdx = 0;
  CopyStateToCurrent();
  EXPECT_EQ(+r.States[1].ListHeap, heap);
  EXPECT_EQ(+r.States[1].ListData, data);
  EXPECT_EQ(r.States[1].StateFlag, 7);
  // Makes the current colour differ, so the next check can only pass if the original was really
  // brought back.
  r.States[1].InkColorRef = 0x00FF00;
  RestoreOriginalState();
  EXPECT_EQ(+r.States[1].InkColorRef, 0x123456);
  LoadWindowColors();
  EXPECT_EQ(InkColor, 0x123456);
  EXPECT_EQ(SavedInkColor, 0x123456);
}

namespace {

// Replaces the lists of window 15. The count and type bits must describe the bytes given, as they
// are passed on as they stand.
void SetLists(const std::vector<std::uint8_t>& list, int count, std::uint8_t typeBits) {
  progstart::SetWindowLists(15, list, count, typeBits);
}

}  // namespace

TEST_F(WindowTest, ScreenshotOfAWindowWithEveryElementKind) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"a", 0, 0, 20, 30},
                                        {"\x82\xA0", 24, 0, 30, 30},
                                        {std::string(cp932::kRoot), 58, 0, 50, 36},
                                        {std::string(cp932::kHBar), 0, 40, 110, 8},
                                        {std::string(cp932::kVBar), 112, 0, 8, 48}}));
  // Copies the five text elements out before SetLists replaces the lists they live in.
  std::vector<std::uint8_t> list(ListBytesOf(WinRec[15], 0), ListBytesOf(WinRec[15], 0) + 5 * 93);
  // A 4 x 2 picture of red and blue halves, drawn 8 x 4 at (0, 52).
  std::vector<std::uint8_t> image(BitmapElementLength(4, 2));
  ElementHeader h{};
  h.Type = kTypeBitmap;
  // The length covers the whole element: header, bitmap head and pixels.
  h.Length = static_cast<std::int32_t>(image.size());
  h.Y = 52;
  h.W = 8;
  h.H = 4;
  h.Kind = kKindImageFile;
  WriteHeaderBytes(h, image.data());
  BitmapElement b{};
  b.Width = 4;
  b.Height = 2;
  WriteBitmapHeadBytes(b, image.data() + kElementHeaderBytes);
  for (int i = 0; i < 8; ++i) {
    std::uint8_t* p = image.data() + kBitmapPixelOffset + 3 * i;
    // Pixels 0, 1, 4 and 5 are red. Both rows are alike, so the result does not depend on whether
    // rows run upwards or downwards, and 4 x 3 = 12 bytes a row needs no padding.
    const bool red = i % 4 < 2;
    p[0] = red ? 0 : 255;  // blue
    p[1] = 0;
    p[2] = red ? 255 : 0;  // red
  }
  list.insert(list.end(), image.begin(), image.end());
  SetLists(list, 6, kTypeText | kTypeBitmap);
  // Without scaling, the box coordinates above are also the screen coordinates checked below.
  ASSERT_TRUE(RenderFontWindowUnscaled());
  ASSERT_TRUE(CreateWindowFromWorkBitmap());
  // A window holding an image gets no margin.
  EXPECT_EQ(+WinRec[15].States[1].InsetX, 0);
  EXPECT_EQ(GetTextField(WinRec[15].ContentText),
            "\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC6\x83\x43\x83\x81\x81\x5B\x83\x57");  // テキストとイメージ
  EXPECT_EQ(GetTextField(WinRec[15].FileName).substr(0, 6), "SymIma");
  EXPECT_EQ(ScreenAt(15, 0, 52), 0x00FF0000u);   // red, the picture's left half
  EXPECT_EQ(ScreenAt(15, 6, 54), 0x000000FFu);   // blue, its right half (7 x 3 drawn: 3.5 rounds to 4, past it)
  EXPECT_EQ(ScreenAt(15, 112, 10), 0u);         // the vertical bar
  EXPECT_EQ(ScreenAt(15, 111, 10), 0xFFFFFFu);
  // The size follows what is drawn, not the boxes: the vertical bar is one pixel at x 112, giving
  // 113, though its box ends at 120. The picture's three rows from 52 give 55.
  EXPECT_EQ(Forms[15]->Width(), 113);
  EXPECT_EQ(Forms[15]->Height(), 55);
  EXPECT_EQ(ScreenAt(15, 50, 40), 0u);          // the horizontal bar
  int ink = 0;
  // Covers just the first two boxes, 24 + 30 = 54 wide and 30 high, and stops short of the root at
  // x 58.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 54; ++x) ink += ScreenAt(15, x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 40);  // the two characters
  ASSERT_TRUE(vplat::SaveScreenshot(Dir() + "/every_kind.png"));
  EXPECT_EQ(testshot::DiffersFromScreen(Dir() + "/every_kind.png"), "");
}

TEST_F(WindowTest, InkWindowsTakeTheirNumbersInTheDrawingWindow) {
  vforms::FormDescription draw;
  draw.name = "INPWND";
  draw.width = 500;
  draw.height = 400;
  // The fixture loads no drawing window, so one is put in slot 1 first; the ink windows become its
  // children.
  Forms[1] = vforms::Form::Load(draw);
  FormHwnd[1] = Forms[1]->hWnd();
  Forms[1]->Show();
  InkCaption = "Ink:";
  ASSERT_TRUE(LoadInkWindowForm());
  ASSERT_TRUE(LoadInkWindowForm());
  // Ink windows count from 0, so two loads take 0 and 1 while the caption shows the count, 2.
  EXPECT_EQ(CurInkWin, 1);
  EXPECT_EQ(NextInkWinIdx, 2);
  EXPECT_EQ(Forms[1]->Caption(), "Ink:2");
  EXPECT_EQ(InkRecent[0], 1);
  EXPECT_EQ(InkRecent[1], 0);
  EXPECT_EQ(vplat::GetParent(InkFormHwnd[1]), FormHwnd[1]);
  EXPECT_EQ(InkForms[1]->BackColor(), 0x404040u);
  NextInkWinIdx = 1501;
  EXPECT_FALSE(LoadInkWindowForm());
  EXPECT_EQ(Beeps(), 1);
}
