// Windows: ports, pixels, frame bindings, scrolling, coordinates and the window list.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "platform/dispatcher.h"
#include "platform_test_support.h"

namespace {

// Takes h before v, in port coordinates. SPoint32 also puts h first, but Point puts v first, so
// the two don't share an argument order.
QRgb PixelAt(LWindow* w, int h, int v) { return w->GetPort()->Image().pixel(h, v); }

class WindowTest : public ::testing::Test {
 protected:
  // Tests leave their windows undeleted and rely on this. FindNthWindow counts hidden windows too,
  // so they go as well. The loop ends only because deleting a window takes it out of the list.
  void TearDown() override {
    while (LWindow* w = LWindow::FindNthWindow(1)) delete w;
  }
};

TEST_F(WindowTest, RendersIntoItsPortAndTheWidgetShowsIt) {
  LWindow* w = MakeShownWindow(100, 80, 120, 90);
  auto* view = new LView(PaneInfo(1, 20, 10, 80, 60, w), SViewInfo{});
  new FillPane(PaneInfo(2, 5, 5, 30, 20, view), Qt::red);
  w->Draw(nullptr);

  EXPECT_EQ(PixelAt(w, 0, 0), qRgb(255, 255, 255));       // the window's own content
  EXPECT_EQ(PixelAt(w, 25, 15), qRgb(255, 0, 0));         // the pane, at 20+5, 10+5
  EXPECT_EQ(PixelAt(w, 54, 34), qRgb(255, 0, 0));         // its last pixel
  EXPECT_EQ(PixelAt(w, 55, 35), qRgb(255, 255, 255));

  QImage shown = w->GetMacWindow()->grab().toImage();
  EXPECT_EQ(shown.pixel(30, 20), qRgb(255, 0, 0));
}

TEST_F(WindowTest, RefreshWaitsForTheUpdateAndDrawingIsClipped) {
  LWindow* w = MakeShownWindow(0, 0, 100, 100);
  auto* view = new LView(PaneInfo(1, 10, 10, 40, 40, w), SViewInfo{});
  // The view covers port columns 10 to 49. This pane starts at 10+20 = 30 and would reach 79, so
  // column 45 lies in both and column 55 only in the part that is cut off.
  auto* wide = new FillPane(PaneInfo(2, 20, 0, 50, 10, view), Qt::blue);  // sticks out of view
  // Clears the updates still pending from the set-up, so that the one seen after Hide can come
  // only from Hide.
  w->UpdatePort();
  EXPECT_FALSE(w->NeedsUpdate());
  EXPECT_EQ(PixelAt(w, 45, 12), qRgb(0, 0, 255));
  EXPECT_EQ(PixelAt(w, 55, 12), qRgb(255, 255, 255));  // clipped by the view's frame

  wide->Hide();
  EXPECT_TRUE(w->NeedsUpdate());
  EXPECT_EQ(PixelAt(w, 45, 12), qRgb(0, 0, 255));  // nothing drawn yet
  LEventDispatcher dispatcher;
  dispatcher.ProcessNextEvent();  // the update pass
  EXPECT_EQ(PixelAt(w, 45, 12), qRgb(255, 255, 255));
}

TEST_F(WindowTest, ResizingMovesPanesByTheirBindings) {
  LWindow* w = MakeShownWindow(50, 50, 200, 100);
  LPane* fixed = new LPane(PaneInfo(1, 10, 10, 20, 20, w));
  // The four flags bind left, top, right and bottom. Right alone moves the pane: 170+60 = 230.
  // Left and right together stretch it, so the next pane grows from 180 to 240 wide, while its
  // bottom binding moves it from 70 to 100.
  LPane* right = new LPane(PaneInfo(2, 170, 10, 20, 20, w, {false, false, true, false}));
  LPane* wide = new LPane(PaneInfo(3, 10, 70, 180, 20, w, {true, false, true, true}));
  auto* panel = new LView(PaneInfo(4, 0, 40, 200, 20, w, {true, true, true, false}), SViewInfo{});
  // Bound to the panel, not to the window: it moves from 190 to 250 because the panel itself grows
  // by 60.
  LPane* inPanel = new LPane(PaneInfo(5, 190, 0, 10, 10, panel, {false, false, true, false}));

  auto frame = [](LPane* p) {
    Rect r;
    p->CalcPortFrameRect(r);
    return r;
  };

  w->ResizeWindowTo(260, 130);  // +60, +30
  EXPECT_EQ(frame(fixed), MakeRect(10, 10, 30, 30));
  EXPECT_EQ(frame(right), MakeRect(230, 10, 250, 30));
  EXPECT_EQ(frame(wide), MakeRect(10, 100, 250, 120));
  EXPECT_EQ(frame(panel), MakeRect(0, 40, 260, 60));
  EXPECT_EQ(frame(inPanel), MakeRect(250, 40, 260, 50));
  EXPECT_EQ(w->GetPort()->Image().size(), QSize(260, 130));

  // The window manager's resize reaches the same path through the dispatcher.
  w->GetMacWindow()->resize(200, 100);
  LEventDispatcher dispatcher;
  dispatcher.ProcessNextEvent();
  Rect bounds;
  w->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds, MakeRect(50, 50, 250, 150));
  EXPECT_EQ(frame(right), MakeRect(170, 10, 190, 30));
  EXPECT_EQ(frame(inPanel), MakeRect(190, 40, 200, 50));
}

