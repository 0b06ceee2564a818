// Events: clicks down the pane tree, keys up the commander chain, key translation from Qt,
// periodicals, ticks, broadcasters and attachments.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>
#include <thread>

#include "platform/commander.h"
#include "platform/dispatcher.h"
#include "platform/periodical.h"
#include "platform/ticks.h"
#include "platform_test_support.h"

namespace {

// Puts made-up mouse and key events, posted directly or sent through Qt widgets, into the static
// event queue, lets a dispatcher drain it, and compares what test panes and commanders logged with
// the expected order. The logs belong to the test bodies; the panes and commanders only hold
// pointers to them. Queue, window list, command target and tick source are shared by the whole
// program, so the fixture flushes the queue before each of its tests and removes windows and the
// tick source afterwards. Other tests call the key filters, tick counter, broadcasters and
// attachments directly, without the queue.
struct Seen {
  std::string what;
  Point port, local, global;
  int16_t clicks = 0;
};

// The log must be alive whenever the pane gets an event. A mouse-up record has only the global
// point filled in, since an EventRecord carries no port or local one.
class RecordingPane : public LPane {
 public:
  RecordingPane(const SPaneInfo& info, std::vector<Seen>* log) : LPane(info), mLog(log) {}
  void ClickSelf(const SMouseDownEvent& md) override {
    mLog->push_back({"click", md.wherePort, md.whereLocal, md.macEvent.where, GetClickCount()});
  }
  void EventMouseUp(const EventRecord& e) override {
    mLog->push_back({"up", {}, {}, e.where, GetClickCount()});
  }

 private:
  std::vector<Seen>* mLog;
};

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { UEventQueue::Flush(everyEvent); }
  // Deleting the front window until none is left relies on each window leaving the list as it
  // dies. The tick source has to go too, because a test's source may read a variable local to that
  // test.
  void TearDown() override {
    while (LWindow* w = LWindow::FindNthWindow(1)) delete w;
    SetTickSource(nullptr);
  }
  // Goes on until the queue is empty, including events posted during handling. With an empty queue
  // it makes no pass at all, so periodicals get no time from it.
  void RunQueue() {
    while (UEventQueue::Count() > 0) dispatcher.ProcessNextEvent();
  }
  LEventDispatcher dispatcher;
};

