// The form's mouse dispatch: focus and the order of the mouse events, the made-up release
// after a button's tracking, double clicks, pop-up menus on control-click, cursors and
// mouse-moves.
#include <QGuiApplication>
#include <string>
#include <vector>

#include "platform/mouse_cursors.h"
#include "platform/mouse_polling.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/screen.h"

#include "form_test_support.h"

namespace {

class FormMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = NewShownForm(mApp);
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    SetPopUpChooser(nullptr);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    TComponent::sMouseMoveControl = nullptr;
    delete mForm;  // null when a test closed it
    if (Screen != nullptr) Screen->Cursor = 0;  // after the controls whose handlers it may reach
  }
  // Logs the events of a component under a name.
  void Watch(TComponent* c, std::string const& name) {
    c->OnEnter = [this, name](TObject*) { mLog.push_back(name + ".enter"); };
    c->OnExit = [this, name](TObject*) { mLog.push_back(name + ".exit"); };
    c->OnMouseDown = [this, name](TObject*, TMouseButton, TShiftState, int, int) {
      mLog.push_back(name + ".down");
    };
    c->OnMouseUp = [this, name](TObject*, TMouseButton, TShiftState, int, int) {
      mLog.push_back(name + ".up");
    };
    c->OnClick = [this, name](TObject*) { mLog.push_back(name + ".click"); };
    c->OnDblClick = [this, name](TObject*) { mLog.push_back(name + ".dblclick"); };
  }
  // A click at a point of the form's content; the mouse then follows `path` (form points)
  // while the button is held.
  void ClickAt(int h, int v, std::vector<Point> path = {}, uint16_t modifiers = 0) {
    std::vector<Point> global;
    for (Point p : path) global.push_back(GlobalOf(mForm, p.h, p.v));
    if (!global.empty()) UMousePolling::Script(global);
    Point where = GlobalOf(mForm, h, v);
    Point up = global.empty() ? where : global.back();
    UEventQueue::PostMouseDown(where, modifiers);
    UEventQueue::PostMouseUp(up, modifiers);
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
  }
  static Point P(int h, int v) { return Point{int16_t(v), int16_t(h)}; }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  std::vector<std::string> mLog;
};

using Log = std::vector<std::string>;

TEST_F(FormMouseTest, ACommanderTakesTheFocusAndAButtonRaisesClickAfterItsTracking) {
  auto* edit = new TestControl(mForm, 10, 10, 80, 20, mForm);
  auto* other = new TestControl(mForm, 10, 40, 80, 20, mForm);
  auto* button = new TButton(mForm);
  button->Parent = static_cast<LView*>(mForm);
  button->Left = 100;
  button->Top = 10;
  Watch(edit, "edit");
  Watch(other, "other");
  Watch(button, "button");
  TComponent::SetActiveControl(other);

  ClickAt(20, 15);
  // The control pane tracked the mouse and took the release; it asks for no made-up one.
  EXPECT_EQ(mLog, (Log{"other.exit", "edit.enter", "edit.down"}));
  EXPECT_EQ(TComponent::GetActiveControl(), edit);

  // A push button is no commander: no exit, no enter; the click comes from the made-up
  // release after its tracking, before the mouse-up.
  mLog.clear();
  ClickAt(110, 15, {P(112, 16), P(115, 18)});
  EXPECT_EQ(mLog, (Log{"button.down", "button.click", "button.up"}));
  EXPECT_EQ(TComponent::GetActiveControl(), button);

  // Released outside: only the mouse-up.
  mLog.clear();
  gTestTicks += 600;
  ClickAt(110, 15, {P(130, 16), P(250, 100)});
  EXPECT_EQ(mLog, (Log{"button.down", "button.up"}));

  // Moved out and back in: a click.
  mLog.clear();
  gTestTicks += 600;
  ClickAt(110, 15, {P(250, 100), P(120, 12)});
  EXPECT_EQ(mLog, (Log{"button.down", "button.click", "button.up"}));
  EXPECT_TRUE(UEventQueue::Count() == 0);
}

