/*
 * Exercises the emulated clipboard through its Windows-style calls and through the
 * PutClipboardText and ClipboardText helpers. Data follows the Windows sequence: open, empty, set
 * or read, then close, with the emptying call deciding the owner. The state is global, so the
 * fixture resets it around each test and records the bitmap handles that the clipboard gives up.
 * Two callbacks stand in for the system clipboard in the last test.
 */
#include "platform/forms/clipboard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vforms;

namespace {

// Each format returned is passed back to get the next one; 0 both starts the walk and ends it. The
// clipboard must be open, otherwise the first call returns 0 and the list is empty.
std::vector<UINT> Enumerate() {
  std::vector<UINT> out;
  UINT f = 0;
  while ((f = EnumClipboardFormats(f)) != 0) out.push_back(f);
  return out;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClipboard();
    SetClipboardBitmapRelease([this](HANDLE h) { released.push_back(h); });
  }
  void TearDown() override {
    // Both sets of callbacks are removed before the reset. The release callback holds `this`, and
    // the sync callbacks hold references to locals of a test body that has already returned.
    SetClipboardBitmapRelease(nullptr);
    SetSystemClipboardSync(nullptr, nullptr);
    ResetClipboard();
  }
  std::vector<HANDLE> released;
};

}  // namespace

// Formats that were placed come first, in the order of placing, and the synthesized ones follow.
// The order of placing does not affect that second group: with text and bitmap in either order it
// is CF_LOCALE, CF_UNICODETEXT, CF_OEMTEXT, CF_DIB, CF_DIBV5.
TEST_F(Clipboard, EnumeratesInWindowsOrderWithSynthesizedFormats) {
  struct Case {
    std::vector<UINT> set;  // formats placed, in order
    std::vector<UINT> expected;
  } cases[] = {
      {{}, {}},
      {{CF_TEXT}, {CF_TEXT, CF_LOCALE, CF_UNICODETEXT, CF_OEMTEXT}},
      {{CF_OEMTEXT}, {CF_OEMTEXT, CF_LOCALE, CF_UNICODETEXT, CF_TEXT}},
      {{CF_BITMAP}, {CF_BITMAP, CF_DIB, CF_DIBV5}},
      {{CF_TEXT, CF_BITMAP}, {CF_TEXT, CF_BITMAP, CF_LOCALE, CF_UNICODETEXT, CF_OEMTEXT, CF_DIB, CF_DIBV5}},
      {{CF_BITMAP, CF_TEXT}, {CF_BITMAP, CF_TEXT, CF_LOCALE, CF_UNICODETEXT, CF_OEMTEXT, CF_DIB, CF_DIBV5}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(OpenClipboard(0));
    ASSERT_TRUE(EmptyClipboard());
    for (UINT f : c.set) {
      if (f == CF_BITMAP) EXPECT_EQ(SetClipboardData(CF_BITMAP, 0x1234), 0x1234u);
      else EXPECT_TRUE(SetClipboardText(f, "abc"));
    }
    EXPECT_EQ(Enumerate(), c.expected);
    CloseClipboard();
  }
}

TEST_F(Clipboard, NothingWorksWhileTheClipboardIsClosed) {
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_BITMAP, 5), 0u);
  EXPECT_FALSE(SetClipboardText(CF_TEXT, "x"));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), 0u);
  EXPECT_FALSE(CloseClipboard());
}

TEST_F(Clipboard, AnotherHolderMakesOpenFail) {
  // Simulates another program holding the clipboard, so even a first open is refused.
  SetClipboardBusy(true);
  EXPECT_FALSE(OpenClipboard(0));
  PutClipboardText("lost");  // nothing happens
  SetClipboardBusy(false);
  EXPECT_EQ(ClipboardText(), "");
  ASSERT_TRUE(OpenClipboard(10));
  EXPECT_FALSE(OpenClipboard(11));  // held open by window 10
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, OwnershipGoesToTheOpenerOnEmptyAndBitmapsToTheClipboard) {
  ASSERT_TRUE(OpenClipboard(42));
  EXPECT_EQ(GetOpenClipboardWindow(), 42u);
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, 0x500);
  CloseClipboard();
  EXPECT_EQ(GetClipboardOwner(), 42u);
  // Closing does not release the bitmap; it stays with the clipboard until the next
  // EmptyClipboard.
  EXPECT_TRUE(released.empty());

  ASSERT_TRUE(OpenClipboard(7));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), 0x500u);  // reading leaves it the clipboard's
  EXPECT_EQ(GetClipboardOwner(), 42u);            // opening alone changes no owner
  EmptyClipboard();                               // the clipboard drops its bitmap
  EXPECT_EQ(released, (std::vector<HANDLE>{0x500}));
  EXPECT_EQ(GetClipboardOwner(), 7u);
  CloseClipboard();
}

TEST_F(Clipboard, TextFallsBackBetweenAnsiAndOemText) {
  const std::string kana = "\x83\x65\x83\x4C";  // テキ
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  SetClipboardText(CF_OEMTEXT, kana);
  std::string t;
  EXPECT_TRUE(GetClipboardText(CF_TEXT, t));
  EXPECT_EQ(t, kana);
  CloseClipboard();
  EXPECT_EQ(ClipboardText(), kana);

  PutClipboardText("hello");
  EXPECT_EQ(ClipboardText(), "hello");
  // The helper opens and closes the clipboard itself and leaves no owner window. The text it
  // stores replaces the earlier CF_OEMTEXT, so CF_TEXT is now the first format.
  EXPECT_EQ(GetClipboardOwner(), 0u);
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  CloseClipboard();
}

TEST_F(Clipboard, SystemClipboardStaysInStepWithText) {
  std::vector<std::string> published;
  std::string outside;
  bool outsideChanged = false;
  // The first callback receives text that the program puts on the clipboard. The second is asked
  // for outside text and returns true only when there is something new; clearing the flag makes it
  // report each change once.
  SetSystemClipboardSync([&](const std::string& t) { published.push_back(t); },
                         [&](std::string& t) {
                           if (!outsideChanged) return false;
                           outsideChanged = false;
                           t = outside;
                           return true;
                         });
  PutClipboardText("mine");
  EXPECT_EQ(published, (std::vector<std::string>{"mine"}));
  // Reading alone publishes nothing.
  EXPECT_EQ(ClipboardText(), "mine");
  EXPECT_EQ(published.size(), 1u);
  // Another program copies text: the next open sees it.
  outside = "theirs";
  outsideChanged = true;
  EXPECT_EQ(ClipboardText(), "theirs");
}
