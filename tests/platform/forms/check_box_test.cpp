// The check-box control: made from a description, turned over by a click or
// the space bar with its ON event, drawn with its tick; NMAX's hidden CHECK2.
#include <gtest/gtest.h>

#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/description.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"

using namespace vforms;
namespace v = vplat;

namespace {

// The two controls use the two spellings of the kind, `check` and `checkbox`. CHECK3 starts ticked
// and hidden, the opposite of CHECK1 in both respects.
constexpr const char* kForm = R"(form CHECKFORM
  caption "check"
  border fixed
  position 50 50
  size 300 200
  autoredraw true
  control CHECK1 check
    position 10 10
    size 120 18
    caption "Bold"
  end
  control CHECK3 checkbox
    position 10 40
    size 120 18
    value true
    visible false
  end
end
)";

class CheckBox : public ::testing::Test {
 protected:
  void SetUp() override {
    v::ResetDesktop();
    ResetForms();
    ResetEvents();
    SetProgramEndHandler([] {});
    DescriptionError err;
    auto d = ParseFormDescription(kForm, &err);
    ASSERT_TRUE(d) << err.message;
    form = Form::Load(*d);
    form->Show();
    // Gives CHECK1's ON event a procedure to name. The body is empty because the tests count
    // queued events and need no effect from it.
    RegisterProcedure("CHECK1_ON", [] {});
  }
  void TearDown() override {
    ResetForms();
    ResetEvents();
    SetProgramEndHandler(nullptr);
  }
  // Takes client coordinates of `f` and converts them, because the pointer is injected in screen
  // coordinates. The move comes first so that both button changes land on that point, and DoEvents
  // then handles the injected input.
  void Click(Form* f, int x, int y) {
    POINT p{x, y};
    v::ClientToScreen(f->hWnd(), &p);
    v::InjectPointerMove(p.x, p.y);
    v::InjectButton(v::MK_LBUTTON, true);
    v::InjectButton(v::MK_LBUTTON, false);
    DoEvents();
  }
  // Dark pixels inside the box (the tick and the edge).
  static int Dark(Form* c) {
    // Samples x 3 to 10 and y 3 to 11, 72 pixels in all. The mask drops the top byte, so only pure
    // black counts, whatever that byte holds.
    int n = 0;
    for (int y = 3; y < 12; ++y)
      for (int x = 3; x < 11; ++x) n += (c->Image()->At(x, y) & 0xFFFFFF) == 0;
    return n;
  }
  Form* form = nullptr;
};

}  // namespace

TEST_F(CheckBox, AClickTurnsItOverAndQueuesItsEvent) {
  Form* c = form->Control("CHECK1");
  EXPECT_EQ(c->Kind(), ControlKind::Check);
  EXPECT_FALSE(c->Value());
  EXPECT_EQ(Dark(c), 0);
  Click(c, 5, 9);
  EXPECT_TRUE(c->Value());
  EXPECT_GT(Dark(c), 0);  // the tick
  // The count is still 1 after DoEvents, so handling the input queues the event without running
  // it.
  EXPECT_EQ(QueuedEventCount(), 1u);
  Click(c, 5, 9);
  EXPECT_FALSE(c->Value());
  EXPECT_EQ(Dark(c), 0);
  // A press that is released outside the box changes nothing.
  POINT in{5, 9}, out{250, 150};
  // Each point is converted through its own window: `in` is relative to the check box, `out` to
  // the form.
  v::ClientToScreen(c->hWnd(), &in);
  v::ClientToScreen(form->hWnd(), &out);
  v::InjectPointerMove(in.x, in.y);
  v::InjectButton(v::MK_LBUTTON, true);
  v::InjectPointerMove(out.x, out.y);
  v::InjectButton(v::MK_LBUTTON, false);
  DoEvents();
  EXPECT_FALSE(c->Value());
}

TEST_F(CheckBox, TheSpaceBarTurnsItOver) {
  Form* c = form->Control("CHECK1");
  // Keys carry no position, so the control needs the focus before the space bar is injected.
  c->SetFocus();
  v::InjectKey(v::VK_SPACE, true);
  v::InjectKey(v::VK_SPACE, false);
  DoEvents();
  EXPECT_TRUE(c->Value());
  EXPECT_EQ(QueuedEventCount(), 1u);
}

TEST_F(CheckBox, TheDescriptionGivesItsStateAndVisibility) {
  Form* c = form->Control("CHECK3");
  EXPECT_TRUE(c->Value());
  EXPECT_FALSE(c->Visible());
}

TEST(CheckBoxNmax, TheToolWindowHasItsHiddenCheckBox) {
  v::ResetDesktop();
  ResetForms();
  SetResourceDir(VFORMS_RESOURCE_DIR);
  Form* f = Form::Load("NMAX");
  ASSERT_NE(f, nullptr);
  Form* c = f->FindControl("CHECK2");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Kind(), ControlKind::Check);
  EXPECT_FALSE(c->Visible());
  // Loading alone does not show the form, as Show is not called here.
  EXPECT_FALSE(f->Visible());
  ResetForms();
}
