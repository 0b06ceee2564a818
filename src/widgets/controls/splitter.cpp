/*
 * Both draggable bars turn a press into a new layout in the same way: work out how far the mouse
 * may go, let TrackDragBar follow it between those limits, then apply the distance from the press
 * to the last point. CResizeHandle takes its limits and effects from the panes given to AddPane,
 * which has to be called after FinishCreateSelf because that empties the list. TSplitter keeps no
 * list and asks GetControlToResize for its neighbour at each press. The frame's shape picks the
 * cursor and, for TSplitter, the initial Align. The bars of one class share one set of cursors.
 */
#include "widgets/controls/splitter.h"

#include <algorithm>
#include <vector>

#include "platform/mouse_cursors.h"
#include "platform/drag_bar.h"
#include "platform/ticks.h"
#include "platform/view.h"

namespace {

constexpr ResIDT kLeftRightCursor = 128;
constexpr ResIDT kUpDownCursor = 129;

// One class's cursors of the two directions, each loaded from the application's
// resources the first time it is found there.
class BarCursors {
 public:
  // A cursor that was not found is looked up again on every call, so the arrow is shown only until
  // a lookup succeeds.
  void Show(bool leftRight) {
    int i = leftRight ? 0 : 1;
    if (!mLoaded[i]) mLoaded[i] = GetCursor(leftRight ? kLeftRightCursor : kUpDownCursor, &mCursors[i]);
    if (mLoaded[i])
      SetCursor(&mCursors[i]);
    else
      SetThemeCursor(kThemeArrowCursor);
  }
  void Load(bool leftRight) {
    int i = leftRight ? 0 : 1;
    if (!mLoaded[i]) mLoaded[i] = GetCursor(leftRight ? kLeftRightCursor : kUpDownCursor, &mCursors[i]);
  }

 private:
  Cursor mCursors[2];
  bool mLoaded[2] = {false, false};
};

BarCursors& HandleCursors() {
  static BarCursors cursors;
  return cursors;
}

BarCursors& SplitterCursors() {
  static BarCursors cursors;
  return cursors;
}

// A square frame is not tall, so it counts as a bar that moves up and down.
bool IsTall(Rect const& r) { return r.bottom - r.top > r.right - r.left; }

// Saturates where a plain cast would wrap: 40000 gives 32767 instead of -25536.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

// ---------------------------------------------------------------------------------------
// CResizeHandle

CResizeHandle::CResizeHandle(LStream* stream) : LPane(stream) {}

void CResizeHandle::FinishCreateSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  // The drag axis is fixed here. A later change of the frame's shape alters what DrawSelf draws
  // but not the direction of the drag.
  mHorizontal = IsTall(frame);
  mCount = 0;
  HandleCursors().Load(mHorizontal);
}

void CResizeHandle::AddPane(LPane* pane, bool moves, bool resizes, int32_t minimum) {
  if (mCount >= kMaxPanes) return;
  mPanes[mCount] = Attached{pane, moves, resizes, minimum};
  ++mCount;
}

int32_t CResizeHandle::ExtentOf(LPane const* pane) const {
  SDimension16 size;
  pane->GetFrameSize(size);
  return mHorizontal ? size.width : size.height;
}

void CResizeHandle::AdjustMouseSelf(Point, EventRecord const&, QRegion*) { HandleCursors().Show(mHorizontal); }

void CResizeHandle::DrawSelf() {
  Rect frame;
  if (CalcLocalFrameRect(frame)) DrawDragBar(frame, IsTall(frame), true);
}

