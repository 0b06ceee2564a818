// Splitters and resize handles: the limits of a drag through the event queue with the
// scripted mouse, the neighbour found on each side, double clicks, the end of the drag
// when the window is no longer active, the XOR outline leaving nothing behind, the bars'
// look; and the framework's cursors and icon among the application's resources.
#include "platform/mouse_cursors.h"
#include "platform/color_ramp.h"
#include "platform/icons.h"
#include "platform/resource_records.h"
#include "platform/ticks.h"
#include "widgets/controls/framework_resources.h"
#include "widgets/controls/splitter.h"

#include "pane_test_support.h"

namespace {

// TopPair has to run before a test uses mTop or mSplitter, which are null until then. mMoved
// counts the OnMoved calls, so a test can tell a finished drag from a press that was turned down.
class TSplitterTest : public FormPaneTest {
 protected:
  // A control docked at the top, 100 high, and under it a splitter docked at the top.
  void TopPair() {
    mTop = new TestControl(mForm, 0, 0, 50, 100, mForm);
    mTop->Align = alTop;
    // Made at 150, below the control's bottom edge at 100; AlignControls then pulls it up against
    // that edge, so it covers rows 100 to 103.
    mSplitter = new TSplitter(PaneInfo(0, 0, 150, 400, 4, mForm), mForm);
    mForm->AlignControls();
    mSplitter->OnMoved = [this](TObject* sender) {
      ++mMoved;
      EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TControl*>(mSplitter)));
    };
  }
  TestControl* mTop = nullptr;
  TSplitter* mSplitter = nullptr;
  int mMoved = 0;
};

class CResizeHandleTest : public FormPaneTest {
 protected:
  // Makes the handle from a written pane record and its four-character class code, then calls
  // FinishCreate by hand before a test uses it.
  CResizeHandle* Handle(int left, int top, int width, int height) {
    LDataStream s;
    WritePaneInfo(s, PaneInfo(0, left, top, width, height));
    auto* handle = dynamic_cast<CResizeHandle*>(FromStream(FourCC("RSzH"), s));
    EXPECT_NE(handle, nullptr);
    handle->FinishCreate();
    return handle;
  }
  struct Counter : LListener {
    int n = 0;
    void ListenToMessage(MessageT m, void*) override { n += m == CResizeHandle::msg_Resized; }
  };
};

struct Box {
  int left, top, width, height;
  bool operator==(Box const&) const = default;
};
// Location and size come from separate calls; joined in a Box, one comparison covers the whole
// frame and a failure prints it.
Box BoxOf(LPane* p) {
  SPoint32 at;
  SDimension16 size;
  p->GetFrameLocation(at);
  p->GetFrameSize(size);
  return Box{at.h, at.v, size.width, size.height};
}
std::ostream& operator<<(std::ostream& o, Box const& b) {
  return o << "(" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
}

TEST_F(TSplitterTest, TheLimitsApplyToTheMousePosition) {
  TopPair();
  EXPECT_EQ(mSplitter->GetProperty_Align(), alTop);
  EXPECT_EQ(mSplitter->MinSize, 30);
  ASSERT_EQ(mSplitter->Top, 100);
  ASSERT_EQ(mSplitter->GetControlToResize(), mTop);
  // Pressed on the splitter's top row and dragged 200 up.
  ClickAt(50, 100, {P(50, 60), P(50, -100)});
  // The mouse is held at row 30, so the movement is 30 - 100 = -70 and the height 100 - 70 = 30.
  EXPECT_EQ(mTop->Height, 30);
  EXPECT_EQ(mSplitter->Top, 30);  // the aligner laid out the rest
  EXPECT_EQ(mMoved, 1);
  // One row lower.
  mTop->Height = 100;
  // Moves the clock on, so that the next press is not taken as the second half of a double click.
  gTestTicks += 600;
  ClickAt(50, 101, {P(50, -100)});
  // The mouse is again held at row 30, but the press was at 101: 30 - 101 = -71 leaves 29, one
  // less than MinSize.
  EXPECT_EQ(mTop->Height, 29);
  // Down, the rest of the form keeps its least size too.
  mTop->Height = 100;
  gTestTicks += 600;
  ClickAt(50, 101, {P(50, 500)});
  // The mouse stops at 300 - 30 = 270, so the movement is 270 - 101 = 169 and the height 269.
  EXPECT_EQ(mTop->Height, 300 - 30 - 1);
}

TEST_F(TSplitterTest, AClickWithoutMovementRaisesOnMovedAndADoubleClickBeeps) {
  TopPair();
  uint32_t beeps = BeepCount();
  ClickAt(50, 102);
  EXPECT_EQ(mMoved, 1);
  EXPECT_EQ(mTop->Height, 100);
  ClickAt(50, 102, {P(50, 60)});  // at once: a double click
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(mMoved, 1);
  EXPECT_EQ(mTop->Height, 100);
}

