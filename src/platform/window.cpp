// Windows, their widgets and the window list.
#include "platform/window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/mouse_polling.h"
#include "platform/resources.h"
#include "platform/stream.h"

namespace {

// Ordered front to back, hidden windows included.
std::vector<LWindow*>& WindowList() {
  static std::vector<LWindow*> list;
  return list;
}

// The one active window, or null when there is none. Activate sets it; Deactivate and the
// destructor clear it.
LWindow* gActiveWindow = nullptr;

Point ToPoint(const QPointF& p) {
  QPoint q = p.toPoint();
  return Point{int16_t(q.y()), int16_t(q.x())};
}

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_Meta || key == Qt::Key_CapsLock || key == Qt::Key_AltGr;
}

}  // namespace

// The top-level widget of a window.
class LWindowWidget : public QWidget {
 public:
  explicit LWindowWidget(LWindow* owner) : mOwner(owner) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  LWindow* Owner() const { return mOwner; }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::ShortcutOverride:
        e->accept();  // every key is the layer's
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        UEventQueue::sKeyModifiers = ModifiersFromQtState(int(k->modifiers()));
        if (!IsModifierKey(k->key())) {
          EventRecord r = TranslateQtKeyEvent(*k);
          UEventQueue::PostKey(r.what, r.CharCode(), r.KeyCode(), r.modifiers);
        }
        return true;
      }
      default:
        return QWidget::event(e);
    }
  }

  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.drawImage(e->rect(), mOwner->GetPort()->Image(), e->rect());
  }

  void mousePressEvent(QMouseEvent* e) override { Press(e); }
  // Qt sends a double-click event in place of the second press; without this the layer would miss
  // that press.
  void mouseDoubleClickEvent(QMouseEvent* e) override { Press(e); }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->buttons() != Qt::NoButton) return;  // another button is still held
    UEventQueue::PostMouseUp(ToPoint(e->globalPosition()), ModifiersFromQtState(int(e->modifiers())));
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    UEventQueue::MoveMouseTo(ToPoint(e->globalPosition()));
  }

  void resizeEvent(QResizeEvent*) override { mOwner->NoteWindowManagerGeometry(geometry()); }
  void moveEvent(QMoveEvent*) override { mOwner->NoteWindowManagerGeometry(geometry()); }

  // Refuses the close itself, so that Qt does not hide the widget; the decision falls later, when
  // ProcessRequests leads to AttemptClose.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    mOwner->NoteWindowManagerClose();
  }

  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) mOwner->NoteWindowManagerSelect();
    if (e->type() == QEvent::WindowStateChange)
      mOwner->NoteWindowManagerCollapsed(windowState() & Qt::WindowMinimized);
    QWidget::changeEvent(e);
  }

 private:
  // buttons() includes the one just pressed, so the two match only for the first. Left held and
  // then right pressed gives left|right against right: no second mouse-down, just as
  // mouseReleaseEvent posts its mouse-up only when the last button goes.
  void Press(QMouseEvent* e) {
    if (e->buttons() != e->button()) return;  // a second button while one is held
    uint16_t mods = ModifiersFromQtState(int(e->modifiers()));
    if (e->button() == Qt::RightButton) mods |= controlKey;
    UEventQueue::PostMouseDown(ToPoint(e->globalPosition()), mods);
  }

  LWindow* mOwner;
};

// ---------------------------------------------------------------------------------------

LWindow::LWindow(const Rect& globalContent, const std::string& title, uint32_t attributes,
                 LCommander* super)
    : LCommander(super) {
  InitWindow(globalContent, title, attributes);
}

