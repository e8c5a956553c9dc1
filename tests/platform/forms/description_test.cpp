/*
 * Checks the parsers that turn form and menu text into descriptions, and the loaders that find
 * such text by name in the resource directory. Parsing returns an empty optional on bad text and
 * fills a DescriptionError with a message and a line, while loading a name that does not exist
 * throws. Most cases are short inline texts; the loader tests read files from the test directory,
 * and the last test parses the program's own forms and menus. The resource directory is global, so
 * it must be set before anything is loaded by name.
 */
#include "platform/forms/description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/cp932.h"

using namespace vforms;

namespace {

// Constructing one points the loaders at the test directory, so it has to come before the first
// load in a test.
struct ResourceDirGuard {
  ResourceDirGuard() { SetResourceDir(VFORMS_TEST_DIR); }
};

}  // namespace

TEST(FormDescription, LoadsFormPropertiesAndControlsByName) {
  ResourceDirGuard g;
  FormDescription d = LoadFormDescription("testform");  // letter case of the name does not matter
  EXPECT_EQ(d.name, "TESTFORM");
  EXPECT_EQ(d.caption, vplat::Utf8ToCp932("テスト フォーム"));
  EXPECT_EQ(d.caption.substr(0, 2), "\x83\x65");  // テ in CP932
  EXPECT_EQ(d.border, BorderStyle::Fixed);
  EXPECT_EQ(d.Style(), ws::kCaption | ws::kSysMenu | ws::kMinimizeBox);
  EXPECT_EQ(d.exStyle, ws::kExAcceptFiles);
  EXPECT_EQ(d.left, 100);
  EXPECT_EQ(d.top, 80);
  EXPECT_EQ(d.width, 400);
  EXPECT_EQ(d.height, 300);
  EXPECT_EQ(d.backColor, 0xF3F3F3u);
  EXPECT_TRUE(d.autoRedraw);
  EXPECT_EQ(d.font.face, "MS UI Gothic");
  EXPECT_EQ(d.font.points, 16);
  // Asserted rather than expected, because the lines below index into the vector.
  ASSERT_EQ(d.controls.size(), 8u);
  // Tab order: explicit indices first, the rest in description order.
  EXPECT_EQ(d.controls[0].name, "EDIT3");
  EXPECT_EQ(d.controls[1].name, "EDIT5");
  EXPECT_EQ(d.controls[2].name, "BUTTON4");
  EXPECT_EQ(d.controls[3].name, "GROUP1");
  // Lookup by name ignores letter case: "edit5" finds EDIT5. A name that is not there gives a null
  // pointer, as the last check of this test shows.
  const ControlDescription* e5 = d.Control("edit5");
  ASSERT_NE(e5, nullptr);
  EXPECT_EQ(e5->kind, ControlKind::Edit);
  EXPECT_EQ(e5->style, ws::kEsNumber);
  EXPECT_FALSE(e5->visible);
  const ControlDescription* e3 = d.Control("EDIT3");
  EXPECT_EQ(e3->style, ws::kEsAutoHScroll | ws::kEsNoHideSel);
  EXPECT_EQ(e3->exStyle, ws::kExClientEdge);
  // A control's font and back colour are optional, so the font is checked for presence before it
  // is read.
  ASSERT_TRUE(e3->font.has_value());
  EXPECT_EQ(e3->font->face, vplat::Utf8ToCp932("ＭＳ Ｐゴシック"));
  EXPECT_EQ(*e3->backColor, 0xFFFFFFu);
  const ControlDescription* b4 = d.Control("BUTTON4");
  EXPECT_EQ(b4->caption, vplat::Utf8ToCp932("作　成"));
  EXPECT_EQ(b4->left, 20);
  EXPECT_EQ(b4->top, 200);
  EXPECT_EQ(b4->width, 78);
  EXPECT_EQ(b4->height, 24);
  EXPECT_TRUE(d.Control("RADIO1")->value);
  EXPECT_FALSE(d.Control("RADIO2")->value);
  EXPECT_EQ(d.Control("PICTURE1")->kind, ControlKind::Picture);
  EXPECT_EQ(d.Control("NOSUCH"), nullptr);
}

