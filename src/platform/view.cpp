// Views, scroller views and place holders.
#include "platform/view.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/port.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "platform/window.h"

namespace {

// Saturates rather than wraps: 40000 becomes 32767 and not a negative coordinate.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                     std::numeric_limits<int16_t>::max()));
}

constexpr int32_t kLocalRange = 16384;  // local coordinates stay within this of the port's

}  // namespace

LView::LView() { InitView(SViewInfo{}); }

LView::LView(const SPaneInfo& pane, const SViewInfo& view) : LPane(pane) { InitView(view); }

LView::LView(LStream* stream) : LPane(stream) { InitView(ReadViewInfo(*stream)); }

// Places the image from the frame's location, which the LPane constructor must have set: a frame
// at 10 with scroll position 30 puts the image at -20. The range test runs on 64-bit values,
// before they are narrowed.
void LView::InitView(const SViewInfo& info) {
  int64_t h = int64_t(mFrameLocation.h) - info.scrollPos.h;
  int64_t v = int64_t(mFrameLocation.v) - info.scrollPos.v;
  if (!InImageRange(h) || !InImageRange(v))
    throw LException(err_BadLayout, "scroll position puts the image beyond the image range");
  mImageSize = SDimension32{std::clamp(info.imageSize.width, 0, kMaxImageCoordinate),
                            std::clamp(info.imageSize.height, 0, kMaxImageCoordinate)};
  // A size of 0, also one clamped up from a negative value, means an image as large as the frame.
  if (mImageSize.width == 0) mImageSize.width = mFrameSize.width;
  if (mImageSize.height == 0) mImageSize.height = mFrameSize.height;
  // Units stay at least 1, otherwise AutoScrollImage could compute a step of 0 or one the wrong
  // way.
  mScrollUnit = SPoint32{std::max(1, info.scrollUnit.h), std::max(1, info.scrollUnit.v)};
  mImageLocation = SPoint32{int32_t(h), int32_t(v)};
  mReconcileOverhang = info.reconcileOverhang;
  CalcPortOrigin();
}

LView::~LView() { DeleteAllSubPanes(); }

void LView::DeleteAllSubPanes() {
  // The last entry is looked up afresh each round, because deleting a pane changes the list. The
  // test after the delete keeps the loop moving should the entry still be there.
  while (!mSubPanes.empty()) {
    LPane* last = mSubPanes.back();
    delete last;  // its destructor takes it out of the list
    if (!mSubPanes.empty() && mSubPanes.back() == last) mSubPanes.pop_back();
  }
}

// Only links the two: adding a pane twice does nothing, and an earlier superview is not told, so
// it must have let go of the pane before.
void LView::AddSubPane(LPane* pane) {
  if (pane == nullptr || std::find(mSubPanes.begin(), mSubPanes.end(), pane) != mSubPanes.end())
    return;
  mSubPanes.push_back(pane);
  pane->mSuperView = this;
}

void LView::RemoveSubPane(LPane* pane) {
  std::erase(mSubPanes, pane);
  if (pane != nullptr && pane->mSuperView == this) pane->mSuperView = nullptr;
}

void LView::OrientSubPane(LPane* pane) {
  pane->OrientToSuperView();
  if (auto* v = dynamic_cast<LView*>(pane))
    for (LPane* sub : v->mSubPanes) v->OrientSubPane(sub);
}

// Walks a copy so that fn may add or delete subpanes. Each pane is looked up in the live list
// before its call, which skips those deleted meanwhile; panes added meanwhile are not visited.
void LView::ForEachSubPane(void (LPane::*fn)()) {
  std::vector<LPane*> list = mSubPanes;
  for (LPane* p : list)
    if (std::find(mSubPanes.begin(), mSubPanes.end(), p) != mSubPanes.end()) (p->*fn)();
}

