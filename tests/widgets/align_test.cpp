// Alignment of child controls by their Align values.
#include "control_test_support.h"
#include "platform/scroll_bar.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/scroll_bars.h"

namespace {

class AlignTest : public ::testing::Test {
 protected:
  void SetUp() override { mWindow = MakeTestWindow(200, 100); }
  void TearDown() override { delete mWindow; }
  TestControl* Add(int align, int width, int height, LView* in = nullptr) {
    auto* c = new TestControl(in ? in : mWindow, 3, 4, width, height);
    c->Align = align;
    return c;
  }
  TestWindow* mWindow = nullptr;
};

// Left, top, width, height.
struct Box {
  int left, top, width, height;
  bool operator==(const Box&) const = default;
};
Box BoxOf(TControl* c) { return Box{c->Left, c->Top, c->Width, c->Height}; }
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "(" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
}

TEST_F(AlignTest, TopLeftAndClientShareTheContainer) {
  auto* top = Add(alTop, 50, 20);
  auto* left = Add(alLeft, 30, 10);
  auto* client = Add(alClient, 5, 5);
  EXPECT_EQ(BoxOf(top), (Box{0, 0, 200, 20}));
  EXPECT_EQ(BoxOf(left), (Box{0, 20, 30, 80}));
  EXPECT_EQ(BoxOf(client), (Box{30, 20, 170, 80}));
  // Docked sides follow the container; the client follows all four.
  SBooleanRect b;
  top->GetFrameBinding(b);
  EXPECT_EQ(b, (SBooleanRect{true, true, true, false}));
  left->GetFrameBinding(b);
  EXPECT_EQ(b, (SBooleanRect{true, true, false, true}));
  client->GetFrameBinding(b);
  EXPECT_EQ(b, (SBooleanRect{true, true, true, true}));
  // So a resize of the container stretches them until the next alignment.
  mWindow->ResizeFrameBy(20, 10, false);
  EXPECT_EQ(BoxOf(top), (Box{0, 0, 220, 20}));
  EXPECT_EQ(BoxOf(left), (Box{0, 20, 30, 90}));
  EXPECT_EQ(BoxOf(client), (Box{30, 20, 190, 90}));
}

TEST_F(AlignTest, RightAndBottomTakeTheFarSides) {
  auto* r1 = Add(alRight, 40, 10);
  auto* r2 = Add(alRight, 25, 10);
  auto* bottom = Add(alBottom, 10, 15);
  EXPECT_EQ(BoxOf(r1), (Box{160, 0, 40, 100}));
  EXPECT_EQ(BoxOf(r2), (Box{135, 0, 25, 100}));
  EXPECT_EQ(BoxOf(bottom), (Box{0, 85, 135, 15}));
}

TEST_F(AlignTest, HiddenControlsTakeNoSpaceAndStayWhereTheyAre) {
  auto* hidden = new TestControl(mWindow, 3, 4, 50, 20);
  hidden->Visible = false;
  hidden->Align = alTop;
  auto* top = Add(alTop, 10, 20);
  EXPECT_EQ(BoxOf(hidden), (Box{3, 4, 50, 20}));
  EXPECT_EQ(BoxOf(top), (Box{0, 0, 200, 20}));
  // Shown again, it takes its place first (subpane order) and pushes the other down.
  hidden->Visible = true;
  EXPECT_EQ(BoxOf(hidden), (Box{0, 0, 200, 20}));
  EXPECT_EQ(BoxOf(top), (Box{0, 20, 200, 20}));
}

TEST_F(AlignTest, SubpaneOrderDecidesWhateverThePreviousPositions) {
  auto* a = new TestControl(mWindow, 0, 60, 10, 10);
  auto* b = new TestControl(mWindow, 0, 0, 10, 10);
  a->Align = alTop;
  b->Align = alTop;
  EXPECT_EQ(a->Top, 0);
  EXPECT_EQ(b->Top, 10);
  // A new height re-aligns the rest.
  a->Height = 25;
  EXPECT_EQ(b->Top, 25);
}

TEST_F(AlignTest, UnalignedControlsStayButNestedContainersAreRealigned) {
  auto* plain = new TestControl(mWindow, 7, 8, 20, 20);
  auto* panel = new TestPanel(mWindow, 50, 30, 100, 50);
  auto* inner = new TestControl(panel, 1, 1, 5, 5);
  inner->Align = alClient;  // fills the panel
  EXPECT_EQ(BoxOf(inner), (Box{0, 0, 100, 50}));
  inner->SetFrameBinding(SBooleanRect{});  // so that only alignment sizes it
  panel->ResizeFrameTo(80, 40, false);      // behind the framework's back
  EXPECT_EQ(BoxOf(inner), (Box{0, 0, 100, 50}));
  mWindow->AlignControls();
  EXPECT_EQ(BoxOf(plain), (Box{7, 8, 20, 20}));
  EXPECT_EQ(BoxOf(inner), (Box{0, 0, 80, 40}));
  // Aligning the panel itself into the window aligns its children afterwards.
  panel->Align = alClient;
  EXPECT_EQ(BoxOf(panel), (Box{0, 0, 200, 100}));
  EXPECT_EQ(BoxOf(inner), (Box{0, 0, 200, 100}));
}

TEST_F(AlignTest, SeveralClientControlsOverlap) {
  auto* top = Add(alTop, 10, 30);
  auto* c1 = Add(alClient, 1, 1);
  auto* c2 = Add(alClient, 1, 1);
  EXPECT_EQ(BoxOf(c1), (Box{0, 30, 200, 70}));
  EXPECT_EQ(BoxOf(c2), BoxOf(c1));
  (void)top;
}

TEST_F(AlignTest, AlignedControlsFitTheirBarsInsideTheirOwnBorder) {
  // A windowed control with both bars and a border style of its own.
  class Bordered : public LView, public TWinControl, public CScrollBars, public BorderStyleOwner {
   public:
    Bordered(LView* super, int32_t border)
        : LView(PaneInfo(0, 0, 0, 100, 60, super), SViewInfo{SDimension32{100, 60}, SPoint32{}, SPoint32{1, 1}}),
          TWinControl(static_cast<LView*>(this), nullptr),
          CScrollBars(this),
          mBorder(border) {}
    int32_t GetProperty_BorderStyle() override { return mBorder; }
    int32_t SetProperty_BorderStyle(int32_t style) override { return mBorder = style; }
    int32_t mBorder;
  };
  for (int32_t border : {0, 1, 2}) {
    auto* control = new Bordered(mWindow, border);
    control->MakeScrollBars(0, -1, false, 0, -1, false, true);
    control->Align = alClient;  // 200 x 100
    Rect h, v;
    control->GetHorizBar()->CalcPortFrameRect(h);
    control->GetVertBar()->CalcPortFrameRect(v);
    // The horizontal bar stops short of the vertical one by the border.
    EXPECT_EQ(h.right, v.left - (border != 0 ? 1 : 0)) << border;
    delete control;
  }
}

}  // namespace