TEST_F(TSplitterTest, TheDragEndsWhenTheWindowIsInactiveOrTheButtonIsUp) {
  TopPair();
  SMouseDownEvent down;
  // Point takes the vertical coordinate first: row 101, column 50, which lies on the splitter.
  down.whereLocal = Point{101, 50};
  // ClickSelf is called directly below, so the click count is set by hand to make this a single
  // click.
  LPane::sClickCount = 1;
  UMousePolling::Script({GlobalOf(mForm, 50, 40), GlobalOf(mForm, 50, 45)});
  mForm->Deactivate();
  mSplitter->ClickSelf(down);
  EXPECT_TRUE(UMousePolling::IsScripted());  // no point was used
  EXPECT_EQ(mTop->Height, 100);
  // Drops the two unread points, so the second press cannot take them.
  UMousePolling::ClearScript();
  mForm->Activate();
  UEventQueue::sButtonDown = false;  // a lost release
  // The window is active again, so here it is the button state that has to end the drag.
  mSplitter->ClickSelf(down);
  EXPECT_EQ(mTop->Height, 100);
  // Both drags that ended at once still raised OnMoved, one call each.
  EXPECT_EQ(mMoved, 2);
}

TEST_F(TSplitterTest, TheNeighbourIsFoundOnEachSideEvenWithoutWidth) {
  struct Case {
    int32_t align;
    // alTop with height 0 and alLeft with width 0 give a neighbour with no area, which a plain hit
    // test beside the splitter would miss.
    int width, height;
  } cases[] = {{alTop, 50, 0}, {alBottom, 50, 20}, {alLeft, 0, 50}, {alRight, 30, 50}};
  for (auto const& c : cases) {
    auto* panel = new TestPanel(mForm, 0, 0, 300, 200);
    auto* hidden = new TestControl(panel, 0, 0, c.width, c.height);
    hidden->Align = c.align;
    // Made first, with the neighbour's size and alignment, the hidden control is a candidate that
    // the search has to pass over.
    hidden->Visible = false;
    auto* neighbour = new TestControl(panel, 0, 0, c.width, c.height);
    neighbour->Align = c.align;
    auto* splitter = new TSplitter(PaneInfo(0, 100, 100, 5, 5, panel), mForm);
    splitter->Align = c.align;
    panel->AlignControls();
    EXPECT_EQ(splitter->GetControlToResize(), neighbour) << c.align;
    // alClient names no side, so there is no neighbour to resize.
    splitter->Align = alClient;
    EXPECT_EQ(splitter->GetControlToResize(), nullptr);
    delete panel;
  }
}

TEST_F(TSplitterTest, TheOutlineLeavesNothingBehindAndTheBarIsGrey) {
  TopPair();
  QImage before = Pixels();
  RGBColor light = UGAColorRamp::GetColor(colorRamp_Gray3), dark = UGAColorRamp::GetColor(colorRamp_Gray7);
  EXPECT_EQ(QColor(before.pixel(200, 100)), ToQColor(dark));
  EXPECT_EQ(QColor(before.pixel(200, 101)), ToQColor(light));
  EXPECT_EQ(QColor(before.pixel(200, 103)), ToQColor(dark));
  ClickAt(50, 101, {P(50, 120), P(50, 180), P(50, 140)});
  // The last stop decides: 140 - 101 = 39 rows down from 100.
  EXPECT_EQ(mTop->Height, 139);
  QImage after = Pixels();
  // The full redraw gives a clean picture to compare with; an outline not XORed away would show in
  // the earlier one.
  mForm->Refresh();
  EXPECT_EQ(after, Pixels());
}

TEST_F(TSplitterTest, MadeFromAWindowResource) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(4, 100, 0, 6, 200));
  s.WritePString("Split");
  auto* splitter = dynamic_cast<TSplitter*>(FromStream(FourCC("TSPL"), s));
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->Name, AnsiString("Split"));
  // The stream holds no alignment. This pane is 6 wide and 200 high and comes out as alLeft, while
  // the 400 by 4 one of TopPair is alTop.
  EXPECT_EQ(splitter->GetProperty_Align(), alLeft);
  EXPECT_EQ(splitter->Left, 100);  // stored without a layout
  EXPECT_TRUE(splitter->mWindowObjectFlag);
  // The cursor of its direction.
  EventRecord e;
  splitter->AdjustMouseSelf(Point{10, 102}, e, nullptr);
  EXPECT_EQ(CurrentCursor().shape(), Qt::BitmapCursor);
}

