// The two draggable bars that move the border between panes.
//
// CResizeHandle ('RSzH'), made from window resources, moves and resizes up to ten panes
// attached to it by the window, each by its own rule, and then broadcasts 'RSzH'.
// TSplitter ('TSPL') finds the aligned control on the side its own Align names and
// changes that control's height or width; the aligner then lays out the rest.
//
// Both follow the mouse themselves with an XOR outline of the bar, within limits that keep
// the panes at their minimum sizes and the bar inside its super view; both refuse a double
// click with a beep. Cursors: 'CURS' 128 (the bar moves left and right) and 129 (up and
// down); the arrow when a resource is missing.
#pragma once

#include <cstdint>

#include "platform/attachments.h"
#include "platform/pane.h"
#include "widgets/controls/control.h"

class CResizeHandle : public LPane, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = FourCC("RSzH");
  static constexpr MessageT msg_Resized = FourCC("RSzH");  // broadcast after a drag, param null
  static constexpr int kMaxPanes = 10;

  explicit CResizeHandle(LStream* stream);  // the pane's data

  // Attaches a pane: `moves` (it moves with the bar), `resizes` (it grows or shrinks by
  // the distance), the least extent it keeps along the drag (0 for none). The pane before
  // the handle comes as (false, true, minimum), the one after it as (true, true, minimum).
  // Beyond ten panes, nothing happens.
  void AddPane(LPane* pane, bool moves, bool resizes, int32_t minimum);
  // Moves the handle and each attached pane by its rule; no size goes below 0.
  void MoveAllPanesBy(int32_t dh, int32_t dv);
  int16_t GetPaneCount() const { return mCount; }
  // True when the frame is taller than wide: the handle moves left and right.
  bool IsHorizontal() const { return mHorizontal; }

  void ClickSelf(SMouseDownEvent const& mouseDown) override;
  void AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) override;
  void DrawSelf() override;
  void FinishCreateSelf() override;

 private:
  struct Attached {
    LPane* pane = nullptr;  // not owned
    bool moves = false;
    bool resizes = false;
    int32_t minimum = 0;
  };
  int32_t ExtentOf(LPane const* pane) const;

  bool mHorizontal = false;
  int16_t mCount = 0;
  Attached mPanes[kMaxPanes];
};

class TSplitter : public LPane, public TControl {
 public:
  static constexpr ClassIDT class_ID = FourCC("TSPL");
  static SPaneInfo const sDefaultPaneInfo;  // 4 x 100 at left 50, bound to top and bottom

  explicit TSplitter(TComponent* owner);
  TSplitter(SPaneInfo const& info, TComponent* owner);  // placed and sized by the caller
  explicit TSplitter(LStream* stream);  // the pane's data, then the component name

  // The least height or width left to the resized control and to the rest of the super
  // view; a negative value counts as 0 (and is stored so by the next drag).
  int32_t MinSize = 30;
  // Kept for the window objects, which read and write it; the splitter does not use it.
  bool mWindowObjectFlag = true;
  // Raised after every drag, also one that moved nothing (the sender: the splitter).
  TNotifyEvent OnMoved;

  // The visible control just outside the splitter on the side of its Align value (1 top,
  // 2 bottom, 3 left, 4 right); a control of no width or height counts one pixel wide or
  // high towards its own side. Null for none.
  virtual TControl* GetControlToResize();

  // Align 3 (left) when the frame is taller than wide, else 1 (top), without a layout.
  void InitSplitter();

  void ClickSelf(SMouseDownEvent const& mouseDown) override;
  void AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;
};
