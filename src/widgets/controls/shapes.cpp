/*
 * Draws a line, rectangle, rounded rectangle, ellipse or pie with the control's canvas, choosing
 * by a kind number at each paint. The base class raises the paint event after the pane's own
 * drawing, so a handler paints over the shape. Brush changes made for one shape stay within that
 * canvas, which the child fetches once at construction and keeps.
 */
#include "widgets/controls/shapes.h"

#include "widgets/controls/standard_pane.h"

SPaneInfo const TShape::sDefaultPaneInfo = StandardPaneInfo(65, 65);

TShape::TShape(LStream* stream) : LPane(stream), TWinControl(stream, static_cast<LPane*>(this)) {}

TShape::TShape(TComponent* owner) : LPane(sDefaultPaneInfo), TWinControl(static_cast<LPane*>(this), owner) {}

void TShape::Draw(QRegion const* region) {
  LPane::Draw(region);
  EvtPaint();
}

TShapeChild::TShapeChild(TComponent* owner) : TShape(owner), mCanvas(Canvas) { mCanvas->Brush->Style = 1; }

void TShapeChild::Paint() {
  TCanvas* c = mCanvas;
  int w = Width, h = Height;
  bool filled = Filled != 0;
  // Saved before prepare can overwrite it with the pen's colour.
  TColor kept = c->Brush->Color;
  // A filled shape: the brush solid in the pen's colour; else no fill. The brush's colour
  // is put back afterwards (its style is left as set).
  auto prepare = [&] {
    if (filled) {
      c->Brush->Color = c->Pen->Color;
      c->Brush->Style = 0;
    } else {
      c->Brush->Style = 1;
    }
  };
  auto restore = [&] {
    if (filled) c->Brush->Color = kept;
  };
  switch (Kind) {
    case skLine:
      c->MoveTo(LineStartX, LineStartY);
      c->LineTo(LineEndX, LineEndY);
      break;
    case skRectangle:
      prepare();
      if (filled)
        c->FillRect(ClientRect);  // no outline
      else
        c->Rectangle(0, 0, w, h);
      restore();
      break;
    case skRoundRect:
      prepare();
      c->RoundRect(0, 0, w, h, CornerWidth, CornerHeight);
      restore();
      break;
    case skEllipse:
      prepare();
      // Only two zero angles mean the whole ellipse; a start of 90 with an arc of 0 still goes to
      // the pie call.
      if (StartAngle == 0 && ArcAngle == 0)
        c->Ellipse(0, 0, w, h);
      else
        c->EasyPie(0, 0, w, h, StartAngle, ArcAngle, filled);
      restore();
      break;
    default:
      break;
  }
}
