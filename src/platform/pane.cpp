// Panes.
#include "platform/pane.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "platform/view.h"
#include "platform/window.h"

// Implements the base of the view tree: a pane's place, the part of it that is revealed, its
// visible, enabled and active states, drawing, refreshing and clicks. The frame is kept in port
// coordinates, and local coordinates are derived through the superview's offset. The three states
// share one set of switch routines, which call the pane's hook and pass the change to its
// subpanes. Drawing and refreshing work on the revealed part and need a window at the top of the
// chain; without one they do nothing. The static fields carry the click count from one press to
// the next.
LPane* LPane::sLastPaneClicked = nullptr;
int16_t LPane::sClickCount = 0;
uint32_t LPane::sWhenLastMouseUp = 0;
LView* LPane::sDefaultView = nullptr;
const LPane* LPane::sLastCountedPane = nullptr;
uint32_t LPane::sLastClickWhen = 0;
Point LPane::sLastClickWhere;

namespace {

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                     std::numeric_limits<int16_t>::max()));
}

bool Fits16(int64_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// A pane that is Off itself stays Off whatever its superview does. On and Latent both mean that
// the pane wants to be on, and the superview decides between them.
ETriState Oriented(ETriState own, bool superOn) {
  if (own == ETriState::Off) return ETriState::Off;
  return superOn ? ETriState::On : ETriState::Latent;
}

}  // namespace

LPane::LPane() { InitPane(SPaneInfo{}); }

LPane::LPane(const SPaneInfo& info) { InitPane(info); }

LPane::LPane(LStream* stream) { InitPane(ReadPaneInfo(*stream, sDefaultView)); }

void LPane::InitPane(const SPaneInfo& info) {
  mPaneID = info.paneID;
  mFrameSize = SDimension32{info.width, info.height};
  mFrameBinding = info.bindings;
  mUserCon = info.userCon;
  mVisible = info.visible ? ETriState::On : ETriState::Off;
  mEnabled = info.enabled ? ETriState::On : ETriState::Off;
  mActive = ETriState::On;
  // Checked before the pane joins its superview: a constructor that throws after that
  // would leave the superview holding a pane that no longer exists.
  SPoint32 image = info.superView ? info.superView->GetImageLocation() : SPoint32{};
  // The given place counts from the superview's image origin, while the frame is stored in port
  // coordinates: an image at -100 and a left of 20 give -80.
  int64_t h = int64_t(image.h) + info.left, v = int64_t(image.v) + info.top;
  if (!InImageRange(h) || !InImageRange(v))
    throw LException(err_BadLayout, "pane placed beyond the image range");
  mFrameLocation = SPoint32{int32_t(h), int32_t(v)};
  if (info.superView != nullptr) PutInside(info.superView, true);
}

// Plain pointers to this pane are cleared here: the superview's and the two click statics. A new
// pane at the same address could otherwise carry on the old one's click count.
LPane::~LPane() {
  if (mSuperView != nullptr) mSuperView->RemoveSubPane(this);
  if (sLastPaneClicked == this) sLastPaneClicked = nullptr;
  if (sLastCountedPane == this) sLastCountedPane = nullptr;
}

LPane* LPane::FindPaneByID(PaneIDT id) { return id == mPaneID ? this : nullptr; }

// The pane leaves its old superview before it joins the new one, so two views never list it at
// once. A null view only takes it out, and the view it is already in changes nothing, not even the
// states.
void LPane::PutInside(LView* view, bool orient) {
  if (view == mSuperView) return;
  if (mSuperView != nullptr) mSuperView->RemoveSubPane(this);
  if (view != nullptr) {
    view->AddSubPane(this);
    if (orient) view->OrientSubPane(this);
  }
}

// Only sets the states: no hook runs and nothing is passed to subpanes, unlike the switch routines
// below.
void LPane::OrientToSuperView() {
  bool sv = !mSuperView || mSuperView->IsVisible();
  bool se = !mSuperView || mSuperView->IsEnabled();
  bool sa = !mSuperView || mSuperView->IsActive();
  mVisible = Oriented(mVisible, sv);
  mEnabled = Oriented(mEnabled, se);
  mActive = Oriented(mActive, sa);
}

// ---------------------------------------------------------------------------------------
// Geometry.

void LPane::GetFrameSize(SDimension16& out) const {
  out = SDimension16{Clamp16(mFrameSize.width), Clamp16(mFrameSize.height)};
}

