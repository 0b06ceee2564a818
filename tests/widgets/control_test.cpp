// TControl: geometry and alignment guards, caption and text, visibility, colour, parents,
// tags, and drags between controls driven by a scripted mouse.
#include <cstring>
#include <string>

#include "control_test_support.h"
#include "platform/mouse_polling.h"
#include "platform/quickdraw.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "widgets/controls/list_box.h"

namespace {

// Gives each test a fresh 200 by 100 window that is also the current port. Tests leave the
// controls still inside it to the window and delete only those they have taken out. The mouse
// script is global state, so it is cleared before the window goes and cannot leak into the next
// test.
class TControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mWindow = MakeTestWindow(200, 100);
    SetPort(mWindow->GetPort());  // controls join the drop areas of the current window
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    delete mWindow;
  }
  // Turns a position in the window into the global one that events and the mouse script carry.
  Point Global(int h, int v) { return GlobalOf(mWindow, h, v); }
  TestWindow* mWindow = nullptr;
};

TEST_F(TControlTest, CaptionIsKeptWholeWhileThePaneShowsItsFirst255Bytes) {
  auto* c = new TestControl(mWindow, 10, 10, 50, 20);
  std::string long_caption(300, 'x');
  // The two marks sit on either side of the cut: index 254 is the last byte shown and index 255
  // the first one dropped. A cut one byte off would end in 'x' or 'b' instead of 'a'.
  long_caption[254] = 'a';
  long_caption[255] = 'b';
  c->Caption = AnsiString(long_caption.c_str());
  EXPECT_EQ(AnsiString(c->Caption).Length(), 300);
  EXPECT_EQ(std::string(c->Caption.c_str()), long_caption);
  std::string shown = c->GetDescriptor();
  EXPECT_EQ(shown.size(), 255u);
  EXPECT_EQ(shown.back(), 'a');

  // Text is stored and shown as the caption too; GetTextBuf cuts to n and ends with zero.
  c->Text = AnsiString("Hello");
  EXPECT_EQ(std::string(c->Caption.c_str()), "Hello");
  EXPECT_EQ(c->GetDescriptor(), "Hello");
  EXPECT_EQ(c->GetTextLen(), 5);
  char buf[8];
  // Filled with '#' so that a missing end zero would show up in the string comparison.
  std::memset(buf, '#', sizeof buf);
  // n counts the characters without the end zero, so the buffer needs n + 1 bytes; with 8 bytes, 7
  // is the largest n allowed. The result is the number copied, 3 here and 5 for the whole "Hello"
  // below.
  EXPECT_EQ(c->GetTextBuf(buf, 3), 3);
  EXPECT_STREQ(buf, "Hel");
  EXPECT_EQ(c->GetTextBuf(buf, 7), 5);
  EXPECT_STREQ(buf, "Hello");
  c->SetTextBuf("abc");
  EXPECT_STREQ(c->Text.c_str(), "abc");
}

TEST_F(TControlTest, LeftAndTopOfAnAlignedControlAreIgnoredButYieldTheValue) {
  auto* c = new TestControl(mWindow, 50, 30, 30, 10);
  c->Align = alLeft;  // the window aligns it: 30 wide at (0, 0), full height
  EXPECT_EQ(c->Left, 0);
  EXPECT_EQ(c->Height, 100);
  // The assignment expression yields the value given, even though the position does not move; the
  // reads below still find 0.
  EXPECT_EQ(c->Left = 70, 70);
  EXPECT_EQ(c->Top = 12, 12);
  EXPECT_EQ(c->Left, 0);
  EXPECT_EQ(c->Top, 0);

  // Dropping the alignment makes the setters work again.
  c->Align = alNone;
  EXPECT_EQ(c->Left = 70, 70);
  EXPECT_EQ(c->Left, 70);
  EXPECT_EQ(c->Top = 12, 12);
  EXPECT_EQ(c->Top, 12);
}

TEST_F(TControlTest, UnchangedPositionAndColourDoNotRefresh) {
  auto* c = new TestControl(mWindow, 20, 20, 40, 10);
  c->Color = 0x00336699;
  EXPECT_EQ(TColor(c->Color), 0x00336699u);
  // Drawing first clears the update that creating and colouring the control asked for. Without it
  // the window would be due for an update anyway, and the check after the repeated values could
  // not tell who caused it.
  mWindow->UpdatePort();
  ASSERT_FALSE(mWindow->NeedsUpdate());
  c->Left = 20;
  c->Top = 20;
  c->Color = 0x00336699;
  EXPECT_FALSE(mWindow->NeedsUpdate());
  c->Color = 0x00FFFFFF;
  EXPECT_TRUE(mWindow->NeedsUpdate());
}

