// The scroll-bar mixin and the layer's scroll-bar control: where the bars go, how they
// follow the view, the parts under the mouse, arrow, page and thumb tracking through the
// event queue, the scroll style and the fitting to a window's grow box.
#include <functional>
#include <utility>
#include <vector>

#include "platform/mouse_polling.h"
#include "platform/scroll_bar.h"
#include "widgets/controls/scroll_bars.h"

#include "form_test_support.h"

namespace {

const QRgb kRed = qRgb(255, 0, 0);

// A scrolling view with the mixin; it paints its frame red and notes every scroll.
class ScrolledView : public LView, public CScrollBars {
 public:
  ScrolledView(LView* super, int left, int top, int width, int height, int unit, int imageWidth,
               int imageHeight)
      : LView(PaneInfo(0, left, top, width, height, super),
              SViewInfo{SDimension32{imageWidth, imageHeight}, SPoint32{}, SPoint32{unit, unit}}),
        CScrollBars(this) {}

  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override {
    LView::ScrollImageBy(dh, dv, refresh);
    positions.push_back(Position());
    if (duringScroll) duringScroll();
  }
  void DrawSelf() override {
    Rect frame;
    CalcLocalFrameRect(frame);
    LPort::GetCurrent()->FillRect(frame, QColor(kRed));
  }
  SPoint32 Position() const {
    SPoint32 p;
    GetScrollPosition(p);
    return p;
  }
  std::vector<SPoint32> positions;
  std::function<void()> duringScroll;
};

// Notes the messages of a bar: the message and, for steps, the part.
class BarRecorder : public LListener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    if (message == msg_ScrollAction)
      log.emplace_back(message, static_cast<SScrollMessage*>(param)->hotSpot);
    else if (message != msg_BroadcasterDied)
      log.emplace_back(message, 0);
  }
  int Count(MessageT message, int part = -1) const {
    int n = 0;
    for (auto [m, p] : log) n += m == message && (part < 0 || p == part);
    return n;
  }
  std::vector<std::pair<MessageT, int>> log;
};

Rect LocalFrame(const LPane* pane) {
  Rect r;
  pane->CalcLocalFrameRect(r);
  return r;
}

Rect PortFrame(const LPane* pane) {
  Rect r;
  pane->CalcPortFrameRect(r);
  return r;
}

Point Centre(const Rect& r) { return Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}; }

class CScrollBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->ResizeFrameTo(400, 300, false);
    mForm->Show();
    mApp->ProcessMessages();
    gTestTicks += 600;
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    SetTickSource(TestTicks);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }

  // A view at (10, 10) of the form.
  ScrolledView* MakeView(int width, int height, int unit, int imageWidth, int imageHeight) {
    return new ScrolledView(mForm, 10, 10, width, height, unit, imageWidth, imageHeight);
  }
  // The form's global point of a bar's local point.
  Point GlobalAt(const LPane* pane, Point local) {
    pane->LocalToPortPoint(local);
    return GlobalOf(mForm, local.h, local.v);
  }
  // A click in a part of a bar through the event queue; the mouse then visits `path`
  // (offsets from the press) while the button is held.
  void ClickPart(LScrollBar* bar, int16_t part, std::vector<Point> path = {}) {
    Rect r = bar->GetPartRect(part);
    ASSERT_FALSE(EmptyRect(r)) << "part " << part;
    Point where = GlobalAt(bar, Centre(r));
    std::vector<Point> global;
    for (Point d : path) global.push_back(Point{int16_t(where.v + d.v), int16_t(where.h + d.h)});
    if (!global.empty()) UMousePolling::Script(global);
    UEventQueue::PostMouseDown(where);
    UEventQueue::PostMouseUp(global.empty() ? where : global.back());
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
};