TEST_F(EventTest, MouseDownAndUpReachTheDeepestPane) {
  std::vector<Seen> log;
  LWindow* w = MakeShownWindow(100, 80, 300, 200);
  SViewInfo vi;
  vi.imageSize = SDimension32{500, 500};
  auto* outer = new LView(PaneInfo(1, 20, 30, 200, 150, w), vi);
  // Scrolling by 5 moves the contents 5 pixels left in the port, which is why the expected point
  // subtracts 5 across.
  outer->ScrollImageTo(5, 0, false);
  // Its frame also covers the click point, but inner is created later and lies on top.
  new RecordingPane(PaneInfo(3, 0, 0, 100, 60, outer), &log);  // under inner: not hit
  auto* inner = new LView(PaneInfo(2, 10, 10, 150, 100, outer), SViewInfo{});
  auto* deep = new RecordingPane(PaneInfo(4, 10, 20, 40, 30, inner), &log);

  // Port point: outer at 20,30 scrolled by 5, inner at 10,10 within, deep at 10,20.
  Point port{int16_t(30 + 10 + 20 + 3), int16_t(20 - 5 + 10 + 10 + 7)};
  // Point takes v first while GlobalOf and PaneInfo take h first: the port point is 42 across and
  // 63 down, which is 7 and 3 inside deep.
  Point global = GlobalOf(w, port.h, port.v);
  UEventQueue::PostMouseDown(global);
  UEventQueue::PostMouseUp(global);
  RunQueue();

  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].what, "click");
  EXPECT_EQ(log[0].port, port);
  EXPECT_EQ(log[0].global, global);
  // Local coordinates of a plain pane are its superview's: inner's image.
  EXPECT_EQ(log[0].local, (Point{int16_t(20 + 3), int16_t(10 + 7)}));
  EXPECT_EQ(log[0].clicks, 1);
  EXPECT_EQ(log[1].what, "up");
  EXPECT_EQ(log[1].global, global);
  EXPECT_EQ(LPane::sLastPaneClicked, deep);

  // A disabled pane takes no click.
  deep->Disable();
  // The recording pane beneath inner would log a click as well, so the unchanged count also shows
  // that the click does not fall through to it.
  UEventQueue::PostMouseDown(global);
  RunQueue();
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventTest, ClickCountsDoubleAndTriple) {
  uint32_t now = 1000;
  static uint32_t* clock;
  // The tick lambda captures nothing, so it reaches this test's local time through a static
  // pointer.
  clock = &now;
  SetTickSource([] { return *clock; });
  std::vector<Seen> log;
  LWindow* w = MakeShownWindow(0, 0, 200, 200);
  new RecordingPane(PaneInfo(1, 0, 0, 100, 100, w), &log);
  new RecordingPane(PaneInfo(2, 100, 0, 100, 100, w), &log);
  // Each click logs a press and then a release, so the press is the second record from the end.
  // That holds only while h lies over one of the two recording panes.
  auto click = [&](int h, uint32_t advance) {
    now += advance;
    UEventQueue::PostMouseDown(GlobalOf(w, h, 10));
    UEventQueue::PostMouseUp(GlobalOf(w, h, 10));
    RunQueue();
    return log[log.size() - 2].clicks;
  };
  EXPECT_EQ(click(10, 0), 1);
  EXPECT_EQ(click(10, 5), 2);
  // One pixel of movement does not break the series.
  EXPECT_EQ(click(11, 5), 3);
  EXPECT_EQ(click(150, 5), 1);                  // another pane
  // Same pane and same place as the click before, so only the elapsed time starts a new count.
  EXPECT_EQ(click(150, GetDblTime() + 1), 1);  // too late
}

TEST_F(EventTest, QtMouseEventsFeedTheQueue) {
  std::vector<Seen> log;
  LWindow* w = MakeShownWindow(100, 80, 200, 100);
  new RecordingPane(PaneInfo(1, 0, 0, 200, 100, w), &log);
  QWidget* widget = w->GetMacWindow();
  QPointF local(30, 40), global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                    Qt::ShiftModifier);
  QCoreApplication::sendEvent(widget, &press);
  EventRecord e;
  // EventAvail looks without removing, so the press is still queued for RunQueue below and both
  // records reach the log.
  ASSERT_TRUE(EventAvail(everyEvent, e));
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_EQ(e.modifiers, shiftKey | controlKey);  // the right button is a control-click
  EXPECT_TRUE(Button());
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
  EXPECT_FALSE(StillDown());
  RunQueue();
  ASSERT_EQ(log.size(), 2u);
  // The widget position 30, 40 is x first, the Point v first.
  EXPECT_EQ(log[0].port, (Point{40, 30}));
}

TEST_F(EventTest, TrackingLoopsSeeTheButtonAndTheMouse) {
  LWindow* w = MakeShownWindow(100, 80, 200, 100);
  auto* pane = new LPane(PaneInfo(1, 10, 10, 100, 50, w));
  UEventQueue::PostMouseDown(GlobalOf(w, 20, 20));
  EventRecord down;
  // The press is taken off the queue first, as it would be when a pane starts tracking from its
  // click handler.
  ASSERT_TRUE(GetNextEvent(everyEvent, down));
  EXPECT_TRUE(StillDown());
  UEventQueue::MoveMouseTo(GlobalOf(w, 50, 30));
  // GetMouse answers in the coordinates of the focused port, so the focus must come first.
  pane->FocusDraw();
  Point p;
  GetMouse(p);
  EXPECT_EQ(p, (Point{30, 50}));  // local to the focused pane (the window's coordinates)
  EXPECT_TRUE(WaitMouseMoved(GlobalOf(w, 20, 20)));
  UEventQueue::PostMouseUp(GlobalOf(w, 50, 30));
  EXPECT_FALSE(StillDown());
  // The mouse is still at the given point, so a held button would mean waiting on; the release
  // makes the call return false instead.
  EXPECT_FALSE(WaitMouseMoved(GlobalOf(w, 50, 30)));
}