TEST_F(TControlTest, VisibleIsTheControlsOwnSwitchShowingWhatIsSeen) {
  auto* panel = new TestPanel(mWindow, 0, 0, 100, 50);
  auto* c = new TestControl(panel, 5, 5, 40, 10);
  EXPECT_TRUE(c->Visible);
  EXPECT_TRUE(c->Showing);
  // Hiding the panel leaves the control's own switch alone; only Showing, which also depends on
  // the views around it, turns false.
  panel->Visible = false;
  EXPECT_TRUE(c->Visible);
  EXPECT_FALSE(c->Showing);
  // Switched off while the panel is hidden, so showing the panel again must not bring the control
  // back.
  c->Visible = false;
  panel->Visible = true;
  EXPECT_FALSE(c->Visible);
  EXPECT_FALSE(c->Showing);
}

TEST_F(TControlTest, ClientRectIsTheSizeFromTheOrigin) {
  auto* c = new TestControl(mWindow, 7, 9, 100, 40);
  // TRect lists top, left, bottom, right, so a control 100 wide and 40 high reads {0, 0, 40, 100}.
  EXPECT_EQ(TRect(c->ClientRect), (TRect{0, 0, 40, 100}));
  TRect r{5, 5, 25, 65};
  // The rectangle is 65 - 5 = 60 wide and 25 - 5 = 20 high; its corner at 5, 5 is not used as a
  // position.
  EXPECT_EQ(c->ClientRect = r, r);
  EXPECT_EQ(c->Width, 60);
  EXPECT_EQ(c->Height, 20);
  EXPECT_EQ(c->Left, 7);  // only the size changes
}

TEST_F(TControlTest, ANewParentKeepsThePositionAndGivesTheCommanderAndTabOrder) {
  auto* panel = new TestPanel(mWindow, 40, 30, 100, 60);
  auto* other = new TestControl(panel, 0, 0, 10, 10);
  panel->SetInitialTabOrder();
  auto* c = new TestControl(mWindow, 15, 12, 30, 10);
  auto* windowCommander = static_cast<LCommander*>(mWindow);
  // Makes sure the window is not the commander beforehand, since otherwise the check after the
  // move would prove nothing.
  ASSERT_NE(c->GetSuperCommander(), windowCommander);
  c->Parent = panel;
  EXPECT_EQ(c->GetSuperView(), panel);
  EXPECT_EQ(static_cast<LView*>(c->Parent), panel);
  EXPECT_EQ(c->Left, 15);
  EXPECT_EQ(c->Top, 12);
  SPoint32 where;
  c->GetFrameLocation(where);
  // Left and Top stay 15 and 12 but now count from the panel at 40, 30, so in the window the
  // control lands at 55, 42.
  EXPECT_EQ(where, (SPoint32{55, 42}));
  EXPECT_EQ(c->GetSuperCommander(), windowCommander);  // the panel is not a commander
  EXPECT_EQ(other->mTabOrder, 0);
  // The newcomer is placed behind the control that already had tab order 0 in the panel.
  EXPECT_EQ(c->mTabOrder, 1);
  EXPECT_EQ(c->GetDropWindow(), mWindow);

  // Without a parent the control leaves both the view tree and the window's drop areas. The window
  // no longer deletes it, so the test must.
  c->Parent = nullptr;
  EXPECT_EQ(c->GetSuperView(), nullptr);
  EXPECT_EQ(c->GetDropWindow(), nullptr);
  delete c;
}

TEST_F(TControlTest, TagKeepsAPointerWhileThePaneHoldsItsLow32Bits) {
  auto* c = new TestControl(mWindow, 0, 0, 10, 10);
  int marker = 0;
  intptr_t tag = reinterpret_cast<intptr_t>(&marker);
  // The tag is as wide as a pointer while the pane's constant has 32 bits, so the full value has
  // to be kept apart from it.
  EXPECT_EQ(c->Tag = tag, tag);
  EXPECT_EQ(intptr_t(c->Tag), tag);
  EXPECT_EQ(c->GetUserCon(), int32_t(tag));
  // This bypasses Tag, so the pointer kept earlier no longer agrees with the constant and must not
  // be returned any more.
  c->SetUserCon(77);  // set by someone else: the pane's constant is the tag
  EXPECT_EQ(intptr_t(c->Tag), 77);
}

class FontWatcher : public TestControl {
 public:
  using TestControl::TestControl;
  // Counts the notifications, so the test sees both a missing one and one too many.
  void FontChanged() override { ++changes; }
  int changes = 0;
};