TEST_F(WindowTest, ScrollingMovesSubpanesPixelsAndCoordinates) {
  LWindow* w = MakeShownWindow(0, 0, 200, 200);
  SViewInfo vi;
  vi.imageSize = SDimension32{400, 400};
  vi.scrollUnit = SPoint32{10, 10};
  auto* view = new LView(PaneInfo(1, 50, 50, 100, 100, w), vi);
  auto* red = new FillPane(PaneInfo(2, 0, 0, 20, 20, view), Qt::red);
  w->Draw(nullptr);
  EXPECT_EQ(PixelAt(w, 55, 55), qRgb(255, 0, 0));

  // The amounts are pixels, not scroll units: 10 and 5 stay 10 and 5 although the unit is 10.
  view->ScrollImageBy(10, 5, true);
  SPoint32 pos;
  view->GetScrollPosition(pos);
  EXPECT_EQ(pos, (SPoint32{10, 5}));
  SPoint32 loc;
  red->GetFrameLocation(loc);
  // The frame location is in port coordinates: 50-10 and 50-5. The pane now ends at column 59, so
  // the pixel at 62, 62, red before the scroll, turns white.
  EXPECT_EQ(loc, (SPoint32{40, 45}));
  EXPECT_EQ(PixelAt(w, 55, 55), qRgb(255, 0, 0));  // the pixels moved with the image
  EXPECT_EQ(PixelAt(w, 62, 62), qRgb(255, 255, 255));
  EXPECT_TRUE(w->NeedsUpdate());  // the uncovered strip

  // Local coordinates of a view are its image coordinates.
  Rect local;
  view->CalcLocalFrameRect(local);
  EXPECT_EQ(local, MakeRect(10, 5, 110, 105));
  Point p{60, 60};  // port
  view->PortToLocalPoint(p);
  // v is 60-50+5 = 15 and h is 60-50+10 = 20. The image point below holds the same pair with h
  // first.
  EXPECT_EQ(p, (Point{15, 20}));
  SPoint32 image;
  view->LocalToImagePoint(p, image);
  EXPECT_EQ(image, (SPoint32{20, 15}));
  view->LocalToPortPoint(p);
  EXPECT_EQ(p, (Point{60, 60}));
  p = Point{60, 60};
  red->PortToGlobalPoint(p);
  EXPECT_EQ(p, (Point{60, 60}));  // the window's content sits at 0, 0

  // Pinned scrolling stops at the image's edges.
  EXPECT_TRUE(view->ScrollPinnedImageBy(-100, 1000, false));
  view->GetScrollPosition(pos);
  EXPECT_EQ(pos, (SPoint32{0, 300}));
  EXPECT_FALSE(view->ScrollPinnedImageBy(-5, 5, false));
  // The h of -1000 asks for a move to the left, but the image is already at its left edge, so h
  // stays 0.
  EXPECT_TRUE(view->AutoScrollImage(Point{int16_t(local.top), int16_t(-1000)}));
  view->GetScrollPosition(pos);
  EXPECT_EQ(pos.h, 0);
}

