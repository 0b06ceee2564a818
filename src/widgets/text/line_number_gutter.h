// The line-number gutter of the function editor and the debug window (pane class
// 'LNUM'): a scroller view holding a rich-edit view, whose left strip shows the numbers
// of the view's lines, a red dot on each line with a stop, the debugger's current-line
// marker (colour icon 134) and optionally one number in red. A click beside a line
// toggles its stop in the editor window; dragging the marker moves the debugger's resume
// line. Built into the text engine's library, since it stands on the rich-edit view.
//
// The strip is as wide as "[n]" for the view's line count, plus 22, or 38 while there is
// a current line; the gutter keeps the text view's left edge there. Scrolling by whole
// lines moves the strip's pixels and draws only the numbers uncovered.
#pragma once

#include <cstdint>

#include "platform/icons.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/text/rich_edit_layer.h"

class TCSpinEdit;

// What the function editor window offers its gutter.
class CGutterEditorLink {
 public:
  virtual ~CGutterEditorLink() = default;
  // The kind of object edited: 0 and 3 number lines from [0] and may carry stops; other
  // kinds number from 1 ("1:") and take no stops from the gutter.
  virtual int32_t GetContentKind() = 0;
  virtual bool IsBreakpointSet(int line) = 0;
  virtual void ToggleBreakpoint(int line) = 0;
};

// The debug window's lines that dropping the marker sets.
class CGutterDebuggerLink {
 public:
  virtual ~CGutterDebuggerLink() = default;
  virtual void SetResumeLine(int32_t line) = 0;
  virtual void SetStoppedIndicatorLine(int32_t line) = 0;
};

class CScrollerWithLinenums : public CScrollerView, public VLineNumberLink {
 public:
  static constexpr ClassIDT class_ID = FourCC("LNUM");
  static constexpr ResIDT kMarkerIconID = 134;
  static constexpr ResIDT kMarkerCursorID = 130;

  CScrollerWithLinenums(SPaneInfo const& pane, SViewInfo const& view);
  explicit CScrollerWithLinenums(LStream* stream);  // the scroller view's data only
  ~CScrollerWithLinenums() override;

  // Set by the owning window; none of them owned.
  VRichEdit* mTextView = nullptr;
  CGutterEditorLink* mEditWindow = nullptr;
  CGutterDebuggerLink* mDebugWindow = nullptr;
  TCSpinEdit* mLineSpinEdit = nullptr;

  int32_t mLastFirstLine = 0;   // first line drawn last time
  int32_t mLastLastLine = 0;    // last line drawn last time
  int32_t mLastBaseline = 0;    // baseline of the first visible line last time
  int32_t mHighlightLine = -1;  // drawn in red; -1 none
  int32_t mDebugLine = -1;      // the current-line marker; -1 none
  int32_t mLastFontSize = 0;
  CIconHandle mPCIcon = nullptr;  // loaded at first use
  bool mRedrawSuppressed = false;
  bool mRedrawPending = false;
  Rect mPCMarkerRect{-1, -1, -1, -1};  // where the marker was drawn (local); all -1: not on screen
  bool mHidePCIcon = false;            // while the text scrolls during a marker drag
  bool mShowLineNumbers = true;

  void ShowLineNumbers(unsigned char show);
  // Off: changes are only noted; back on, a noted change draws the whole gutter. Returns
  // whether drawing was on.
  bool SetRedraw(bool on) override;
  LView* GutterView() override { return this; }
  void SetDebugLine(int line);
  void SetHighlightLine(int line);
  // Paints the strip; not full allows the scroll shortcut.
  void DrawLineNumbers(unsigned char full);
  // Follows the mouse with the marker until the release (or the real button is up, or the
  // window stops being active), then tells the spin edit and the debug window.
  void DragProgramCounter();

  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void SubImageChanged(LView* view) override;
  void AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) override;
  void ClickSelf(SMouseDownEvent const& mouseDown) override;

 private:
  bool NumbersFromZero();
  Rect TextFrame() const;  // the text view's frame in the gutter's local coordinates
  void PlotMarker(Rect const& r);
};

// Registers 'LNUM'.
void RegisterLineNumberClasses();