// The border picks the base window style and other properties adjust it: `controlbox false` takes
// WS_SYSMENU away from a fixed border. An explicit `style` line replaces the border's style
// instead of adding to it, so the sizable case ends with just the three flags listed. Only the
// tool border sets an extended style here.
TEST(FormDescription, BorderStylesGiveWindowsStyles) {
  struct Case {
    const char* text;
    DWORD style;
    DWORD exStyle;
  } cases[] = {
      {"form A\nborder sizable\nend\n", ws::kOverlappedWindow, 0},
      {"form A\nborder fixed\nend\n", ws::kCaption | ws::kSysMenu, 0},
      {"form A\nborder fixed\ncontrolbox false\nend\n", ws::kCaption, 0},
      {"form A\nborder none\nend\n", ws::kPopup, 0},
      {"form A\nborder tool\nend\n", ws::kCaption | ws::kSysMenu, ws::kExToolWindow},
      {"form A\nborder sizable\nstyle WS_CAPTION WS_SYSMENU WS_MINIMIZEBOX\nend\n",
       ws::kCaption | ws::kSysMenu | ws::kMinimizeBox, 0},
  };
  for (const auto& c : cases) {
    auto d = ParseFormDescription(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->Style(), c.style) << c.text;
    EXPECT_EQ(d->exStyle, c.exStyle) << c.text;
  }
}

TEST(FormDescription, MalformedTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"", 0},
      {"menu X\nend\n", 1},
      {"form A\nposition 1\nend\n", 2},
      {"form A\nsize 10 x\nend\n", 2},
      {"form A\nsize 10 99999\nend\n", 2},
      {"form A\ncaption \"open\nend\n", 2},
      {"form A\nbackcolor &H1000000\nend\n", 2},
      {"form A\nwobble 3\nend\n", 2},
      {"form A\ncontrol B1 spinner\nend\nend\n", 2},
      {"form A\ncontrol B1 button\nposition 1 2\n", 3},
      {"form A\ncontrol B1 button\nend\ncontrol b1 edit\nend\nend\n", 4},
      {"form A\nstyle WS_NOTHING\nend\n", 2},
      {"form A\nend\nform B\n", 3},
      {"form A\n", 1},
      // Font sizes that compare false with every bound.
      {"form A\nfont \"Arial\" nan\nend\n", 2},
      {"form A\nfont \"Arial\" -nan\nend\n", 2},
      {"form A\nfont \"Arial\" inf\nend\n", 2},
      {"form A\ncontrol L label\nfont \"Arial\" NAN\nend\nend\n", 3},
  };
  for (const auto& c : cases) {
    // A new error object for each case, so a message or line left by the case before cannot
    // satisfy the checks.
    DescriptionError e;
    EXPECT_FALSE(ParseFormDescription(c.text, &e)) << c.text;
    EXPECT_FALSE(e.message.empty()) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text << " -> " << e.message;
  }
}

TEST(FormDescription, QuotedTextsKeepQuotesAndHashes) {
  // Outside quotes `#` starts a comment; inside them it is plain text, and a doubled quote stands
  // for one quote character.
  auto d = ParseFormDescription("form A  # comment\ncaption \"a \"\"b\"\" # c\"\nend\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->caption, "a \"b\" # c");
}

TEST(FormDescription, MissingDescriptionIsARunTimeError) {
  ResourceDirGuard g;
  EXPECT_ANY_THROW(LoadFormDescription("NOSUCHFORM"));
  EXPECT_ANY_THROW(LoadMenuDescription("NOSUCHMENU"));
}

TEST(MenuDescription, NestsPopupsAndKeepsNamesAndStates) {
  ResourceDirGuard g;
  MenuDescription m = LoadMenuDescription("TestMenu");
  // The menu's own name is turned to upper case, while entry names such as "sel" keep the case
  // they were written in.
  EXPECT_EQ(m.name, "TESTMENU");
  ASSERT_EQ(m.popups.size(), 2u);
  const auto& sel = m.popups[0];
  EXPECT_EQ(sel.name, "sel");
  ASSERT_EQ(sel.children.size(), 5u);
  EXPECT_EQ(sel.children[0].kind, MenuItemKind::Popup);
  EXPECT_EQ(sel.children[0].children[0].name, "sel10");
  EXPECT_EQ(sel.children[0].children[0].id, 256);
  EXPECT_EQ(sel.children[0].children[0].caption, vplat::Utf8ToCp932("上書き保存(&S)"));
  EXPECT_EQ(sel.children[0].children[1].kind, MenuItemKind::Separator);
  EXPECT_EQ(sel.children[1].name, "sep1");
  // Follows three levels of children below the first popup, so the checked state is tested on a
  // deeply nested entry.
  const auto& sel411 = sel.children[4].children[0].children[0];
  EXPECT_EQ(sel411.name, "sel411");
  EXPECT_TRUE(sel411.checked);
  EXPECT_FALSE(m.popups[1].children[1].enabled);
}