// Commanders that note the keys they see and pass them on unless told to keep them.
class KeyCommander : public LCommander {
 public:
  KeyCommander(LCommander* super, std::string name, std::vector<std::string>* log,
               bool keep = false)
      : LCommander(super), mName(std::move(name)), mLog(log), mKeep(keep) {}
  bool HandleKeyPress(const EventRecord& e) override {
    mLog->push_back(mName + ":" + std::to_string(e.CharCode()) + "/" + std::to_string(e.KeyCode()));
    // The base class is what hands the key to the super commander. A keeper answers true without
    // calling it, which ends the walk.
    return mKeep || LCommander::HandleKeyPress(e);
  }
  // Only command 42 is answered here; others go on up the chain through the base class.
  bool ObeyCommand(CommandT c, void* p) override {
    if (c == 42) {
      mLog->push_back(mName + " obeys 42");
      return true;
    }
    return LCommander::ObeyCommand(c, p);
  }
  void BeTarget() override { mLog->push_back(mName + " target"); }
  void DontBeTarget() override { mLog->push_back(mName + " not target"); }

 private:
  std::string mName;
  std::vector<std::string>* mLog;
  bool mKeep;
};

TEST_F(EventTest, KeysWalkTheCommanderChainFromTheTarget) {
  std::vector<std::string> log;
  KeyCommander app(nullptr, "app", &log, true);
  LWindow* w = MakeShownWindow(0, 0, 100, 100, &app);
  KeyCommander field(w, "field", &log);
  KeyCommander other(w, "other", &log);
  ASSERT_TRUE(LCommander::SwitchTarget(&field));
  EXPECT_TRUE(field.IsOnDuty() && w->IsOnDuty() && app.IsOnDuty());
  EXPECT_FALSE(other.IsOnDuty());
  // Drops the target messages that SwitchTarget logged, leaving only the key entries to compare.
  log.clear();

  // The chain is field, window, app. The window logs nothing and passes the key on, and app keeps
  // it, so two entries appear, each with character 97 and key code 0.
  UEventQueue::PostKey(keyDown, 'a', 0);
  RunQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"field:97/0", "app:97/0"}));

  EXPECT_TRUE(field.ProcessCommand(42));
  std::string name;
  // Starts out true, so the false below must come from the call itself.
  bool enabled = true, usesMark = true;
  uint16_t mark = 0;
  field.ProcessCommandStatus(7, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);  // nobody answered

  // Deactivating the window takes its chain off duty but remembers the latent target.
  log.clear();
  // Each change of target logs the old one leaving before the new one arrives. Deactivating gives
  // the first two entries of the expected log and activating the last two.
  w->Deactivate();
  EXPECT_EQ(LCommander::GetTarget(), &app);
  EXPECT_FALSE(field.IsOnDuty());
  EXPECT_EQ(w->GetLatentSub(), &field);
  w->Activate();
  EXPECT_EQ(LCommander::GetTarget(), &field);
  EXPECT_EQ(log, (std::vector<std::string>{"field not target", "app target", "app not target",
                                           "field target"}));
  // The commander field outlives its window here, so its super commander must become null rather
  // than point at a deleted object.
  delete w;  // the target chain falls back to the application
  EXPECT_EQ(LCommander::GetTarget(), &app);
  EXPECT_EQ(field.GetSuperCommander(), nullptr);
}