LPane* LView::FindPaneByID(PaneIDT id) {
  if (id == mPaneID) return this;
  for (LPane* p : mSubPanes)
    if (LPane* found = p->FindPaneByID(id)) return found;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The image and scrolling.

void LView::GetScrollPosition(SPoint32& out) const {
  out = SPoint32{mFrameLocation.h - mImageLocation.h, mFrameLocation.v - mImageLocation.v};
}

void LView::SetScrollUnit(const SPoint32& unit) {
  mScrollUnit = SPoint32{std::max(1, unit.h), std::max(1, unit.v)};
}

void LView::ResizeImageTo(int32_t width, int32_t height, bool refresh) {
  ResizeImageBy(ClampImage(int64_t(width) - mImageSize.width),
                ClampImage(int64_t(height) - mImageSize.height), refresh);
}

// The new size must stand before ReconcileFrameAndImage, which may scroll to fit it. Such a scroll
// reports to the superview itself, so SubImageChanged can arrive twice for one resize.
void LView::ResizeImageBy(int32_t dh, int32_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  mImageSize.width = std::max(0, ClampImage(int64_t(mImageSize.width) + dh));
  mImageSize.height = std::max(0, ClampImage(int64_t(mImageSize.height) + dv));
  ReconcileFrameAndImage(refresh);
  if (refresh) Refresh();
  if (mSuperView != nullptr) mSuperView->SubImageChanged(this);
}

bool LView::ImagePointIsInFrame(int32_t h, int32_t v) const {
  return PointIsInFrame(ClampImage(int64_t(h) + mImageLocation.h),
                        ClampImage(int64_t(v) + mImageLocation.v));
}

bool LView::ImageRectIntersectsFrame(int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) const {
  int64_t l = int64_t(left) + mImageLocation.h, r = int64_t(right) + mImageLocation.h;
  int64_t t = int64_t(top) + mImageLocation.v, b = int64_t(bottom) + mImageLocation.v;
  return l < int64_t(mFrameLocation.h) + mFrameSize.width && r > mFrameLocation.h &&
         t < int64_t(mFrameLocation.v) + mFrameSize.height && b > mFrameLocation.v;
}

void LView::ScrollImageTo(int32_t h, int32_t v, bool refresh) {
  SPoint32 pos;
  GetScrollPosition(pos);
  ScrollImageBy(ClampImage(int64_t(h) - pos.h), ClampImage(int64_t(v) - pos.v), refresh);
}

void LView::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  // The image never leaves the image range: a scroll that would take it there stops at it.
  dh = int32_t(mImageLocation.h - int64_t(ClampImage(int64_t(mImageLocation.h) - dh)));
  // With the image at -0x3FFFFFF0 and dv of 100, the clamped place is -0x3FFFFFFF and dv shrinks
  // to 15, so subpanes and pixels move only as far as the image does.
  dv = int32_t(mImageLocation.v - int64_t(ClampImage(int64_t(mImageLocation.v) - dv)));
  if (dh == 0 && dv == 0) return;
  mImageLocation.h -= dh;
  mImageLocation.v -= dv;
  CalcPortOrigin();
  // Subpanes hold port coordinates and must follow the image; fixed ones keep their place in the
  // frame. This goes before ScrollBits and the report to the superview, so both meet the new
  // positions.
  for (LPane* p : mSubPanes)
    if (!p->IsFixedInSuperFrame()) p->ShiftPortLocation(-dh, -dv);
  if (refresh && IsVisible()) ScrollBits(dh, dv);
  if (mSuperView != nullptr) mSuperView->SubImageChanged(this);
}

// Cuts a scroll at the image's edges. With an image of 500, a frame of 200 and a position of 250,
// a dh of 100 becomes 50 and one of -300 becomes -250.
void LView::CalcPinnedScrollDelta(int32_t& dh, int32_t& dv) const {
  SPoint32 pos;
  GetScrollPosition(pos);
  auto pin = [](int64_t d, int64_t p, int64_t image, int64_t frame) {
    // The outer limit of 0 keeps the direction: when the image already lies past the edge, or is
    // smaller than the frame, the step becomes 0 rather than a jump backwards.
    if (d < 0) return int32_t(std::min<int64_t>(0, std::max(d, -p)));
    if (d > 0) return int32_t(std::max<int64_t>(0, std::min(d, image - frame - p)));
    return int32_t(0);
  };
  dh = pin(dh, pos.h, mImageSize.width, mFrameSize.width);
  dv = pin(dv, pos.v, mImageSize.height, mFrameSize.height);
}

