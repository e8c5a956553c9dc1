/*
 * Drives popup menus with nobody at the screen: a test queues an item name with AnswerMenu, then
 * calls Show, which returns that name if it can be chosen in the given popup and kMenuDismissed
 * otherwise. The answer has to be queued before Show, since nothing can supply it during the call.
 * Answers and the UI log are shared by all tests, so SetUp clears both and loads a new Menu before
 * each one.
 */
#include "platform/forms/menu.h"

#include <gtest/gtest.h>

#include "platform/forms/answers.h"

using namespace vforms;

namespace {

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceDir(VFORMS_TEST_DIR);
    SetUnattended(true);
    ClearAnswers();
    ClearUiLog();
    menu = Menu::Load("TESTMENU");
  }
  std::unique_ptr<Menu> menu;
};

}  // namespace

TEST_F(Menus, ShowReturnsTheChosenItemsName) {
  AnswerMenu("sel11");
  EXPECT_EQ(menu->Show("sel", nullptr, 300, 200, MenuButton::Right), "sel11");
  // Stops the test here if nothing was logged, as indexing an empty log below would be undefined.
  ASSERT_EQ(UiLog().size(), 1u);
  const UiRecord& r = UiLog()[0];
  EXPECT_EQ(r.kind, "menu");
  EXPECT_EQ(r.Get("x"), "300");
  EXPECT_EQ(r.Get("y"), "200");
  EXPECT_EQ(r.Get("button"), "right");
  EXPECT_EQ(r.Get("answer"), "sel11");
}

TEST_F(Menus, DismissingGivesChr27) {
  struct Case {
    bool queue;
    const char* answer;
  } cases[] = {
      {true, "\x1b"},       // Esc or a click elsewhere
      {false, nullptr},     // nobody answers under test
      {true, "sel0"},       // a separator cannot be picked
      {true, "sel1"},       // nor a submenu
      {true, "ctrl1"},      // nor an item of another popup
      {true, "nosuch"},
  };
  for (const auto& c : cases) {
    if (c.queue) AnswerMenu(c.answer);
    // Streaming a null char pointer is undefined, hence "none" for the unanswered case.
    EXPECT_EQ(menu->Show("sel", nullptr, 0, 0), kMenuDismissed) << (c.answer ? c.answer : "none");
    EXPECT_EQ(kMenuDismissed, std::string(1, char(27)));
  }
}

TEST_F(Menus, CheckAndGrayByNameAndGrayedEntriesCannotBeChosen) {
  EXPECT_TRUE(menu->Checked("sel411"));
  EXPECT_FALSE(menu->Checked("sel412"));
  menu->SetChecked("sel411", false);
  // Item names match regardless of case: the state set through "SEL412" is read back through
  // "sel412".
  menu->SetChecked("SEL412", true);
  EXPECT_FALSE(menu->Checked("sel411"));
  EXPECT_TRUE(menu->Checked("sel412"));

  EXPECT_TRUE(menu->Enabled("sel23"));
  menu->SetEnabled("sel23", false);
  EXPECT_FALSE(menu->Enabled("sel23"));
  AnswerMenu("sel23");
  EXPECT_EQ(menu->Show("sel", nullptr, 0, 0), kMenuDismissed);

  // A grayed submenu cannot be opened: nothing below it can be chosen.
  menu->SetEnabled("sel4", false);
  // sel412 itself is still enabled; Choosable also takes the submenus above it into account.
  EXPECT_FALSE(menu->Choosable("sel412"));
  AnswerMenu("sel412");
  EXPECT_EQ(menu->Show("sel", nullptr, 0, 0), kMenuDismissed);
  menu->SetEnabled("sel4", true);
  AnswerMenu("sel412");
  EXPECT_EQ(menu->Show("sel", nullptr, 0, 0), "sel412");

  // States persist between shows and are recorded at each show.
  EXPECT_NE(UiLog().back().Get("states").find("sel23:-"), std::string::npos);
  // After the colon, + or - means enabled or grayed, then * or a space means checked or unchecked.
  EXPECT_NE(UiLog().back().Get("states").find("sel412:+*"), std::string::npos);
  EXPECT_NE(UiLog().back().Get("states").find("sel411:+ "), std::string::npos);
}

TEST_F(Menus, UnknownItemNamesAreRunTimeErrors) {
  EXPECT_ANY_THROW(menu->SetChecked("nosuch", true));
  EXPECT_ANY_THROW(menu->Enabled("nosuch"));
  EXPECT_ANY_THROW(menu->Show("sel10", nullptr, 0, 0));  // not a popup
}

TEST_F(Menus, EachPopupShowsOnlyItsOwnItems) {
  AnswerMenu("ctrl1");
  // The same answer is refused when "sel" is shown, as DismissingGivesChr27 checks.
  EXPECT_EQ(menu->Show("other", nullptr, 0, 0, MenuButton::Left), "ctrl1");
  EXPECT_EQ(UiLog().back().Get("button"), "left");
  AnswerMenu("ctrl2");  // grayed in the description
  EXPECT_EQ(menu->Show("other", nullptr, 0, 0), kMenuDismissed);
}