TEST_F(EventTest, QtKeysBecomeVirtualKeyAndCharacterCodes) {
  std::vector<std::string> log;
  KeyCommander top(nullptr, "top", &log, true);
  LWindow* w = MakeShownWindow(0, 0, 100, 100, &top);
  LCommander::SwitchTarget(w);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
    uint8_t keyCode;
    uint8_t charCode;
    uint16_t modifiers;
  };
  // Function keys share character 16 and differ only in key code. Qt's Control stands for Command
  // and its Meta for Control. The character is not always Qt's text: Command-Q arrives as 0x11 but
  // must give q, and Control-A arrives with no text but must give 1.
  const Case cases[] = {
      {Qt::Key_F5, {}, "", 96, 16, 0},
      {Qt::Key_F1, {}, "", 122, 16, 0},
      {Qt::Key_F15, {}, "", 113, 16, 0},
      {Qt::Key_Home, {}, "", 115, 1, 0},
      {Qt::Key_End, {}, "", 119, 4, 0},
      {Qt::Key_PageDown, {}, "", 121, 12, 0},
      {Qt::Key_Delete, {}, "", 117, 127, 0},
      {Qt::Key_Left, {}, "", 123, 28, 0},
      {Qt::Key_Down, {}, "", 125, 31, 0},
      {Qt::Key_Return, {}, "\r", 36, 13, 0},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", 76, 3, 0},
      {Qt::Key_Escape, {}, "\x1b", 53, 27, 0},
      {Qt::Key_Backspace, {}, "\b", 51, 8, 0},
      {Qt::Key_Tab, {}, "\t", 48, 9, 0},
      {Qt::Key_A, {}, "a", 0, 'a', 0},
      {Qt::Key_A, Qt::ShiftModifier, "A", 0, 'A', shiftKey},
      {Qt::Key_Q, Qt::ControlModifier, "\x11", 12, 'q', cmdKey},         // Command-Q
      {Qt::Key_A, Qt::MetaModifier, "", 0, 1, controlKey},               // Control-A
      {Qt::Key_Period, Qt::AltModifier, ".", 47, '.', optionKey},
      {Qt::Key_5, Qt::KeypadModifier, "5", 87, '5', 0},
  };
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
    QCoreApplication::sendEvent(w->GetMacWindow(), &press);
    EventRecord e;
    // sendEvent returns after delivery, so the event is already queued. Taking it off leaves the
    // queue empty for the next case.
    ASSERT_TRUE(GetNextEvent(everyEvent, e)) << c.key;
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(e.KeyCode(), c.keyCode) << "key " << std::hex << c.key;
    EXPECT_EQ(e.CharCode(), c.charCode) << "key " << std::hex << c.key;
    // btnState reports the mouse button, not the keyboard, so it is masked out.
    EXPECT_EQ(e.modifiers & ~btnState, c.modifiers) << "key " << std::hex << c.key;
  }
  // A Qt key goes the whole way to the target.
  log.clear();
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QCoreApplication::sendEvent(w->GetMacWindow(), &f5);
  RunQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"top:16/96"}));
  // Modifier keys alone make no event; auto-repeat and release have their own kinds.
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(w->GetMacWindow(), &shift);
  EXPECT_EQ(UEventQueue::Count(), 0u);
  // The last argument marks the press as an auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
  QCoreApplication::sendEvent(w->GetMacWindow(), &repeat);
  QCoreApplication::sendEvent(w->GetMacWindow(), &release);
  EventRecord e;
  ASSERT_TRUE(GetNextEvent(everyEvent, e));
  EXPECT_EQ(e.what, autoKey);
  ASSERT_TRUE(GetNextEvent(everyEvent, e));
  EXPECT_EQ(e.what, keyUp);
}