TEST_F(TControlTest, EveryFontChangeReachesFontChanged) {
  auto* c = new FontWatcher(mWindow, 0, 0, 10, 10);
  c->Font->Color = 0x0000FF;
  c->Font->Size = 18;
  c->Font->Style = bold;
  c->Font->Size = 18;  // unchanged
  // Colour, size and style count once each; setting size 18 again adds nothing.
  EXPECT_EQ(c->changes, 3);
  TFont other;
  other.Size = 9;
  // Assigning a whole font is one change, however many of its attributes differ.
  c->Font = other;
  EXPECT_EQ(c->changes, 4);
  EXPECT_EQ(c->Font->Size, 9);
}

// ---------------------------------------------------------------------------------------
// Drags.

struct DragLog {
  // Starts as a marker that is not null, so that a null passed by OnEndDrag differs from a handler
  // that never ran. It is only compared, never followed.
  TObject* endTarget = reinterpret_cast<TObject*>(1);
  int endCalls = 0;
  TObject* dropSource = nullptr;
  int drops = 0;
  std::vector<TDragState> overStates;
};

// Shows whether the drag deletes the object it carried. The counter belongs to the test, since it
// has to be read after the object is gone.
class CountedDragObject : public TDragObject {
 public:
  explicit CountedDragObject(int* alive) : mAlive(alive) { ++*mAlive; }
  ~CountedDragObject() override { --*mAlive; }
  int* mAlive;
};

TEST_F(TControlTest, ADropOnAControlWithoutOnDragDropEndsWithANullTarget) {
  auto* source = new TestControl(mWindow, 0, 0, 40, 20);
  auto* target = new TestControl(mWindow, 100, 50, 40, 20);
  DragLog log;
  source->OnEndDrag = [&](TObject*, TObject* t, int, int) {
    log.endTarget = t;
    ++log.endCalls;
  };
  target->OnDragOver = [&](TObject*, TObject*, int, int, TDragState s, bool& accept) {
    log.overStates.push_back(s);
    accept = true;
  };
  // The path starts in the source, crosses empty window at 60, 30, enters the target at 110, 60
  // and moves within it. The last position is where the drag ends.
  UMousePolling::Script({Global(10, 10), Global(60, 30), Global(110, 60), Global(115, 62)});
  // Returns only when the scripted drag is over, so the log can be checked right away.
  source->BeginDrag(true, -1);
  EXPECT_EQ(log.endCalls, 1);
  // The target accepted the drag, but without an OnDragDrop handler nobody took it, so the end
  // reports no target.
  EXPECT_EQ(log.endTarget, nullptr);
  EXPECT_EQ(TControl::sDropTarget, nullptr);
  ASSERT_GE(log.overStates.size(), 2u);
  EXPECT_EQ(log.overStates.front(), dsDragEnter);
  EXPECT_EQ(log.overStates[1], dsDragMove);
  EXPECT_EQ(log.overStates.back(), dsDragLeave);  // no drop took place
}

TEST_F(TControlTest, ADropCarriesTheControlOrTheObjectItsHandlerMade) {
  auto* source = new TestControl(mWindow, 0, 0, 40, 20);
  auto* target = new TestControl(mWindow, 100, 50, 40, 20);
  DragLog log;
  int x = -1, y = -1;
  source->OnEndDrag = [&](TObject*, TObject* t, int, int) { log.endTarget = t; };
  // The handler leaves the accept flag alone and the drop still takes place: a control with
  // OnDragOver accepts unless the handler refuses.
  target->OnDragOver = [&](TObject*, TObject*, int, int, TDragState s, bool&) {
    log.overStates.push_back(s);
  };
  target->OnDragDrop = [&](TObject*, TObject* s, int h, int v) {
    log.dropSource = s;
    ++log.drops;
    x = h;
    y = v;
  };
  UMousePolling::Script({Global(10, 10), Global(60, 30), Global(110, 60), Global(112, 61)});
  source->BeginDrag(true, -1);
  EXPECT_EQ(log.drops, 1);
  EXPECT_EQ(log.dropSource, source);  // no drag object: the control itself
  // The drop is at 112, 61 in the window and the target's corner at 100, 50, which gives 12, 11.
  EXPECT_EQ(x, 12);                   // relative to the target's top-left corner
  EXPECT_EQ(y, 11);
  EXPECT_EQ(log.endTarget, target);
  EXPECT_EQ(TControl::sDropTarget, target);
  EXPECT_NE(log.overStates.back(), dsDragLeave);  // leaving after the drop is quiet

  // A drag object made by OnStartDrag is carried, then deleted.
  int alive = 0;
  TDragObject* made = nullptr;
  // The object is handed back through the reference parameter, and from then on the drag owns it.
  source->OnStartDrag = [&](TObject*, TDragObject*& object) { object = made = new CountedDragObject(&alive); };
  UMousePolling::Script({Global(10, 10), Global(60, 30), Global(110, 60), Global(112, 61)});
  source->BeginDrag(true, -1);
  EXPECT_EQ(log.drops, 2);
  // made has been deleted by now; only the pointer values are compared.
  EXPECT_EQ(log.dropSource, made);
  EXPECT_EQ(alive, 0);

  // Over a control whose OnDragOver refuses, or outside every control, nothing is dropped.
  target->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = false; };
  // Without the start handler the next drag carries the control itself again, and no new object is
  // made.
  source->OnStartDrag.Clear();
  UMousePolling::Script({Global(10, 10), Global(60, 30), Global(110, 60)});
  source->BeginDrag(true, -1);
  EXPECT_EQ(log.drops, 2);
  EXPECT_EQ(log.endTarget, nullptr);
}

