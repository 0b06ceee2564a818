// The framework's controls behind Progress, Spinner, Scroll, Selector,
// Page, Frame and Icon on the desktop: made with their objects, set from
// APL, and moved by the user (arrows, page areas, tabs) into the task's
// event queue.
#include <string>
#include <vector>

#include "wi_session_fixture.h"
#include "platform/scroll_bar.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/images.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/range_controls.h"

namespace {

constexpr int32_t on_change = 23;
constexpr int32_t on_show = 28;
constexpr int32_t on_hide = 29;

// The first task at its prompt with a Form F, and the controls of its objects.
class RangeWidgets : public WiSessionTest {
 protected:
  void SetUp() override {
    WiSessionTest::SetUp();
    Run("'F' ⎕WI 'New' 'Form' ('where' 5 5 20 40)");
  }
  kova::QwiVisbase* Object(const std::string& dotted) { return Visible(dotted); }
  template <typename T>
  T* Control(const std::string& dotted) {
    return dynamic_cast<T*>(ControlOf(dotted));
  }
};
using QwiRangeTest = RangeWidgets;
using QwiSelectorTest = RangeWidgets;

TEST_F(QwiRangeTest, TheProgressBarAndTheScrollBarTakeTheirSettingsAndAnAutomaticBarTurnsWithItsShape) {
  Run("'F.P' ⎕WI 'New' 'Progress'");
  auto* bar = Control<TProgressBar>("F.P");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(int32_t(bar->Max), 100);
  Run("'F.P' ⎕WI 'value' 30 60");
  Run("'F.P' ⎕WI 'stepit'");
  EXPECT_EQ(int32_t(bar->Position), 40);
  EXPECT_EQ(int32_t(bar->Max), 60);

  Run("'F.B' ⎕WI 'New' 'Scroll' ('scale' 3)");
  auto* scroll = Control<TScrollBar>("F.B");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->mVertical, 0);
  Run("'F.B' ⎕WI 'size' 20 200");
  EXPECT_EQ(int32_t(scroll->Height), 20);
  EXPECT_EQ(scroll->mVertical, 0);
  Run("'F.B' ⎕WI 'size' 200 20");
  EXPECT_EQ(scroll->mVertical, 1);
  // A style fixes the orientation whatever the shape; "style" reads 0 both ways.
  Run("'F.B' ⎕WI 'size' 20 200");
  EXPECT_EQ(Run("'F.B' ⎕WI 'style'"), "0");
  Run("'F.B' ⎕WI 'style' 0");
  EXPECT_EQ(scroll->mVertical, 1);
  Run("'F.B' ⎕WI 'size' 20 200");
  EXPECT_EQ(scroll->mVertical, 1);
  EXPECT_EQ(Run("'F.B' ⎕WI 'style'"), "0");
  Run("'F.B' ⎕WI 'value' 5 100 10 0");
  EXPECT_EQ(int32_t(scroll->Position), 5);
  EXPECT_EQ(scroll->LargeChange, 10);
}

TEST_F(QwiRangeTest, ArrowsAndPageAreasRaiseOnChangeEvenAtALimit) {
  Run("'F.S' ⎕WI 'New' 'Spinner' ('range' 0 2) ('onChange' 'N←N+1')");
  Run("'F.B' ⎕WI 'New' 'Scroll' ('value' 95 100 10 0) ('onChange' 'M←M+1')");
  Run("N←M←0");
  auto* arrows = Control<TUpDown>("F.S");
  auto* scroll = Control<TScrollBar>("F.B");
  ASSERT_TRUE(arrows && scroll);
  // Up three times from 0 within 0 to 2: the third changes nothing, and still tells.
  for (int i = 0; i < 3; ++i) arrows->DoTrackAction(kControlUpButtonPart, 0);
  scroll->DoTrackAction(kControlPageDownPart, 0);
  ASSERT_EQ(mSystem->queued(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mSystem->queued_event(i).event, on_change);
  EXPECT_EQ(mSystem->queued_event(0).tie, Object("F.S")->tie());
  EXPECT_EQ(mSystem->queued_event(3).tie, Object("F.B")->tie());
  Run("⎕WE 0");
  EXPECT_EQ(Run("N M"), "3 1");
  EXPECT_EQ(Run("'F.S' ⎕WI 'value'"), "2");
  EXPECT_EQ(Run("'F.B' ⎕WI 'value'"), "100 100 10 0 0");
  // Wrapping, up from the top is the bottom.
  Run("'F.S' ⎕WI 'wrap' 1");
  arrows->DoTrackAction(kControlUpButtonPart, 0);
  EXPECT_EQ(Run("'F.S' ⎕WI 'value'"), "0");
}

TEST_F(QwiSelectorTest, PagesAreTheSheetsOfThePageControlAndATabPickedTellsTheirObjects) {
  Run("'F.S' ⎕WI 'New' 'Selector' ('onChange' 'C←C+1')");
  Run("'F.S.A' ⎕WI 'New' 'Page' ('onHide' 'H←''A''')");
  Run("'F.S.B' ⎕WI 'New' 'Page'");
  Run("'F.S.C' ⎕WI 'New' 'Page' ('onShow' 'W←''C''')");
  Run("C←0");
  auto* pages = Control<TPageControl>("F.S");
  auto* b = Control<TTabSheet>("F.S.B");
  ASSERT_TRUE(pages && b);
  EXPECT_EQ(pages->GetProperty_PageCount(), 3);
  EXPECT_EQ(b->GetProperty_PageIndex(), 1);
  // Only the page shown is visible: opening the window left the others hidden.
  EXPECT_TRUE(Control<TTabSheet>("F.S.A")->IsVisible());
  EXPECT_FALSE(b->IsVisible());
  EXPECT_FALSE(Control<TTabSheet>("F.S.C")->IsVisible());
  EXPECT_EQ(mSystem->queued(), 0);
  EXPECT_EQ(std::string(AnsiString(b->Caption).c_str()), "B");
  // A moves after B and stays the page shown.
  Run("'F.S.A' ⎕WI 'order' 1.2");
  EXPECT_EQ(b->GetProperty_PageIndex(), 0);
  EXPECT_EQ(Run("'F.S' ⎕WI 'value'"), "2");
  // The user picks the third tab.
  pages->SetValue(3);
  ASSERT_EQ(mSystem->queued(), 3);
  EXPECT_EQ(mSystem->queued_event(0).event, on_hide);
  EXPECT_EQ(mSystem->queued_event(1).event, on_show);
  EXPECT_EQ(mSystem->queued_event(2).event, on_change);
  Run("⎕WE 0");
  EXPECT_EQ(Run("C H W"), "1 AC");
  EXPECT_EQ(Run("'F.S' ⎕WI 'value'"), "3");
}

TEST_F(QwiSelectorTest, AFrameIsAGroupBoxAndAnIconAnImageOfTheResource) {
  Run("'F.R' ⎕WI 'New' 'Frame'");
  auto* box = Control<TGroupBox>("F.R");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(std::string(AnsiString(box->Caption).c_str()), "R");
  Run("'F.R' ⎕WI 'style' 5");
  EXPECT_EQ(std::string(AnsiString(box->Caption).c_str()), "");
  Run("'F.I' ⎕WI 'New' 'Icon' ('icon' 1)");
  auto* image = Control<TImage>("F.I");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetIconID(), 2);
  EXPECT_EQ(int32_t(image->Width), 32);
  EXPECT_EQ(int32_t(image->Height), 32);
}

}  // namespace