TEST(KeyFilters, Classification) {
  // Packs the message as the queue does, key code above character: character 8 with code 51 gives
  // 0x3308.
  auto key = [](uint8_t ch, uint8_t code, uint16_t mods = 0) {
    EventRecord e;
    e.what = keyDown;
    e.message = uint32_t(code) << 8 | ch;
    e.modifiers = mods;
    return e;
  };
  using UKeyFilters::PrintingCharField;
  EXPECT_EQ(PrintingCharField(key(8, 51)), EKeyStatus::TEDelete);
  EXPECT_EQ(PrintingCharField(key(30, 126)), EKeyStatus::TECursor);
  EXPECT_EQ(PrintingCharField(key(1, 115)), EKeyStatus::ExtraEdit);
  EXPECT_EQ(PrintingCharField(key(127, 117)), EKeyStatus::ExtraEdit);
  EXPECT_EQ(PrintingCharField(key(27, 71)), EKeyStatus::ExtraEdit);  // keypad clear
  EXPECT_EQ(PrintingCharField(key(27, 53)), EKeyStatus::PassUp);     // escape
  EXPECT_EQ(PrintingCharField(key(13, 36)), EKeyStatus::PassUp);
  EXPECT_EQ(PrintingCharField(key('x', 7)), EKeyStatus::Input);
  // Escape and keypad clear share character 27, so only the key code, 53 or 71, tells them apart.
  EXPECT_TRUE(UKeyFilters::IsEscapeKey(key(27, 53)));
  EXPECT_FALSE(UKeyFilters::IsEscapeKey(key(27, 71)));
  EXPECT_TRUE(UKeyFilters::IsCmdPeriod(key('.', 47, cmdKey)));
  EXPECT_FALSE(UKeyFilters::IsCmdPeriod(key('.', 47)));
}

// A stopAfter of 0 means no limit. Otherwise the object stops itself from inside its own
// SpendTime, so the idle queue must bear a removal while it is being served.
class CountingPeriodical : public LPeriodical {
 public:
  void SpendTime(const EventRecord&) override {
    ++count;
    if (stopAfter > 0 && count == stopAfter) StopIdling();
  }
  int count = 0;
  int stopAfter = 0;
};

TEST_F(EventTest, IdlersRunOnIdlePassesAndRepeatersAtTheirInterval) {
  // Static, so that the captureless tick lambda can read it.
  static uint32_t now;
  now = 500;
  SetTickSource([] { return now; });
  CountingPeriodical idler, repeater, everyPass, stopper;
  idler.StartIdling();
  repeater.StartRepeating(10);
  everyPass.StartRepeating();
  stopper.stopAfter = 2;
  stopper.StartIdling();
  // Nothing is queued, so each pass is an idle one, and the clock moves one tick a pass. Thirty
  // ticks at an interval of 10 give the repeater 3 runs; the one started without an interval runs
  // on all 30.
  for (int i = 0; i < 30; ++i) {
    ++now;
    dispatcher.ProcessNextEvent();
  }
  EXPECT_EQ(idler.count, 30);
  EXPECT_EQ(repeater.count, 3);
  EXPECT_EQ(everyPass.count, 30);
  EXPECT_EQ(stopper.count, 2);
  EXPECT_FALSE(stopper.IsIdling());

  // A pass that handles an event is no idle pass; repeaters still run.
  UEventQueue::PostKey(keyDown, 'a', 0);
  dispatcher.ProcessNextEvent();
  EXPECT_EQ(idler.count, 30);
  EXPECT_EQ(everyPass.count, 31);
  {
    // Were it left in the queue, the next idle pass would call a destroyed object.
    CountingPeriodical gone;
    gone.StartIdling();
  }  // a deleted periodical leaves the queue
  dispatcher.ProcessNextEvent();
  EXPECT_EQ(idler.count, 31);
}

