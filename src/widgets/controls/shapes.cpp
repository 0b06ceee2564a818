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
  TColor kept = c->Brush->Color;
  auto fill = [&] {
    c->Brush->Color = c->Pen->Color;
    c->Brush->Style = 0;
  };
  switch (Kind) {
    case skLine:
      c->MoveTo(LineStartX, LineStartY);
      c->LineTo(LineEndX, LineEndY);
      break;
    case skRectangle:
      if (filled) {
        fill();
        c->FillRect(ClientRect);
        c->Brush->Color = kept;
      } else {
        c->Brush->Style = 1;
        c->Rectangle(0, 0, w, h);
      }
      break;
    case skRoundRect:
      if (filled)
        fill();
      else
        c->Brush->Style = 1;
      c->RoundRect(0, 0, w, h, CornerWidth, CornerHeight);
      if (filled) c->Brush->Color = kept;
      break;
    case skEllipse:
      if (filled)
        fill();
      else
        c->Brush->Style = 1;
      if (StartAngle == 0 && ArcAngle == 0)
        c->Ellipse(0, 0, w, h);
      else
        c->EasyPie(0, 0, w, h, StartAngle, ArcAngle, filled);
      if (filled) c->Brush->Color = kept;
      break;
    default:
      break;
  }
}