void CResizeHandle::ClickSelf(SMouseDownEvent const& mouseDown) {
  if (!IsEnabled()) return;
  if (GetClickCount() == 2) {
    SysBeep(1);
    return;
  }
  Point where = mouseDown.whereLocal;
  int32_t start = mHorizontal ? where.h : where.v;
  // The limits are positions of the mouse along the drag axis, in the same local coordinates as
  // start. They begin at the ends of the 16-bit range, so without attached panes only the super
  // view narrows them.
  int32_t lo = -32768, hi = 32767;
  for (int i = 0; i < mCount; ++i) {
    Attached const& a = mPanes[i];
    if (a.pane == nullptr || !a.resizes || a.minimum <= 0) continue;
    int32_t extent = ExtentOf(a.pane);
    // The pane before the bar may shrink down to its minimum: with start 102, extent 150 and
    // minimum 50, lo becomes 2. A pane already at extent 0 sets no limit.
    if (!a.moves && extent > 0) lo = std::max(lo, start - (extent - a.minimum));
    // The mirror case for a pane after the bar: with start 102, extent 120 and minimum 40, hi
    // becomes 182.
    if (a.moves) hi = std::min(hi, start + (extent - a.minimum));
  }
  // Never out of the super view.
  if (LView* super = GetSuperView()) {
    SPoint32 own, outer;
    SDimension16 ownSize, outerSize;
    GetFrameLocation(own);
    GetFrameSize(ownSize);
    super->GetFrameLocation(outer);
    super->GetFrameSize(outerSize);
    int32_t ownNear = mHorizontal ? own.h : own.v, outerNear = mHorizontal ? outer.h : outer.v;
    int32_t ownFar = ownNear + (mHorizontal ? ownSize.width : ownSize.height);
    int32_t outerFar = outerNear + (mHorizontal ? outerSize.width : outerSize.height);
    // Measured from the bar's edges and not from the mouse: a bar 100 pixels from the near edge,
    // pressed at 102, gives a lower limit of 2, where the bar's edge meets the super view's.
    lo = std::max(lo, start - (ownNear - outerNear));
    hi = std::min(hi, start + (outerFar - ownFar));
  }
  Point last = TrackDragBar(*this, where, mHorizontal, lo, hi);
  MoveAllPanesBy(last.h - where.h, last.v - where.v);
  BroadcastMessage(msg_Resized, nullptr);
}

void CResizeHandle::MoveAllPanesBy(int32_t dh, int32_t dv) {
  if (dh != 0 || dv != 0) MoveBy(dh, dv, true);
  for (int i = 0; i < mCount; ++i) {
    Attached const& a = mPanes[i];
    if (a.pane == nullptr) continue;
    int32_t ch = dh, cv = dv;
    if (a.moves) {
      a.pane->MoveBy(dh, dv, true);
      if (!a.resizes) continue;
      // A pane that moves and resizes gives up what it moved, so its far edge stays in place: for
      // dh = 20 a pane 100 wide shifts right by 20 and becomes 80 wide.
      ch = -dh;
      cv = -dv;
    }
    SDimension16 size;
    a.pane->GetFrameSize(size);
    // A shrink is cut to the present size: -150 on a pane 100 wide becomes -100 and leaves width
    // 0.
    ch = std::max<int32_t>(ch, -size.width);
    cv = std::max<int32_t>(cv, -size.height);
    a.pane->ResizeFrameBy(Clamp16(ch), Clamp16(cv), true);
  }
}

// ---------------------------------------------------------------------------------------
// TSplitter

SPaneInfo const TSplitter::sDefaultPaneInfo = [] {
  SPaneInfo info;
  info.width = 4;
  info.height = 100;
  info.left = 50;
  info.top = 0;
  info.bindings.top = true;
  info.bindings.bottom = true;
  return info;
}();

TSplitter::TSplitter(TComponent* owner) : TSplitter(sDefaultPaneInfo, owner) {}

TSplitter::TSplitter(SPaneInfo const& info, TComponent* owner) : LPane(info), TControl(this, owner) {
  InitSplitter();
}

TSplitter::TSplitter(LStream* stream) : LPane(stream), TControl(stream, this) { InitSplitter(); }

void TSplitter::InitSplitter() {
  mWindowObjectFlag = true;
  MinSize = 30;
  SplitterCursors().Load(true);
  SplitterCursors().Load(false);
  Rect frame;
  CalcLocalFrameRect(frame);
  // The default frame of 4 x 100 is tall and so gets alLeft. StoreAlign is used because the
  // control is still being constructed.
  StoreAlign(IsTall(frame) ? alLeft : alTop);
}

void TSplitter::AdjustMouseSelf(Point, EventRecord const&, QRegion*) {
  Rect frame;
  CalcLocalFrameRect(frame);
  SplitterCursors().Show(IsTall(frame));
}

void TSplitter::Draw(QRegion const* region) {
  LPane::Draw(region);
  // The paint event comes last, so what its handler draws lies over the bar.
  EvtPaint();
}

void TSplitter::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  DrawDragBar(frame, frame.bottom - 1 - frame.top > frame.right - 1 - frame.left, false);
}

