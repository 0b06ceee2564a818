// The idle time: the hand-overs of the tasks run there, the event loop's
// sleep follows whether any task works, and a hand-over that runs an event
// loop of its own (a modal dialog) does not come back into the idle time.
#include <functional>

#include "ide_test_support.h"
#include "task/apl_task.h"
#include "task/window_objects.h"
#include "widgets/controls/form.h"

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

// A System object that records what is queued.
class RecordingSystem final : public kova::qwi_system, public raw_event_queue {
 public:
  int32_t find_property_id(const char*) override { return kova::qwi::unknown; }
  int QwiNew(const char*, const char*, const uint8_t*) override { return 12; }
  kova::qwi_object* child(const char*) override { return nullptr; }
  int GetProperty(int32_t, uint8_t*, uint32_t) override { return 12; }
  int SetProperty(int32_t, const uint8_t*) override { return 12; }
  void DeleteYourself() override {}
  void AddEventToQueue(int code, kova::qwi_object*, int32_t a1, int32_t a2, int32_t a3, int32_t a4) override {
    queued.push_back({code, a1, a2, a3, a4});
  }
  struct record {
    int code, a1, a2, a3, a4;
  };
  std::vector<record> queued;
};

// The first task at its prompt with a System object, and a form of its own
// whose masks differ from the System object's.
class PromptWithForm {
 public:
  PromptWithForm() {
    PrivateSettings();
    RecordAlerts();
    started = mApp.StartUp() && PumpToPrompt(mApp);
    if (!started) return;
    mApp.FirstTask()->system_object = &mSystem;
    mForm = new TForm(nullptr);
    mForm->mTask = mApp.FirstTask();
    mGeneration = mForm->GetGeneration();
    mForm->Show();
    mForm->Select();
  }
  ~PromptWithForm() {
    if (TForm::FormIsLive(mGeneration)) delete mForm;
    if (!started) return;
    mApp.FirstTask()->system_object = nullptr;
    EndFirstTask(mApp);
  }
  static EventRecord Key(uint8_t c) {
    EventRecord e;
    e.what = keyDown;
    e.message = (uint32_t(0x20) << 8) | c;
    e.modifiers = shiftKey;
    return e;
  }

  bool started = false;
  DEVID mApp;
  RecordingSystem mSystem;
  TForm* mForm = nullptr;
  uint64_t mGeneration = 0;
};

TEST_F(AppEventDispatch, AtThePromptTheSystemObjectsMasksApplyToEveryWindow) {
  PromptWithForm p;
  ASSERT_TRUE(p.started);
  auto& mApp = p.mApp;
  auto& mSystem = p.mSystem;
  TForm* mForm = p.mForm;
  mForm->mQueueMask = 0;  // the form's own would queue nothing
  mSystem.mQueueMask = raw_event::bit(raw_event::key_down);
  mApp.DispatchEvent(PromptWithForm::Key('a'));
  ASSERT_EQ(mSystem.queued.size(), 1u);
  EXPECT_EQ(mSystem.queued[0].code, raw_event::key_down);
  EXPECT_EQ(mSystem.queued[0].a1, 'a');
  EXPECT_EQ(mSystem.queued[0].a3, 0x20);
  EXPECT_EQ(mSystem.queued[0].a4, 1);  // Shift
}

TEST_F(AppEventDispatch, WhileTheTaskRunsTheFormsOwnMasksApply) {
  PromptWithForm p;
  ASSERT_TRUE(p.started);
  auto& mApp = p.mApp;
  auto& mSystem = p.mSystem;
  TForm* mForm = p.mForm;
  mSystem.mQueueMask = 0;
  mForm->mQueueMask = raw_event::bit(raw_event::key_up);
  // The task busy in a delay: not awaiting input.
  mApp.SessionWindow()->FakeInputLine(kova::utf8_to_internal("⎕DL 0.2").text);
  ASSERT_FALSE(mApp.FirstTask()->IsAwaitingInput());
  EventRecord up = PromptWithForm::Key('b');
  up.what = keyUp;
  mApp.DispatchEvent(up);
  ASSERT_EQ(mSystem.queued.size(), 1u);
  EXPECT_EQ(mSystem.queued[0].code, raw_event::key_up);
  ASSERT_TRUE(PumpToPrompt(mApp));
}

TEST_F(AppEventDispatch, CloseBoxWithTheDispatchBitClearOnlyQueuesAndTheFormStaysOpen) {
  PromptWithForm p;
  ASSERT_TRUE(p.started);
  auto& mApp = p.mApp;
  auto& mSystem = p.mSystem;
  TForm* mForm = p.mForm;
  mSystem.mDispatchMask = ~raw_event::bit(raw_event::close_box);
  mSystem.mQueueMask = raw_event::bit(raw_event::close_box);
  EventRecord click;
  click.what = mouseDown;
  mForm->ClickInGoAway(click);
  EXPECT_TRUE(mForm->IsVisible());
  ASSERT_EQ(mSystem.queued.size(), 1u);
  EXPECT_EQ(mSystem.queued[0].code, raw_event::close_box);

  // With the dispatch bit the form closes as usual, and nothing more is queued.
  mSystem.mDispatchMask = 0xFFFFFFFF;
  mSystem.mQueueMask = 0;
  mForm->ClickInGoAway(click);
  mApp.ProcessNextEvent();
  EXPECT_TRUE(!TForm::FormIsLive(p.mGeneration) || !mForm->IsVisible());
  EXPECT_EQ(mSystem.queued.size(), 1u);
}

}  // namespace

PLATFORM_TEST_MAIN()
