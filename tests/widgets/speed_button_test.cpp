// Speed buttons: the group rule under clicks through the event queue, AllowAllUp, group 0,
// the glyph images for each state, NumGlyphs and Layout, and the down look.
#include "widgets/controls/graphics.h"
#include "widgets/controls/speed_button.h"

#include "pane_test_support.h"

namespace {

class TSpeedButtonTest : public FormPaneTest {
 protected:
  TSpeedButton* Button(int left, int32_t group, LView* in = nullptr) {
    auto* b = Make<TSpeedButton>(left, 10, in);
    b->GroupIndex = group;
    return b;
  }
  void Click(TSpeedButton* b) {
    gTestTicks += 600;
    int h = b->Left + 5, v = b->Top + 5;
    ClickAt(h, v, {P(h + 1, v + 1)});
  }
  // A glyph strip of `count` 8 x 8 images, image i filled with colour i.
  Graphics::TBitmap* Strip(int count) {
    static RGBColor const colours[4] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0, 0, 0}};
    auto* strip = new Graphics::TBitmap(32);
    Rect bounds = MakeRect(0, 0, 8 * count, 8);
    strip->SetBoundsRect(bounds);
    StGWorldSaver saver;
    SetGWorld(strip->GetGWorldPtr(), nullptr);
    for (int i = 0; i < count; ++i) {
      RGBForeColor(&colours[i]);
      PaintRect(MakeRect(8 * i, 0, 8 * i + 8, 7));  // the bottom row stays white: transparent
    }
    return strip;
  }
  static CIconHandle Shown(TSpeedButton* b) {
    ControlButtonContentInfo info;
    b->GetContentInfo(info);
    return info.contentType == kControlContentCIconHandle ? info.cIconHandle : nullptr;
  }
};

TEST_F(TSpeedButtonTest, AGroupKeepsExactlyTheClickedButtonDown) {
  TSpeedButton* b[3] = {Button(10, 1), Button(40, 1), Button(70, 1)};
  auto* panel = new TestPanel(mForm, 0, 100, 200, 40);
  auto* elsewhere = Button(10, 1, panel);
  elsewhere->Down = true;
  int clicks = 0;
  b[1]->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_EQ(b[0]->Width, 23);
  EXPECT_EQ(b[0]->Height, 22);
  EXPECT_EQ(b[0]->GetBehavior(), kControlBehaviorSticky);
  for (int i : {0, 1, 2, 1}) {
    Click(b[i]);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(bool(b[j]->Down), j == i) << i << " " << j;
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(elsewhere->Down);  // another view
  // Clicking the down one keeps it down, unless the group allows all up.
  Click(b[1]);
  EXPECT_TRUE(b[1]->Down);
  b[0]->AllowAllUp = true;
  EXPECT_TRUE(b[2]->AllowAllUp);
  EXPECT_FALSE(elsewhere->AllowAllUp);
  Click(b[1]);
  EXPECT_FALSE(b[0]->Down || b[1]->Down || b[2]->Down);
  // A down button joining the group puts the others up.
  Click(b[2]);
  auto* joiner = Button(100, 0);
  joiner->Down = true;
  joiner->GroupIndex = 1;
  EXPECT_TRUE(joiner->Down);
  EXPECT_FALSE(b[2]->Down);
}

TEST_F(TSpeedButtonTest, GroupZeroNeverStaysDownFromAClick) {
  auto* b = Button(10, 0);
  struct Counter : LListener {
    int n = 0;
    void ListenToMessage(MessageT m, void*) override { n += m == 42; }
  } counter;
  b->SetValueMessage(42);
  b->AddListener(&counter);
  Click(b);
  EXPECT_FALSE(b->Down);
  EXPECT_EQ(counter.n, 1);
  b->Down = true;
  EXPECT_TRUE(b->Down);
  b->RemoveListener(&counter);
}

TEST_F(TSpeedButtonTest, TheDownButtonLooksDown) {
  auto* b = Button(10, 0);
  QImage up = Pixels().copy(10, 10, 23, 22);
  b->Down = true;
  QImage down = Pixels().copy(10, 10, 23, 22);
  EXPECT_NE(up, down);
  b->Down = false;
  EXPECT_EQ(Pixels().copy(10, 10, 23, 22), up);
}

TEST_F(TSpeedButtonTest, GlyphImagesFollowTheState) {
  auto* b = Button(10, 0);
  std::unique_ptr<Graphics::TBitmap> strip(Strip(4));
  b->NumGlyphs = 5;
  b->NumGlyphs = 0;
  EXPECT_EQ(b->NumGlyphs, 1);
  b->NumGlyphs = 4;
  b->Glyph = strip.get();
  ASSERT_NE(b->GetIcon(3), nullptr);
  EXPECT_EQ(b->GetIcon(0)->image.width(), 8);
  EXPECT_EQ(Shown(b), b->GetIcon(0));
  b->Down = true;
  EXPECT_EQ(Shown(b), b->GetIcon(3));
  b->Enabled = false;
  EXPECT_EQ(Shown(b), b->GetIcon(1));
  b->Enabled = true;
  EXPECT_EQ(Shown(b), b->GetIcon(3));
  // One image: disabling keeps image 0; images rebuilt while disabled show none until
  // the button is enabled.
  b->Down = false;
  b->NumGlyphs = 1;
  EXPECT_EQ(Shown(b), b->GetIcon(0));
  b->Enabled = false;
  EXPECT_EQ(Shown(b), b->GetIcon(0));
  b->Glyph = strip.get();
  EXPECT_EQ(Shown(b), nullptr);
  b->Enabled = true;
  EXPECT_EQ(Shown(b), b->GetIcon(0));
  b->NumGlyphs = 4;
  // The icon is drawn: red where the up image lies.
  QImage image = Pixels();
  int red = 0;
  for (int y = 10; y < 32; ++y)
    for (int x = 10; x < 33; ++x) red += image.pixel(x, y) == qRgb(255, 0, 0);
  EXPECT_GT(red, 20);
}

TEST_F(TSpeedButtonTest, LayoutIsTheTitlePlacement) {
  auto* b = Button(10, 0);
  EXPECT_EQ(b->Layout, 2);  // title below the glyph
  struct Case {
    int32_t layout;
    int16_t placement;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  for (auto const& c : cases) {
    b->Layout = c.layout;
    EXPECT_EQ(b->GetTextPlacement(), c.placement);
    EXPECT_EQ(b->Layout, c.layout);
  }
  b->SetGraphicAlignment(5);
  b->Layout = 7;  // only the alignment changes
  EXPECT_EQ(b->GetGraphicAlignment(), 0);
  EXPECT_EQ(b->Layout, 3);
}

TEST_F(TSpeedButtonTest, MadeFromAWindowResource) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(3, 10, 10, 30, 24));
  for (int32_t v : {0, 1, 0, 1}) s.WriteInt32(v);
  s.WritePString("Tool");
  s.WriteInt16(0);
  for (int16_t v : {33, 0, 0, 0, 3, -2, 4, 0, 0, 0}) s.WriteInt16(v);
  s.WritePString("ToolButton");
  auto* b = dynamic_cast<TSpeedButton*>(FromStream(FourCC("TSPD"), s));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Name, AnsiString("ToolButton"));
  EXPECT_TRUE(b->Down);
  EXPECT_EQ(b->GetGlyphIndex(), 3);
  EXPECT_EQ(b->GetBehavior(), kControlBehaviorSticky);
  EXPECT_EQ(b->Width, 30);
}

}  // namespace