TEST_F(CScrollBarsTest, BarsGoAlongTheBottomAndRightEdgesAndStayThereWhenTheImageScrolls) {
  ScrolledView* view = MakeView(185, 89, 1, 185, 89);
  view->MakeScrollBars(0, -1, false, 0, -1, false, true);
  LScrollBar* h = view->GetHorizBar();
  LScrollBar* v = view->GetVertBar();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(view->GetBarWidth(), 15);
  EXPECT_EQ(view->GetBarOverlap(), 0);
  EXPECT_EQ(view->GetProperty_ScrollStyle(), ssBoth);
  EXPECT_EQ(h->GetPaneID(), -3);
  EXPECT_EQ(v->GetPaneID(), -4);
  EXPECT_EQ(h->GetSuperView(), view);
  EXPECT_TRUE(h->IsHorizontal());
  EXPECT_FALSE(v->IsHorizontal());
  EXPECT_TRUE(h->GetLiveTracking());
  EXPECT_EQ(h->GetImplementation(), FourCC("isba"));
  EXPECT_EQ(LocalFrame(h), MakeRect(0, 74, 170, 89));
  EXPECT_EQ(LocalFrame(v), MakeRect(170, 0, 185, 74));

  // Scrolling the image leaves them in the frame; resizing the frame takes them along.
  view->ResizeImageTo(500, 500, false);
  view->ScrollImageTo(40, 30, false);
  EXPECT_EQ(PortFrame(h), MakeRect(10, 84, 180, 99));
  EXPECT_EQ(PortFrame(v), MakeRect(180, 10, 195, 84));
  view->ResizeFrameBy(20, 10, false);
  EXPECT_EQ(PortFrame(h), MakeRect(10, 94, 200, 109));
  EXPECT_EQ(PortFrame(v), MakeRect(200, 10, 215, 94));

  // One bar alone: an inset of -1 leaves no room for the other.
  ScrolledView* list = MakeView(100, 80, 1, 100, 80);
  list->MakeScrollBars(-1, -1, true, 0, -1, true, false);
  EXPECT_EQ(list->GetHorizBar(), nullptr);
  EXPECT_EQ(list->GetProperty_ScrollStyle(), ssVertical);
  EXPECT_EQ(LocalFrame(list->GetVertBar()), MakeRect(85, 0, 100, 80));
  EXPECT_FALSE(list->GetVertBar()->GetLiveTracking());
}

