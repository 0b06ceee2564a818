// Panes: the rectangles a window is made of. A pane has a frame (its place, in port
// coordinates of its window), tri-state visibility, enabling and activation, frame
// bindings to its superview, and hooks for drawing, clicks and the cursor.
//
// Coordinates: port coordinates are pixels of the window's content. A view has local
// coordinates equal to its image coordinates (shifted only when the image lies beyond the
// 16-bit range); a plain pane uses the local coordinates of its superview. Global
// coordinates are screen pixels.
#pragma once

#include <QRegion>
#include <string>

#include "platform/attachments.h"
#include "platform/events.h"
#include "platform/types.h"

class LStream;
class LView;
class LWindow;
class LPort;

class LPane : public LAttachable {
 public:
  LPane();
  explicit LPane(const SPaneInfo& info);
  explicit LPane(LStream* stream);  // reads the pane data of a layout stream
  ~LPane() override;                // leaves its superview

  // Identity and pane info.
  PaneIDT GetPaneID() const { return mPaneID; }
  void SetPaneID(PaneIDT id) { mPaneID = id; }
  virtual LPane* FindPaneByID(PaneIDT id);
  int32_t GetUserCon() const { return mUserCon; }
  void SetUserCon(int32_t u) { mUserCon = u; }
  LView* GetSuperView() const { return mSuperView; }
  virtual void PutInside(LView* view, bool orient = true);
  virtual std::string GetDescriptor() const { return {}; }
  virtual void SetDescriptor(const std::string&) {}

  // Geometry.
  void GetFrameSize(SDimension16& out) const;
  void GetFrameLocation(SPoint32& out) const { out = mFrameLocation; }  // port coordinates
  void GetFrameBinding(SBooleanRect& out) const { out = mFrameBinding; }
  void SetFrameBinding(const SBooleanRect& b) { mFrameBinding = b; }
  virtual void MoveBy(int32_t dh, int32_t dv, bool refresh);
  virtual void ResizeFrameTo(int16_t width, int16_t height, bool refresh);
  virtual void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh);
  virtual void PlaceInSuperImageAt(int32_t h, int32_t v, bool refresh);
  virtual void PlaceInSuperFrameAt(int32_t h, int32_t v, bool refresh);
  virtual void AdaptToSuperFrameSize(int32_t dh, int32_t dv, bool refresh);
  // A pane fixed in its superview's frame (a view's own scroll bars) stays where it is
  // when the superview scrolls its image; it still moves and adapts with the frame.
  bool IsFixedInSuperFrame() const { return mFixedInSuperFrame; }
  void SetFixedInSuperFrame(bool fixed) { mFixedInSuperFrame = fixed; }

  bool CalcLocalFrameRect(Rect& out) const;  // false when it does not fit 16 bits
  bool CalcPortFrameRect(Rect& out) const;
  Rect CalcRevealedRect() const;  // the frame cut by every superview, port coordinates

  // Coordinate conversions.
  virtual void PortToLocalPoint(Point& p) const;
  virtual void LocalToPortPoint(Point& p) const;
  void PortToGlobalPoint(Point& p) const;
  void GlobalToPortPoint(Point& p) const;
  virtual SPoint32 LocalToPortOffset() const;  // port = local + offset

  // Hit testing (port coordinates).
  bool PointIsInFrame(int32_t h, int32_t v) const;
  virtual bool Contains(int32_t h, int32_t v) const;
  virtual bool IsHitBy(int32_t h, int32_t v) const;
  virtual LPane* FindSubPaneHitBy(int32_t h, int32_t v) const;
  virtual LPane* FindDeepSubPaneContaining(int32_t h, int32_t v) const;

  // Visibility: Visible = not switched off (it may be held hidden by a superview);
  // IsVisible = actually showing.
  virtual void Show();
  virtual void Hide();
  ETriState GetVisibleState() const { return mVisible; }
  bool IsVisible() const { return mVisible == ETriState::On; }
  virtual void SuperShow();
  virtual void SuperHide();
  virtual void ShowSelf() {}
  virtual void HideSelf() {}

  virtual void Enable();
  virtual void Disable();
  ETriState GetEnabledState() const { return mEnabled; }
  bool IsEnabled() const { return mEnabled == ETriState::On; }
  virtual void SuperEnable();
  virtual void SuperDisable();
  virtual void EnableSelf() {}
  virtual void DisableSelf() {}

  virtual void Activate();
  virtual void Deactivate();
  ETriState GetActiveState() const { return mActive; }
  bool IsActive() const { return mActive == ETriState::On; }
  virtual void SuperActivate();
  virtual void SuperDeactivate();
  virtual void ActivateSelf() {}
  virtual void DeactivateSelf() {}

  // Drawing: Draw draws now (region in port coordinates, null for all); Refresh only marks
  // the pane's area for the next update of its window.
  virtual void Draw(const QRegion* region);
  virtual void DrawSelf() {}
  virtual bool FocusDraw(LPane* subPane = nullptr);
  // The pane's colours for drawing, in the current port: by default black on white.
  virtual void ApplyForeAndBackColors();
  bool FocusExposed(bool alwaysFocus = false);
  virtual void Refresh();
  void RefreshRect(const Rect& local);
  void DontRefresh();
  void InvalPortRect(const Rect& port);
  void InvalPortRgn(const QRegion& port);
  void ValidPortRect(const Rect& port);

  // The mouse.
  virtual void Click(SMouseDownEvent& mouseDown);
  virtual void ClickSelf(const SMouseDownEvent&) {}
  virtual void EventMouseUp(const EventRecord&) {}
  virtual void AdjustMouse(Point portPt, const EventRecord& event, QRegion* mouseRgn);
  virtual void AdjustMouseSelf(Point, const EventRecord&, QRegion*) {}
  void UpdateClickCount(const SMouseDownEvent& mouseDown);
  static int16_t GetClickCount() { return sClickCount; }

  static LPane* sLastPaneClicked;  // the pane that last took a click (null when deleted)
  static int16_t sClickCount;      // 1 single, 2 double, 3 triple click ...
  static uint32_t sWhenLastMouseUp;  // ticks of the last mouse-up (set by the dispatcher)

  // Creation: FinishCreate runs FinishCreateSelf once the whole tree exists.
  virtual void FinishCreate();
  virtual void FinishCreateSelf() {}

  // Window and port.
  LWindow* GetContainingWindow() const;
  LPort* GetMacPort() const;

  // Panes made from a stream with no explicit superview go into this view.
  static LView* sDefaultView;

 protected:
  friend class LView;
  virtual void ShiftPortLocation(int32_t dh, int32_t dv);  // moves frame (and image) only
  void OrientToSuperView();

  PaneIDT mPaneID = 0;
  SDimension32 mFrameSize;
  SPoint32 mFrameLocation;
  SBooleanRect mFrameBinding;
  int32_t mUserCon = 0;
  LView* mSuperView = nullptr;
  ETriState mVisible = ETriState::On;
  ETriState mEnabled = ETriState::On;
  ETriState mActive = ETriState::On;
  bool mFixedInSuperFrame = false;

 private:
  void InitPane(const SPaneInfo& info);
  struct StateOps;
  static const StateOps sVisibleOps, sEnabledOps, sActiveOps;
  bool SwitchOn(const StateOps& ops);
  bool SwitchOff(const StateOps& ops);
  void SuperSwitch(const StateOps& ops, bool on);
  void Propagate(void (LPane::*fn)());

  static const LPane* sLastCountedPane;
  static uint32_t sLastClickWhen;
  static Point sLastClickWhere;
};