// Bounds, title and visibility come from the resource, the rest from info. InitWindow has to run
// first, since SetMinMaxSize needs the widget.
LWindow::LWindow(const SWindowInfo& info, LCommander* super) : LCommander(super) {
  LDataStream wind(LResourceStore::Application().Get(FourCC("WIND"), info.WINDid));
  SWindResource w = ReadWindResource(wind);
  InitWindow(w.bounds, w.title, info.attributes);
  mMinMax = MakeRect(info.minWidth, info.minHeight, info.maxWidth, info.maxHeight);
  SetMinMaxSize(mMinMax);
  mStandardSize = SDimension16{info.standardWidth, info.standardHeight};
  mUserCon = info.userCon;
  mVisibleAtCreation = w.visible;
}

LWindow::LWindow(LStream* stream)
    : LWindow(ReadWindowInfo(*stream), LCommander::GetDefaultCommander()) {}

// Shared by the constructors. Port and widget must exist before SetDescriptor and
// SyncWidgetGeometry, which use the widget. The window starts hidden and inactive but already
// heads the window list.
void LWindow::InitWindow(const Rect& content, const std::string& title, uint32_t attributes) {
  mAttributes = attributes;
  mContent = content;
  if (EmptyRect(mContent)) mContent = MakeRect(content.left, content.top, content.left + 1, content.top + 1);
  mUserBounds = mContent;
  // In port coordinates the window's frame and image both start at (0, 0); its place on the screen
  // is held in mContent.
  mFrameLocation = SPoint32{};
  mFrameSize = SDimension32{mContent.Width(), mContent.Height()};
  mImageLocation = SPoint32{};
  mImageSize = mFrameSize;
  CalcPortOrigin();
  mVisible = ETriState::Off;
  mActive = ETriState::Off;
  mEnabled = (attributes & windAttr_Enabled) || attributes == 0 ? ETriState::On : ETriState::Off;
  mPort = std::make_unique<LPort>(this, mContent.Width(), mContent.Height());
  mWidget = std::make_unique<LWindowWidget>(this);
  SetDescriptor(title);
  SyncWidgetGeometry();
  WindowList().insert(WindowList().begin(), this);
}

LWindow::~LWindow() {
  // Unlisted first, so that nothing run by the teardown below finds this window in the list. The
  // widget goes before the port because paintEvent reads the port's image.
  std::erase(WindowList(), this);
  if (gActiveWindow == this) gActiveWindow = nullptr;
  DeleteAllSubPanes();  // while the window, its port and its widget still exist
  if (mWidget) mWidget->hide();
  mWidget.reset();
  mPort.reset();
}

QWidget* LWindow::GetMacWindow() const { return mWidget.get(); }

LWindow* LWindow::FetchWindowObject(const QWidget* widget) {
  auto* w = dynamic_cast<const LWindowWidget*>(widget);
  return w ? w->Owner() : nullptr;
}

void LWindow::SetAttribute(uint32_t a) { mAttributes |= a; }
void LWindow::ClearAttribute(uint32_t a) { mAttributes &= ~a; }

void LWindow::SetDescriptor(const std::string& title) {
  mTitle = title.substr(0, 255);
  mWidget->setWindowTitle(QString::fromLatin1(mTitle.data(), qsizetype(mTitle.size())));
}

// ---------------------------------------------------------------------------------------
// Bounds.

void LWindow::GetStructureRect(Rect& out) const {
  QRect inner = mWidget->geometry(), outer = mWidget->frameGeometry();
  out = mContent;
  // The decoration's thickness is the gap between inner and outer geometry, applied to mContent:
  // inner left 100 and outer left 96 move the left edge out by 4. A hidden widget counts as having
  // none.
  if (mWidget->isVisible()) {
    out.left = int16_t(out.left - (inner.left() - outer.left()));
    out.top = int16_t(out.top - (inner.top() - outer.top()));
    out.right = int16_t(out.right + (outer.right() - inner.right()));
    out.bottom = int16_t(out.bottom + (outer.bottom() - inner.bottom()));
  }
}