TEST_F(TControlTest, OnlyOneItemOfTheFrameworksFlavourNamingALiveObjectIsADragObject) {
  auto* c = new TestControl(mWindow, 0, 0, 10, 10);
  uint32_t stale = 12345;
  EventRecord e;
  LDragTask foreign(e, Rect{}, 1, FourCC("TEXT"), "abcd", 4, 0);
  EXPECT_EQ(TControl::GetDragObject(foreign.GetDragReference()), nullptr);
  // Right flavour and size, but the value names no live object. It has to be looked up, not simply
  // turned into a pointer.
  LDragTask unknown(e, Rect{}, 1, kDragObjectFlavor, &stale, 4, flavorSenderOnly);
  EXPECT_EQ(TControl::GetDragObject(unknown.GetDragReference()), nullptr);
  EXPECT_FALSE(c->ItemIsAcceptable(unknown.GetDragReference(), 1));
  // Two bytes are too few for the four-byte value, so the item is refused before any lookup.
  LDragTask shortData(e, Rect{}, 1, kDragObjectFlavor, &stale, 2, flavorSenderOnly);
  EXPECT_EQ(TControl::GetDragObject(shortData.GetDragReference()), nullptr);
}

TEST_F(TControlTest, PreparingToBeDraggedNeedsDragModeAndAStartHandler) {
  auto* c = new TestControl(mWindow, 5, 6, 30, 20);
  Rect r;
  EXPECT_FALSE(c->PreparetoBeDragged(r));
  c->DragMode = 1;
  // Drag mode alone is not enough; the start handler is still missing.
  EXPECT_FALSE(c->PreparetoBeDragged(r));
  c->OnStartDrag = [](TObject*, TDragObject*&) {};
  EXPECT_TRUE(c->PreparetoBeDragged(r));
  // The rectangle returned is the control's frame, left, top, right, bottom: 5 + 30 = 35 and 6 +
  // 20 = 26.
  EXPECT_EQ(r, MakeRect(5, 6, 35, 26));
}

TEST_F(TControlTest, PreparingToBeDraggedDrawsInThePanesOwnColours) {
  auto* plain = new TestControl(mWindow, 5, 6, 30, 20);
  auto* list = new TListBox(static_cast<TComponent*>(nullptr));
  list->Parent = static_cast<LView*>(mWindow);
  list->Color = 0x00FF00;  // green
  struct Case {
    TControl* control;
    QColor back;
  } const cases[] = {{plain, Qt::white}, {list, QColor(0, 255, 0)}};
  for (Case const& c : cases) {
    c.control->DragMode = 1;
    c.control->OnStartDrag = [](TObject*, TDragObject*&) {};
    LPort* port = mWindow->GetPort();
    // Colours that neither case expects are set on each pass, so values left in the port, by the
    // test or the previous case, cannot pass for the control's own.
    port->SetForeColor(Qt::red);
    port->SetBackColor(Qt::blue);
    Rect r;
    ASSERT_TRUE(c.control->PreparetoBeDragged(r));
    EXPECT_EQ(LPort::GetCurrent()->GetForeColor(), QColor(Qt::black));
    EXPECT_EQ(LPort::GetCurrent()->GetBackColor(), c.back);
  }
}