bool LView::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  CalcPinnedScrollDelta(dh, dv);
  if (dh == 0 && dv == 0) return false;
  ScrollImageBy(dh, dv, refresh);
  return true;
}

bool LView::ScrollPinnedImageTo(int32_t h, int32_t v, bool refresh) {
  SPoint32 pos;
  GetScrollPosition(pos);
  return ScrollPinnedImageBy(ClampImage(int64_t(h) - pos.h), ClampImage(int64_t(v) - pos.v),
                             refresh);
}

void LView::ScrollBits(int32_t dh, int32_t dv) {
  Rect revealed = CalcRevealedRect();
  if (EmptyRect(revealed) || !FocusDraw()) return;
  QRect area = ToQRect(revealed);
  // Strips along the edges where fixed subpanes stand (the view's scroll bars) keep out of
  // the move, lest their pixels travel into the image; they are drawn again.
  QRect moved = area;
  for (LPane* p : mSubPanes) {
    Rect r;
    if (!p->IsFixedInSuperFrame() || !p->IsVisible() || !p->CalcPortFrameRect(r)) continue;
    QRect f = ToQRect(r).intersected(moved);
    if (f.isEmpty()) continue;
    // The strip's longer side tells which edges to try: in an area 200 wide, a tall bar at columns
    // 185 to 199 reaches the right edge, so the moved part ends at column 184.
    if (f.width() >= f.height()) {
      if (f.bottom() >= moved.bottom())
        moved.setBottom(f.top() - 1);
      else if (f.top() <= moved.top())
        moved.setTop(f.bottom() + 1);
    } else {
      if (f.right() >= moved.right())
        moved.setRight(f.left() - 1);
      else if (f.left() <= moved.left())
        moved.setLeft(f.right() + 1);
    }
  }
  if (moved != area) InvalPortRgn(QRegion(area).subtracted(QRegion(moved)));
  ScrollPortArea(moved, dh, dv);
}

void LView::ScrollPortArea(const QRect& area, int32_t dh, int32_t dv) {
  LWindow* window = GetContainingWindow();
  if (area.isEmpty() || window == nullptr) return;
  // A scroll as far as the area is wide or high keeps none of its pixels: all of it is
  // drawn again (and no pixel is moved by a distance beyond the plane).
  if (std::abs(int64_t(dh)) >= area.width() || std::abs(int64_t(dv)) >= area.height()) {
    InvalPortRgn(QRegion(area));
    return;
  }
  // What was waiting to be drawn moves with the pixels.
  QRegion pending = window->GetUpdateRegion().intersected(area);
  // Removal must come before the addition: the shifted region can overlap the old one, and
  // removing last would drop areas still to be drawn.
  window->RemoveFromUpdateRegion(pending);
  window->AddToUpdateRegion(pending.translated(-dh, -dv).intersected(area));
  Rect r = MakeRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
  InvalPortRgn(GetMacPort()->ScrollPortRect(r, -dh, -dv));
}

// A point on frame.right or frame.bottom already counts as outside. The step is pinned, so the
// result is false both for a point inside and for an image that can go no further.
bool LView::AutoScrollImage(Point localPt) {
  Rect frame;
  CalcLocalFrameRect(frame);
  int32_t dh = localPt.h < frame.left ? -mScrollUnit.h : localPt.h >= frame.right ? mScrollUnit.h : 0;
  int32_t dv = localPt.v < frame.top ? -mScrollUnit.v : localPt.v >= frame.bottom ? mScrollUnit.v : 0;
  if (dh == 0 && dv == 0) return false;
  return ScrollPinnedImageBy(dh, dv, true);
}

// Pulls the image back when it ends before the frame does: image 300, frame 200 and position 150
// give min(150, 100) = 100. An image smaller than the frame goes to 0, but a negative position is
// kept as it is.
void LView::ReconcileFrameAndImage(bool refresh) {
  if (!mReconcileOverhang) return;
  SPoint32 pos;
  GetScrollPosition(pos);
  int32_t h = std::max(0, std::min(pos.h, mImageSize.width - mFrameSize.width));
  int32_t v = std::max(0, std::min(pos.v, mImageSize.height - mFrameSize.height));
  if (pos.h < 0) h = pos.h;
  if (pos.v < 0) v = pos.v;
  if (h != pos.h || v != pos.v) ScrollImageTo(h, v, refresh);
}