// The sum is taken in 64 bits so that it cannot overflow before ClampImage limits it. Nothing is
// refreshed here; MoveBy does that.
void LPane::ShiftPortLocation(int32_t dh, int32_t dv) {
  mFrameLocation.h = ClampImage(int64_t(mFrameLocation.h) + dh);
  mFrameLocation.v = ClampImage(int64_t(mFrameLocation.v) + dv);
}

// The first Refresh marks the old place and the second the new one, so both are redrawn.
void LPane::MoveBy(int32_t dh, int32_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  if (refresh) Refresh();
  ShiftPortLocation(dh, dv);
  if (refresh) Refresh();
}

void LPane::ResizeFrameTo(int16_t width, int16_t height, bool refresh) {
  ResizeFrameBy(int16_t(width - mFrameSize.width), int16_t(height - mFrameSize.height), refresh);
}

void LPane::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  if (dh == 0 && dv == 0) return;
  if (refresh) Refresh();
  // A frame 10 wide resized by -15 ends at 0, never at a negative width.
  mFrameSize.width = std::max(0, ClampImage(int64_t(mFrameSize.width) + dh));
  mFrameSize.height = std::max(0, ClampImage(int64_t(mFrameSize.height) + dv));
  if (refresh) Refresh();
}

void LPane::PlaceInSuperImageAt(int32_t h, int32_t v, bool refresh) {
  SPoint32 origin = mSuperView ? mSuperView->GetImageLocation() : SPoint32{};
  // Turns the wanted place into a distance for MoveBy: with the image origin at -100, h at 30 and
  // the frame at -50, the pane moves by -20 and lands at -70.
  MoveBy(ClampImage(int64_t(origin.h) + h - mFrameLocation.h),
         ClampImage(int64_t(origin.v) + v - mFrameLocation.v), refresh);
}

// Counts from the corner of the superview's frame, where PlaceInSuperImageAt counts from its image
// origin. The two differ once the image has moved against the frame.
void LPane::PlaceInSuperFrameAt(int32_t h, int32_t v, bool refresh) {
  SPoint32 origin;
  if (mSuperView) mSuperView->GetFrameLocation(origin);
  MoveBy(ClampImage(int64_t(origin.h) + h - mFrameLocation.h),
         ClampImage(int64_t(origin.v) + v - mFrameLocation.v), refresh);
}

void LPane::AdaptToSuperFrameSize(int32_t dh, int32_t dv, bool refresh) {
  int32_t moveH = 0, moveV = 0, growH = 0, growV = 0;
  // Bound on both sides the pane grows, bound on the right alone it moves, and otherwise it stays.
  // When the superview becomes 20 wider, the first gets 20 wider and the second shifts by 20.
  // Height works the same way with top and bottom.
  if (mFrameBinding.right) (mFrameBinding.left ? growH : moveH) = dh;
  if (mFrameBinding.bottom) (mFrameBinding.top ? growV : moveV) = dv;
  if (growH != 0 || growV != 0) ResizeFrameBy(Clamp16(growH), Clamp16(growV), refresh);
  if (moveH != 0 || moveV != 0) MoveBy(moveH, moveV, refresh);
}

namespace {

QRect FrameQRect(SPoint32 loc, SDimension32 size) {
  return QRect(loc.h, loc.v, size.width, size.height);
}

Rect ToRect16(const QRect& r, bool* fits) {
  // The far edges are computed as start plus size because QRect's own right() and bottom() lie one
  // less than that.
  int64_t l = r.left(), t = r.top(), rt = int64_t(r.left()) + r.width(),
          b = int64_t(r.top()) + r.height();
  // Judged on the unclamped edges, so callers learn that the rectangle they get has been cut to
  // the 16-bit range.
  if (fits) *fits = Fits16(l) && Fits16(t) && Fits16(rt) && Fits16(b);
  return Rect{Clamp16(t), Clamp16(l), Clamp16(b), Clamp16(rt)};
}

}  // namespace

bool LPane::CalcPortFrameRect(Rect& out) const {
  bool fits;
  out = ToRect16(FrameQRect(mFrameLocation, mFrameSize), &fits);
  return fits;
}

bool LPane::CalcLocalFrameRect(Rect& out) const {
  SPoint32 off = LocalToPortOffset();
  SPoint32 loc{ClampImage(int64_t(mFrameLocation.h) - off.h),
               ClampImage(int64_t(mFrameLocation.v) - off.v)};
  bool fits;
  out = ToRect16(FrameQRect(loc, mFrameSize), &fits);
  return fits;
}

