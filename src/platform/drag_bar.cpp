// Draggable bars.
#include "platform/drag_bar.h"

#include <algorithm>

#include "platform/color_ramp.h"
#include "platform/mouse_polling.h"
#include "platform/pane.h"
#include "platform/quickdraw.h"
#include "platform/view.h"

// Draws a draggable bar and follows its drag, both with the port's pen. The drawing erases the
// frame first and then strokes the two long edges over it. The tracking pins each polled point to
// one axis and two limits and shows the move as an XOR outline. It moves no pane itself: the
// caller gets the last point and can work out the distance from the start.
void DrawDragBar(const Rect& frame, bool tall, bool toFullEdges) {
  StColorState colours;
  StPenState pen;
  PenNormal();
  RGBColor back = UGAColorRamp::GetColor(colorRamp_Gray3);
  RGBColor fore = UGAColorRamp::GetColor(colorRamp_Gray7);
  RGBBackColor(&back);
  RGBForeColor(&fore);
  EraseRect(frame);
  int16_t right = toFullEdges ? frame.right : int16_t(frame.right - 1);
  int16_t bottom = toFullEdges ? frame.bottom : int16_t(frame.bottom - 1);
  if (tall) {
    MoveTo(frame.left, frame.top);
    LineTo(frame.left, bottom);
    MoveTo(int16_t(frame.right - 1), frame.top);
    LineTo(int16_t(frame.right - 1), bottom);
  } else {
    MoveTo(frame.left, frame.top);
    LineTo(right, frame.top);
    MoveTo(frame.left, int16_t(frame.bottom - 1));
    LineTo(right, int16_t(frame.bottom - 1));
  }
}

Point TrackDragBar(LPane& pane, Point start, bool alongH, int32_t lo, int32_t hi) {
  Rect frame;
  pane.CalcLocalFrameRect(frame);
  // A plain pane's local coordinates are its superview's: the outline is drawn there, so
  // that it is not cut to the bar's own frame.
  LView* super = pane.GetSuperView();
  bool focused = super != nullptr ? super->FocusDraw() : pane.FocusDraw();
  StPenState pen;
  if (focused) {
    PenNormal();
    PenMode(patXor);
  }
  // The upper limit is applied last and so wins when the limits cross: lo 50 and hi 40 give 40 for
  // any v.
  auto clampAlong = [&](int32_t v) { return int16_t(std::min<int32_t>(std::max<int32_t>(v, lo), hi)); };
  Point last = start;
  Rect outline = frame;
  bool drawn = false;
  Point global;
  while (UMousePolling::Poll(global, pane.GetContainingWindow())) {
    Point p = global;
    pane.GlobalToPortPoint(p);
    pane.PortToLocalPoint(p);
    if (alongH) {
      p.v = start.v;
      p.h = clampAlong(p.h);
    } else {
      p.h = start.h;
      p.v = clampAlong(p.v);
    }
    // As last begins at start, no outline appears until the pinned point differs from it, and a
    // resting mouse causes no flicker.
    if (p.h == last.h && p.v == last.v) continue;
    if (drawn && focused) FrameRect(outline);
    outline = frame;
    // Built from the frame each time and not from the previous outline: start.h 100 and p.h 130
    // put it 30 to the right of the bar.
    OffsetRect(outline, int16_t(p.h - start.h), int16_t(p.v - start.v));
    if (focused) FrameRect(outline);
    drawn = true;
    last = p;
  }
  if (drawn && focused) FrameRect(outline);
  return last;
}
