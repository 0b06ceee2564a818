// The range controls: the progress bar's steps, the up-down's arrows with and without
// wrapping and its veto, the scroll bar's steps and parameters, and the track bar's pages,
// thumb and read-only properties. Clicks go through the layer's queue.
#include <QImage>
#include <string>
#include <vector>

#include "platform/mouse_polling.h"
#include "widgets/controls/range_controls.h"

#include "layout_test_support.h"

namespace {

class RangeControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->Show();
    mApp->ProcessMessages();
    gTestTicks += 600;
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  template <class T>
  T* Make(int left = 20, int top = 20) {
    auto* c = new T(mForm);
    c->Parent = static_cast<LView*>(mForm);
    c->Left = left;
    c->Top = top;
    return c;
  }
  // A click at a point of a pane's own coordinates; the mouse then follows `path` (the
  // pane's coordinates too) while held.
  void ClickIn(LPane* pane, Point at, std::vector<Point> path = {}) {
    Rect frame;
    pane->CalcPortFrameRect(frame);
    auto global = [&](Point p) { return GlobalOf(mForm, frame.left + p.h, frame.top + p.v); };
    std::vector<Point> points;
    for (Point p : path) points.push_back(global(p));
    if (!points.empty()) UMousePolling::Script(points);
    UEventQueue::PostMouseDown(global(at));
    UEventQueue::PostMouseUp(points.empty() ? global(at) : points.back());
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
    gTestTicks += 600;
  }
  // The middle of a part, in the pane's own coordinates.
  template <class Bar>
  static Point PartCentre(Bar* bar, int16_t part) {
    Rect r = bar->GetPartRect(part), frame;
    bar->CalcLocalFrameRect(frame);
    return Point{int16_t((r.top + r.bottom) / 2 - frame.top), int16_t((r.left + r.right) / 2 - frame.left)};
  }
  static Point P(int h, int v) { return Point{int16_t(v), int16_t(h)}; }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
};

using TProgressBarTest = RangeControlTest;
using TUpDownTest = RangeControlTest;
using TScrollBarTest = RangeControlTest;
using TTrackBarTest = RangeControlTest;

TEST_F(TProgressBarTest, StepsStayWithinTheRange) {
  auto* bar = Make<TProgressBar>();
  EXPECT_EQ(bar->Width, 150);
  EXPECT_EQ(bar->Height, 16);
  EXPECT_EQ(bar->Min, 0);
  EXPECT_EQ(bar->Max, 100);
  EXPECT_EQ(bar->mStep, 10);
  bar->Position = 95;
  bar->StepIt();
  EXPECT_EQ(bar->Position, 100);
  bar->StepBy(-250);
  EXPECT_EQ(bar->Position, 0);
  EXPECT_EQ(bar->Position = 500, 500);  // the setter gives back what it was given
  EXPECT_EQ(bar->Position, 100);
  // The bar shows its value.
  mForm->UpdatePort();
  QImage full = mForm->GetPort()->Image().copy(20, 20, 150, 16);
  bar->Position = 0;
  mForm->UpdatePort();
  EXPECT_NE(mForm->GetPort()->Image().copy(20, 20, 150, 16), full);
}