// Cuts the frame by the frame of each view above it, in 32 bits, and narrows only the result. A
// pane 50000 wide at 0 in a window 600 wide thus gives 0 to 600. Visibility plays no part here,
// and a pane wholly outside gives an all-zero rectangle.
Rect LPane::CalcRevealedRect() const {
  QRect r = FrameQRect(mFrameLocation, mFrameSize);
  for (const LView* v = mSuperView; v != nullptr; v = v->GetSuperView()) {
    SPoint32 loc;
    v->GetFrameLocation(loc);
    r = r.intersected(FrameQRect(loc, v->mFrameSize));
  }
  if (r.isEmpty()) return Rect{};
  return ToRect16(r, nullptr);
}

// A plain pane has no coordinate system of its own: its local coordinates are its superview's, and
// without a superview they equal the port's.
SPoint32 LPane::LocalToPortOffset() const {
  return mSuperView ? mSuperView->LocalToPortOffset() : SPoint32{};
}

void LPane::PortToLocalPoint(Point& p) const {
  SPoint32 off = LocalToPortOffset();
  p.h = Clamp16(int64_t(p.h) - off.h);
  p.v = Clamp16(int64_t(p.v) - off.v);
}

void LPane::LocalToPortPoint(Point& p) const {
  SPoint32 off = LocalToPortOffset();
  p.h = Clamp16(int64_t(p.h) + off.h);
  p.v = Clamp16(int64_t(p.v) + off.v);
}

// Without a containing window the point is left as it is; GlobalToPortPoint does the same.
void LPane::PortToGlobalPoint(Point& p) const {
  if (LWindow* w = GetContainingWindow()) {
    SPoint32 o = w->GetContentOrigin();
    p.h = Clamp16(int64_t(p.h) + o.h);
    p.v = Clamp16(int64_t(p.v) + o.v);
  }
}

void LPane::GlobalToPortPoint(Point& p) const {
  if (LWindow* w = GetContainingWindow()) {
    SPoint32 o = w->GetContentOrigin();
    p.h = Clamp16(int64_t(p.h) - o.h);
    p.v = Clamp16(int64_t(p.v) - o.v);
  }
}

// ---------------------------------------------------------------------------------------
// Hit testing.

bool LPane::PointIsInFrame(int32_t h, int32_t v) const {
  // The far edges are outside: a frame at 10 with a width of 5 covers 10 to 14. The sums are in 64
  // bits so that a frame near the end of the range cannot overflow.
  return h >= mFrameLocation.h && h < int64_t(mFrameLocation.h) + mFrameSize.width &&
         v >= mFrameLocation.v && v < int64_t(mFrameLocation.v) + mFrameSize.height;
}

bool LPane::Contains(int32_t h, int32_t v) const { return PointIsInFrame(h, v); }