// ---------------------------------------------------------------------------------------
// Coordinates.

void LView::CalcPortOrigin() {
  // Local coordinates have 16 bits, so an image scrolled far gets a shifted origin, in whole steps
  // of kLocalRange. With the image at -40000, 40000 / 16384 is 2 and the origin 32768; image point
  // 40100 is then local 7332, and the offset of -7232 takes it to port 100. Has to be redone
  // whenever mImageLocation changes.
  auto origin = [](int32_t imageLoc) {
    if (imageLoc >= -kLocalRange && imageLoc <= kLocalRange) return 0;
    return (-imageLoc / kLocalRange) * kLocalRange;
  };
  mLocalOrigin = SPoint32{origin(mImageLocation.h), origin(mImageLocation.v)};
}

SPoint32 LView::LocalToPortOffset() const {
  return SPoint32{mImageLocation.h + mLocalOrigin.h, mImageLocation.v + mLocalOrigin.v};
}

void LView::ImageToLocalPoint(const SPoint32& image, Point& local) const {
  local.h = Clamp16(int64_t(image.h) - mLocalOrigin.h);
  local.v = Clamp16(int64_t(image.v) - mLocalOrigin.v);
}

void LView::LocalToImagePoint(const Point& local, SPoint32& image) const {
  image = SPoint32{local.h + mLocalOrigin.h, local.v + mLocalOrigin.v};
}

// The whole view moves within the port, so its subpanes go along, fixed ones too, unlike in
// ScrollImageBy.
void LView::ShiftPortLocation(int32_t dh, int32_t dv) {
  LPane::ShiftPortLocation(dh, dv);
  mImageLocation.h = ClampImage(int64_t(mImageLocation.h) + dh);
  mImageLocation.v = ClampImage(int64_t(mImageLocation.v) + dv);
  CalcPortOrigin();
  for (LPane* p : mSubPanes) p->ShiftPortLocation(dh, dv);
}

// ---------------------------------------------------------------------------------------
// What reaches the subpanes.

void LView::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  SDimension32 before = mFrameSize;
  LPane::ResizeFrameBy(dh, dv, refresh);
  int32_t realH = mFrameSize.width - before.width, realV = mFrameSize.height - before.height;
  ReconcileFrameAndImage(refresh);
  std::vector<LPane*> list = mSubPanes;
  for (LPane* p : list) p->AdaptToSuperFrameSize(realH, realV, refresh);
}

// Goes backwards through the list, because later subpanes lie on top and must get the hit first.
LPane* LView::FindSubPaneHitBy(int32_t h, int32_t v) const {
  for (auto it = mSubPanes.rbegin(); it != mSubPanes.rend(); ++it)
    if ((*it)->IsHitBy(h, v)) return *it;
  return nullptr;
}

LPane* LView::FindDeepSubPaneContaining(int32_t h, int32_t v) const {
  LPane* sub = FindSubPaneHitBy(h, v);
  if (sub == nullptr) return nullptr;
  LPane* deeper = sub->FindDeepSubPaneContaining(h, v);
  return deeper ? deeper : sub;
}

LPane* LView::FindShallowSubPaneContaining(int32_t h, int32_t v) const {
  return FindSubPaneHitBy(h, v);
}

void LView::Draw(const QRegion* region) {
  if (!IsVisible()) return;
  LPane::Draw(region);
  std::vector<LPane*> list = mSubPanes;
  for (LPane* p : list) p->Draw(region);
}

// A disabled subpane swallows the click: it reaches neither that pane nor the view behind it.
// AdjustMouse makes no such test.
void LView::Click(SMouseDownEvent& mouseDown) {
  LPane* sub = FindSubPaneHitBy(mouseDown.wherePort.h, mouseDown.wherePort.v);
  if (sub == nullptr) {
    LPane::Click(mouseDown);
  } else if (sub->IsEnabled()) {
    sub->Click(mouseDown);
  }
}