TEST_F(FormMouseTest, ClicksToggleACheckBoxAndTurnOnARadioButton) {
  auto* box = new TCheckBox(mForm);
  box->Parent = static_cast<LView*>(mForm);
  auto* radio = new TRadioButton(mForm);
  radio->Parent = static_cast<LView*>(mForm);
  radio->Top = 40;
  Watch(box, "box");
  Watch(radio, "radio");
  ClickAt(5, 5, {P(6, 6)});
  EXPECT_TRUE(box->Checked);
  gTestTicks += 600;
  ClickAt(5, 5, {P(300, 300)});  // released outside: no change
  EXPECT_TRUE(box->Checked);
  gTestTicks += 600;
  ClickAt(5, 5, {P(6, 6)});
  EXPECT_FALSE(box->Checked);
  ClickAt(5, 45, {P(6, 46)});
  gTestTicks += 600;
  ClickAt(5, 45, {P(6, 46)});  // stays on
  EXPECT_TRUE(radio->Checked);
  EXPECT_EQ(mLog, (Log{"box.down", "box.click", "box.up", "box.down", "box.up", "box.down", "box.click",
                       "box.up", "radio.down", "radio.click", "radio.up", "radio.down", "radio.click",
                       "radio.up"}));
}

TEST_F(FormMouseTest, AnExitHandlerThatMovesTheFocusEndsTheClick) {
  auto* edit = new TestControl(mForm, 10, 10, 80, 20, mForm);
  auto* other = new TestControl(mForm, 10, 40, 80, 20, mForm);
  Watch(edit, "edit");
  other->OnExit = [&](TObject*) {
    mLog.push_back("other.exit");
    TComponent::SetActiveControl(other);
  };
  TComponent::SetActiveControl(other);
  ClickAt(20, 15);
  EXPECT_EQ(mLog, (Log{"other.exit"}));
}

TEST_F(FormMouseTest, DoubleClicks) {
  auto* button = new TButton(mForm);
  button->Parent = static_cast<LView*>(mForm);
  auto* pane = new TestPanel(mForm, 100, 50, 60, 40, mForm);
  Watch(button, "button");
  Watch(pane, "pane");
  ClickAt(110, 60);
  ClickAt(110, 60);
  EXPECT_EQ(mLog, (Log{"pane.down", "pane.click", "pane.up", "pane.down", "pane.dblclick", "pane.up"}));

  // On a tracking button the second made-up release comes before the double click.
  mLog.clear();
  gTestTicks += 600;
  ClickAt(10, 10, {P(11, 11)});
  ClickAt(10, 10, {P(11, 11)});
  EXPECT_EQ(mLog, (Log{"button.down", "button.click", "button.up", "button.down", "button.up",
                       "button.dblclick"}));
}

TEST_F(FormMouseTest, EveryClickOnAPageControlMovesTheFocusToIt) {
  auto* pages = new TPageControl(mForm);
  pages->Parent = static_cast<LView*>(mForm);
  auto* other = new TestControl(mForm, 10, 220, 40, 15, mForm);
  Watch(pages, "pages");
  Watch(other, "other");
  TComponent::SetActiveControl(other);
  ClickAt(150, 10);  // the tab row, where there are no tabs
  EXPECT_EQ(mLog, (Log{"other.exit", "pages.enter", "pages.down", "pages.click", "pages.up"}));
  EXPECT_EQ(TComponent::GetActiveControl(), pages);
  // Clicked again at once: not a repeat, so it enters again and makes no double click.
  mLog.clear();
  ClickAt(150, 10);
  EXPECT_EQ(mLog, (Log{"pages.enter", "pages.down", "pages.up"}));
  EXPECT_EQ(TComponent::GetActiveControl(), pages);
}