TEST_F(TControlTest, MousePositionsAreRelativeToTheControl) {
  auto* panel = new TestPanel(mWindow, 20, 10, 100, 60);
  auto* c = new TestControl(panel, 5, 7, 30, 20);
  EventRecord e;
  e.where = Global(30, 20);
  SPoint32 p;
  c->GetEventMousePosition(e, p);
  // In the window the control's corner is at 20 + 5, 10 + 7, that is 25, 17. The mouse at 30, 20
  // is therefore 5, 3 inside it, and 10, 10 inside the panel.
  EXPECT_EQ(p, (SPoint32{5, 3}));
  panel->GetEventMousePosition(e, p);  // a view: its local coordinates
  EXPECT_EQ(p, (SPoint32{10, 10}));
  TPoint client = c->ScreenToClient(TPoint{Global(30, 20).h, Global(30, 20).v});
  EXPECT_EQ(client, (TPoint{5, 3}));
  TPoint screen = c->ClientToScreen(client);
  EXPECT_EQ(screen, (TPoint{Global(30, 20).h, Global(30, 20).v}));
}

// Both bases read from the same stream, and bases are built in the order listed. The pane must
// come first to take its data and leave the stream at the name for TWinControl.
class StreamControl : public LControlPane, public TWinControl {
 public:
  explicit StreamControl(LStream* stream) : LControlPane(stream), TWinControl(stream, this) {}
};

TEST_F(TControlTest, AControlFromALayoutStreamReadsItsNameAfterThePaneData) {
  LDataStream data;
  SPaneInfo info = PaneInfo(9, 12, 14, 60, 22);
  WritePaneInfo(data, info, false);
  data.WriteInt32(77);  // value message, value, minimum, maximum
  data.WriteInt32(3);
  data.WriteInt32(0);
  data.WriteInt32(5);
  data.WritePString("OK");
  data.WriteInt16(0);
  data.WritePString("OKButton");
  // Back to the start, since writing left the marker at the end.
  data.SetMarker(0);
  StreamControl c(&data);
  EXPECT_STREQ(c.Name.c_str(), "OKButton");
  EXPECT_EQ(c.GetValue(), 3);
  EXPECT_EQ(c.GetDescriptor(), "OK");
  EXPECT_EQ(c.Width, 60);
  EXPECT_FALSE(c.TabStop);
  EXPECT_EQ(c.mTabOrder, -1);
  // Nothing may be left over: a field read too short or too long would put whatever follows in a
  // layout out of step.
  EXPECT_TRUE(data.AtEnd());
}

TEST_F(TControlTest, AWrappedPaneIsMovedAlignedAndFoundThroughItsControl) {
  auto* pane = new LPane(PaneInfo(3, 5, 5, 40, 10, mWindow));
  auto* wrapper = new TControl(pane, nullptr);
  EXPECT_EQ(TControl::FromPane(pane), wrapper);
  EXPECT_EQ(wrapper->GetPaneObject(), pane);
  wrapper->Align = alBottom;
  // The pane keeps its height of 10, so in a window 100 high its top lands at 90, and it takes the
  // full width of 200.
  EXPECT_EQ(wrapper->Top, 90);
  EXPECT_EQ(wrapper->Width, 200);
  // Destroying the control takes the pane out of its superview; the pane lives on.
  delete wrapper;
  EXPECT_EQ(TControl::FromPane(pane), nullptr);
  EXPECT_EQ(pane->GetSuperView(), nullptr);
  // Already out of the window, so the test has to delete the pane itself.
  delete pane;
}

class PaintedControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  void Paint() override {
    ++paints;
    // Raises OnPaint. An override that left this out would draw without the handler ever being
    // told.
    EvtPaint();
  }
  int paints = 0;
};

TEST_F(TControlTest, ACustomControlDrawsThroughPaintAndRepaintDrawsAtOnce) {
  auto* c = new PaintedControl(PaneInfo(0, 10, 10, 20, 20, mWindow), nullptr);
  int raised = 0;
  c->OnPaint = [&](TObject* sender) {
    EXPECT_EQ(sender, c);
    ++raised;
  };
  mWindow->UpdatePort();
  // The first update may already have painted, so the checks below count from here.
  int before = c->paints;
  c->Repaint();
  EXPECT_EQ(c->paints, before + 1);
  // Unlike Repaint, this only marks the area; the drawing waits for the next UpdatePort.
  c->Invalidate();
  EXPECT_EQ(c->paints, before + 1);  // only marked
  EXPECT_TRUE(mWindow->NeedsUpdate());
  mWindow->UpdatePort();
  EXPECT_EQ(c->paints, before + 2);
  EXPECT_EQ(raised, c->paints);
}

}  // namespace
