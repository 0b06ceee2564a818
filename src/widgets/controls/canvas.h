// The drawing surface: TCanvas holds its own pen, brush, font, pen position, colours and
// clip, and draws into the port of whatever it is bound to (a control, the printer, or a
// subclass's own target). Every drawing call switches to the canvas's port, loads the
// canvas's state, draws, reads the resulting state back and restores the caller's port,
// origin, clip, text, pen and colours.
//
// Coordinates given to a canvas are relative to the top-left corner of its canvas
// rectangle (GetLocalCanvasRect); the sums are clamped to 16 bits for the drawing layer.
#pragma once

#include <cstdint>

#include "platform/quickdraw.h"
#include "widgets/controls/font.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/core/component.h"

class LStream;
class TControl;
class TPrinter;
class TGraphic;
namespace Graphics {
class TBitmap;
}

using TPenStyle = int32_t;
using TPenMode = int32_t;
using TBrushStyle = int32_t;

class TPen;
class TBrush;

class PropertyPenMode : public TProperty<PropertyPenMode, TPen, TPenMode> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPenMode)
};
class PropertyPenStyle : public TProperty<PropertyPenStyle, TPen, TPenStyle> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPenStyle)
};
class PropertyPenWidth : public TProperty<PropertyPenWidth, TPen, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPenWidth)
};
class PropertyBrushStyle : public TProperty<PropertyBrushStyle, TBrush, TBrushStyle> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyBrushStyle)
};

// The pen: colour, style (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none,
// 6 solid), mode (0 black, 1 white, 2 nothing drawn, 5 not-or, 14 xor, 15 not-xor, others
// or) and width.
class TPen : public TPersistent {
 public:
  TPen() = default;
  explicit TPen(TPen* other);
  TPen(TPen const&) = delete;
  TPen& operator=(TPen const&) = delete;
  ~TPen() override = default;

  TColor Color = 0;
  PropertyPenMode Mode{this};
  PropertyPenStyle Style{this};
  PropertyPenWidth Width{this};

  TPenMode GetProperty_PenMode() const { return mMode; }
  TPenMode SetProperty_PenMode(TPenMode mode);
  TPenStyle GetProperty_PenStyle() const { return mStyle; }
  TPenStyle SetProperty_PenStyle(TPenStyle style);
  int GetProperty_PenWidth() const { return mWidthH; }
  int SetProperty_PenWidth(int width);
  // The pen's vertical and horizontal thickness apart (Width sets both).
  void SetPenSize(int32_t vertical, int32_t horizontal) {
    mWidthV = vertical;
    mWidthH = horizontal;
  }
  int32_t PenHeight() const { return mWidthV; }

  int16_t TransferMode() const { return mTransferMode; }
  const Pattern& PenPattern() const { return mPattern; }

 private:
  friend class TCanvas;
  TPenStyle mStyle = 0;
  TPenMode mMode = 4;
  int16_t mTransferMode = patOr;
  int32_t mWidthH = 1;
  int32_t mWidthV = 1;
  Pattern mPattern = kBlackPattern;

  static const Pattern* sDash;
  static const Pattern* sDot;
  static const Pattern* sDashDot;
  static const Pattern* sDashDotDot;
};

// The brush: colour, style (0 solid, 1 none, 2 horizontal, 3 vertical, 4 forward
// diagonal, 5 backward diagonal, 6 cross, 7 diagonal cross) and an optional bitmap whose
// pixels fill instead of the style (not owned).
class TBrush : public TPersistent {
 public:
  TBrush() = default;
  explicit TBrush(TBrush* other);
  TBrush(TBrush const&) = delete;
  TBrush& operator=(TBrush const&) = delete;
  ~TBrush() override = default;

  TColor Color = 0xFFFFFF;
  Graphics::TBitmap* Bitmap = nullptr;
  PropertyBrushStyle Style{this};

  TBrushStyle GetProperty_BrushStyle() const { return mStyle; }
  TBrushStyle SetProperty_BrushStyle(TBrushStyle style) { return mStyle = style; }
  // The pattern of the style, or null (style 1 and above 7); a missing pattern resource
  // throws 'nilP'.
  const Pattern* GetStylePattern() const;

 private:
  TBrushStyle mStyle = 0;

  static const Pattern sSolid;
  static const Pattern* sFDiagonal;
  static const Pattern* sBDiagonal;
  static const Pattern* sHorizontal;
  static const Pattern* sVertical;
  static const Pattern* sCross;
  static const Pattern* sDiagCross;
};

KOVA_PROPERTY_ACCESS(PropertyPenMode, PenMode)
KOVA_PROPERTY_ACCESS(PropertyPenStyle, PenStyle)
KOVA_PROPERTY_ACCESS(PropertyPenWidth, PenWidth)
KOVA_PROPERTY_ACCESS(PropertyBrushStyle, BrushStyle)

class TCanvas : public TPersistent, public CFontOwner {
 public:
  enum SegType : int32_t { stArc = 0, stChord = 1, stPie = 2 };