TEST_F(FormMouseTest, AControlClickWithAutoPopupPopsUpWithoutAMouseDown) {
  AddMenuResource(160, "Pop", {{"One", 0, 0}});
  TPopupMenu popup(nullptr, 160);
  int popups = 0;
  popup.OnPopup = [&](TObject*) { ++popups; };
  SetPopUpChooser([](LMenu const&) { return std::string(); });
  auto* c = new TestControl(mForm, 10, 10, 80, 20, mForm);
  Watch(c, "c");
  c->PopupMenu = &popup;
  popup.AutoPopup = true;
  ClickAt(20, 15, {}, controlKey);
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(mLog.empty());
  // Without the control key, or without AutoPopup: a normal click.
  gTestTicks += 600;
  popup.AutoPopup = false;
  ClickAt(20, 15, {}, controlKey);
  EXPECT_EQ(popups, 0 + 1);
  EXPECT_FALSE(mLog.empty());
  c->PopupMenu = nullptr;
}

uint32_t RunningTicks() { return ++gTestTicks; }

TEST_F(FormMouseTest, AHeldStillClickPopsUpAfterTheHoldDelay) {
  AddMenuResource(161, "Hold", {{"One", 0, 0}});
  TPopupMenu popup(nullptr, 161);
  int popups = 0;
  popup.OnPopup = [&](TObject*) { ++popups; };
  SetPopUpChooser([](LMenu const&) { return std::string(); });
  auto* c = new TestControl(mForm, 10, 10, 80, 20, mForm);
  Watch(c, "c");
  c->PopupMenu = &popup;
  popup.AutoPopup = true;
  popup.mHoldDelay = 30;
  SetTickSource(RunningTicks);  // time passes while the button is held
  uint32_t before = gTestTicks;
  UEventQueue::PostMouseDown(GlobalOf(mForm, 20, 15));
  mApp->ProcessMessages();
  SetTickSource(TestTicks);
  UEventQueue::sButtonDown = false;
  EXPECT_EQ(popups, 1);
  EXPECT_GE(gTestTicks - before, 30u);
  EXPECT_TRUE(mLog.empty());
  // Released before the delay: a normal click.
  gTestTicks += 600;
  ClickAt(20, 15);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(mLog, (Log{"c.enter", "c.down"}));  // the pop-up took no focus
  c->PopupMenu = nullptr;
}

TEST_F(FormMouseTest, CursorCodesAndMouseMoves) {
  auto* c = new TestControl(mForm, 10, 10, 80, 20, mForm);
  int moves = 0;
  c->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
  EventRecord e;
  e.where = GlobalOf(mForm, 20, 15);
  Point port{15, 20};
  struct Case {
    int code;
    Qt::CursorShape shape;
  } cases[] = {
      {3, Qt::IBeamCursor},  {2, Qt::CrossCursor}, {10, Qt::WaitCursor},
      {20, Qt::ArrowCursor}, {31, Qt::ArrowCursor},
      {4, Qt::ArrowCursor},  // 'CURS' 133 is missing here
  };
  for (auto const& k : cases) {
    SetCursorOfCode(k.code == crIBeam ? crArrow : crIBeam);  // something else first
    c->Cursor = k.code;
    mForm->AdjustMouse(port, e, nullptr);
    EXPECT_EQ(CurrentCursor().shape(), k.shape) << k.code;
  }
  // The screen's cursor overrides the control's.
  ASSERT_NE(Screen, nullptr);
  c->Cursor = 3;
  Screen->Cursor = 10;
  mForm->AdjustMouse(port, e, nullptr);
  EXPECT_EQ(CurrentCursor().shape(), Qt::WaitCursor);
  Screen->Cursor = 0;

  // A move only when the mouse moved; a control that captured the mouse gets it.
  moves = 0;
  TForm::sLastMousePoint = Point{-1, -1};
  mForm->AdjustMouse(port, e, nullptr);
  mForm->AdjustMouse(port, e, nullptr);
  EXPECT_EQ(moves, 1);
  auto* capture = new TestControl(mForm, 10, 100, 20, 20, mForm);
  int captured = 0;
  capture->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++captured; };
  TComponent::sMouseMoveControl = capture;
  mForm->AdjustMouse(Point{16, 21}, e, nullptr);
  EXPECT_EQ(captured, 1);
  EXPECT_EQ(moves, 1);
}

