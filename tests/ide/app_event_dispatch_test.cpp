// The idle time: the hand-overs of the tasks run there, the event loop's
// sleep follows whether any task works, and a hand-over that runs an event
// loop of its own (a modal dialog) does not come back into the idle time.
#include <functional>

#include "ide_test_support.h"
#include "task/apl_task.h"
#include "task/window_objects.h"
#include "wi/core/qwi.h"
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

// The first task at its prompt with its System object, and a form of its own
// that wraps a window object of the task, with masks that differ from the
// System object's.
class PromptWithForm {
 public:
  PromptWithForm() {
    PrivateSettings();
    RecordAlerts();
    started = mApp.StartUp() && PumpToPrompt(mApp);
    if (!started) return;
    mSystem = dynamic_cast<kova::QwiSystem*>(mApp.FirstTask()->system_object);
    if (!mSystem) return;
    TypeLine(mApp, "'F' ⎕WI 'New' 'Form'");
    for (int pass = 0; pass < 100000 && !mObject; ++pass) {
      mApp.ProcessNextEvent();
      const std::vector<uint8_t> name = kova::utf8_to_internal("F").text;
      mObject = dynamic_cast<kova::QwiObj*>(mSystem->child(std::string(name.begin(), name.end()).c_str()));
    }
    started = mObject != nullptr && PumpToPrompt(mApp);
    if (!started) return;
    mForm = new TForm(nullptr);
    mForm->mTask = mApp.FirstTask();
    mForm->mOwnerWord = static_cast<kova::qwi_object*>(mObject);
    mGeneration = mForm->GetGeneration();
    mForm->Show();
    mForm->Select();
  }
  ~PromptWithForm() {
    if (TForm::FormIsLive(mGeneration)) delete mForm;
    if (mApp.FirstTask()) EndFirstTask(mApp);
  }
  static EventRecord Key(uint8_t c) {
    EventRecord e;
    e.what = keyDown;
    e.message = (uint32_t(0x20) << 8) | c;
    e.modifiers = shiftKey;
    return e;
  }
  const kova::qwi_event& Queued(int k) const { return mSystem->queued_event(k); }

  bool started = false;
  DEVID mApp;
  kova::QwiSystem* mSystem = nullptr;
  kova::QwiObj* mObject = nullptr;
  TForm* mForm = nullptr;
  uint64_t mGeneration = 0;
};

TEST_F(AppEventDispatch, AtThePromptTheSystemObjectsMasksApplyToEveryWindow) {
  PromptWithForm p;
  ASSERT_TRUE(p.started);
  // The form's own masks would queue nothing.
  p.mSystem->form_masks[p.mObject] = {0xFFFFFFFF, 0};
  p.mSystem->mask2 = raw_event::bit(raw_event::key_down);
  p.mApp.DispatchEvent(PromptWithForm::Key('a'));
  ASSERT_EQ(p.mSystem->queued(), 1);
  const kova::qwi_event& e = p.Queued(0);
  EXPECT_EQ(e.event, raw_event::key_down);
  EXPECT_EQ(e.tie, p.mObject->tie());
  EXPECT_EQ(e.arg[0], 'a');
  EXPECT_EQ(e.arg[2], 0x20);
  EXPECT_EQ(e.arg[3], 1);  // Shift
  // The key record the object's handlers read.
  EXPECT_EQ(p.mSystem->key.code, 'a');
  EXPECT_EQ(p.mSystem->key.shift, 1);

  // A window without a window object is under the System object's masks too.
  p.mForm->mOwnerWord = nullptr;
  p.mForm->mDispatchMask = 0;
  p.mApp.DispatchEvent(PromptWithForm::Key('b'));
  ASSERT_EQ(p.mSystem->queued(), 2);
  EXPECT_EQ(p.Queued(1).tie, 0);
  EXPECT_EQ(p.Queued(1).arg[0], 'b');
}

TEST_F(AppEventDispatch, WhileTheTaskRunsTheFormsOwnMasksApply) {
  PromptWithForm p;
  ASSERT_TRUE(p.started);
  p.mSystem->mask2 = 0;
  p.mSystem->form_masks[p.mObject] = {0xFFFFFFFF, raw_event::bit(raw_event::key_up)};
  // The task busy in a delay: not awaiting input.
  p.mApp.SessionWindow()->FakeInputLine(kova::utf8_to_internal("⎕DL 0.2").text);
  ASSERT_FALSE(p.mApp.FirstTask()->IsAwaitingInput());
  EventRecord up = PromptWithForm::Key('b');
  p.mApp.DispatchEvent(PromptWithForm::Key('c'));  // key down: not in the form's queue mask
  up.what = keyUp;
  p.mApp.DispatchEvent(up);
  ASSERT_EQ(p.mSystem->queued(), 1);
  EXPECT_EQ(p.Queued(0).event, raw_event::key_up);
  EXPECT_EQ(p.Queued(0).tie, p.mObject->tie());
  ASSERT_TRUE(PumpToPrompt(p.mApp));
}

TEST_F(AppEventDispatch, CloseBoxWithTheDispatchBitClearOnlyQueuesAndTheFormStaysOpen) {
  PromptWithForm p;
  ASSERT_TRUE(p.started);
  TForm* mForm = p.mForm;
  p.mSystem->mask1 = ~raw_event::bit(raw_event::close_box);
  p.mSystem->mask2 = raw_event::bit(raw_event::close_box);
  EventRecord click;
  click.what = mouseDown;
  mForm->ClickInGoAway(click);
  EXPECT_TRUE(mForm->IsVisible());
  ASSERT_EQ(p.mSystem->queued(), 1);
  EXPECT_EQ(p.Queued(0).event, raw_event::close_box);
  EXPECT_EQ(p.Queued(0).tie, p.mObject->tie());

  // With the dispatch bit the form closes as usual, and nothing more is queued.
  p.mSystem->mask1 = 0xFFFFFFFF;
  p.mSystem->mask2 = 0;
  mForm->ClickInGoAway(click);
  p.mApp.ProcessNextEvent();
  EXPECT_TRUE(!TForm::FormIsLive(p.mGeneration) || !mForm->IsVisible());
  EXPECT_EQ(p.mSystem->queued(), 1);
}

}  // namespace