  TCanvas();
  explicit TCanvas(LStream* stream);
  explicit TCanvas(TCanvas* other);
  TCanvas(TCanvas const&) = delete;
  TCanvas& operator=(TCanvas const&) = delete;
  ~TCanvas() override;

  TPen* Pen;
  // The pen position in the port's local coordinates.
  int32_t PenX = 0;
  int32_t PenY = 0;
  TBrush* Brush;
  PropertyFont Font{this};
  // A word for the canvas's callers; the canvas's own drawing never reads it.
  uint32_t Flags = 0;

  void SetControl(TControl* control) { mControl = control; }
  void SetPrinter(TPrinter* printer) { mPrinter = printer; }
  TControl* GetControl() const { return mControl; }
  TPrinter* GetPrinter() const { return mPrinter; }
  void InitCanvas();
  RGBColor GetForeColour() const { return mForeColour; }
  RGBColor GetBackColour() const { return mBackColour; }

  virtual void GetLocalCanvasRect(Rect& r);
  virtual void SetTextTraits(short id);
  void FontColourChanged() override;
  virtual void Draw(int x, int y, TGraphic* graphic);
  virtual void ClipDraw(TRect rect, TGraphic* graphic);
  virtual void StretchDraw(TRect rect, TGraphic* graphic);
  virtual int TextHeight(char const* s);
  virtual int TextHeight(AnsiString s);
  virtual int TextWidth(char const* s);
  virtual int TextWidth(AnsiString s);
  virtual TPoint TextExtent(char const* s);  // x: width, y: height
  virtual TPoint TextExtent(AnsiString s);
  virtual void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  virtual void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  virtual void Ellipse(int x1, int y1, int x2, int y2);
  virtual void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  virtual void FillRect(TRect rect);
  virtual void FrameRect(TRect rect);
  virtual void LineTo(int x, int y);
  virtual void MoveTo(int x, int y);
  virtual void Polygon(TPoint const* points, int last);
  virtual void Rectangle(int x1, int y1, int x2, int y2);
  virtual void RoundRect(int x1, int y1, int x2, int y2, int w, int h);
  virtual void TextOut(int x, int y, AnsiString s);
  virtual void TextRect(TRect const& rect, int x, int y, AnsiString s);
  virtual bool RotatedTextOut(int x, int y, AnsiString s);
  virtual bool CrudeRotatedTextOut(int x, int y, AnsiString s);
  virtual void DrawSegment(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                           SegType type);
  virtual void EasyPie(int x1, int y1, int x2, int y2, int start, int arc, bool filled);
  virtual bool SetGraphicsState(RGBColor* penColour, RGBColor* brushColour);
  virtual bool SetCanvasPort();
  virtual void RestoreGraphicsState();

  // The printer's side of a printer canvas, installed by the printer: its page size and
  // the switch of the current port to the page and back.
  static void (*sPrinterPageRect)(TPrinter* printer, Rect& r);
  static void (*sPrinterSetPort)(TPrinter* printer);
  static void (*sPrinterUnsetPort)(TPrinter* printer);

 private:
  // The common start of the shapes: the state set, the canvas rectangle got and clipped to.
  bool BeginShape(Rect& r, RGBColor& pen, RGBColor& brush);
  bool FillsWithBrush() const;
  bool Outlines() const;
  // Fills with the brush: its bitmap's pattern through fillC, else its style's pattern in
  // the pen's transfer mode through paint (not for style 1 or pen mode 2).
  template <class Paint, class FillC>
  void BrushFill(const RGBColor& brush, Paint paint, FillC fillC);

  TControl* mControl = nullptr;
  TPrinter* mPrinter = nullptr;

  // The caller's state, saved by SetGraphicsState.
  LPort* mSavedPort = nullptr;
  bool mSaved = false;
  SPoint32 mSavedOrigin;
  RgnHandle mSavedClip = nullptr;
  int16_t mSavedFont = 0, mSavedSize = 0, mSavedFace = 0, mSavedMode = 0;
  PenState mSavedPen;
  const PixPat* mSavedPixPat = nullptr;
  RGBColor mSavedFore, mSavedBack;

  RGBColor mForeColour{0, 0, 0};
  RGBColor mBackColour{0xFFFF, 0xFFFF, 0xFFFF};
  RgnHandle mClipRgn = nullptr;
};

// The Canvas property of a control: owns the canvas made for it.
class PropertyCanvas : public SimpleProperty {
 public:
  explicit PropertyCanvas(TControl* control);
  ~PropertyCanvas() override;
  operator TCanvas*() const { return mCanvas; }
  TCanvas* operator->() const { return mCanvas; }

 private:
  TCanvas* mCanvas;
};

// The 8x8 'PAT ' resource of the application; for the ids of the brush's hatches and the
// pen's dashes (128 to 137) the framework's own when the application has none; null when
// there is neither, or the application's is short.
const Pattern* GetPattern(int16_t id);