// Qt may answer setGeometry with move and resize events before it returns. mSyncing makes
// NoteWindowManagerGeometry drop them, so the program's own change doesn't come back as a request
// from the user.
void LWindow::SyncWidgetGeometry() {
  mSyncing = true;
  mWidget->setGeometry(ToQRect(mContent));
  mSyncing = false;
}

// Moves with the old size first, then lets ResizeFrameBy add the difference and sync the widget.
// Going from 100 by 50 at (10, 10) to 200 by 80 at (20, 20), mContent first spans 20 to 120
// across; the resize by dh = 100 then puts its right edge at 220.
void LWindow::DoSetBounds(const Rect& globalContent) {
  Rect old = mContent;
  mContent.left = globalContent.left;
  mContent.top = globalContent.top;
  mContent.right = int16_t(mContent.left + old.Width());
  mContent.bottom = int16_t(mContent.top + old.Height());
  int dh = globalContent.Width() - old.Width(), dv = globalContent.Height() - old.Height();
  if (dh != 0 || dv != 0) {
    ResizeFrameBy(int16_t(dh), int16_t(dv), true);
  } else {
    SyncWidgetGeometry();
  }
}

// The base call gets no refresh, because the port still has its old size. The image is kept as
// large as the frame, and mContent is rebuilt from the frame size before port and widget follow.
void LWindow::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LView::ResizeFrameBy(dh, dv, false);
  mImageSize = mFrameSize;
  mContent.right = int16_t(mContent.left + mFrameSize.width);
  mContent.bottom = int16_t(mContent.top + mFrameSize.height);
  mPort->Resize(mFrameSize.width, mFrameSize.height);
  SyncWidgetGeometry();
  if (refresh) Refresh();
}

void LWindow::MoveWindowTo(int16_t left, int16_t top) {
  DoSetBounds(MakeRect(left, top, left + mContent.Width(), top + mContent.Height()));
}

void LWindow::MoveWindowBy(int16_t dh, int16_t dv) {
  MoveWindowTo(int16_t(mContent.left + dh), int16_t(mContent.top + dv));
}

void LWindow::ResizeWindowTo(int16_t width, int16_t height) {
  DoSetBounds(MakeRect(mContent.left, mContent.top, mContent.left + width, mContent.top + height));
}

void LWindow::ResizeWindowBy(int16_t dh, int16_t dv) {
  ResizeWindowTo(int16_t(mContent.Width() + dh), int16_t(mContent.Height() + dv));
}

// Left and top hold the smallest width and height, right and bottom the largest. mSyncing is set
// because new limits can make Qt resize the widget.
void LWindow::SetMinMaxSize(const Rect& minMax) {
  mMinMax = minMax;
  mSyncing = true;
  mWidget->setMinimumSize(std::max<int>(0, minMax.left), std::max<int>(0, minMax.top));
  mWidget->setMaximumSize(std::clamp<int>(minMax.right, 1, QWIDGETSIZE_MAX),
                          std::clamp<int>(minMax.bottom, 1, QWIDGETSIZE_MAX));
  mWidget->setGeometry(ToQRect(mContent));  // the widget may not have taken the old size
  mSyncing = false;
}

void LWindow::SetWindowModified(bool modified) { mWidget->setWindowModified(modified); }

bool LWindow::IsWindowModified() const { return mWidget->isWindowModified(); }

