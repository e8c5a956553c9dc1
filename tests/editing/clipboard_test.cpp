// Copy and paste of the font-window menu, and the clipboard probe before the
// show.
#include "platform/gdi/gdi32.h"
#include "tests/editing/menu_fixture.h"

using namespace velmora;
using namespace edtest;

namespace {

using Clipboard = Editing;

// Detach gives up the handle, so p's end does not free the bitmap; whoever receives it owns it.
HBITMAP SomeBitmap() {
  vforms::Picture p = vforms::Picture::New(3, 2, 0x00FF00);
  return p.Detach();
}

// The clipboard owns b after this, so a caller must not delete it.
void PutBitmap(HBITMAP b) {
  vforms::OpenClipboard(0);
  vforms::SetClipboardData(vforms::CF_BITMAP, b);
  vforms::CloseClipboard();
}

// Each Menu call with kMenuDismissed shows the menu and chooses nothing, which is enough to run
// the probe. ClipFormat becomes 1 for text, 2 for a bitmap and 0 for neither, and sel23 is enabled
// to match.
TEST_F(Clipboard, TheFirstEnumeratedOfTextAndBitmapWins) {
  const int n = Typed("A");
  // Nothing usable: paste grayed.
  Menu(n, vforms::kMenuDismissed);
  EXPECT_EQ(ClipFormat, 0);
  EXPECT_EQ(PasteReady, 0);
  EXPECT_FALSE(FontWinMenu->Enabled("sel23"));
  // Text first, then a bitmap.
  vforms::OpenClipboard(0);
  // Emptying first makes the order of the two calls below the order of enumeration, which decides
  // the result.
  vforms::EmptyClipboard();
  vforms::SetClipboardText(vforms::CF_TEXT, "x");
  vforms::SetClipboardData(vforms::CF_BITMAP, SomeBitmap());
  vforms::CloseClipboard();
  Menu(n, vforms::kMenuDismissed);
  EXPECT_EQ(ClipFormat, 1);
  EXPECT_EQ(PasteReady, -1);
  EXPECT_TRUE(FontWinMenu->Enabled("sel23"));
  // A bitmap first, then text.
  vforms::OpenClipboard(0);
  vforms::EmptyClipboard();
  vforms::SetClipboardData(vforms::CF_BITMAP, SomeBitmap());
  vforms::SetClipboardText(vforms::CF_TEXT, "x");
  vforms::CloseClipboard();
  Menu(n, vforms::kMenuDismissed);
  EXPECT_EQ(ClipFormat, 2);
  // Held open by another program: nothing to paste.
  vforms::SetClipboardBusy(true);
  // The bitmap and the text are still there, but the probe cannot look. The 2 from the previous
  // show must drop to 0 and not linger.
  Menu(n, vforms::kMenuDismissed);
  vforms::SetClipboardBusy(false);
  EXPECT_EQ(ClipFormat, 0);
  EXPECT_FALSE(FontWinMenu->Enabled("sel23"));
}

// A lone root counts as one character and goes out as text. A text copy must also leave no bitmap
// behind, or a paste elsewhere could pick the wrong format.
TEST_F(Clipboard, OneCharacterCopiesAsTextAnythingElseAsAPictureWithItsMargins) {
  const int one = Typed(J("α"));
  Menu(one, "sel22");
  EXPECT_EQ(vforms::ClipboardText(), J("α"));
  EXPECT_EQ(vforms::IsClipboardFormatAvailable(vforms::CF_BITMAP), FALSE);
  const int root = Typed(J("√"));
  Menu(root, "sel22");
  EXPECT_EQ(vforms::ClipboardText(), J("√"));

  // A fraction is more than one character, so it is copied as a picture. Its size must equal the
  // full window rectangle, borders included, not just the content.
  const int three = Fraction("1", "2");
  RECT r{};
  vplat::GetWindowRect(FormHwnd[three], &r);
  Menu(three, "sel22");
  ASSERT_TRUE(vforms::IsClipboardFormatAvailable(vforms::CF_BITMAP));
  vforms::OpenClipboard(0);
  // The handle still belongs to the clipboard; the test only measures it and must not free it.
  const HANDLE h = vforms::GetClipboardData(vforms::CF_BITMAP);
  vforms::CloseClipboard();
  vplat::BITMAP bm{};
  ASSERT_NE(vplat::GetObjectA(h, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, r.right - r.left);
  EXPECT_EQ(bm.bmHeight, r.bottom - r.top);
  EXPECT_EQ(WorkBmp[0], 0u);  // handed to the clipboard, not kept
}

TEST_F(Clipboard, CopiedTextStopsAtTheFieldsEnd) {
  const int n = Typed("A");
  std::uint8_t* list = ListBytesOf(WinRec[n], 1);
  // The 30 bytes fill the text field of the first element to its end. A copy that looked for a NUL
  // would run on into the bytes after it.
  std::memset(list + kElementHeaderBytes, 'q', 30);  // no NUL in the field
  Menu(n, "sel22");
  EXPECT_EQ(vforms::ClipboardText(), std::string(30, 'q'));
}

// In the second case 27 bytes plus a two-byte character make 29, so the cut falls back to 27. In
// the third, 15 characters of two bytes are 30 bytes, and 14 of them fill the 28 exactly.
TEST_F(Clipboard, PastedTextIsCutTo28BytesOnACharacterBoundary) {
  struct Case {
    std::string clip, want;
    float single;
  } cases[] = {
      {std::string(40, 'a'), std::string(28, 'a'), 1.0f},
      {std::string(27, 'a') + J("あい"), std::string(27, 'a'), 1.0f},  // never a lone lead byte
      {J("あいうえおかきくけこさしすせそ"), J("あいうえおかきくけこさしすせ"), 0.0f},
  };
  const int n = Typed("A");
  for (const Case& c : cases) {
    vforms::PutClipboardText(c.clip);
    // A new window takes the slot that NextWinIdx holds before the paste, so the checks below look
    // there, while n stays the window whose menu is opened.
    const int slot = NextWinIdx;
    Menu(n, "sel23");
    ASSERT_EQ(NextWinIdx, slot + 1);
    EXPECT_EQ(CurWin, slot);
    EXPECT_EQ(+WinRec[slot].Origin, kOriginPaste);
    EXPECT_EQ(GetTextField(Text(slot, 0, 0).Text), c.want);
    EXPECT_EQ(+Text(slot, 0, 0).CharSet, c.single == 1.0f ? 0 : 128);
    EXPECT_EQ(+Header(slot, 0, 0).Kind, kKindTyped);
  }
  EXPECT_EQ(editing::CutPastedText(std::string(40, 'b')).size(), 28u);
}

// Full-width blanks count as blank too. A refused paste gives one beep and leaves the caption and
// the window count alone.
TEST_F(Clipboard, BlankOrEmptyTextPastesNothing) {
  const int n = Typed("A");
  for (const std::string& clip : {std::string("   "), J("　　"), std::string()}) {
    vforms::OpenClipboard(0);
    vforms::EmptyClipboard();
    vforms::SetClipboardText(vforms::CF_TEXT, clip);
    vforms::CloseClipboard();
    // Cleared for each text, so that Beeps counts this paste only.
    vplat::ClearEventLog();
    const int slot = NextWinIdx;
    const std::string caption = Caption();
    Menu(n, "sel23");
    EXPECT_EQ(NextWinIdx, slot);
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(Beeps(), 1);
  }
}

// The bitmap paste is the files subsystem's (its road through this menu is
// tested with it); without its reader the shell's default says so.
TEST_F(Clipboard, ABitmapPasteWithoutItsReaderMakesNothingAndSaysSo) {
  const int n = Typed("A");
  PutBitmap(SomeBitmap());
  vplat::ClearEventLog();
  const int slot = NextWinIdx;
  Menu(n, "sel23");
  EXPECT_EQ(NextWinIdx, slot);
  EXPECT_EQ(PasteReady, 0);
  EXPECT_EQ(vforms::StatusBarText(StatusHwnd[0], 0), J("画像の貼り付け は未実装です"));
}

// The slot at kFontWinLimit belongs to another window. A paste that went ahead would overwrite its
// handle, so the refusal has to come before anything is stored.
TEST_F(Clipboard, PasteIntoAFullWindowTableIsRefused) {
  const int n = Typed("A");
  vforms::PutClipboardText("abc");
  // Set only after Typed, which needs a free slot itself.
  NextWinIdx = kFontWinLimit;
  const int count = WinCount;
  const HWND label = FormHwnd[kFontWinLimit];  // the correction dialog's label window
  vplat::ClearEventLog();
  Menu(n, "sel23");
  EXPECT_EQ(NextWinIdx, kFontWinLimit);
  EXPECT_EQ(WinCount, count);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(FormHwnd[kFontWinLimit], label);
}

TEST_F(Clipboard, PasteLeavesTheBoxCountOfInkWindowZero) {
  // Any nonzero value serves; 7 shows up both a reset to 0 and a count written to the wrong
  // record.
  InkWinRec[0].BoxCount = 7;
  const int n = Typed("A");
  vforms::PutClipboardText("abc");
  Menu(n, "sel23");
  EXPECT_EQ(+InkWinRec[0].BoxCount, 7);
}

}  // namespace