TControl* TSplitter::GetControlToResize() {
  Rect f;
  if (!CalcPortFrameRect(f)) return nullptr;
  Point probe;
  // The probe lies just outside the bar's top left corner, or its far edge. For alLeft with the
  // bar at 100 it is at 99. For alRight and alBottom the edge itself will do, since a rectangle
  // does not contain its right and bottom edges.
  switch (GetProperty_Align()) {
    case alTop: probe = Point{int16_t(f.top - 1), f.left}; break;
    case alBottom: probe = Point{f.bottom, f.left}; break;
    case alLeft: probe = Point{f.top, int16_t(f.left - 1)}; break;
    case alRight: probe = Point{f.top, f.right}; break;
    default: return nullptr;
  }
  LView* super = GetSuperView();
  if (super == nullptr) return nullptr;
  std::vector<LPane*> panes = super->GetSubPanes();
  for (LPane* pane : panes) {
    if (pane == this || pane->GetVisibleState() == ETriState::Off) continue;
    TControl* control = TControl::FromPane(pane);
    if (control == nullptr) continue;
    Rect r;
    if (!pane->CalcPortFrameRect(r)) continue;
    int32_t align = control->GetProperty_Align();
    bool towardsTopLeft = align == alTop || align == alLeft;
    // PtInRect can never hit an empty rectangle, so a control collapsed by an earlier drag could
    // not be pulled open again. Left-aligned at 100 to 100, it is tested as 99 to 100 and catches
    // the probe at 99.
    if (r.right == r.left) {
      if (towardsTopLeft)
        r.left = int16_t(r.left - 1);
      else
        r.right = int16_t(r.right + 1);
    }
    if (r.bottom == r.top) {
      if (towardsTopLeft)
        r.top = int16_t(r.top - 1);
      else
        r.bottom = int16_t(r.bottom + 1);
    }
    if (PtInRect(probe, r)) return control;
  }
  return nullptr;
}

void TSplitter::ClickSelf(SMouseDownEvent const& mouseDown) {
  if (!IsEnabled()) return;
  if (GetClickCount() == 2) {
    SysBeep(1);
    return;
  }
  LView* super = GetSuperView();
  if (super == nullptr) return;
  TControl* control = GetControlToResize();
  if (control == nullptr) return;
  if (MinSize < 0) MinSize = 0;
  Rect s;
  super->CalcLocalFrameRect(s);
  // The size before the drag is the base for the new one, so it is read before tracking starts.
  int32_t width = control->Width, height = control->Height;
  int32_t controlAlign = control->GetProperty_Align();
  if (controlAlign < alTop || controlAlign > alRight) return;
  // Along the control's side: its start and extent, and the super view's edges.
  bool across = controlAlign == alLeft || controlAlign == alRight;
  int32_t at = across ? int32_t(control->Left) : int32_t(control->Top);
  int32_t extent = across ? width : height;
  int32_t nearEdge = across ? s.left : s.top, farEdge = across ? s.right : s.bottom;
  int32_t lo = nearEdge + MinSize, hi = farEdge - MinSize;
  // With a super view from 0 to 400 and MinSize 30, a left-aligned control at 0 allows 30 to 370.
  // A right-aligned one from 300 to 400 also ends at 370, which leaves it 30 wide.
  if (controlAlign == alTop || controlAlign == alLeft)
    lo = std::max<int32_t>(at + MinSize, nearEdge);
  else
    hi = std::min<int32_t>(at + extent - MinSize, farEdge);
  // There is no room for both minimums, so the press does nothing.
  if (lo > hi) return;
  // The limits are of the mouse: the bar's own extent around the point stays inside.
  Rect f;
  CalcLocalFrameRect(f);
  Point start = mouseDown.whereLocal;
  if (IsTall(f)) {
    lo = std::max<int32_t>(lo, s.left + (start.h - f.left));
    hi = std::min<int32_t>(hi, s.right - (f.right - start.h));
  } else {
    lo = std::max<int32_t>(lo, s.top + (start.v - f.top));
    hi = std::min<int32_t>(hi, s.bottom - (f.bottom - start.v));
  }
  int32_t own = GetProperty_Align();
  bool alongH = own == alLeft || own == alRight;
  Point last = TrackDragBar(*this, start, alongH, lo, hi);
  int32_t d = alongH ? last.h - start.h : last.v - start.v;
  // A control above or left of the bar grows with a positive distance, one below or right of it
  // shrinks: with d = 10, a width of 100 becomes 110 for alLeft and 90 for alRight.
  bool grows = own == alTop || own == alLeft;
  if (alongH)
    control->Width = std::max<int32_t>(0, width + (grows ? d : -d));
  else
    control->Height = std::max<int32_t>(0, height + (grows ? d : -d));
  if (!OnMoved.IsEmpty()) OnMoved(static_cast<TControl*>(this));
}
