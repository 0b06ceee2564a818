// TShape, a windowed control that is its own pane and paints only through OnPaint, and
// TShapeChild, the line, rectangle, rounded rectangle, ellipse or pie of the window
// objects, outlined or filled, drawn through the control's canvas in its pen's colour.
#pragma once

#include <cstdint>

#include "widgets/controls/win_control.h"

class TShape : public LPane, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;

  explicit TShape(LStream* stream);  // the pane's data, then the component name
  explicit TShape(TComponent* owner);  // 65 x 65

  void Draw(QRegion const* region) override;
};

// Shape kinds: the class numbers of the window objects; any other kind draws nothing.
enum : int32_t { skLine = 11, skRectangle = 12, skRoundRect = 13, skEllipse = 14 };

class TShapeChild : public TShape {
 public:
  // The canvas brush's style becomes 1 (no fill).
  explicit TShapeChild(TComponent* owner);

  int32_t Kind = 0;
  int32_t Filled = 0;
  int32_t CornerHeight = 8;  // the corner oval of a rounded rectangle
  int32_t CornerWidth = 8;
  int32_t StartAngle = 0;  // degrees from twelve o'clock, clockwise
  int32_t ArcAngle = 0;
  int32_t LineStartX = 0, LineStartY = 0, LineEndX = 0, LineEndY = 0;

  // Draws the shape in (0, 0)-(Width, Height): a filled shape in the pen's colour with
  // the brush solid (its colour is put back afterwards, its style stays solid).
  virtual void Paint();
  void DrawSelf() override { Paint(); }

 private:
  TCanvas* mCanvas;
};