TEST_F(TUpDownTest, ArrowsStepWrapAndReport) {
  auto* updown = Make<TUpDown>();
  EXPECT_EQ(updown->Width, 13);
  EXPECT_EQ(updown->Height, 23);
  std::vector<TUDBtnType> reported;
  updown->OnArrowClick = [&](TObject* sender, TUDBtnType button) {
    EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TWinControl*>(updown)));
    reported.push_back(button);
  };
  Point up = P(6, 4), down = P(6, 18);
  struct Case {
    bool wrap;
    int32_t from;
    Point arrow;
    int32_t to;
    std::vector<TUDBtnType> reported;
  } cases[] = {
      {true, 100, up, 0, {udbUp}},          // past the maximum: the minimum
      {true, 0, down, 100, {udbDown}},      // past the minimum: the maximum
      {false, 100, up, 100, {udbUp}},       // kept at the end, still reported
      {false, 40, down, 39, {udbDown}},
  };
  for (auto const& c : cases) {
    updown->mWrap = c.wrap;
    updown->Position = c.from;
    reported.clear();
    ClickIn(updown, c.arrow);
    EXPECT_EQ(updown->Position, c.to) << c.from;
    EXPECT_EQ(reported, c.reported) << c.from;
  }
  // At the top of the 32-bit range a step stops there instead of running over.
  updown->Max = INT32_MAX;
  updown->Position = INT32_MAX;
  updown->mIncrement = 5;
  ClickIn(updown, up);
  EXPECT_EQ(updown->Position, INT32_MAX);
  updown->mIncrement = 1;
  // A step that would change nothing reports nothing.
  updown->mWrap = true;
  updown->SetMinValue(5);
  updown->SetMaxValue(5);
  reported.clear();
  ClickIn(updown, up);
  EXPECT_TRUE(reported.empty());
}

TEST_F(TUpDownTest, OnChangingCanKeepTheValue) {
  auto* updown = Make<TUpDown>();
  updown->Position = 10;
  bool allow = false;
  int asked = 0;
  updown->OnChanging = [&](TObject*, bool& ok) {
    ++asked;
    EXPECT_TRUE(ok);
    ok = allow;
  };
  updown->Position = 20;
  ClickIn(updown, P(6, 4));
  EXPECT_EQ(updown->Position, 10);
  EXPECT_EQ(asked, 2);
  allow = true;
  ClickIn(updown, P(6, 4));
  EXPECT_EQ(updown->Position, 11);
}

TEST_F(TScrollBarTest, ArrowsAndPagesStepAndRaiseOnChange) {
  auto* bar = Make<TScrollBar>();
  EXPECT_EQ(bar->Width, 150);
  EXPECT_EQ(bar->mVertical, 0);
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  ClickIn(bar, PartCentre(bar, kControlUpButtonPart));
  EXPECT_EQ(bar->Position, 0);  // kept at the minimum ...
  EXPECT_EQ(changes, 1);        // ... yet reported
  ClickIn(bar, PartCentre(bar, kControlDownButtonPart));
  EXPECT_EQ(bar->Position, 1);
  bar->LargeChange = 10;
  ClickIn(bar, PartCentre(bar, kControlPageDownPart));
  EXPECT_EQ(bar->Position, 11);
  EXPECT_EQ(changes, 3);
  // A thumb drag raises OnChange once, at its end.
  Point thumb = PartCentre(bar, kControlIndicatorPart);
  ClickIn(bar, thumb, {P(thumb.h + 10, thumb.v), P(thumb.h + 30, thumb.v)});
  EXPECT_GT(bar->Position, 11);
  EXPECT_EQ(changes, 4);
}

TEST_F(TScrollBarTest, ParamsAndPageSize) {
  auto* bar = Make<TScrollBar>();
  bar->SetParams(50, 0, 10);
  EXPECT_EQ(bar->Position, 10);
  EXPECT_EQ(bar->Max, 10);
  bar->SetParams(5, 20, 30);  // the minimum first: the value follows it, then is set
  EXPECT_EQ(bar->Position, 20);
  EXPECT_EQ(bar->PageSize, 1);
  bar->PageSize = 4;
  EXPECT_EQ(bar->GetScrollViewSize(), 4);
  bar->SetScrollViewSize(9);
  bar->PageSize = 4;  // unchanged: not passed on
  EXPECT_EQ(bar->GetScrollViewSize(), 9);
}