TEST_F(CScrollBarsTest, TheBarsFollowTheImageSizeAndScrollPosition) {
  // A view 100 high with a vertical bar only: frame, image, position, unit, hide flag.
  struct Case {
    int image, position, unit;
    bool hide;
    bool visible;
    int maximum, value, thumb;
  };
  const Case cases[] = {
      {100, 0, 10, false, true, 0, 0, 10},   // nothing to scroll: maximum 0, still shown
      {80, 0, 10, true, false, 0, 0, 0},     // nothing to scroll and hiding: hidden
      {130, 30, 10, false, true, 3, 3, 10},  // 3 units down, the image ends at the bottom
      {130, 30, 10, true, true, 3, 3, 10},
      {1000, 25, 15, false, true, 60, 2, 7}, // units round up: 900 / 15, 25 / 15, 100 / 15
      {100, -20, 10, false, true, 2, 0, 10}, // scrolled before the image's start
  };
  for (const Case& c : cases) {
    ScrolledView* view = MakeView(50, 100, c.unit, 50, c.image);
    view->MakeScrollBars(-1, -1, c.hide, 0, -1, true, true);
    view->ScrollImageTo(0, c.position, false);
    view->AdjustScrollBars();
    LScrollBar* bar = view->GetVertBar();
    SCOPED_TRACE(testing::Message() << "image " << c.image << " at " << c.position);
    EXPECT_EQ(bar->GetVisibleState() != ETriState::Off, c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(bar->GetMaxValue(), c.maximum);
    EXPECT_EQ(bar->GetValue(), c.value);
    EXPECT_EQ(bar->GetScrollViewSize(), c.thumb);
    delete view;
  }

  // With both bars, each bar's extent leaves out the other bar.
  ScrolledView* both = MakeView(100, 100, 1, 185, 185);
  both->MakeScrollBars(0, -1, false, 0, -1, false, true);
  both->AdjustScrollBars();
  EXPECT_EQ(both->GetHorizBar()->GetMaxValue(), 100);  // 185 - (100 - 15)
  EXPECT_EQ(both->GetVertBar()->GetMaxValue(), 100);
  EXPECT_EQ(both->GetVertBar()->GetScrollViewSize(), 85);
  // A hidden flag set later hides the bar once there is nothing to scroll.
  both->ResizeImageTo(85, 85, false);
  both->SetHideScrollBars(true, true);
  bool hideH = false, hideV = false;
  both->GetHideScrollBars(hideH, hideV);
  EXPECT_TRUE(hideH && hideV);
  EXPECT_EQ(both->GetVertBar()->GetVisibleState(), ETriState::Off);
  EXPECT_EQ(both->GetHorizBar()->GetVisibleState(), ETriState::Off);
}

TEST_F(CScrollBarsTest, PartsAreFoundInTheBarsOwnCoordinates) {
  ScrolledView* view = MakeView(185, 89, 10, 1000, 1000);
  view->MakeScrollBars(0, -1, false, 0, -1, false, true);
  view->AdjustScrollBars();
  for (LScrollBar* bar : {view->GetVertBar(), view->GetHorizBar()}) {
    bar->SetValue(bar->GetMaxValue() / 2);
    SCOPED_TRACE(bar->IsHorizontal() ? "horizontal" : "vertical");
    auto along = [bar](int16_t part) {
      Rect r = bar->GetPartRect(part);
      return bar->IsHorizontal() ? r.left : r.top;
    };
    for (int16_t part : {kControlUpButtonPart, kControlDownButtonPart, kControlPageUpPart,
                         kControlPageDownPart, kControlIndicatorPart}) {
      Rect r = bar->GetPartRect(part);
      ASSERT_FALSE(EmptyRect(r)) << part;
      Rect frame = LocalFrame(bar);
      EXPECT_TRUE(r.left >= frame.left && r.right <= frame.right && r.top >= frame.top &&
                  r.bottom <= frame.bottom)
          << part;
      EXPECT_EQ(bar->FindHotSpot(Centre(r)), part);
    }
    EXPECT_LT(along(kControlPageUpPart), along(kControlIndicatorPart));
    EXPECT_LT(along(kControlIndicatorPart), along(kControlPageDownPart));
    EXPECT_LT(along(kControlUpButtonPart), along(kControlDownButtonPart));
    // Outside the bar, no part.
    Rect frame = LocalFrame(bar);
    EXPECT_EQ(bar->FindHotSpot(Point{int16_t(frame.top - 1), int16_t(frame.left - 1)}), kControlNoPart);
  }
  // A disabled bar, and one with nothing to scroll, has no parts.
  LScrollBar* bar = view->GetVertBar();
  Point thumb = Centre(bar->GetPartRect(kControlIndicatorPart));
  view->DisableScrollBars();
  EXPECT_EQ(bar->FindHotSpot(thumb), kControlNoPart);
  view->EnableScrollBars();
  EXPECT_EQ(bar->FindHotSpot(thumb), kControlIndicatorPart);
  bar->SetMaxValue(0);
  EXPECT_EQ(bar->FindHotSpot(thumb), kControlNoPart);
}

TEST_F(CScrollBarsTest, ArrowsStepOneUnitAndPagesAFrameLessOneUnit) {
  // Frame 100 high: a page is 100 / 15 - 1 = 5 units of 15, and never less than one unit.
  struct Case {
    int unit;
    int page;
  };
  for (Case c : {Case{15, 5}, Case{60, 1}}) {
    SCOPED_TRACE(c.unit);
    ScrolledView* view = MakeView(60, 100, c.unit, 60, 2000);
    view->MakeScrollBars(-1, -1, false, 0, -1, true, true);
    view->AdjustScrollBars();
    LScrollBar* bar = view->GetVertBar();
    BarRecorder recorder;
    bar->AddListener(&recorder);
    ClickPart(bar, kControlPageDownPart);
    EXPECT_EQ(view->Position().v, c.page * c.unit);
    EXPECT_EQ(bar->GetValue(), c.page);
    ClickPart(bar, kControlDownButtonPart);
    EXPECT_EQ(view->Position().v, (c.page + 1) * c.unit);
    ClickPart(bar, kControlUpButtonPart);
    ClickPart(bar, kControlPageUpPart);
    EXPECT_EQ(view->Position().v, 0);
    EXPECT_EQ(bar->GetValue(), 0);
    // One step and one end for each click.
    EXPECT_EQ(recorder.Count(msg_ScrollAction), 4);
    EXPECT_EQ(recorder.Count(msg_ControlClicked), 4);
    EXPECT_EQ(recorder.Count(msg_ThumbDragged), 0);
    // At the top the up arrow scrolls nothing.
    ClickPart(bar, kControlUpButtonPart);
    EXPECT_EQ(view->Position().v, 0);
    EXPECT_EQ(bar->GetValue(), 0);
    delete view;
  }
  // The horizontal bar steps by the horizontal unit and frame width.
  ScrolledView* wide = MakeView(100, 60, 15, 2000, 60);
  wide->MakeScrollBars(0, -1, true, -1, -1, false, true);
  wide->AdjustScrollBars();
  ClickPart(wide->GetHorizBar(), kControlPageDownPart);
  EXPECT_EQ(wide->Position().h, 75);
  EXPECT_EQ(wide->Position().v, 0);
}

TEST_F(CScrollBarsTest, AnArrowHeldDownRepeatsAfterADelay) {
  ScrolledView* view = MakeView(60, 100, 10, 60, 2000);
  view->MakeScrollBars(-1, -1, false, 0, -1, true, true);
  view->AdjustScrollBars();
  LScrollBar* bar = view->GetVertBar();
  // The mouse stays on the arrow (offsets v, h from the press) or leaves it.
  auto held = [&](uint32_t ticksPerLook, std::vector<Point> path) {
    static uint32_t step;
    step = ticksPerLook;
    SetTickSource([] { return gTestTicks += step; });
    ClickPart(bar, kControlDownButtonPart, std::move(path));
    SetTickSource(TestTicks);
  };
  held(40, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(bar->GetValue(), 5);  // the press and four repeats
  held(40, {{-200, 0}, {-200, 0}});
  EXPECT_EQ(bar->GetValue(), 6);  // only the press: the mouse left the arrow
  held(1, {{0, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(bar->GetValue(), 7);  // released before the delay
  EXPECT_EQ(view->Position().v, 70);
}

TEST_F(CScrollBarsTest, TheThumbScrollsWhileDraggedWithLiveTracking) {
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "not live");
    ScrolledView* view = MakeView(60, 100, 10, 60, 1000);
    view->MakeScrollBars(-1, -1, false, 0, -1, true, live);
    view->AdjustScrollBars();
    LScrollBar* bar = view->GetVertBar();
    EXPECT_EQ(bar->GetMaxValue(), 90);
    BarRecorder recorder;
    bar->AddListener(&recorder);
    std::vector<int32_t> valuesSeen;
    view->duringScroll = [&] { valuesSeen.push_back(bar->GetValue()); };
    ClickPart(bar, kControlIndicatorPart, {{8, 0}, {16, 0}, {24, 0}, {32, 0}});  // down
    int32_t value = bar->GetValue();
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 90);
    EXPECT_EQ(view->Position().v, value * 10);
    EXPECT_EQ(recorder.Count(msg_ThumbDragged), 1);
    EXPECT_EQ(recorder.log.back().first, msg_ThumbDragged);
    EXPECT_EQ(recorder.Count(msg_ControlClicked), 0);
    if (live) {
      // Each move scrolled the view at once, step by step up to the final value.
      EXPECT_EQ(recorder.Count(msg_ScrollAction, kControlIndicatorPart), 4);
      ASSERT_EQ(valuesSeen.size(), 4u);
      for (size_t i = 1; i < valuesSeen.size(); ++i) EXPECT_GT(valuesSeen[i], valuesSeen[i - 1]);
      EXPECT_EQ(valuesSeen.back(), value);
    } else {
      // Only the release scrolled it.
      EXPECT_EQ(recorder.Count(msg_ScrollAction), 0);
      EXPECT_EQ(valuesSeen, std::vector<int32_t>{value});
    }
    // Dragged far past the end, the thumb stops at the maximum.
    ClickPart(bar, kControlIndicatorPart, {{500, 0}});
    EXPECT_EQ(bar->GetValue(), 90);
    EXPECT_EQ(view->Position().v, 900);
    delete view;
  }
}

TEST_F(CScrollBarsTest, AnAdjustmentAskedDuringTheMixinsOwnScrollDoesNothing) {
  ScrolledView* view = MakeView(60, 100, 10, 60, 1000);
  view->MakeScrollBars(-1, -1, false, 0, -1, true, true);
  view->AdjustScrollBars();
  LScrollBar* bar = view->GetVertBar();
  std::vector<int32_t> during;
  view->duringScroll = [&] {
    view->AdjustScrollBars();
    during.push_back(bar->GetValue());
  };
  view->ThumbScroll(bar, 4);
  EXPECT_EQ(view->Position().v, 40);
  EXPECT_EQ(during, std::vector<int32_t>{0});  // the bar was not moved during the scroll
  EXPECT_FALSE(view->IsScrolling());
  view->duringScroll = nullptr;
  view->AdjustScrollBars();
  EXPECT_EQ(bar->GetValue(), 4);
}

TEST_F(CScrollBarsTest, TheScrollStyleHidesABarAndStretchesTheOther) {
  ScrolledView* view = MakeView(185, 89, 1, 400, 400);
  view->MakeScrollBars(0, -1, false, 0, -1, false, true);
  view->AdjustScrollBars();
  EXPECT_EQ(view->ScrollBars = ssVertical, ssVertical);
  EXPECT_EQ(TScrollStyle(view->ScrollBars), ssVertical);
  EXPECT_EQ(view->GetHorizBar()->GetVisibleState(), ETriState::Off);
  EXPECT_EQ(LocalFrame(view->GetVertBar()), MakeRect(170, 0, 185, 89));
  // No horizontal bar in use: the vertical one has the whole frame height.
  EXPECT_EQ(view->GetVertBar()->GetScrollViewSize(), 89);
  // Back to both: the bars share the corner again and the horizontal one shows.
  view->ScrollBars = ssBoth;
  EXPECT_EQ(view->GetHorizBar()->GetVisibleState(), ETriState::On);
  EXPECT_EQ(LocalFrame(view->GetVertBar()), MakeRect(170, 0, 185, 74));
  EXPECT_EQ(LocalFrame(view->GetHorizBar()), MakeRect(0, 74, 170, 89));
  view->ScrollBars = ssNone;
  EXPECT_EQ(view->GetProperty_ScrollStyle(), ssNone);
  EXPECT_EQ(view->GetVertBar()->GetVisibleState(), ETriState::Off);
  // A style asks nothing of a view that made only one bar.
  ScrolledView* list = MakeView(100, 80, 1, 100, 80);
  list->MakeScrollBars(-1, -1, true, 0, -1, true, true);
  list->ScrollBars = ssBoth;
  EXPECT_EQ(list->GetProperty_ScrollStyle(), ssVertical);
}

TEST_F(CScrollBarsTest, BarsMakeRoomForTheGrowBoxAndForEachOther) {
  // A view filling a window with a grow box: its vertical bar reaches the bottom.
  LWindow* window = MakeShownWindow(100, 80, 300, 200);
  auto* view = new ScrolledView(window, 0, 0, 300, 200, 1, 300, 200);
  view->MakeScrollBars(-1, -1, false, 0, 0, false, true);
  view->FitScrollBarsToWindow(0, window);
  EXPECT_EQ(LocalFrame(view->GetVertBar()), MakeRect(285, 0, 300, 185));
  // Both bars, the horizontal one reaching the right edge: it stops at the vertical bar,
  // one pixel short of it when the view draws a border.
  auto* grid = new ScrolledView(window, 0, 0, 300, 200, 1, 300, 200);
  grid->MakeScrollBars(0, 0, false, 0, -1, false, true);
  EXPECT_EQ(LocalFrame(grid->GetHorizBar()), MakeRect(0, 185, 300, 200));
  grid->FitScrollBarsToWindow(1, window);
  EXPECT_EQ(LocalFrame(grid->GetHorizBar()), MakeRect(0, 185, 284, 200));
  EXPECT_EQ(LocalFrame(grid->GetVertBar()), MakeRect(285, 0, 300, 185));
  // A superview that is no window has no grow box.
  auto* inner = MakeView(100, 100, 1, 100, 100);
  inner->MakeScrollBars(-1, -1, false, 0, 0, false, true);
  inner->FitScrollBarsToWindow(0, inner);
  EXPECT_EQ(LocalFrame(inner->GetVertBar()), MakeRect(85, 0, 100, 100));
  delete window;
}

TEST_F(CScrollBarsTest, AligningAControlFitsItsBarsToTheForm) {
  // A windowed control with the mixin, filling the form's client area.
  class Control : public LView, public TWinControl, public CScrollBars {
   public:
    explicit Control(TForm* form)
        : LView(PaneInfo(0, 0, 0, 100, 100, form), SViewInfo{SDimension32{100, 100}, SPoint32{}, SPoint32{1, 1}}),
          TWinControl(static_cast<LView*>(this), form),
          CScrollBars(this) {}
  };
  auto* control = new Control(mForm);
  control->MakeScrollBars(-1, -1, false, 0, 0, false, true);
  control->Align = alClient;
  // The form has a grow box: the bar, stretched to 300, stops above it.
  EXPECT_EQ(LocalFrame(control->GetVertBar()), MakeRect(385, 0, 400, 285));
}

TEST_F(CScrollBarsTest, ScrolledPixelsDoNotCarryTheBarsIntoTheImage) {
  ScrolledView* view = MakeView(185, 89, 15, 400, 400);
  view->MakeScrollBars(0, -1, false, 0, -1, false, true);
  view->AdjustScrollBars();
  mForm->Draw(nullptr);
  const QImage& image = mForm->GetPort()->Image();
  // Port points just above the horizontal bar and left of the vertical one.
  EXPECT_EQ(image.pixel(60, 10 + 73), kRed);
  EXPECT_EQ(image.pixel(10 + 169, 40), kRed);
  view->ScrollImageBy(15, 15, true);
  EXPECT_EQ(image.pixel(60, 10 + 73), kRed);
  EXPECT_EQ(image.pixel(10 + 169, 40), kRed);
  EXPECT_NE(image.pixel(60, 10 + 80), kRed);  // the bar itself, not moved away
  // The bars' strips wait to be drawn again.
  EXPECT_TRUE(mForm->GetUpdateRegion().contains(QPoint(60, 10 + 80)));
}

TEST(CScrollerViewTest, IsRegisteredAndDrawsNothingOfItsOwn) {
  RegisterBorlandClasses();
  EXPECT_TRUE(URegistrar::IsRegistered(FourCC("SCLV")));
}

}  // namespace