TEST(MenuDescription, MalformedMenusAreRefused) {
  const char* cases[] = {
      "menu M\nitem a \"x\"\nend\n",                          // items need a popup around them
      "menu M\npopup p \"\"\nitem a \"x\"\nitem a \"y\"\nend\nend\n",  // duplicate name
      "menu M\npopup p \"\"\nitem a\nend\nend\n",             // no caption
      "menu M\npopup p \"\"\nitem a \"x\" bold\nend\nend\n",  // unknown flag
      "menu M\npopup p \"\"\nitem a \"x\"\n",                 // no end
  };
  for (const char* c : cases) {
    DescriptionError e;
    EXPECT_FALSE(ParseMenuDescription(c, &e)) << c;
    EXPECT_FALSE(e.message.empty()) << c;
  }
}

// A menu of `depth` popups each inside the one before, the innermost holding
// one item.
std::string NestedMenu(int depth) {
  // Writes one statement per line, so popup `p<i>` stands on line i + 2. Each popup gets its own
  // `end` and the menu takes the last one; depth 2 gives four opening lines and three `end` lines.
  std::string t = "menu M\n";
  for (int i = 0; i < depth; ++i) t += "popup p" + std::to_string(i) + " \"\"\n";
  t += "item leaf \"x\"\n";
  for (int i = 0; i < depth; ++i) t += "end\n";
  return t + "end\n";
}

TEST(MenuDescription, NestingIsLimitedWithAClearError) {
  auto ok = ParseMenuDescription(NestedMenu(32));
  ASSERT_TRUE(ok);
  const MenuItemDescription* it = &ok->popups[0];
  // The pointer starts at the first popup, so 31 steps down reach the 32nd, the innermost one that
  // holds the leaf.
  for (int i = 1; i < 32; ++i) it = &it->children[0];
  ASSERT_EQ(it->children.size(), 1u);
  EXPECT_EQ(it->children[0].name, "leaf");

  DescriptionError e;
  EXPECT_FALSE(ParseMenuDescription(NestedMenu(33), &e));
  EXPECT_EQ(e.message, "popups nested deeper than 32 levels");
  EXPECT_EQ(e.line, 34);  // the 33rd popup
  // Once a stack overflow.
  EXPECT_FALSE(ParseMenuDescription(NestedMenu(20000), &e));
  EXPECT_EQ(e.message, "popups nested deeper than 32 levels");
}

TEST(MenuDescription, NamesAreUniqueAcrossPopupsWithoutRegardToCase) {
  // Many entries: the check once compared every name with every other.
  std::string t = "menu M\npopup top \"\"\n";
  for (int i = 0; i < 40000; ++i) t += "item n" + std::to_string(i) + " \"x\"\n";
  t += "popup inner \"\"\nitem N123 \"y\"\nend\nend\nend\n";
  DescriptionError e;
  EXPECT_FALSE(ParseMenuDescription(t, &e));
  EXPECT_EQ(e.message, "duplicate menu entry name: N123");
  EXPECT_EQ(e.line, 40000 + 4);

  // The same items without the clash must parse, which shows that the refusal above came from the
  // name and not from the number of entries.
  t = "menu M\npopup top \"\"\n";
  for (int i = 0; i < 40000; ++i) t += "item n" + std::to_string(i) + " \"x\"\n";
  t += "end\nend\n";
  auto m = ParseMenuDescription(t, &e);
  ASSERT_TRUE(m) << e.message;
  EXPECT_EQ(m->popups[0].children.size(), 40000u);
}

TEST(ProgramDescriptions, EveryShippedDescriptionParses) {
  namespace fs = std::filesystem;
  int forms = 0, menus = 0;
  for (const char* sub : {"forms", "menus"}) {
    fs::path dir = fs::path(VFORMS_RESOURCE_DIR) / sub;
    std::error_code ec;
    // The error_code forms do not throw on a file system error: a folder that cannot be opened
    // ends the loop at once and adds nothing to the counts.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      // Binary mode hands the parser the file's bytes unchanged, line endings included.
      std::ifstream f(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      DescriptionError e;
      bool ok = std::string(sub) == "forms" ? ParseFormDescription(text, &e).has_value()
                                            : ParseMenuDescription(text, &e).has_value();
      EXPECT_TRUE(ok) << it->path() << ":" << e.line << ": " << e.message;
      ++(std::string(sub) == "forms" ? forms : menus);
    }
  }
  // Without this check the test would pass with nothing parsed if both folders were absent or
  // empty.
  EXPECT_GT(forms + menus, 0);
}