TEST_F(CResizeHandleTest, TheDragKeepsEachPanesMinimumAndTellsTheListeners) {
  auto* before = new LPane(PaneInfo(0, 0, 0, 120, 300, mForm));
  auto* after = new LPane(PaneInfo(0, 124, 0, 276, 300, mForm));
  CResizeHandle* handle = Handle(120, 0, 4, 300);
  ASSERT_TRUE(handle->IsHorizontal());
  handle->AddPane(before, false, true, 50);
  handle->AddPane(after, true, true, 0);
  Counter counter;
  handle->AddListener(&counter);
  ClickAt(121, 50, {P(100, 50), P(-100, 60)});
  // The pane before the handle may shrink from 120 to its minimum of 50, so the handle goes 70
  // left although the mouse went further.
  EXPECT_EQ(BoxOf(handle), (Box{50, 0, 4, 300}));  // 70 at the most
  EXPECT_EQ(BoxOf(before), (Box{0, 0, 50, 300}));
  // This pane both moves and grows: left 124 - 70 = 54, width 276 + 70 = 346.
  EXPECT_EQ(BoxOf(after), (Box{54, 0, 346, 300}));
  EXPECT_EQ(counter.n, 1);
  // Never out of the super view.
  gTestTicks += 600;
  ClickAt(51, 50, {P(900, 50)});
  // The super view is 400 wide and the handle 4, so it stops at 396; the pane after it has a
  // minimum of 0 and is left without width.
  EXPECT_EQ(BoxOf(handle), (Box{396, 0, 4, 300}));
  EXPECT_EQ(BoxOf(before), (Box{0, 0, 396, 300}));
  EXPECT_EQ(BoxOf(after), (Box{400, 0, 0, 300}));
  // A double click beeps and moves nothing.
  gTestTicks += 600;
  ClickAt(397, 50);
  uint32_t beeps = BeepCount();
  ClickAt(397, 50, {P(300, 50)});
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(BoxOf(handle), (Box{396, 0, 4, 300}));
  // Two drags and the single click without movement sent one message each; the double click sent
  // none.
  EXPECT_EQ(counter.n, 3);
  handle->RemoveListener(&counter);
}

TEST_F(CResizeHandleTest, TenPanesAtTheMostAndNoSizeBelowZero) {
  CResizeHandle* handle = Handle(0, 100, 400, 4);
  EXPECT_FALSE(handle->IsHorizontal());
  auto* pane = new LPane(PaneInfo(0, 0, 0, 400, 50, mForm));
  // The same pane counts again on each call, up to ten; the eleventh call adds nothing.
  for (int i = 0; i < 11; ++i) handle->AddPane(pane, false, true, 0);
  EXPECT_EQ(handle->GetPaneCount(), 10);
  auto* mover = new LPane(PaneInfo(0, 0, 104, 400, 30, mForm));
  CResizeHandle* second = Handle(0, 200, 400, 4);
  second->AddPane(pane, false, true, 0);
  second->AddPane(mover, true, false, 0);
  // Called directly, without a mouse. The first pane would be 50 - 80 = -30 high and is held at 0,
  // while the second pane and the handle move the full 80 rows.
  second->MoveAllPanesBy(0, -80);
  EXPECT_EQ(BoxOf(pane), (Box{0, 0, 400, 0}));
  EXPECT_EQ(BoxOf(mover), (Box{0, 24, 400, 30}));  // moved, its size kept
  EXPECT_EQ(BoxOf(second), (Box{0, 120, 400, 4}));
}

TEST(FrameworkResourcesTest, CursorsAndTheMarkerIcon) {
  AddFrameworkResources();
  Cursor leftRight, upDown, marker;
  ASSERT_TRUE(GetCursor(128, &leftRight));
  ASSERT_TRUE(GetCursor(129, &upDown));
  ASSERT_TRUE(GetCursor(130, &marker));
  for (int v = 0; v < 16; ++v)
    for (int h = 0; h < 16; ++h) {
      // Bit 15 is the leftmost pixel. Row v of one cursor is compared with column v of the other,
      // so the two must be mirror images across the diagonal.
      bool a = (leftRight.data[v] >> (15 - h)) & 1, b = (upDown.data[h] >> (15 - v)) & 1;
      EXPECT_EQ(a, b) << v << " " << h;
      // Each black pixel must lie inside the mask too.
      if (a) { EXPECT_TRUE((leftRight.mask[v] >> (15 - h)) & 1); }
    }
  CIconHandle icon = GetCIcon(134);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->image.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(icon->image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon->image.pixel(6, 8)), 255);
  DisposeCIcon(icon);
  // A resource already there is kept.
  LResourceStore::Application().Add(FourCC("CURS"), 130, std::vector<uint8_t>(68, 0xFF));
  AddFrameworkResources();
  ASSERT_TRUE(GetCursor(130, &marker));
  // The planted cursor is 68 bytes of 0xFF, so its first row reads 0xFFFF; the framework's own
  // picture would mean that it was overwritten.
  EXPECT_EQ(marker.data[0], 0xFFFF);
  LResourceStore::Application().Remove(FourCC("CURS"), 130);
  // With the planted cursor removed, this call puts the framework's own back for whatever runs
  // next in the process.
  AddFrameworkResources();
}

}  // namespace