Rect LWindow::ScreenClientRect() {
  QRect r(0, 0, 16000, 16000);
  if (QScreen* s = QGuiApplication::primaryScreen()) r = s->availableGeometry();
  return MakeRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// Keeps the top-left corner and cuts the size at the screen's edge: on a screen 1920 wide, a
// window at left 300 with no standard width gets min(1920, 1620) = 1620. True means the window
// already has these bounds.
bool LWindow::CalcStandardBounds(Rect& out) const {
  QRect screen(0, 0, 16000, 16000);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
  int w = mStandardSize.width > 0 ? mStandardSize.width : screen.width();
  int h = mStandardSize.height > 0 ? mStandardSize.height : screen.height();
  w = std::min(w, screen.right() + 1 - mContent.left);
  h = std::min(h, screen.bottom() + 1 - mContent.top);
  out = MakeRect(mContent.left, mContent.top, mContent.left + std::max(w, 1),
                 mContent.top + std::max(h, 1));
  return out == mContent;
}

void LWindow::DoSetZoom(bool zoomOut) {
  if (zoomOut) {
    // Saved only when not yet zoomed; a second zoom would otherwise overwrite the bounds to return
    // to with the standard ones.
    if (!mZoomed) mUserBounds = mContent;
    Rect standard;
    CalcStandardBounds(standard);
    DoSetBounds(standard);
    mZoomed = true;
  } else {
    DoSetBounds(mUserBounds);
    mZoomed = false;
  }
}

void LWindow::Collapse(bool collapse) {
  if (collapse == mCollapsed) return;
  mCollapsed = collapse;
  // A hidden window only remembers the wish; Show minimizes it later.
  if (!IsVisible()) return;
  mSyncing = true;
  if (collapse) {
    mWidget->showMinimized();
  } else {
    mWidget->showNormal();
  }
  mSyncing = false;
}

// ---------------------------------------------------------------------------------------
// Showing, selecting, activating, closing.

void LWindow::Show() {
  if (IsVisible()) return;
  LView::Show();
  SyncWidgetGeometry();
  mWidget->show();
  if (mCollapsed) mWidget->showMinimized();
  Refresh();
}

void LWindow::Hide() {
  if (mVisible == ETriState::Off) return;
  // Asked before Deactivate, which ends that state. Once hidden, this window no longer qualifies
  // in FrontWindow, so the next visible one gets selected.
  bool wasActive = IsActive();
  if (wasActive) Deactivate();
  LView::Hide();
  mWidget->hide();
  if (wasActive) {
    if (LWindow* next = FrontWindow()) next->Select();
  }
}

// A hidden window only moves to the front of the list. For a visible one, the old active window is
// deactivated before this one is activated.
void LWindow::Select() {
  auto& list = WindowList();
  std::erase(list, this);
  list.insert(list.begin(), this);
  if (!IsVisible()) return;
  if (QGuiApplication::platformName() != "offscreen") {  // it has no stacking to change
    mWidget->raise();
    mWidget->activateWindow();
  }
  if (gActiveWindow != this) {
    if (gActiveWindow != nullptr) gActiveWindow->Deactivate();
    Activate();
  }
}

void LWindow::SendBehind() {
  auto& list = WindowList();
  std::erase(list, this);
  list.push_back(this);
  if (IsVisible() && QGuiApplication::platformName() != "offscreen") mWidget->lower();
  if (gActiveWindow != this) return;
  Deactivate();
  gActiveWindow = nullptr;
  for (LWindow* w : list)
    if (w != this && w->IsVisible()) {
      w->Select();
      break;
    }
}

void LWindow::Activate() {
  if (IsActive()) return;
  // Set before the panes are told, so that code run by their activation already finds this window
  // as the active one; the target is restored last.
  gActiveWindow = this;
  LView::Activate();
  if (HasAttribute(windAttr_Targetable)) RestoreTarget();
}

void LWindow::Deactivate() {
  if (mActive == ETriState::Off) return;
  if (IsOnDuty()) SwitchTarget(GetSuperCommander());
  LView::Deactivate();
  if (gActiveWindow == this) gActiveWindow = nullptr;
}

void LWindow::AttemptClose() {
  LCommander* super = GetSuperCommander();
  if (super == nullptr || super->AllowSubRemoval(this)) DoClose();
}

// The window must be on the heap, and callers, AttemptClose and ProcessRequests among them, must
// not touch it afterwards.
void LWindow::DoClose() { delete this; }

void LWindow::FinishCreateSelf() {
  // Runs after the subpanes' own FinishCreate, so the window is not shown before they are done.
  if (mVisibleAtCreation) Show();
}

// ---------------------------------------------------------------------------------------
// Clicks.

void LWindow::HandleClick(const EventRecord& event, int16_t part) {
  switch (part) {
    case inContent: ClickInContent(event); break;
    case inDrag: ClickInDrag(event); break;
    case inGrow: ClickInGrow(event); break;
    case inGoAway: ClickInGoAway(event); break;
    case inZoomIn:
    case inZoomOut: ClickInZoom(event, part); break;
    default: break;
  }
}

void LWindow::ClickInContent(const EventRecord& event) {
  // A click on an inactive window is used up by selecting it, unless windAttr_GetSelectClick lets
  // it through to the panes as well.
  if (!IsActive()) {
    Select();
    if (!HasAttribute(windAttr_GetSelectClick)) return;
  }
  SMouseDownEvent md;
  md.macEvent = event;
  md.wherePort = event.where;
  GlobalToPortPoint(md.wherePort);
  md.whereLocal = md.wherePort;
  Click(md);
}

// Serves two cases: a plain click, which only selects, and a call from ProcessRequests, which sets
// mMovePending first so that a move made by the window manager is adopted here.
void LWindow::ClickInDrag(const EventRecord&) {
  if (!mMovePending) {
    if (!IsActive()) Select();
    return;
  }
  mMovePending = false;
  DoSetBounds(mPendingMove);
}

void LWindow::ClickInGrow(const EventRecord&) {}

// Follows the mouse until Poll returns false and reports the new size without applying it: height
// in the upper 16 bits, width in the lower, 0 for no change. A 300 by 200 window dragged by 20 and
// 10 within its limits gives 320 by 210, or 0x00D20140. The limits are laid out as in
// SetMinMaxSize.
int32_t GrowWindow(LWindow* window, Point startGlobal, const Rect& limits) {
  Rect content;
  window->GetContentRect(content);
  Point at = startGlobal, now;
  while (UMousePolling::Poll(now, window)) at = now;
  auto within = [](int value, int low, int high) { return std::max(low, std::min(high, value)); };
  int width = within(content.Width() + at.h - startGlobal.h, limits.left, limits.right);
  int height = within(content.Height() + at.v - startGlobal.v, limits.top, limits.bottom);
  if (width == content.Width() && height == content.Height()) return 0;
  return int32_t(uint32_t(height & 0xFFFF) << 16 | uint32_t(width & 0xFFFF));
}

void LWindow::ClickInGoAway(const EventRecord&) { AttemptClose(); }

void LWindow::ClickInZoom(const EventRecord&, int16_t part) { DoSetZoom(part == inZoomOut); }

// ---------------------------------------------------------------------------------------
// Drawing.

void LWindow::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  // Index 0 is for the active window, 1 for the inactive; a brush of 0 means the plain content
  // colour.
  const int16_t brush = mThemeBackground[IsActive() ? 0 : 1];
  mPort->FillRect(frame, brush ? ThemeBrushColour(brush) : mContentColor);
}