TEST_F(WindowTest, LargeImagesKeepLocalCoordinatesIn16Bits) {
  LWindow* w = MakeShownWindow(0, 0, 100, 100);
  SViewInfo vi;
  vi.imageSize = SDimension32{100, 200000};
  auto* view = new LView(PaneInfo(1, 0, 0, 100, 100, w), vi);
  // 150000 is beyond the 32767 a 16-bit coordinate can hold, so here local and image coordinates
  // must differ. The test checks the way there and back rather than a particular local value.
  view->ScrollImageTo(0, 150000, false);
  Rect local;
  EXPECT_TRUE(view->CalcLocalFrameRect(local));
  Point topLeft{int16_t(local.top), int16_t(local.left)};
  SPoint32 image;
  view->LocalToImagePoint(topLeft, image);
  EXPECT_EQ(image, (SPoint32{0, 150000}));
  Point back;
  view->ImageToLocalPoint(image, back);
  EXPECT_EQ(back, topLeft);
}

TEST_F(WindowTest, VisibilityEnablingAndActivationFollowTheSuperview) {
  LWindow* w = MakeShownWindow();
  auto* panel = new LView(PaneInfo(1, 0, 0, 50, 50, w), SViewInfo{});
  LPane* inner = new LPane(PaneInfo(2, 0, 0, 10, 10, panel));
  EXPECT_TRUE(inner->IsVisible());
  EXPECT_TRUE(inner->IsActive());
  panel->Hide();
  EXPECT_FALSE(inner->IsVisible());
  EXPECT_EQ(inner->GetVisibleState(), ETriState::Latent);  // shown, held hidden
  panel->Show();
  EXPECT_TRUE(inner->IsVisible());
  panel->Disable();
  EXPECT_FALSE(inner->IsEnabled());
  // Done while the panel is still disabled: the pane has to record its own state, or enabling the
  // panel would switch it on again.
  inner->Disable();
  panel->Enable();
  EXPECT_FALSE(inner->IsEnabled());  // switched off by itself
  w->Deactivate();
  EXPECT_FALSE(inner->IsActive());
  EXPECT_EQ(LWindow::ActiveNonFloatingWindow(), nullptr);
}

TEST_F(WindowTest, WindowListSelectZoomCollapseAndClose) {
  LWindow* a = MakeShownWindow(0, 0, 100, 100);
  LWindow* b = MakeShownWindow(50, 50, 100, 100);
  auto* hidden = new LWindow(MakeRect(0, 0, 10, 10), "hidden", 0, nullptr);
  EXPECT_EQ(LWindow::FrontWindow(), b);
  EXPECT_EQ(LWindow::FindNthWindow(1), hidden);  // new windows start in front, hidden
  EXPECT_EQ(LWindow::ActiveNonFloatingWindow(), b);
  EXPECT_TRUE(b->IsActive());

  LWindow* hit = nullptr;
  // The point lies in both windows, and the one in front wins. 20, 20 lies only in the other.
  EXPECT_EQ(LWindow::FindWindow(Point{60, 60}, hit), inContent);
  EXPECT_EQ(hit, b);
  EXPECT_EQ(LWindow::FindWindow(Point{20, 20}, hit), inContent);
  EXPECT_EQ(hit, a);
  EXPECT_EQ(LWindow::FindWindow(Point{500, 500}, hit), inDesk);

  a->Select();
  EXPECT_EQ(LWindow::FrontWindow(), a);
  EXPECT_FALSE(b->IsActive());
  EXPECT_TRUE(a->IsActive());

  // Set before zooming, since zooming out takes this size. Zooming back restores the bounds from
  // before.
  a->SetStandardSize(SDimension16{300, 250});
  a->DoSetZoom(true);
  Rect bounds;
  a->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds.Width(), 300);
  EXPECT_EQ(bounds.Height(), 250);
  a->DoSetZoom(false);
  a->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds, MakeRect(0, 0, 100, 100));

  a->Collapse(true);
  EXPECT_TRUE(a->IsCollapsed());
  a->Collapse(false);

  a->SetMinMaxSize(MakeRect(50, 40, 150, 120));
  Rect mm;
  a->GetMinMaxSize(mm);
  EXPECT_EQ(mm, MakeRect(50, 40, 150, 120));

  // The window manager's close box becomes the layer's close: the window is deleted.
  QCoreApplication::postEvent(b->GetMacWindow(), new QCloseEvent);
  LEventDispatcher dispatcher;
  dispatcher.ProcessNextEvent();
  EXPECT_EQ(LWindow::CountWindows(), 2);
  EXPECT_EQ(LWindow::FindNthWindow(3), nullptr);

  a->Hide();
  // Two windows are still in the list, but both are hidden, so none counts as front or active.
  EXPECT_EQ(LWindow::FrontWindow(), nullptr);
  EXPECT_EQ(LWindow::ActiveNonFloatingWindow(), nullptr);
  delete hidden;
}

}  // namespace