TEST_F(TTrackBarTest, PagesAndTheThumbRaiseOnChange) {
  auto* track = Make<TTrackBar>();
  EXPECT_EQ(track->Width, 150);
  EXPECT_EQ(track->Height, 30);
  EXPECT_EQ(track->GetTickMarkCount(), 11);
  int changes = 0;
  track->OnChange = [&](TObject*) { ++changes; };
  track->Position = 5;
  Rect frame;
  track->CalcLocalFrameRect(frame);
  ClickIn(track, P(frame.Width() - 3, frame.Height() / 2));  // after the thumb
  EXPECT_EQ(track->Position, 7);
  track->PageSize = 3;
  ClickIn(track, P(2, frame.Height() / 2));  // before it
  EXPECT_EQ(track->Position, 4);
  EXPECT_EQ(changes, 2);
  // Without live feedback the thumb moves the value at the release, with one OnChange,
  // even when it did not move.
  track->Position = 0;
  Point thumb = PartCentre(track, kControlIndicatorPart);
  ClickIn(track, thumb);
  EXPECT_EQ(changes, 3);
  ClickIn(track, thumb, {P(thumb.h + 40, thumb.v), P(thumb.h + 70, thumb.v)});
  EXPECT_GT(track->Position, 0);
  EXPECT_EQ(changes, 4);
}

TEST_F(TTrackBarTest, WithLiveFeedbackEachMoveOfTheThumbIsAChange) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(0, 20, 20, 150, 30), false);
  WriteControlInfo(s, 0, 0, 0, 10);
  for (uint8_t flag : {1, 0, 0, 1}) s.WriteUInt8(flag);  // live, directional, forward, ticks
  s.WriteInt16(11);
  s.WritePString("Live");
  s.SetMarker(0);
  auto* track = new TTrackBar(&s);
  track->Parent = static_cast<LView*>(mForm);
  ASSERT_TRUE(track->HasLiveFeedback());
  std::vector<int32_t> seen;
  track->OnChange = [&](TObject*) { seen.push_back(track->Position); };
  Point thumb = PartCentre(track, kControlIndicatorPart);
  ClickIn(track, thumb, {P(thumb.h + 30, thumb.v), P(thumb.h + 30, thumb.v), P(thumb.h + 75, thumb.v)});
  ASSERT_EQ(seen.size(), 3u);  // two moves, then the end of the drag
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[1]);
}

TEST_F(TTrackBarTest, FrequencyAndTickStyleOnlyRead) {
  auto* track = Make<TTrackBar>();
  struct Case {
    int32_t max, frequency;
  } cases[] = {{10, 1}, {25, 2}, {-25, -2}, {9, 0}};
  for (auto const& c : cases) {
    track->Max = c.max;
    EXPECT_EQ(track->Frequency, c.frequency) << c.max;
  }
  EXPECT_EQ(track->Frequency = 7, 7);
  EXPECT_EQ(track->Max, 9);
  EXPECT_EQ(track->TickStyle = 3, 3);
  EXPECT_EQ(track->TickStyle, 1);
  EXPECT_EQ(track->PageSize, 2);
  EXPECT_EQ(track->mOrientation, 1);
}

TEST_F(TTrackBarTest, LayoutStreamsGiveTheOrientation) {
  auto stream = [](int width, int height, bool slider) {
    LDataStream s;
    WritePaneInfo(s, PaneInfo(0, 0, 0, width, height), false);
    WriteControlInfo(s, 0, 0, 0, 10);
    if (slider) {
      for (int i = 0; i < 4; ++i) s.WriteUInt8(i == 3);
      s.WriteInt16(11);
    } else {
      s.WriteUInt8(0);
    }
    s.WritePString("Range");
    s.SetMarker(0);
    return s;
  };
  for (bool upright : {false, true}) {
    LDataStream a = stream(upright ? 16 : 150, upright ? 150 : 16, false);
    TScrollBar bar(&a);
    EXPECT_EQ(bar.mVertical, upright ? 1 : 0);
    EXPECT_EQ(std::string(bar.Name.c_str()), "Range");
    LDataStream b = stream(upright ? 30 : 150, upright ? 150 : 30, true);
    TTrackBar track(&b);
    EXPECT_EQ(track.mOrientation, upright ? 1 : 0);
    EXPECT_EQ(track.GetTickMarkCount(), 11);
  }
}

}  // namespace
