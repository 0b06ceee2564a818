// Windows: one top-level Qt widget each, whose content is the layer's own pane tree drawn
// into the window's port (a QImage). The widget copies the port to the screen and feeds
// mouse and key input into the layer's event queue. What the window manager does itself
// (moving, resizing, closing, activating) reaches the window as the layer's own calls,
// carried out by the event dispatcher.
#pragma once

#include <QRegion>
#include <memory>
#include <string>
#include <vector>

#include "platform/commander.h"
#include "platform/port.h"
#include "platform/resource_records.h"
#include "platform/view.h"

class QWidget;
class LWindowWidget;

// Window attributes.
enum : uint32_t {
  windAttr_Modal = 0x80000000,
  windAttr_Floating = 0x40000000,
  windAttr_Regular = 0x20000000,
  windAttr_CloseBox = 0x10000000,
  windAttr_TitleBar = 0x08000000,
  windAttr_Resizable = 0x04000000,
  windAttr_SizeBox = 0x02000000,  // a grow box
  windAttr_Zoomable = 0x01000000,
  windAttr_Enabled = 0x00400000,
  windAttr_Targetable = 0x00200000,
  windAttr_GetSelectClick = 0x00100000,  // a click that activates the window also counts
  windAttr_HideOnSuspend = 0x00020000,
};

// Parts of the screen that FindWindow reports.
enum : int16_t {
  inDesk = 0,
  inMenuBar = 1,
  inContent = 3,
  inDrag = 4,
  inGrow = 5,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
  inCollapseBox = 11,
};

class LWindow;

// Tracks a drag of the window's grow box that began at `startGlobal` until the button is
// released: the new content size follows the mouse within the limits (minimum width and
// height in left and top, maximum in right and bottom). Gives height << 16 | width, or 0
// when the size would not change.
int32_t GrowWindow(LWindow* window, Point startGlobal, const Rect& limits);

class LWindow : public LView, public LCommander {
 public:
  LWindow(const Rect& globalContent, const std::string& title, uint32_t attributes,
          LCommander* super);
  LWindow(const SWindowInfo& info, LCommander* super);
  explicit LWindow(LStream* stream);  // the window header; the default commander is the super
  ~LWindow() override;

  QWidget* GetMacWindow() const;
  LPort* GetPort() const { return mPort.get(); }
  static LWindow* FetchWindowObject(const QWidget* widget);

  // Attributes and title.
  uint32_t GetAttributes() const { return mAttributes; }
  bool HasAttribute(uint32_t a) const { return (mAttributes & a) == a; }
  void SetAttribute(uint32_t a);
  void ClearAttribute(uint32_t a);
  std::string GetDescriptor() const override { return mTitle; }
  // The marker of unsaved changes the window manager shows on the window.
  void SetWindowModified(bool modified);
  bool IsWindowModified() const;
  // The main screen's area available to windows, in global coordinates.
  static Rect ScreenClientRect();
  void SetDescriptor(const std::string& title) override;  // cut to 255 bytes

  // Bounds: the content rectangle in global coordinates; the structure adds the frame.
  SPoint32 GetContentOrigin() const { return SPoint32{mContent.left, mContent.top}; }
  void GetGlobalBounds(Rect& out) const { out = mContent; }
  void GetContentRect(Rect& out) const { out = mContent; }
  void GetStructureRect(Rect& out) const;
  virtual void DoSetBounds(const Rect& globalContent);
  void MoveWindowTo(int16_t left, int16_t top);
  void MoveWindowBy(int16_t dh, int16_t dv);
  void ResizeWindowTo(int16_t width, int16_t height);
  void ResizeWindowBy(int16_t dh, int16_t dv);
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;  // also image and port

  // Sizes: the min/max rectangle holds minimum width and height in left and top, maximum
  // width and height in right and bottom.
  void GetMinMaxSize(Rect& out) const { out = mMinMax; }
  void SetMinMaxSize(const Rect& minMax);
  void GetStandardSize(SDimension16& out) const { out = mStandardSize; }
  void SetStandardSize(const SDimension16& size) { mStandardSize = size; }
  virtual bool CalcStandardBounds(Rect& out) const;  // true when the window is already there
  virtual void DoSetZoom(bool zoomOut);
  bool IsZoomed() const { return mZoomed; }
  void GetUserBounds(Rect& out) const { out = mUserBounds; }
  void AdjustUserBounds() { mUserBounds = mContent; }
  void Collapse(bool collapse);
  bool IsCollapsed() const { return mCollapsed; }