void LWindow::SetThemeData(int16_t activeBackground, int16_t inactiveBackground, int16_t activeText,
                           int16_t inactiveText) {
  mThemeBackground[0] = activeBackground;
  mThemeBackground[1] = inactiveBackground;
  mThemeText[0] = activeText;
  mThemeText[1] = inactiveText;
  Refresh();
}

QColor LWindow::ThemeBrushColour(int16_t brush) const {
  constexpr int16_t kLastBackgroundBrush = 6;
  if (brush < 1 || brush > kLastBackgroundBrush) return mContentColor;
  const QPalette palette = QGuiApplication::palette();
  return palette.color(brush % 2 == 1 ? QPalette::Active : QPalette::Inactive, QPalette::Window);
}

void LWindow::AddToUpdateRegion(const QRegion& port) {
  mUpdateRgn += port.intersected(QRect(0, 0, mFrameSize.width, mFrameSize.height));
}

void LWindow::RemoveFromUpdateRegion(const QRegion& port) { mUpdateRgn -= port; }

void LWindow::UpdatePort() {
  if (mUpdateRgn.isEmpty()) return;
  // Taken and cleared before drawing, so that anything invalidated during Draw waits for the next
  // update instead of being lost.
  QRegion rgn = mUpdateRgn;
  mUpdateRgn = QRegion();
  // The port gets a pointer to the local rgn, so it must be reset before rgn goes, also when Draw
  // throws.
  struct UpdateArea {
    LPort* port;
    ~UpdateArea() { port->SetUpdateArea(nullptr); }
  } restrict{mPort.get()};
  mPort->SetUpdateArea(&rgn);
  Draw(&rgn);
}