bool LPane::IsHitBy(int32_t h, int32_t v) const {
  if (!IsVisible() || !Contains(h, v)) return false;
  // A point can lie in the frame and yet in a part that a superview cuts off; such a point is no
  // hit.
  Rect r = CalcRevealedRect();
  return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

LPane* LPane::FindSubPaneHitBy(int32_t, int32_t) const { return nullptr; }

LPane* LPane::FindDeepSubPaneContaining(int32_t, int32_t) const { return nullptr; }

// ---------------------------------------------------------------------------------------
// Visibility, enabling, activation.

// Each of the three states is switched the same way: on by the pane itself (On, or Latent
// when a superview holds it off), off by itself (Off), and on and off by the superview
// (Latent <-> On); the hooks run and the subpanes follow whenever On is entered or left.
struct LPane::StateOps {
  ETriState LPane::*state;
  // SwitchOn asks this of the superview, not of the pane being switched.
  bool (LPane::*isOn)() const;
  void (LPane::*selfOn)();
  void (LPane::*selfOff)();
  // Propagate calls these on the subpanes, where they lead into SuperSwitch and so on down the
  // tree.
  void (LPane::*superOn)();
  void (LPane::*superOff)();
};

const LPane::StateOps LPane::sVisibleOps{&LPane::mVisible,  &LPane::IsVisible, &LPane::ShowSelf,
                                         &LPane::HideSelf,  &LPane::SuperShow, &LPane::SuperHide};
const LPane::StateOps LPane::sEnabledOps{&LPane::mEnabled,    &LPane::IsEnabled,
                                         &LPane::EnableSelf,  &LPane::DisableSelf,
                                         &LPane::SuperEnable, &LPane::SuperDisable};
const LPane::StateOps LPane::sActiveOps{&LPane::mActive,       &LPane::IsActive,
                                        &LPane::ActivateSelf,  &LPane::DeactivateSelf,
                                        &LPane::SuperActivate, &LPane::SuperDeactivate};

// A pane that is not a view has no subpanes, so the change ends there.
void LPane::Propagate(void (LPane::*fn)()) {
  if (auto* v = dynamic_cast<LView*>(this)) v->ForEachSubPane(fn);
}

// True only when the pane really came on. Under a superview that is off, the state goes from Off
// to Latent: the wish is kept, no hook runs, and SuperSwitch makes it On later.
bool LPane::SwitchOn(const StateOps& ops) {
  if (this->*ops.state != ETriState::Off) return false;
  // Stored before the hook and the subpanes are called, so that they find the new state when they
  // ask for it.
  this->*ops.state = Oriented(ETriState::On, !mSuperView || (mSuperView->*ops.isOn)());
  if (this->*ops.state != ETriState::On) return false;
  (this->*ops.selfOn)();
  Propagate(ops.superOn);
  return true;
}

bool LPane::SwitchOff(const StateOps& ops) {
  if (this->*ops.state == ETriState::Off) return false;
  bool wasOn = this->*ops.state == ETriState::On;
  this->*ops.state = ETriState::Off;
  // A Latent pane was already off in effect, so its hook and subpanes have nothing to follow.
  if (!wasOn) return false;
  (this->*ops.selfOff)();
  Propagate(ops.superOff);
  return true;
}

// An Off pane ignores its superview and passes nothing down. If a view with a shown pane B and a
// hidden pane C is hidden, B becomes Latent and C stays Off; showing the view again brings back B
// alone.
void LPane::SuperSwitch(const StateOps& ops, bool on) {
  ETriState from = on ? ETriState::Latent : ETriState::On;
  if (this->*ops.state != from) return;
  this->*ops.state = on ? ETriState::On : ETriState::Latent;
  (this->*(on ? ops.selfOn : ops.selfOff))();
  Propagate(on ? ops.superOn : ops.superOff);
}

void LPane::Show() {
  if (SwitchOn(sVisibleOps)) Refresh();
}

void LPane::Hide() {
  if (IsVisible()) Refresh();  // while it still shows
  SwitchOff(sVisibleOps);
}

// No Refresh is needed here or in SuperHide: the pane whose Show or Hide began the change marks
// its own revealed area, and its subpanes are revealed only within that.
void LPane::SuperShow() { SuperSwitch(sVisibleOps, true); }
void LPane::SuperHide() { SuperSwitch(sVisibleOps, false); }
void LPane::Enable() { SwitchOn(sEnabledOps); }
void LPane::Disable() { SwitchOff(sEnabledOps); }
void LPane::SuperEnable() { SuperSwitch(sEnabledOps, true); }
void LPane::SuperDisable() { SuperSwitch(sEnabledOps, false); }
void LPane::Activate() { SwitchOn(sActiveOps); }
void LPane::Deactivate() { SwitchOff(sActiveOps); }
void LPane::SuperActivate() { SuperSwitch(sActiveOps, true); }
void LPane::SuperDeactivate() { SuperSwitch(sActiveOps, false); }

// ---------------------------------------------------------------------------------------
// Drawing.

void LPane::Draw(const QRegion* region) {
  if (!IsVisible()) return;
  Rect revealed = CalcRevealedRect();
  if (EmptyRect(revealed)) return;
  QRegion area(ToQRect(revealed));
  if (region != nullptr) area = area.intersected(*region);
  // Tested before FocusDraw, so a pane with nothing to draw leaves the current port and its
  // settings alone.
  if (area.isEmpty() || !FocusDraw()) return;
  // Has to follow FocusDraw, which sets the clip to the whole revealed rectangle; this narrows it
  // to the part asked for.
  LPort::GetCurrent()->SetClip(area);
  // An attachment can take over the drawing by making this false; DrawSelf is then left out.
  if (ExecuteAttachments(msg_DrawOrPrint, const_cast<QRegion*>(region))) DrawSelf();
}

void LPane::ApplyForeAndBackColors() { StColorState::Normalize(); }

// False means that there is no port to draw in, and nothing has been changed.
bool LPane::FocusDraw(LPane*) {
  LPort* port = GetMacPort();
  if (port == nullptr) return false;
  port->SetCurrent();
  SPoint32 off = LocalToPortOffset();
  // With an offset of (40, 20) the origin is (-40, -20), so drawing at local (0, 0) lands at port
  // (40, 20).
  port->SetOrigin(-off.h, -off.v);
  // The clip is given in port coordinates, so the new origin does not enter into it.
  port->SetClip(QRegion(ToQRect(CalcRevealedRect())));
  return true;
}

bool LPane::FocusExposed(bool alwaysFocus) {
  if (!alwaysFocus && (!IsVisible() || EmptyRect(CalcRevealedRect()))) return false;
  return FocusDraw();
}

void LPane::Refresh() {
  if (!IsVisible()) return;
  Rect r = CalcRevealedRect();
  if (!EmptyRect(r)) InvalPortRect(r);
}

void LPane::RefreshRect(const Rect& local) {
  if (!IsVisible()) return;
  Rect port = local;
  SPoint32 off = LocalToPortOffset();
  OffsetRect(port, off.h, off.v);
  Rect r;
  // Only the overlap with the revealed part is marked, so a rectangle scrolled out of sight causes
  // no redraw.
  if (SectRect(port, CalcRevealedRect(), r)) InvalPortRect(r);
}

// Takes the whole revealed area out of the window's update region, whichever pane had marked it.
void LPane::DontRefresh() { ValidPortRect(CalcRevealedRect()); }

void LPane::InvalPortRect(const Rect& port) { InvalPortRgn(QRegion(ToQRect(port))); }

void LPane::InvalPortRgn(const QRegion& port) {
  if (LWindow* w = GetContainingWindow()) w->AddToUpdateRegion(port);
}

void LPane::ValidPortRect(const Rect& port) {
  if (LWindow* w = GetContainingWindow()) w->RemoveFromUpdateRegion(QRegion(ToQRect(port)));
}

// ---------------------------------------------------------------------------------------
// The mouse.

void LPane::Click(SMouseDownEvent& mouseDown) {
  // Such a press is dropped before it is counted, so it cannot become the first half of a double
  // click.
  if (mouseDown.delaySelect) return;
  mouseDown.whereLocal = mouseDown.wherePort;
  PortToLocalPoint(mouseDown.whereLocal);
  // Done before the attachments run, so that they and ClickSelf can both read the count. It stands
  // even when an attachment stops the click.
  UpdateClickCount(mouseDown);
  sLastPaneClicked = this;
  if (ExecuteAttachments(msg_Click, &mouseDown)) ClickSelf(mouseDown);
}

void LPane::UpdateClickCount(const SMouseDownEvent& mouseDown) {
  const EventRecord& e = mouseDown.macEvent;
  // Picks the later of the last release and the last press, allowing for the tick count wrapping.
  // With a press at 1000 and a release at 1010 it is 1010. A release at 990 belongs to an earlier
  // press: the difference wraps to 4294967286, so the press time 1000 is used.
  uint32_t since = sWhenLastMouseUp - sLastClickWhen < 0x80000000u ? sWhenLastMouseUp
                                                                      : sLastClickWhen;
  // Compared with the previous press and not with the first of the series, so quick presses in one
  // pane go on counting 1, 2, 3. The pointer may be up to 4 pixels away in each direction.
  bool repeat = sLastCountedPane == this && e.when - since <= GetDblTime() &&
                std::abs(e.where.h - sLastClickWhere.h) <= 4 &&
                std::abs(e.where.v - sLastClickWhere.v) <= 4;
  sClickCount = repeat ? int16_t(sClickCount + 1) : int16_t(1);
  sLastCountedPane = this;
  sLastClickWhen = e.when;
  sLastClickWhere = e.where;
}

void LPane::AdjustMouse(Point portPt, const EventRecord& event, QRegion* mouseRgn) {
  if (ExecuteAttachments(msg_AdjustCursor, const_cast<EventRecord*>(&event)))
    AdjustMouseSelf(portPt, event, mouseRgn);
}

void LPane::FinishCreate() { FinishCreateSelf(); }

// ---------------------------------------------------------------------------------------

LWindow* LPane::GetContainingWindow() const {
  const LPane* p = this;
  while (p->mSuperView != nullptr) p = p->mSuperView;
  // The topmost pane need not be a window: a tree that is not in one gives null, which the callers
  // in this class test for.
  return dynamic_cast<LWindow*>(const_cast<LPane*>(p));
}

LPort* LPane::GetMacPort() const {
  LWindow* w = GetContainingWindow();
  return w ? w->GetPort() : nullptr;
}
