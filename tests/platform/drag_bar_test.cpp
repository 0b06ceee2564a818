// The drag of a bar with the real mouse: the XOR outline shows in the port while the
// button is held, moves only along the drag within the limits, and leaves the port as it
// was after the release.
#include <QTimer>

#include "platform/drag_bar.h"
#include "platform/events.h"
#include "platform_test_support.h"

namespace {

bool Black(QImage const& image, int h, int v) { return (image.pixel(h, v) & 0xFFFFFF) == 0; }

TEST(DragBarTest, TheOutlineShowsWhileHeldAndGoesOnRelease) {
  LWindow* w = MakeShownWindow(100, 80, 300, 200);
  auto* bar = new LPane(PaneInfo(0, 100, 0, 4, 200, w));
  w->UpdatePort();
  QImage before = w->GetPort()->Image().copy();
  UEventQueue::sMouse = GlobalOf(w, 101, 50);
  UEventQueue::sButtonDown = true;
  QImage during;
  // The mouse moves right and down; later, while still held, the port is looked at and
  // the button goes up.
  QTimer::singleShot(0, [&] { UEventQueue::sMouse = GlobalOf(w, 190, 70); });
  QTimer::singleShot(40, [&] {
    during = w->GetPort()->Image().copy();
    UEventQueue::sButtonDown = false;
  });
  Point last = TrackDragBar(*bar, Point{50, 101}, true, 0, 150);
  EXPECT_EQ(last, (Point{50, 150}));  // the across coordinate kept, the along one limited
  ASSERT_FALSE(during.isNull());
  // The outline: the bar's frame moved by 49, framed in XOR over the white window.
  EXPECT_TRUE(Black(during, 149, 100));
  EXPECT_TRUE(Black(during, 152, 100));
  EXPECT_TRUE(Black(during, 150, 0));
  EXPECT_FALSE(Black(during, 150, 100));
  EXPECT_FALSE(Black(during, 148, 100));
  EXPECT_EQ(w->GetPort()->Image(), before);
  // The button already up: no drag at all.
  Point same = TrackDragBar(*bar, Point{50, 101}, true, 0, 150);
  EXPECT_EQ(same, (Point{50, 101}));
  delete w;
}

}  // namespace