TEST_F(FormMouseTest, AClickThatMovesOnADraggableControlDragsIt) {
  auto* source = new TestControl(mForm, 10, 10, 40, 20, mForm);
  auto* target = new TestControl(mForm, 100, 50, 40, 20, mForm);
  Watch(source, "source");
  source->DragMode = 1;
  source->OnStartDrag = [&](TObject*, TDragObject*&) { mLog.push_back("start"); };
  TObject* endTarget = nullptr;
  source->OnEndDrag = [&](TObject*, TObject* t, int, int) {
    mLog.push_back("end");
    endTarget = t;
  };
  TObject* dropped = nullptr;
  target->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; };
  target->OnDragDrop = [&](TObject*, TObject* s, int, int) { dropped = s; };
  ClickAt(20, 15, {P(30, 20), P(60, 40), P(110, 60), P(112, 61)});
  EXPECT_EQ(dropped, source);
  EXPECT_EQ(endTarget, target);
  // No mouse-down or mouse-up event: the click became a drag.
  EXPECT_EQ(mLog, (Log{"source.enter", "start", "end"}));

  // Without a movement: a plain click.
  mLog.clear();
  gTestTicks += 600;
  ClickAt(20, 15);
  EXPECT_EQ(mLog, (Log{"source.down"}));
}

TEST_F(FormMouseTest, ACloseAskedByAButtonsClickHappensAfterTheClick) {
  auto* button = new TButton(mForm);
  button->Parent = static_cast<LView*>(mForm);
  Watch(button, "button");
  uint64_t g = mForm->GetGeneration();
  mForm->OnClose = [](TObject*, int& action) { action = caFree; };
  bool aliveInside = false;
  button->OnClick = [&](TObject*) {
    mForm->Close();
    aliveInside = TForm::FormIsLive(g) && mForm->ClosePending();
  };
  ClickAt(10, 10, {P(11, 11)});
  EXPECT_TRUE(aliveInside);
  EXPECT_EQ(mLog, (Log{"button.down", "button.up"}));  // the mouse-up still came
  EXPECT_FALSE(TForm::FormIsLive(g));
  mForm = nullptr;
}

TEST_F(FormMouseTest, TrackingEndsWhenItsWindowIsNoLongerActive) {
  auto* button = new TButton(mForm);
  button->Parent = static_cast<LView*>(mForm);
  UEventQueue::sMouse = GlobalOf(mForm, 5, 5);
  UMousePolling::Script({GlobalOf(mForm, 200, 100), GlobalOf(mForm, 6, 6)});
  mForm->Deactivate();
  ASSERT_FALSE(mForm->IsActive());
  EXPECT_TRUE(button->TrackHotSpot(1, Point{5, 5}, 0));  // ends at once, inside
  EXPECT_TRUE(UMousePolling::IsScripted());              // no point was used
}

TEST_F(FormMouseTest, ALostReleaseEndsTheTrackingWhenTheButtonIsUp) {
  auto* button = new TButton(mForm);
  button->Parent = static_cast<LView*>(mForm);
  Watch(button, "button");
  // No script and the release already happened: the tracking ends at once.
  Point where = GlobalOf(mForm, 10, 10);
  UEventQueue::PostMouseDown(where);
  UEventQueue::sButtonDown = false;
  mApp->ProcessMessages();
  EXPECT_EQ(mLog, (Log{"button.down", "button.click", "button.up"}));
}

}  // namespace
