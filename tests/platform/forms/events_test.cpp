#include "platform/forms/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/form.h"

using namespace vforms;

namespace {

class Events : public ::testing::Test {
 protected:
  void SetUp() override { ResetEvents(); }
  // A test that sets a pump of its own puts back the forms layer's, which
  // the forms install once for the whole run: the tests after this one pump
  // their windows' messages through it.
  void TearDown() override {
    ResetEvents();
    SetPumpHook(PumpMessages);
  }
  std::vector<std::string> ran;
};

}  // namespace

TEST_F(Events, QueuedProceduresRunOneAtATimeInOrder) {
  RegisterProcedure("BUTTON4_ON", [&] { ran.push_back("BUTTON4_ON"); });
  RegisterProcedure("MAINFORM_RESIZE", [&] { ran.push_back("MAINFORM_RESIZE"); });
  RegisterProcedure("MAINFORM_DROPFILES", [&](std::int32_t h) { ran.push_back("drop " + std::to_string(h)); });
  EXPECT_FALSE(EventQueued());
  EXPECT_FALSE(RunOneEvent());

  EXPECT_TRUE(QueueEvent("button4", "on"));  // names are matched in upper case
  EXPECT_TRUE(QueueEvent("MAINFORM", kEvResize));
  EXPECT_TRUE(QueueEvent("MAINFORM", kEvDropFiles, 77));
  EXPECT_EQ(QueuedEventCount(), 3u);
  EXPECT_TRUE(ran.empty());  // nothing runs until asked

  EXPECT_TRUE(RunOneEvent());
  EXPECT_EQ(ran, (std::vector<std::string>{"BUTTON4_ON"}));
  EXPECT_TRUE(EventQueued());
  EXPECT_TRUE(RunOneEvent());
  EXPECT_TRUE(RunOneEvent());
  EXPECT_EQ(ran, (std::vector<std::string>{"BUTTON4_ON", "MAINFORM_RESIZE", "drop 77"}));
  EXPECT_FALSE(EventQueued());
}

TEST_F(Events, EventsWithoutAProcedureAreNotQueued) {
  RegisterProcedure("BUTTON4_ON", [] {});
  EXPECT_FALSE(QueueEvent("BUTTON5", kEvClick));
  EXPECT_FALSE(QueueEvent("EDIT7", kEvEnter));
  EXPECT_FALSE(EventQueued());
  EXPECT_EQ(ProcedureName("Form5", "QueryClose"), "FORM5_QUERYCLOSE");
}

TEST_F(Events, CloseRequestsRunAtOnceWithACancelFlag) {
  int hides = 0;
  RegisterCloseProcedure("FORM5_QUERYCLOSE", [&](std::int16_t& cancel) {
    EXPECT_EQ(cancel, 0);
    cancel = 1;
    ++hides;
  });
  RegisterCloseProcedure("MAINFORM_QUERYCLOSE", [](std::int16_t& cancel) { cancel = 0; });
  RegisterProcedure("BUTTON4_ON", [] {});
  QueueEvent("BUTTON4", kEvClick);

  EXPECT_FALSE(RunQueryClose("FORM5"));  // cancelled: the window stays
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(RunQueryClose("MAINFORM"));
  EXPECT_TRUE(RunQueryClose("INPWND"));  // no procedure: may close
  // Close requests never enter the queue, and are not queued as events.
  EXPECT_EQ(QueuedEventCount(), 1u);
  EXPECT_FALSE(QueueEvent("FORM5", kEvQueryClose));
}

TEST_F(Events, AProcedureMayQueueAnotherWhichWaitsItsTurn) {
  RegisterProcedure("A_ON", [&] {
    ran.push_back("A");
    QueueEvent("B", kEvClick);
  });
  RegisterProcedure("B_ON", [&] { ran.push_back("B"); });
  QueueEvent("A", kEvClick);
  EXPECT_TRUE(RunOneEvent());
  EXPECT_EQ(ran.size(), 1u);
  EXPECT_TRUE(EventQueued());
  RunOneEvent();
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B"}));
}

TEST_F(Events, ARunTimeErrorInAProcedurePassesThroughAndSpendsTheEvent) {
  RegisterProcedure("A_ON", [] { throw std::runtime_error("boom"); });
  QueueEvent("A", kEvClick);
  EXPECT_THROW(RunOneEvent(), std::runtime_error);
  EXPECT_FALSE(EventQueued());
}

TEST_F(Events, DoEventsPumpsButRunsNoProcedure) {
  int pumps = 0;
  RegisterProcedure("BUTTON4_ON", [&] { ran.push_back("x"); });
  SetPumpHook([&] {
    ++pumps;
    QueueEvent("BUTTON4", kEvClick);  // a click arrives while pumping
    DoEvents();                       // re-entry does nothing
  });
  DoEvents();
  EXPECT_EQ(pumps, 1);
  EXPECT_EQ(QueuedEventCount(), 1u);
  EXPECT_TRUE(ran.empty());
}