void LWindow::PortChanged(const QRect& portRect) {
  // There is no widget yet while InitWindow builds the port, and none again once the destructor
  // has dropped it.
  if (mWidget && mWidget->isVisible()) mWidget->update(portRect);
}

// ---------------------------------------------------------------------------------------
// The window list and the window manager's requests.

LWindow* LWindow::FrontWindow() {
  for (LWindow* w : WindowList())
    if (w->IsVisible()) return w;
  return nullptr;
}

LWindow* LWindow::FindNthWindow(int n) {
  auto& list = WindowList();
  return n >= 1 && n <= int(list.size()) ? list[size_t(n - 1)] : nullptr;
}

LWindow* LWindow::ActiveNonFloatingWindow() { return gActiveWindow; }

int LWindow::CountWindows() { return int(WindowList().size()); }

// Goes front to back and tests each window's content before its structure, so a front window's
// border hides the content of those behind it. Over no window, out stays null.
int16_t LWindow::FindWindow(Point global, LWindow*& out) {
  out = nullptr;
  for (LWindow* w : WindowList()) {
    if (!w->IsVisible()) continue;
    if (PtInRect(global, w->mContent)) {
      out = w;
      return inContent;
    }
    Rect structure;
    w->GetStructureRect(structure);
    if (PtInRect(global, structure)) {
      out = w;
      return inDrag;
    }
  }
  return inDesk;
}

void LWindow::NoteWindowManagerGeometry(const QRect& geometry) {
  if (mSyncing) return;
  mGeometryRequested = true;
  mRequestedGeometry = geometry;
}

void LWindow::ProcessRequests() {
  if (mGeometryRequested) {
    // Each flag is cleared before its work, so that a request arriving meanwhile is kept for the
    // next pass.
    mGeometryRequested = false;
    Rect wanted = FromQRect(mRequestedGeometry);
    // A new size is applied at once; a pure move goes through ClickInDrag as a made-up mouse-down,
    // and mMovePending is reset afterwards in case the move wasn't taken.
    if (wanted.Width() != mContent.Width() || wanted.Height() != mContent.Height()) {
      DoSetBounds(wanted);
    } else if (wanted.left != mContent.left || wanted.top != mContent.top) {
      mMovePending = true;
      mPendingMove = wanted;
      EventRecord e;
      e.what = mouseDown;
      e.where = UEventQueue::sMouse;
      ClickInDrag(e);
      mMovePending = false;
    }
  }
  if (mSelectRequested) {
    mSelectRequested = false;
    if (gActiveWindow != this && IsVisible()) Select();
  }
  if (mCloseRequested) {  // last: it may delete the window
    mCloseRequested = false;
    EventRecord e;
    e.what = mouseDown;
    e.where = UEventQueue::sMouse;
    ClickInGoAway(e);
  }
}

void LWindow::ProcessWindowManagerRequests() {
  // A copy, with each window looked up again before use, because handling one may delete it or
  // others.
  std::vector<LWindow*> list = WindowList();
  for (LWindow* w : list)
    if (std::find(WindowList().begin(), WindowList().end(), w) != WindowList().end())
      w->ProcessRequests();
}
