// The tab control: the strip's arrows and scrolling, the size defaults, clicks on tabs and
// OnChange, owner drawing of the faces and the plain panel without the strip; pixels from
// the form's port, clicks through the layer's queue.
#include <vector>

#include "widgets/controls/tab_control.h"

#include "pane_test_support.h"

namespace {

class TTabControlTest : public FormPaneTest {
 protected:
  void SetUp() override {
    FormPaneTest::SetUp();
    mTabs = Make<TTabControl>(0, 0);
    mTabs->Width = 400;
    mTabs->Height = 200;
    mTabs->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TWinControl*>(mTabs)));
      ++mChanges;
    };
  }
  void AddTabs(int n) {
    for (int i = 0; i < n; ++i) mTabs->Tabs->Add(AnsiString(("tab" + std::to_string(i)).c_str()));
  }
  // The centre of a local rectangle of the control, as a form point.
  Point Centre(Rect const& r) {
    Point p{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
    mTabs->LocalToPortPoint(p);
    return p;
  }
  QRgb PixelAt(Point p) { return Pixels().pixel(p.h, p.v) & 0xFFFFFF; }
  // A click that is never a double click.
  void ClickAt(int h, int v) {
    FormPaneTest::ClickAt(h, v);
    gTestTicks += 600;
  }

  TTabControl* mTabs = nullptr;
  int mChanges = 0;
};

TEST_F(TTabControlTest, SixTabsInFourHundredPixelsScrollByOneWithTheArrows) {
  AddTabs(6);
  EXPECT_TRUE(mTabs->NeedScrollRightArrow());
  EXPECT_FALSE(mTabs->NeedScrollLeftArrow());
  Rect right, left;
  mTabs->GetLocalRightArrowRect(right);
  mTabs->GetLocalLeftArrowRect(left);
  EXPECT_EQ(right.right - right.left, 21);
  EXPECT_EQ(left.right, right.left);
  // The right arrow's triangle is black; the left one's dimmed, since it is not needed.
  EXPECT_EQ(PixelAt(Centre(right)), 0x000000u);
  EXPECT_NE(PixelAt(Centre(left)), 0x000000u);

  Point p = Centre(right);
  ClickAt(p.h, p.v);
  EXPECT_EQ(mTabs->GetFirstVisibleTab(), 1);
  EXPECT_TRUE(mTabs->NeedScrollLeftArrow());
  EXPECT_EQ(PixelAt(Centre(left)), 0x000000u);
  EXPECT_EQ(int(mTabs->TabIndex), 0);  // scrolling never selects
  EXPECT_EQ(mChanges, 0);
  // Tab 1 is drawn first now: a click at the strip's left selects it.
  ClickAt(30, 12);
  EXPECT_EQ(int(mTabs->TabIndex), 1);
  EXPECT_EQ(mChanges, 1);

  Point q = Centre(left);
  ClickAt(q.h, q.v);
  EXPECT_EQ(mTabs->GetFirstVisibleTab(), 0);
  EXPECT_FALSE(mTabs->NeedScrollLeftArrow());
}

TEST_F(TTabControlTest, WithoutTabsNoArrowShowsAndClicksInTheStripDoNothing) {
  EXPECT_FALSE(mTabs->NeedScrollRightArrow());
  EXPECT_FALSE(mTabs->NeedScrollLeftArrow());
  ClickAt(30, 12);
  ClickAt(390, 10);
  EXPECT_EQ(mChanges, 0);
  EXPECT_EQ(int(mTabs->TabIndex), 0);
  // Three tabs fit: still no arrows, and the arrows' corner shows the strip's background.
  AddTabs(3);
  EXPECT_FALSE(mTabs->NeedScrollRightArrow());
  Rect right;
  mTabs->GetLocalRightArrowRect(right);
  EXPECT_NE(PixelAt(Centre(right)), 0x000000u);
}

TEST_F(TTabControlTest, SizesBelowOneFallBackToTheDefaults) {
  struct Case {
    bool width;
    int32_t value, expected;
  } cases[] = {{true, 0, 120}, {true, -3, 120}, {true, 90, 90}, {false, -5, 25}, {false, 0, 25}, {false, 30, 30}};
  for (Case const& c : cases) {
    if (c.width)
      mTabs->TabWidth = c.value;
    else
      mTabs->TabHeight = c.value;
    EXPECT_EQ(c.width ? int(mTabs->TabWidth) : int(mTabs->TabHeight), c.expected) << c.value;
  }
}

TEST_F(TTabControlTest, ClickingTheSelectedTabRaisesOnChangeAgainSettingTabIndexRaisesNothing) {
  AddTabs(3);
  ClickAt(30, 12);
  EXPECT_EQ(mChanges, 1);
  EXPECT_EQ(int(mTabs->TabIndex), 0);
  ClickAt(150, 12);
  EXPECT_EQ(mChanges, 2);
  EXPECT_EQ(int(mTabs->TabIndex), 1);
  mTabs->TabIndex = 2;
  EXPECT_EQ(int(mTabs->TabIndex), 2);
  // Out of range and negative indexes are ignored.
  mTabs->TabIndex = 3;
  mTabs->TabIndex = -1;
  EXPECT_EQ(int(mTabs->TabIndex), 2);
  EXPECT_EQ(mChanges, 2);
  // Beyond the last tab and below the strip nothing is chosen.
  ClickAt(370, 12);
  ClickAt(30, 100);
  EXPECT_EQ(mChanges, 2);
}

TEST_F(TTabControlTest, OwnerDrawGetsTheFacesBelowTheTabsTop) {
  AddTabs(2);
  mTabs->TabIndex = 1;
  struct Drawn {
    int index;
    TRect face;
    bool active;
  };
  std::vector<Drawn> drawn;
  mTabs->OnDrawTab = [&](TTabControl* control, int index, TRect const& face, bool active) {
    EXPECT_EQ(control, mTabs);
    drawn.push_back({index, face, active});
  };
  EXPECT_FALSE(bool(mTabs->OwnerDraw = true));
  Pixels();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].index, 0);
  EXPECT_EQ(drawn[0].face, (TRect{2, 0, 25, 120}));
  EXPECT_FALSE(drawn[0].active);
  EXPECT_EQ(drawn[1].face, (TRect{3, 120, 26, 240}));
  EXPECT_TRUE(drawn[1].active);
}

TEST_F(TTabControlTest, WithoutTheStripTheControlIsAPlainPanel) {
  Rect area;
  mTabs->CalcAlignRect(area);
  EXPECT_EQ(area.top, 25 + 3);
  EXPECT_EQ(area.left, 3);
  EXPECT_EQ(area.right, 400 - 3);
  EXPECT_TRUE(mTabs->SetDisplayTabs(false));
  mTabs->CalcAlignRect(area);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.bottom, 200);
  AddTabs(6);
  EXPECT_FALSE(mTabs->NeedScrollRightArrow());
  ClickAt(30, 12);
  EXPECT_EQ(mChanges, 0);
  // The whole frame shows the body colour.
  EXPECT_EQ(PixelAt(Point{10, 30}), 0xCCCCCCu);
}

}  // namespace