void LView::AdjustMouse(Point portPt, const EventRecord& event, QRegion* mouseRgn) {
  if (LPane* sub = FindSubPaneHitBy(portPt.h, portPt.v)) {
    sub->AdjustMouse(portPt, event, mouseRgn);
  } else {
    LPane::AdjustMouse(portPt, event, mouseRgn);
  }
}

void LView::FinishCreate() {
  std::vector<LPane*> list = mSubPanes;
  for (LPane* p : list) p->FinishCreate();
  FinishCreateSelf();
}

// ---------------------------------------------------------------------------------------

LScrollerView::LScrollerView(const SPaneInfo& pane, const SViewInfo& view) : LView(pane, view) {}

LScrollerView::LScrollerView(LStream* stream)
    : LView(stream), mScrollingViewID(ReadScrollerInfo(*stream)) {}

void LScrollerView::SetScrollingView(LView* view) {
  mScrollingView = view;
  AdjustScrollBars();
}

void LScrollerView::SubImageChanged(LView* view) {
  if (view == mScrollingView) AdjustScrollBars();
}

// The id is resolved only now, since no subpanes exist while the stream constructor runs. An
// unknown id, or one of a pane that is no view, sets the scrolling view to null.
void LScrollerView::FinishCreateSelf() {
  if (mScrollingViewID != 0)
    SetScrollingView(dynamic_cast<LView*>(FindPaneByID(mScrollingViewID)));
}

void LScrollerView::RemoveSubPane(LPane* pane) {
  if (pane == mScrollingView) mScrollingView = nullptr;
  LView::RemoveSubPane(pane);
}

// ---------------------------------------------------------------------------------------

LPlaceHolder::LPlaceHolder(const SPaneInfo& pane, const SViewInfo& view) : LView(pane, view) {}

LPlaceHolder::LPlaceHolder(LStream* stream) : LView(stream) {}

// Records where the occupant came from, takes it over as a subpane and stretches it to fill the
// frame. An earlier occupant goes home first, because there is only one set of saved values.
void LPlaceHolder::InstallOccupant(LPane* occupant) {
  if (occupant == nullptr || occupant == this) return;
  RemoveOccupant();
  mOldSuper = occupant->GetSuperView();
  SPoint32 loc;
  occupant->GetFrameLocation(loc);
  SPoint32 image = mOldSuper ? mOldSuper->GetImageLocation() : SPoint32{};
  // Stored relative to the old superview's image, so it stays right if that view scrolls
  // meanwhile: a frame at 30 over an image at -20 gives 50.
  mOldLocation = SPoint32{loc.h - image.h, loc.v - image.v};
  occupant->GetFrameSize(mOldSize);
  occupant->Refresh();
  occupant->PutInside(this);
  mOccupant = occupant;
  occupant->PlaceInSuperFrameAt(0, 0, false);
  SDimension16 size;
  GetFrameSize(size);
  occupant->ResizeFrameTo(size.width, size.height, false);
  Refresh();
}

LPane* LPlaceHolder::RemoveOccupant() {
  LPane* occupant = mOccupant;
  if (occupant == nullptr) return nullptr;
  mOccupant = nullptr;
  Refresh();
  occupant->PutInside(mOldSuper);
  occupant->PlaceInSuperImageAt(mOldLocation.h, mOldLocation.v, false);
  occupant->ResizeFrameTo(mOldSize.width, mOldSize.height, false);
  occupant->Refresh();
  mOldSuper = nullptr;
  return occupant;
}

void LPlaceHolder::RemoveSubPane(LPane* pane) {
  if (pane == mOccupant) mOccupant = nullptr;
  LView::RemoveSubPane(pane);
}

// ---------------------------------------------------------------------------------------

void LView::CountPanels(uint32_t& horizontal, uint32_t& vertical) {
  horizontal = 1;
  vertical = 1;
}

// Must agree with CountPanels: with one panel across and down, only column 1 and row 1 exist. A
// view that overrides one needs to override the other.
bool LView::ScrollToPanel(const PanelSpec& panel) {
  return panel.horizIndex == 1 && panel.vertIndex == 1;
}
