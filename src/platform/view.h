// Views: panes that hold subpanes and show part of an image that may be larger than the
// frame. The scroll position is the image point at the frame's top-left corner.
#pragma once

#include <vector>

#include "platform/pane.h"

// One printed panel of a view: its page number and its column and row among the panels,
// all from 1.
struct PanelSpec {
  uint32_t pageNumber = 1;
  uint32_t horizIndex = 1;
  uint32_t vertIndex = 1;
};

class LView : public LPane {
 public:
  LView();
  LView(const SPaneInfo& pane, const SViewInfo& view);
  explicit LView(LStream* stream);  // pane data, then the view data
  ~LView() override;                // deletes its subpanes

  // Subpanes, in the order they were added (later ones lie on top).
  const std::vector<LPane*>& GetSubPanes() const { return mSubPanes; }
  virtual void AddSubPane(LPane* pane);
  virtual void RemoveSubPane(LPane* pane);
  void DeleteAllSubPanes();
  virtual void OrientSubPane(LPane* pane);  // gives it this view's visible/enabled/active state
  void ForEachSubPane(void (LPane::*fn)());
  LPane* FindPaneByID(PaneIDT id) override;  // this view, then its subpanes depth first

  // The image.
  void GetImageSize(SDimension32& out) const { out = mImageSize; }
  SPoint32 GetImageLocation() const { return mImageLocation; }  // port coordinates
  void GetScrollPosition(SPoint32& out) const;
  void GetScrollUnit(SPoint32& out) const { out = mScrollUnit; }
  void SetScrollUnit(const SPoint32& unit);
  virtual void ResizeImageTo(int32_t width, int32_t height, bool refresh);
  virtual void ResizeImageBy(int32_t dh, int32_t dv, bool refresh);
  bool ImagePointIsInFrame(int32_t h, int32_t v) const;
  bool ImageRectIntersectsFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

  // Scrolling. ScrollBits moves the pixels already drawn and invalidates what it uncovers.
  virtual void ScrollImageTo(int32_t h, int32_t v, bool refresh);
  virtual void ScrollImageBy(int32_t dh, int32_t dv, bool refresh);
  virtual bool ScrollPinnedImageTo(int32_t h, int32_t v, bool refresh);
  virtual bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh);
  void CalcPinnedScrollDelta(int32_t& dh, int32_t& dv) const;
  virtual void ScrollBits(int32_t dh, int32_t dv);
  // Moves the pixels of a port rectangle of the view by (-dh, -dv), taking along what was
  // waiting there to be drawn, and invalidates what it uncovers (all of it for a scroll
  // as far as the area is wide or high).
  void ScrollPortArea(const QRect& portArea, int32_t dh, int32_t dv);
  virtual bool AutoScrollImage(Point localPt);  // one unit towards a point outside the frame
  virtual void SubImageChanged(LView*) {}      // a subview's image size or position changed
  void ReconcileFrameAndImage(bool refresh);

  // Printing: how many panels (frame-sized pieces of the image) the view prints across
  // and down, and scrolling the image to one of them (false when there is no such panel).
  // A plain view prints one panel.
  virtual void CountPanels(uint32_t& horizontal, uint32_t& vertical);
  virtual bool ScrollToPanel(const PanelSpec& panel);

  // Coordinates.
  SPoint32 LocalToPortOffset() const override;
  void ImageToLocalPoint(const SPoint32& image, Point& local) const;
  void LocalToImagePoint(const Point& local, SPoint32& image) const;

  // Overrides that reach the subpanes.
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  LPane* FindSubPaneHitBy(int32_t h, int32_t v) const override;
  LPane* FindDeepSubPaneContaining(int32_t h, int32_t v) const override;
  LPane* FindShallowSubPaneContaining(int32_t h, int32_t v) const;
  void Draw(const QRegion* region) override;
  void Click(SMouseDownEvent& mouseDown) override;
  void AdjustMouse(Point portPt, const EventRecord& event, QRegion* mouseRgn) override;
  void FinishCreate() override;

 protected:
  void ShiftPortLocation(int32_t dh, int32_t dv) override;
  void CalcPortOrigin();

  std::vector<LPane*> mSubPanes;
  SDimension32 mImageSize;
  SPoint32 mImageLocation;  // port coordinates of the image's top-left corner
  SPoint32 mLocalOrigin;    // the image point that has local coordinates (0, 0)
  SPoint32 mScrollUnit{1, 1};
  bool mReconcileOverhang = false;

 private:
  void InitView(const SViewInfo& info);
};

// A view that scrolls another view inside it. The scroll bars are controls of the widget
// framework; this layer only passes on the news that the scrolled view changed.
class LScrollerView : public LView {
 public:
  LScrollerView(const SPaneInfo& pane, const SViewInfo& view);
  explicit LScrollerView(LStream* stream);  // view data, then the scrolled view's pane id

  LView* GetScrollingView() const { return mScrollingView; }
  virtual void SetScrollingView(LView* view);
  void SubImageChanged(LView* view) override;
  virtual void AdjustScrollBars() {}
  void FinishCreateSelf() override;
  void RemoveSubPane(LPane* pane) override;

 private:
  LView* mScrollingView = nullptr;
  PaneIDT mScrollingViewID = 0;
};

// A view that holds another pane for a while, sized to fill it, and gives it back. An
// occupant still installed when the place holder goes is deleted with it, as a subpane.
class LPlaceHolder : public LView {
 public:
  LPlaceHolder(const SPaneInfo& pane, const SViewInfo& view);
  explicit LPlaceHolder(LStream* stream);

  void InstallOccupant(LPane* occupant);
  LPane* RemoveOccupant();  // back into its old superview (which must still exist), as it was
  LPane* GetOccupant() const { return mOccupant; }
  void RemoveSubPane(LPane* pane) override;

 private:
  LPane* mOccupant = nullptr;
  LView* mOldSuper = nullptr;
  SPoint32 mOldLocation;
  SDimension16 mOldSize;
};
