// The idle time: the hand-overs of the tasks run there, the event loop's
// sleep follows whether any task works, and a hand-over that runs an event
// loop of its own (a modal dialog) does not come back into the idle time.
#include <functional>

#include "ide_test_support.h"
#include "task/apl_task.h"

namespace {

// A task that hands its main-side step over `rounds` times and then ends.
class HandingTask final : public kova::apl_task {
 public:
  explicit HandingTask(int rounds) : mRounds(rounds) {}
  void Run() override {
    for (int i = 0; i < mRounds; ++i) Synchronize(static_cast<gui_call>(&HandingTask::Step));
  }
  void Step() {
    ++steps;
    if (onStep) onStep();
  }
  int steps = 0;
  std::function<void()> onStep;

 private:
  int mRounds;
};

// A task that waits for the main side and never works.
class WaitingTask final : public kova::apl_task {
 public:
  void Run() override {
    while (!quit_requested()) Suspend();
  }
};

class AppEventDispatch : public ::testing::Test {
 protected:
  void SetUp() override { RecordAlerts(); }
  EventRecord mNull{};
};

TEST_F(AppEventDispatch, SleepIsNoneWhileATaskWorksAndThreeTicksWhenAllWait) {
  DEVID app;
  WaitingTask idle;
  idle.start_thread();
  app.SpendTime(mNull);
  EXPECT_EQ(app.GetSleepTime(), 3u);

  HandingTask busy(1000000);
  busy.start_thread();
  app.SpendTime(mNull);
  EXPECT_EQ(app.GetSleepTime(), 0u);
  EXPECT_GT(busy.steps, 0);
  EXPECT_FALSE(app.InSpendTime());

  idle.request_quit();
  idle.Resume();
}

TEST_F(AppEventDispatch, EveryPendingHandOverRunsOncePerPassAndItsTaskGoesOn) {
  DEVID app;
  HandingTask a(2), b(2);
  a.start_thread();
  b.start_thread();
  app.SpendTime(mNull);
  EXPECT_EQ(a.steps, 2);
  EXPECT_EQ(b.steps, 2);
  EXPECT_EQ(a.state(), kova::apl_task::thread_state::finished);
  EXPECT_EQ(b.state(), kova::apl_task::thread_state::finished);
}

TEST_F(AppEventDispatch, AModalLoopInAHandOverDoesNotReenterTheIdleTime) {
  DEVID app;
  app.StartIdling();
  HandingTask modal(1), other(3);
  int otherStepsInModal = -1;
  bool flagInModal = false;
  modal.onStep = [&] {
    // What a modal dialog does: passes of the event loop until it ends.
    const int before = other.steps;
    for (int pass = 0; pass < 20; ++pass) app.ProcessNextEvent();
    otherStepsInModal = other.steps - before;
    flagInModal = app.InSpendTime();
  };
  modal.start_thread();
  other.start_thread();
  app.ProcessNextEvent();  // the idle time of the outer loop
  EXPECT_EQ(otherStepsInModal, 0);
  EXPECT_TRUE(flagInModal);
  EXPECT_FALSE(app.InSpendTime());
  for (int pass = 0; pass < 20 && other.state() != kova::apl_task::thread_state::finished; ++pass)
    app.ProcessNextEvent();
  EXPECT_EQ(other.steps, 3);
  app.StopIdling();
}

TEST_F(AppEventDispatch, AThrowingHandOverLeavesTheIdleTimeOpen) {
  DEVID app;
  HandingTask thrower(1);
  thrower.onStep = [] { throw std::runtime_error("hand-over failed"); };
  thrower.start_thread();
  EXPECT_THROW(app.SpendTime(mNull), std::runtime_error);
  EXPECT_FALSE(app.InSpendTime());
  thrower.Resume();
}

}  // namespace

PLATFORM_TEST_MAIN()