  // Showing, selecting, activating, closing.
  void Show() override;
  void Hide() override;
  virtual void Select();  // to the front, and active when visible
  // To the back, behind every other window; when it was the active window, the frontmost
  // visible one that is left becomes active.
  void SendBehind();
  // Whether the title bar is drawn as the window in use. The window manager draws title
  // bars: the state is kept for whoever asks.
  void HiliteWindow(bool on) { mHilited = on; }
  bool IsHilited() const { return mHilited; }
  void Activate() override;
  void Deactivate() override;
  virtual void AttemptClose();  // asks the super-commander, then DoClose
  virtual void DoClose();       // deletes the window

  // Clicks, by the part of the window hit.
  virtual void HandleClick(const EventRecord& event, int16_t part);
  virtual void ClickInContent(const EventRecord& event);
  virtual void ClickInDrag(const EventRecord& event);  // takes the window manager's move
  virtual void ClickInGrow(const EventRecord& event);
  virtual void ClickInGoAway(const EventRecord& event);  // AttemptClose
  virtual void ClickInZoom(const EventRecord& event, int16_t part);

  void FinishCreateSelf() override;  // shows a window whose 'WIND' resource says visible

  // Drawing and updating.
  void DrawSelf() override;  // erases the content with the content colour
  void SetContentColor(QColor c) { mContentColor = c; }
  // The appearance of a theme's window: its content is erased with the colour of the
  // active background brush while the window is active and of the inactive one while it is
  // not, in place of the content colour; the two text colours are kept for the window's
  // text. Brushes 1 to 6 are the dialog, alert and modeless dialog backgrounds (odd
  // active, even inactive), the application palette's window colours; 0 is none.
  void SetThemeData(int16_t activeBackground, int16_t inactiveBackground, int16_t activeText, int16_t inactiveText);
  // The colour a theme brush paints in (the content colour for none).
  QColor ThemeBrushColour(int16_t brush) const;
  QColor GetContentColor() const { return mContentColor; }
  const QRegion& GetUpdateRegion() const { return mUpdateRgn; }
  void AddToUpdateRegion(const QRegion& port);
  void RemoveFromUpdateRegion(const QRegion& port);
  bool NeedsUpdate() const { return !mUpdateRgn.isEmpty(); }
  void UpdatePort();  // draws what is invalid now
  void PortChanged(const QRect& portRect);

  // The window list, front to back.
  static LWindow* FrontWindow();  // the frontmost visible window
  static LWindow* FindNthWindow(int n);  // 1 is the front; hidden windows count too
  static LWindow* ActiveNonFloatingWindow();
  static int16_t FindWindow(Point global, LWindow*& out);
  static int CountWindows();

  // Carries out what the window manager asked of every window since the last call.
  static void ProcessWindowManagerRequests();

 private:
  friend class LWindowWidget;
  void InitWindow(const Rect& content, const std::string& title, uint32_t attributes);
  void SyncWidgetGeometry();
  void NoteWindowManagerGeometry(const QRect& geometry);
  void NoteWindowManagerClose() { mCloseRequested = true; }
  void NoteWindowManagerSelect() { mSelectRequested = true; }
  void NoteWindowManagerCollapsed(bool collapsed) { mCollapsed = collapsed; }
  void ProcessRequests();

  std::unique_ptr<LWindowWidget> mWidget;
  std::unique_ptr<LPort> mPort;
  uint32_t mAttributes = 0;
  std::string mTitle;
  Rect mContent;
  Rect mMinMax{0, 0, 16000, 16000};  // as MakeRect(minW, minH, maxW, maxH)
  SDimension16 mStandardSize;
  Rect mUserBounds;
  bool mZoomed = false;
  bool mHilited = false;
  bool mCollapsed = false;
  bool mVisibleAtCreation = false;
  QColor mContentColor = Qt::white;
  int16_t mThemeBackground[2] = {0, 0};  // active, inactive brushes
  int16_t mThemeText[2] = {0, 0};
  QRegion mUpdateRgn;
  bool mSyncing = false;

  bool mGeometryRequested = false;
  QRect mRequestedGeometry;
  bool mCloseRequested = false;
  bool mSelectRequested = false;
  bool mMovePending = false;
  Rect mPendingMove;
};