TEST_F(EventTest, RunLoopServesPeriodicalsUntilQuit) {
  // Ends the loop from inside a periodical. The exact count of 5 shows that Run makes no further
  // idle pass after Quit; if idlers got no time, Run would never return.
  class Quitter : public LPeriodical {
   public:
    explicit Quitter(LEventDispatcher* d) : mD(d) {}
    void SpendTime(const EventRecord&) override {
      if (++count == 5) mD->Quit();
    }
    int count = 0;

   private:
    LEventDispatcher* mD;
  } quitter(&dispatcher);
  quitter.StartIdling();
  dispatcher.SetSleepTime(1);
  dispatcher.Run();
  EXPECT_EQ(quitter.count, 5);
}

TEST(Ticks, SixtyPerSecond) {
  auto start = std::chrono::steady_clock::now();
  uint32_t first = TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  uint32_t ticks = TickCount() - first;
  // A sleep may overrun, so the ticks are compared with the time actually measured. The margin of
  // 1.5 allows for counting whole ticks at both ends.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NEAR(double(ticks), seconds * 60.0, 1.5);
  EXPECT_GE(ticks, 29u);
}

class Listener : public LListener {
 public:
  void ListenToMessage(MessageT m, void*) override { heard.push_back(m); }
  std::vector<MessageT> heard;
};

TEST(Messages, BroadcastersListenersAndAttachments) {
  Listener a, b;
  {
    LBroadcaster radio;
    radio.AddListener(&a);
    // Added twice, yet the log below holds each message once.
    radio.AddListener(&a);  // once only
    radio.AddListener(&b);
    radio.BroadcastMessage(FourCC("RSzH"));
    // Stopping does not unregister b: it misses 7 and 8, which are not kept for later, but once
    // listening again it still hears the broadcaster die. The listener a was removed, so it hears
    // neither 8 nor the death.
    b.StopListening();
    radio.BroadcastMessage(7);
    radio.RemoveListener(&a);
    radio.BroadcastMessage(8);
    b.StartListening();
  }  // dying, it says so
  EXPECT_EQ(a.heard, (std::vector<MessageT>{MessageT(FourCC("RSzH")), 7}));
  EXPECT_EQ(b.heard, (std::vector<MessageT>{MessageT(FourCC("RSzH")), msg_BroadcasterDied}));
  {
    Listener gone;
    LBroadcaster radio;
    radio.AddListener(&gone);
  }  // either order of destruction is safe

  class Veto : public LAttachment {
   public:
    // Answers only the draw message; the false tells the host to skip its own action once the
    // attachment has run.
    Veto() : LAttachment(msg_DrawOrPrint, false) {}
    void ExecuteSelf(MessageT, void*) override { ++runs; }
    int runs = 0;
  };
  class CountingPane : public LPane {
   public:
    void DrawSelf() override { ++draws; }
    void ClickSelf(const SMouseDownEvent&) override { ++clicks; }
    int draws = 0, clicks = 0;
  };
  LWindow* w = MakeShownWindow(0, 0, 50, 50);
  auto* pane = new CountingPane;
  pane->ResizeFrameTo(20, 20, false);
  pane->PutInside(w);
  auto* veto = new Veto;
  pane->AddAttachment(veto);
  w->Draw(nullptr);
  EXPECT_EQ(veto->runs, 1);
  EXPECT_EQ(pane->draws, 0);  // the attachment said no
  SMouseDownEvent md;
  // Calling Click directly skips the hit test, so the event needs no position.
  pane->Click(md);
  EXPECT_EQ(pane->clicks, 1);  // not its message
  // The attachment still runs on the next draw, but now lets the pane draw itself as well.
  veto->SetExecuteHost(true);
  w->Draw(nullptr);
  EXPECT_EQ(pane->draws, 1);
  // Must take itself off the pane, which would otherwise keep a pointer to a deleted attachment.
  delete veto;  // leaves its host
  EXPECT_TRUE(pane->GetAttachments().empty());
  // This test has no fixture to remove its windows, so it deletes its own.
  delete w;
}

}  // namespace
