// Canvas, pens and brushes over the layer's drawing calls.
#include "widgets/controls/canvas.h"

#include <array>
#include <cmath>
#include <cstring>

#include "platform/fonts.h"
#include "platform/pane.h"
#include "platform/resources.h"
#include "platform/text_traits.h"
#include "widgets/controls/control.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/services.h"

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// throw the shape to the other side of the canvas.
int16_t C16(int64_t v) { return v < -32768 ? int16_t(-32768) : v > 32767 ? int16_t(32767) : int16_t(v); }

// A rectangle from canvas coordinates: each sum with the canvas corner clamped to 16 bits,
// not reordered.
Rect Offset(const Rect& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  Rect q;
  // The sums are made in 64 bits, so they cannot overflow before the clamp: a corner at 100 plus
  // 32700 gives 32800, stored as 32767.
  q.top = C16(r.top + y1);
  q.left = C16(r.left + x1);
  q.bottom = C16(r.top + y2);
  q.right = C16(r.left + x2);
  return q;
}

// Null counts as no bytes, and a longer string is cut at 32767, the largest count the 16-bit text
// calls can take.
int16_t ByteCount(char const* s) {
  size_t n = s == nullptr ? 0 : std::strlen(s);
  return int16_t(n > 32767 ? 32767 : n);
}

// A one-pixel port made current while none is, for measuring text; disposed on exit.
class ScratchPort {
 public:
  // With a port already current nothing is made, mWorld stays null and the destructor leaves that
  // port alone. If the world cannot be made, Ready() answers false and the caller must not
  // measure.
  ScratchPort() {
    if (GetQDPort() == nullptr && NewGWorld(&mWorld, 32, MakeRect(0, 0, 1, 1)) == noErr)
      SetGWorld(mWorld, nullptr);
  }
  ~ScratchPort() {
    if (mWorld != nullptr) DisposeGWorld(mWorld);  // the layer clears the current port
  }
  // A copy would dispose of the same world twice.
  ScratchPort(const ScratchPort&) = delete;
  ScratchPort& operator=(const ScratchPort&) = delete;
  bool Ready() const { return GetQDPort() != nullptr; }

 private:
  GWorldPtr mWorld = nullptr;
};

// Restores the caller's state when a drawing call leaves, normally or by an exception.
struct RestoreOnExit {
  // Declare one just after SetGraphicsState has succeeded, never before: restoring also reads the
  // current port back into the canvas.
  TCanvas* canvas;
  ~RestoreOnExit() { canvas->RestoreGraphicsState(); }
};

// The angle of a point about the centre, in degrees from twelve o'clock clockwise, the
// ellipse counted as a circle.
int SegmentAngle(int64_t px, int64_t py, int64_t cx, int64_t cy, int64_t w, int64_t h) {
  // A point straight above or below the centre is settled first, because dx would be the divisor
  // further down. The centre itself counts as twelve o'clock.
  if (px == cx) return py > cy ? 180 : 0;
  double dx = double(px - cx);
  // Stretches the height to the width's scale. In an ellipse 200 wide and 100 high, a point 100
  // right of and 50 above the centre gets dy = 100 and so the angle 45. The height must not be
  // zero; DrawSegment returns early for such a shape.
  double dy = double(cy - py) * double(w) / double(h);
  const double k = 57.29577950560105;
  double a;
  if (dy >= 0 && dx >= 0)
    a = 90 - std::atan(dy / dx) * k;
  else if (dy >= 0)
    a = std::atan(dy / -dx) * k + 270;
  else if (dx >= 0)
    a = std::atan(-dy / dx) * k + 90;
  else
    a = 270 - std::atan(dy / dx) * k;
  return int(a);
}

}  // namespace

namespace {

// The framework's own patterns, for an application without 'PAT ' resources of these ids:
// the brush's hatches (128 forward and 129 backward diagonal, 130 horizontal, 131 vertical,
// 132 cross, 133 diagonal cross) and the pen's dashes (134 dash, 135 dot, 136 dash-dot, 137
// dash-dot-dot). A dash pattern runs along the rows and down the columns alike: row y is the
// run of eight pixels turned left by y.
constexpr uint8_t turned(uint8_t run, int y) { return uint8_t((run << y) | (run >> (8 - y))); }
constexpr std::array<uint8_t, 8> dashes(uint8_t run) {
  std::array<uint8_t, 8> rows{};
  rows[0] = run;
  for (int y = 1; y < 8; ++y) rows[size_t(y)] = turned(run, y);
  return rows;
}
// The order is the lookup key: GetPattern takes the entry at id - 128, so the ten entries answer
// to ids 128 to 137, and a new one belongs at the end.
constexpr std::array<std::array<uint8_t, 8>, 10> kFrameworkPatterns = {{
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    dashes(0xF0),
    dashes(0xAA),
    dashes(0xE4),
    dashes(0xD4),
}};
constexpr int16_t kFirstFrameworkPattern = 128;

}  // namespace

// The application's own resource wins over the table above. Null comes back for a resource shorter
// than eight bytes, or for an id found in neither place; 138, for example, has no built-in entry.
const Pattern* GetPattern(int16_t id) {
  const LResourceStore::Resource* r = LResourceStore::Application().Find(FourCC("PAT "), id);
  const uint8_t* bytes = nullptr;
  if (r != nullptr) {
    // A damaged pattern of the application is missing, not replaced.
    if (r->data.size() < 8) return nullptr;
    bytes = r->data.data();
  } else if (id >= kFirstFrameworkPattern && id < kFirstFrameworkPattern + int16_t(kFrameworkPatterns.size()))
    bytes = kFrameworkPatterns[size_t(id - kFirstFrameworkPattern)].data();
  if (bytes == nullptr) return nullptr;
  // The pattern is copied to the heap, so it does not depend on the resource's data staying
  // loaded.
  auto* p = new Pattern;  // kept for the life of the program by the caller's static
  std::memcpy(p->pat.data(), bytes, 8);
  return p;
}

// --- TPen --------------------------------------------------------------------------------

const Pattern* TPen::sDash = nullptr;
const Pattern* TPen::sDot = nullptr;
const Pattern* TPen::sDashDot = nullptr;
const Pattern* TPen::sDashDotDot = nullptr;

// Copies the pattern and the transfer mode as they stand instead of deriving them again from style
// and mode, since RestoreGraphicsState may have changed them on their own. The other pen must not
// be null.
TPen::TPen(TPen* other)
    : Color(other->Color),
      mStyle(other->mStyle),
      mMode(other->mMode),
      mTransferMode(other->mTransferMode),
      mWidthH(other->mWidthH),
      mWidthV(other->mWidthV),
      mPattern(other->mPattern) {}

TPenMode TPen::SetProperty_PenMode(TPenMode mode) {
  mMode = mode;
  switch (mode) {
    case 5: mTransferMode = notPatOr; break;
    case 14: mTransferMode = patXor; break;
    case 15: mTransferMode = notPatXor; break;
    // Modes 0, 1 and 2 also land here and get their effect elsewhere: SetGraphicsState forces
    // black for 0 and white for 1, and mode 2 suppresses fills and outlines in FillsWithBrush and
    // Outlines.
    default: mTransferMode = patOr; break;
  }
  return mode;
}

TPenStyle TPen::SetProperty_PenStyle(TPenStyle style) {
  mStyle = style;
  auto load = [this](const Pattern*& slot, int16_t id) {
    // The slots are static, so a pattern is loaded once for all pens. A failed load is not
    // remembered and is tried again the next time the style is set.
    if (slot == nullptr) slot = GetPattern(id);
    if (slot != nullptr) mPattern = *slot;  // a missing pattern leaves the pen's as it was
  };
  switch (style) {
    case 0:
    case 6: mPattern = kBlackPattern; break;
    case 1: load(sDash, 134); break;
    case 2: load(sDot, 135); break;
    case 3: load(sDashDot, 136); break;
    case 4: load(sDashDotDot, 137); break;
    default: break;  // 5 (no outlines) and the rest keep the pattern
  }
  return style;
}

int TPen::SetProperty_PenWidth(int width) {
  // Both directions are set alike here, but they are kept apart because RestoreGraphicsState reads
  // them back separately from the port's pen size.
  mWidthH = width;
  mWidthV = width;
  return width;
}

// --- TBrush ------------------------------------------------------------------------------

const Pattern TBrush::sSolid = kBlackPattern;
const Pattern* TBrush::sFDiagonal = nullptr;
const Pattern* TBrush::sBDiagonal = nullptr;
const Pattern* TBrush::sHorizontal = nullptr;
const Pattern* TBrush::sVertical = nullptr;
const Pattern* TBrush::sCross = nullptr;
const Pattern* TBrush::sDiagCross = nullptr;

TBrush::TBrush(TBrush* other) : Color(other->Color), mStyle(other->mStyle) {}

// Gives the pattern to fill with, or null for style 1 and unknown styles, which BrushFill takes as
// nothing to paint.
const Pattern* TBrush::GetStylePattern() const {
  auto load = [](const Pattern*& slot, int16_t id) {
    if (slot == nullptr) slot = GetPattern(id);
    // Unlike a pen, a brush has no earlier pattern to fall back on, so a missing one throws; the
    // shape's guard restores the port on the way out.
    if (slot == nullptr) throw LException(err_NilPointer, "brush pattern");
    return slot;
  };
  switch (mStyle) {
    case 0: return &sSolid;
    case 2: return load(sHorizontal, 130);
    case 3: return load(sVertical, 131);
    case 4: return load(sFDiagonal, 128);
    case 5: return load(sBDiagonal, 129);
    case 6: return load(sCross, 132);
    case 7: return load(sDiagCross, 133);
    default: return nullptr;
  }
}

// --- TCanvas: construction ---------------------------------------------------------------

void (*TCanvas::sPrinterPageRect)(TPrinter*, Rect&) = nullptr;
// The printer hooks may stay null: each use tests its pointer first, so a canvas on a control
// works without any printing code.
void (*TCanvas::sPrinterSetPort)(TPrinter*) = nullptr;
void (*TCanvas::sPrinterUnsetPort)(TPrinter*) = nullptr;

TCanvas::TCanvas() : Pen(new TPen), Brush(new TBrush) {
  ControlFontStyleRec* f = mFont.GetFontStyle();
  f->flags = 0;
  f->font = 0;
  f->size = 0;
  f->style = 0;
  f->mode = srcOr;
}

TCanvas::TCanvas(LStream*) : TCanvas() {}

// The copy gets its own pen and brush, because each canvas deletes its own. The clip and
// saved-state regions are not taken over, for the same reason.
TCanvas::TCanvas(TCanvas* other)
    : Pen(new TPen(other->Pen)),
      PenX(other->PenX),
      PenY(other->PenY),
      Brush(new TBrush(other->Brush)),
      mControl(other->mControl),
      mPrinter(other->mPrinter),
      mForeColour(other->mForeColour),
      mBackColour(other->mBackColour) {
  mFont.Assign(&other->mFont);
  // Set again after the font's Assign, so that the source's foreground stands even if assigning
  // the font touched it.
  mForeColour = other->mForeColour;
}

TCanvas::~TCanvas() {
  delete Pen;
  delete Brush;
  if (mSavedClip != nullptr) DisposeRgn(mSavedClip);
  if (mClipRgn != nullptr) DisposeRgn(mClipRgn);
}

// Returns the canvas to black on white with an unrestricted clip, but keeps its pen and brush. It
// is also detached: until a control or a printer is set again, SetCanvasPort answers false and
// drawing calls do nothing.
void TCanvas::InitCanvas() {
  ControlFontStyleRec* f = mFont.GetFontStyle();
  f->font = 0;
  f->size = 0;
  f->style = 0;
  f->mode = srcOr;
  PenX = PenY = 0;
  mForeColour = RGBColor{0, 0, 0};
  mBackColour = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  if (mSavedClip != nullptr) DisposeRgn(mSavedClip);
  if (mClipRgn != nullptr) DisposeRgn(mClipRgn);
  // Null makes the next SetGraphicsState create new regions and keeps the destructor from
  // disposing of these a second time.
  mSavedClip = mClipRgn = nullptr;
  mControl = nullptr;
  mPrinter = nullptr;
}

PropertyCanvas::PropertyCanvas(TControl* control) : mCanvas(new TCanvas) {
  mCanvas->SetControl(control);
}

PropertyCanvas::~PropertyCanvas() { delete mCanvas; }

// --- State -------------------------------------------------------------------------------

void TCanvas::GetLocalCanvasRect(Rect& r) {
  // A control takes precedence over a printer, as in SetCanvasPort. With neither, r keeps what the
  // caller put in it, which is why BeginShape clears it first.
  if (mControl != nullptr)
    mControl->GetLocalCanvasRect(r);
  else if (mPrinter != nullptr && sPrinterPageRect != nullptr)
    sPrinterPageRect(mPrinter, r);
}

void TCanvas::FontColourChanged() { mForeColour = mFont.FontStyleRecord().foreColor; }

void TCanvas::SetTextTraits(short id) {
  // Made before the two savers, so it is destroyed after them and they still have a port to
  // restore.
  ScratchPort scratch;
  if (!scratch.Ready()) return;
  StTextState textSaver;
  StColorState colourSaver;
  TextTraitsRecord record;
  UTextTraits::LoadTextTraits(record, id);
  UTextTraits::SetPortTextTraits(record);
  const QDPortState& st = qd::CurrentPort().State();
  ControlFontStyleRec* f = mFont.GetFontStyle();
  // The port serves as the interpreter of the traits: they are applied to it and the resulting
  // font, size, face and mode are read back. The colour is not read back.
  f->font = st.txFont;
  f->size = st.txSize;
  f->style = int16_t(st.txFace & 0xFF);
  f->mode = st.txMode;
}

TPoint TCanvas::TextExtent(char const* s) {
  int width = 0;
  {
    // The inner block puts the port's text state back and drops the scratch port before the result
    // is built. Without a usable port the width stays 0.
    ScratchPort scratch;
    if (scratch.Ready()) {
      StTextState textSaver;
      StColorState colourSaver;
      const ControlFontStyleRec& f = mFont.FontStyleRecord();
      TextFont(f.font);
      TextSize(f.size);
      TextFace(f.style);
      TextMode(f.mode);
      width = ::TextWidth(s, 0, ByteCount(s));
    }
  }
  // The height is the font's Size property, not a measured ascent and descent, so it is the same
  // for every string in that font.
  return TPoint{width, mFont.GetProperty_FontSize()};
}

TPoint TCanvas::TextExtent(AnsiString s) { return TextExtent(s.c_str()); }
int TCanvas::TextHeight(char const* s) { return TextExtent(s).y; }
int TCanvas::TextHeight(AnsiString s) { return TextHeight(s.c_str()); }
int TCanvas::TextWidth(char const* s) { return TextExtent(s).x; }
int TCanvas::TextWidth(AnsiString s) { return TextWidth(s.c_str()); }

bool TCanvas::SetCanvasPort() {
  if (mControl != nullptr) {
    LPane* pane = mControl->GetPaneObject();
    // A pane outside any window has no port to draw in.
    return pane != nullptr && pane->FocusDraw(nullptr);
  }
  if (mPrinter != nullptr) {
    if (sPrinterSetPort != nullptr) sPrinterSetPort(mPrinter);
    return GetQDPort() != nullptr;
  }
  return false;
}

// Lends the port to the canvas: saves the caller's state in members, then installs the canvas's
// clip, font, pen and colours. True obliges the caller to call RestoreGraphicsState; false means
// there is nothing to restore. There is one set of saved members, so a second call on the same
// canvas before the restore would overwrite the caller's state.
bool TCanvas::SetGraphicsState(RGBColor* penColour, RGBColor* brushColour) {
  if (mControl != nullptr) {
    LPane* pane = mControl->GetPaneObject();
    // Tested before anything is saved, so a hidden pane costs nothing and leaves the port
    // untouched.
    if (pane == nullptr || !pane->IsVisible()) return false;
  }
  mSavedPort = GetQDPort();
  // Without a current port there is no state to give back, and the restore skips that half.
  mSaved = mSavedPort != nullptr;
  if (mSaved) {
    mSavedOrigin = mSavedPort->GetOrigin();
    if (mSavedClip == nullptr) mSavedClip = NewRgn();
    GetClip(mSavedClip);
    const QDPortState& st = mSavedPort->State();
    mSavedFont = st.txFont;
    mSavedSize = st.txSize;
    mSavedFace = int16_t(st.txFace & 0xFF);
    mSavedMode = st.txMode;
    GetPenState(&mSavedPen);
    // Kept apart from mSavedPen, because PenState carries the plain pattern and not the pixel
    // pattern, which is cleared below.
    mSavedPixPat = st.pnPixPat;
    GetForeColor(&mSavedFore);
    GetBackColor(&mSavedBack);
  }
  // The attempt may already have switched port or origin. Both are put back here, since callers
  // simply return on false.
  if (!SetCanvasPort()) {
    if (mSaved) {
      SetGWorld(mSavedPort, nullptr);
      mSavedPort->SetOrigin(mSavedOrigin.h, mSavedOrigin.v);
      mSaved = false;
    }
    return false;
  }
  // The first use opens the clip to the whole coordinate range. Later uses start from what
  // RestoreGraphicsState read back, so a clip set on the port while the canvas holds it lasts.
  if (mClipRgn == nullptr) {
    mClipRgn = NewRgn();
    SetRectRgn(mClipRgn, -32768, -32768, 32767, 32767);
  }
  SetClip(mClipRgn);
  const ControlFontStyleRec& f = mFont.FontStyleRecord();
  TextFont(f.font);
  TextSize(f.size);
  TextFace(f.style);
  TextMode(f.mode);
  PenState pen;
  // A Point takes the vertical value first, hence PenY before PenX and mWidthV before mWidthH.
  pen.pnLoc = Point{C16(PenY), C16(PenX)};
  pen.pnSize = Point{C16(Pen->mWidthV), C16(Pen->mWidthH)};
  pen.pnMode = Pen->mTransferMode;
  pen.pnPat = Pen->mPattern;
  SetPenState(&pen);
  qd::CurrentPort().State().pnPixPat = nullptr;  // the canvas's pen is a plain pattern
  RGBForeColor(&mForeColour);
  RGBBackColor(&mBackColour);
  // Pen modes 0 and 1 override the brush colour as well as the pen's, so fills and outlines alike
  // come out black or white.
  if (Pen->mMode == 0) {
    *penColour = *brushColour = RGBColor{0, 0, 0};
  } else if (Pen->mMode == 1) {
    *penColour = *brushColour = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  } else {
    ConvertToMacColour(Pen->Color, *penColour);
    ConvertToMacColour(Brush->Color, *brushColour);
  }
  return true;
}

// Works in two halves whose order matters. First the port's clip, font, colours and pen are read
// into the canvas, so that changes made while drawing persist; then the caller's port and state
// return. Switching ports first would read the caller's settings into the canvas.
void TCanvas::RestoreGraphicsState() {
  if (LPort* port = GetQDPort()) {
    if (mClipRgn != nullptr) GetClip(mClipRgn);
    const QDPortState& st = port->State();
    ControlFontStyleRec* f = mFont.GetFontStyle();
    f->font = st.txFont;
    f->size = st.txSize;
    f->style = int16_t(st.txFace & 0xFF);
    f->mode = st.txMode;
    GetForeColor(&mForeColour);
    GetBackColor(&mBackColour);
    PenState pen;
    GetPenState(&pen);
    // Whatever the port's pen holds at this moment becomes the canvas's pen. Code that changes the
    // pen just for one step must put it back first, as BrushFill does with StPenState.
    Pen->mPattern = pen.pnPat;
    Pen->mWidthH = pen.pnSize.h;
    Pen->mWidthV = pen.pnSize.v;
    Pen->mTransferMode = pen.pnMode;
    PenX = pen.pnLoc.h;
    PenY = pen.pnLoc.v;
  }
  // The same precedence as in SetCanvasPort: the printer's port is released only if no control was
  // drawn on.
  if (mPrinter != nullptr && mControl == nullptr && sPrinterUnsetPort != nullptr)
    sPrinterUnsetPort(mPrinter);
  if (mSaved) {
    mSaved = false;
    // The port comes first, because the calls after it act on the current port; the origin
    // precedes the clip, which was saved under that origin.
    SetGWorld(mSavedPort, nullptr);
    mSavedPort->SetOrigin(mSavedOrigin.h, mSavedOrigin.v);
    if (mSavedClip != nullptr) SetClip(mSavedClip);
    TextFont(mSavedFont);
    TextSize(mSavedSize);
    TextFace(mSavedFace);
    TextMode(mSavedMode);
    SetPenState(&mSavedPen);
    mSavedPort->State().pnPixPat = mSavedPixPat;
    RGBForeColor(&mSavedFore);
    RGBBackColor(&mSavedBack);
  }
}

// --- Shapes ------------------------------------------------------------------------------

bool TCanvas::BeginShape(Rect& r, RGBColor& pen, RGBColor& brush) {
  // On false the caller returns without a guard; on true it must set one up at once, since the
  // port now carries the canvas's state.
  if (!SetGraphicsState(&pen, &brush)) return false;
  r = Rect{};
  GetLocalCanvasRect(r);
  // Keeps the shape inside the canvas: port coordinates may reach beyond the control's own area.
  ClipRect(r);
  return true;
}

// Brush style 1 is the empty brush, and pen mode 2 draws nothing at all.
bool TCanvas::FillsWithBrush() const {
  return Brush->GetProperty_BrushStyle() != 1 && Pen->mMode != 2;
}

bool TCanvas::Outlines() const { return Pen->mStyle != 5 && Pen->mMode != 2; }

template <class Paint, class FillC>
void TCanvas::BrushFill(const RGBColor& brush, Paint paint, FillC fillC) {
  // A bitmap comes before style and pen mode: the shape is filled with its pixel pattern, or left
  // unfilled if it yields none. Otherwise the style's pattern is painted in the brush colour.
  // `paint` and `fillC` draw the same shape in these two ways.
  if (Brush->Bitmap != nullptr) {
    if (PixPatHandle pattern = Brush->Bitmap->GetPixPatHandle()) fillC(pattern);
    return;
  }
  if (!FillsWithBrush()) return;
  const Pattern* pattern = Brush->GetStylePattern();
  if (pattern == nullptr) return;
  RGBForeColor(&brush);
  // Undoes the pattern and mode set below. Otherwise the outline would be drawn with the brush's
  // pattern, and the restore would store it in the canvas's pen.
  StPenState penSaver;
  PenPat(pattern);
  PenMode(Pen->mTransferMode);
  paint();
}

void TCanvas::MoveTo(int x, int y) {
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  // The move reaches PenX and PenY through this guard, which reads the port's pen position back.
  // They therefore hold port coordinates, with the canvas corner already added.
  RestoreOnExit restore{this};
  Rect r;
  GetLocalCanvasRect(r);
  ::MoveTo(C16(int64_t(r.left) + x), C16(int64_t(r.top) + y));
}

void TCanvas::LineTo(int x, int y) {
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  int16_t tx = C16(int64_t(r.left) + x), ty = C16(int64_t(r.top) + y);
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    Point at;
    GetPen(&at);
    // The end point itself is not drawn.
    int16_t ex = tx > at.h ? int16_t(tx - 1) : tx < at.h ? int16_t(tx + 1) : tx;
    // Each axis is shortened by itself: from (10, 10) to (20, 5) the line stops at (19, 6). The
    // pen then moves to the full end point, drawn or not, so that the next LineTo starts there.
    int16_t ey = ty > at.v ? int16_t(ty - 1) : ty < at.v ? int16_t(ty + 1) : ty;
    ::LineTo(ex, ey);
  }
  ::MoveTo(tx, ty);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  Rect q = Offset(r, x1, y1, x2, y2);
  BrushFill(brush, [&] { PaintRect(q); }, [&](PixPatHandle p) { FillCRect(q, p); });
  // The outline follows the fill so that the fill does not cover it. The other closed shapes keep
  // this order too.
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    ::FrameRect(q);
  }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  Rect q = Offset(r, x1, y1, x2, y2);
  BrushFill(brush, [&] { PaintOval(q); }, [&](PixPatHandle p) { FillCOval(q, p); });
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    FrameOval(q);
  }
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  Rect q = Offset(r, x1, y1, x2, y2);
  // The corner sizes are lengths, so they are clamped but not shifted by the canvas corner.
  int16_t ow = C16(w), oh = C16(h);
  BrushFill(brush, [&] { PaintRoundRect(q, ow, oh); },
            [&](PixPatHandle p) { FillCRoundRect(q, ow, oh, p); });
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    FrameRoundRect(q, ow, oh);
  }
}

void TCanvas::FillRect(TRect rect) {
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  Rect q = Offset(r, rect.left, rect.top, rect.right, rect.bottom);
  // Brush only: the pen's colour and width play no part, though pen mode 2 still suppresses a
  // pattern fill.
  BrushFill(brush, [&] { PaintRect(q); }, [&](PixPatHandle p) { FillCRect(q, p); });
}

void TCanvas::FrameRect(TRect rect) {
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  Rect q = Offset(r, rect.left, rect.top, rect.right, rect.bottom);
  // Pen only, the counterpart of FillRect: the inside is left as it was.
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    ::FrameRect(q);
  }
}

void TCanvas::Polygon(TPoint const* points, int last) {
  // `last` is the index of the last point, not a count: for a triangle it is 2 and points[0] to
  // points[2] are read.
  if (points == nullptr || last < 0) return;
  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  // The outline is recorded with the port's pen; the canvas keeps its pen position.
  struct KeepPen {
    TCanvas* canvas;
    int32_t x, y;
    // The restore overwrites PenX and PenY with the port's position, so the kept values must be
    // written after it.
    ~KeepPen() {
      canvas->RestoreGraphicsState();
      canvas->PenX = x;
      canvas->PenY = y;
    }
  } keep{this, PenX, PenY};
  auto at = [&](int i, int16_t& h, int16_t& v) {
    h = C16(int64_t(r.left) + points[i].x);
    v = C16(int64_t(r.top) + points[i].y);
  };
  // From here to ClosePoly the line calls are recorded, not drawn. The last one leads back to the
  // first point, so the outline closes without the caller repeating it.
  PolyHandle poly = OpenPoly();
  if (poly == nullptr) return;
  int16_t h, v;
  at(0, h, v);
  ::MoveTo(h, v);
  for (int i = 1; i <= last; ++i) {
    int16_t ph, pv;
    at(i, ph, pv);
    ::LineTo(ph, pv);
  }
  ::LineTo(h, v);
  ClosePoly();
  BrushFill(brush, [&] { PaintPoly(poly); }, [&](PixPatHandle p) { FillCPoly(poly, p); });
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    FramePoly(poly);
  }
  KillPoly(poly);
}

// The first two points span the ellipse, the third gives the start and the fourth the end. For an
// arc these last two matter by their direction from the centre alone and need not lie on the
// curve.
void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  DrawSegment(x1, y1, x2, y2, x3, y3, x4, y4, stArc);
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  DrawSegment(x1, y1, x2, y2, x3, y3, x4, y4, stChord);
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  DrawSegment(x1, y1, x2, y2, x3, y3, x4, y4, stPie);
}

void TCanvas::DrawSegment(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                          SegType type) {
  // An empty ellipse has no angles; this also keeps SegmentAngle from dividing by a zero height.
  if (x1 == x2 || y1 == y2) return;
  int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  int64_t w = right - left, h = bottom - top;
  int64_t cx = left + w / 2, cy = top + h / 2;
  int64_t sx = x3, sy = y3, ex = x4, ey = y4;
  // With an odd size the true centre falls between two pixels, and cx is the lower one. A point on
  // the other counts as centred too: from 0 to 5 cx is 2, and an x of 3 is taken as 2.
  if (w % 2 != 0) {
    if (sx == cx + 1) sx = cx;
    if (ex == cx + 1) ex = cx;
  }
  if (h % 2 != 0) {
    if (sy == cy + 1) sy = cy;
    if (ey == cy + 1) ey = cy;
  }
  int start = SegmentAngle(sx, sy, cx, cy, w, h);
  int end = SegmentAngle(ex, ey, cx, cy, w, h);
  // The segment runs counterclockwise from start to end, while the arc calls count clockwise,
  // hence the negative arc. Start 90 and end 0 give -90; start 0 and end 90 give -270. Equal
  // angles give 0, an empty segment.
  int d = start - end;
  if (d < 0) d += 360;
  int arc = -d;

  Rect r;
  RGBColor pen, brush;
  if (!BeginShape(r, pen, brush)) return;
  RestoreOnExit restore{this};
  Rect q = Offset(r, left, top, right, bottom);
  auto H = [&](int64_t x) { return C16(r.left + x); };
  auto V = [&](int64_t y) { return C16(r.top + y); };
  bool chord = type == stChord;
  RgnHandle quad = nullptr, savedClip = nullptr;
  if (chord) {
    // The quadrilateral joins the two points and their mirror images through the centre. Recorded
    // between OpenRgn and CloseRgn, its lines become a region and are not drawn.
    quad = NewRgn();
    OpenRgn();
    ::MoveTo(H(sx), V(sy));
    ::LineTo(H(ex), V(ey));
    ::LineTo(H(2 * cx - sx), V(2 * cy - sy));
    ::LineTo(H(2 * cx - ex), V(2 * cy - ey));
    ::LineTo(H(sx), V(sy));
    CloseRgn(quad);
    if (arc >= -180) {
      // At most half the ellipse: the wedge loses the triangle between chord and centre.
      savedClip = NewRgn();
      // The clip is saved because it narrows for the wedge alone; it must be back before the
      // outline, and before the restore reads the clip into the canvas.
      GetClip(savedClip);
      QRegion cut;
      DiffRgn(savedClip, quad, &cut);
      SetClip(&cut);
    } else {
      // More than half: the quadrilateral adds the triangle on the chord's side.
      BrushFill(brush, [&] { PaintRgn(quad); }, [&](PixPatHandle p) { FillCRgn(quad, p); });
    }
  }
  if (type != stArc)
    BrushFill(brush, [&] { PaintArc(q, int16_t(start), int16_t(arc)); },
              [&](PixPatHandle p) { FillCArc(q, int16_t(start), int16_t(arc), p); });
  if (chord) {
    if (savedClip != nullptr) {
      SetClip(savedClip);
      DisposeRgn(savedClip);
    }
    DisposeRgn(quad);
  }
  if (Outlines()) {
    RGBForeColor(&pen);
    RGBBackColor(&brush);
    FrameArc(q, int16_t(start), int16_t(arc));
    // An empty segment gets no straight edges. Otherwise a pie is closed with two lines through
    // the centre and a chord with one between the points; a plain arc stays open.
    if (arc % 360 != 0) {
      if (type == stPie) {
        ::MoveTo(H(cx), V(cy));
        ::LineTo(H(sx), V(sy));
        ::MoveTo(H(ex), V(ey));
        ::LineTo(H(cx), V(cy));
      } else if (chord) {
        ::MoveTo(H(sx), V(sy));
        ::LineTo(H(ex), V(ey));
      }
    }
  }
}

// Takes angles directly, in degrees clockwise from twelve o'clock. The curve is framed whatever
// the pen's style, and a fill ignores the brush's style pattern.
void TCanvas::EasyPie(int x1, int y1, int x2, int y2, int start, int arc, bool filled) {
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  RestoreOnExit restore{this};
  // The remainder keeps the sign: 450 becomes 90 and -450 becomes -90, so the direction of the arc
  // survives.
  start %= 360;
  arc %= 360;
  Rect r;
  GetLocalCanvasRect(r);
  ClipRect(r);
  Rect q = Offset(r, x1, y1, x2, y2);
  if (filled) {
    RGBForeColor(&brush);
    if (Brush->Bitmap != nullptr) {
      if (PixPatHandle p = Brush->Bitmap->GetPixPatHandle())
        FillCArc(q, int16_t(start), int16_t(arc), p);
    } else {
      PaintArc(q, int16_t(start), int16_t(arc));
    }
  }
  RGBForeColor(&pen);
  FrameArc(q, int16_t(start), int16_t(arc));
  // An unfilled pie gets its two radii as lines from the centre.
  if (!filled && arc != 0) {
    int cx = q.left + (q.right - q.left) / 2, cy = q.top + (q.bottom - q.top) / 2;
    for (int a : {start, start + arc}) {
      // Sine goes with x and cosine with y because 0 points up. With half-axes of 50 the angle 90
      // ends 50 to the right of the centre, at its height.
      double rad = a * 3.141592654 / 180;
      ::MoveTo(int16_t(cx), int16_t(cy));
      ::LineTo(C16(cx + int64_t((cx - q.left) * std::sin(rad))),
               C16(cy - int64_t((cy - q.top) * std::cos(rad))));
    }
  }
}

// --- Text --------------------------------------------------------------------------------

void TCanvas::TextOut(int x, int y, AnsiString s) {
  // Turned text is tried by the layer's own call first, then by turning a bitmap. If both decline,
  // the text is drawn upright below.
  if (mFont.Angle != 0) {
    if (RotatedTextOut(x, y, s)) return;
    if (CrudeRotatedTextOut(x, y, s)) return;
  }
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  RestoreOnExit restore{this};
  // Text takes the font's colour, not the pen's, and the brush's colour as its background.
  RGBColor fontColour = mFont.FontStyleRecord().foreColor;
  RGBForeColor(&fontColour);
  RGBBackColor(&brush);
  // With the empty brush style srcOr leaves the ground between the letters as it was; otherwise
  // srcCopy paints it in the background colour.
  TextMode(Brush->GetProperty_BrushStyle() == 1 ? srcOr : srcCopy);
  Rect r;
  GetLocalCanvasRect(r);
  ClipRect(r);
  // y names the top of the text, but the port draws from the baseline. With an ascent of 9, a y of
  // 20 puts the baseline at 29 below the canvas top.
  FontInfo info;
  GetFontInfo(&info);
  ::MoveTo(C16(int64_t(r.left) + x), C16(int64_t(r.top) + y + info.ascent));
  DrawText(s.c_str(), 0, ByteCount(s.c_str()));
}

void TCanvas::TextRect(TRect const& rect, int x, int y, AnsiString s) {
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  RestoreOnExit restore{this};
  RGBColor fontColour = mFont.FontStyleRecord().foreColor;
  RGBForeColor(&fontColour);
  RGBBackColor(&brush);
  TextMode(Brush->GetProperty_BrushStyle() == 1 ? srcOr : srcCopy);
  Rect r;
  GetLocalCanvasRect(r);
  // The right and bottom edges are drawn in by one: a rect ending at 100 clips at 99. The
  // rectangle limits what shows; x and y place the text independently of it.
  Rect inner = Offset(r, rect.left, rect.top, int64_t(rect.right) - 1, int64_t(rect.bottom) - 1);
  Rect clip;
  // The intersection keeps a rectangle that reaches past the canvas from widening the clip.
  SectRect(inner, r, clip);
  ClipRect(clip);
  FontInfo info;
  GetFontInfo(&info);
  ::MoveTo(C16(int64_t(r.left) + x), C16(int64_t(r.top) + y + info.ascent));
  DrawText(s.c_str(), 0, ByteCount(s.c_str()));
}

bool TCanvas::RotatedTextOut(int x, int y, AnsiString s) {
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return false;
  int32_t penX = PenX, penY = PenY;
  {
    // The guard sits in an inner block so that it has run, and has written the port's pen
    // position, before PenX and PenY are reset below.
    RestoreOnExit restore{this};
    // A picture being recorded cannot hold turned text.
    if (GetQDPort()->Recorder() != nullptr) return false;
    Rect r;
    GetLocalCanvasRect(r);
    ClipRect(r);
    RGBColor fontColour = mFont.FontStyleRecord().foreColor;
    RGBForeColor(&fontColour);
    FontInfo info;
    GetFontInfo(&info);
    // The text turns about its top-left corner (x, y); its baseline starts one ascent
    // below that corner in the text's own direction.
    double a = mFont.Angle * 3.141592654 / 1800.0;
    // The angle is in tenths of a degree. At 900 with an ascent of 10 the baseline starts 10 to
    // the right of the corner and level with it, and the text runs upward.
    int64_t bx = int64_t(r.left) + x + std::lround(info.ascent * std::sin(a));
    int64_t by = int64_t(r.top) + y + std::lround(info.ascent * std::cos(a));
    ::MoveTo(C16(bx), C16(by));
    DrawRotatedText(s.c_str(), ByteCount(s.c_str()), mFont.Angle);
  }
  PenX = penX;  // turned text leaves the pen where it was
  PenY = penY;
  return true;
}

bool TCanvas::CrudeRotatedTextOut(int x, int y, AnsiString s) {
  int angle = mFont.Angle;
  // Turning pixel by pixel works for quarter and half turns; any other angle is declined, and
  // TextOut goes on to upright text.
  if (angle != 900 && angle != 1800 && angle != 2700) return false;
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return false;
  RestoreOnExit restore{this};
  LPort* target = GetQDPort();
  TPoint extent = TextExtent(s.c_str());
  // Rounds up to a multiple of four with 4 to 7 pixels to spare: 20 becomes 24 and 21 becomes 28.
  int sw = (extent.x + 7) & ~3, sh = (extent.y + 7) & ~3;
  GWorldPtr source = nullptr, turned = nullptr;
  if (NewGWorld(&source, 8, MakeRect(0, 0, sw, sh)) != noErr) return false;
  SetGWorld(source, nullptr);
  ForeColor(blackColor);
  BackColor(whiteColor);
  EraseRect(MakeRect(0, 0, sw, sh));
  // The new world has its own text state, so the canvas's font must be set again here.
  const ControlFontStyleRec& f = mFont.FontStyleRecord();
  TextFont(f.font);
  TextSize(f.size);
  TextFace(f.style);
  TextMode(f.mode);
  FontInfo info;
  GetFontInfo(&info);
  ::MoveTo(0, info.ascent);
  DrawText(s.c_str(), 0, ByteCount(s.c_str()));
  // GetLocalCanvasRect and ClipRect are meant for the target, so it must be current again before
  // them.
  SetGWorld(target, nullptr);
  Rect r;
  GetLocalCanvasRect(r);
  ClipRect(r);
  int W = angle == 1800 ? sw : sh, H = angle == 1800 ? sh : sw;
  if (NewGWorld(&turned, 8, MakeRect(0, 0, W, H)) != noErr) {
    DisposeGWorld(source);
    SetGWorld(target, nullptr);
    return false;
  }
  const QImage& from = source->Image();
  QImage& to = turned->Image();
  // Moves each pixel to its turned place. The source's top-left pixel lands at the bottom left for
  // 900, the bottom right for 1800 and the top right for 2700.
  for (int i = 0; i < sh; ++i) {
    const uchar* row = from.constScanLine(i);
    for (int j = 0; j < sw; ++j) {
      int ti, tj;
      if (angle == 1800) {
        ti = H - 1 - i;
        tj = W - 1 - j;
      } else if (angle == 900) {
        ti = H - 1 - j;
        tj = i;
      } else {
        ti = j;
        tj = W - 1 - i;
      }
      to.scanLine(ti)[tj] = row[j];
    }
  }
  int64_t X = int64_t(r.left) + x, Y = int64_t(r.top) + y;
  Rect dst;
  // The rectangle is placed so that the corner where the text's top left landed lies at (x, y):
  // for 900 the box extends right and up from that point, for 1800 left and up, for 2700 left and
  // down.
  if (angle == 1800)
    dst = Offset(Rect{}, X - W, Y - H, X, Y);
  else if (angle == 900)
    dst = Offset(Rect{}, X, Y - H, X + W, Y);
  else
    dst = Offset(Rect{}, X - W, Y, X, Y + H);
  RGBForeColor(&pen);
  RGBBackColor(&brush);
  // With srcOr the white pixels leave the target alone, so the padding around the text covers
  // nothing.
  CopyBits(turned, target, MakeRect(0, 0, W, H), dst, srcOr, nullptr);
  DisposeGWorld(turned);
  DisposeGWorld(source);
  // Disposing of a world can clear the current port, and the guard reads the canvas's state from
  // it, so the target is made current once more.
  SetGWorld(target, nullptr);
  return true;
}

// --- Graphics ----------------------------------------------------------------------------

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr) return;
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  RestoreOnExit restore{this};
  Rect r;
  GetLocalCanvasRect(r);
  ClipRect(r);
  int h = graphic->Height, w = graphic->Width;
  Rect dst = Offset(r, x, y, int64_t(x) + w, int64_t(y) + h);
  // CopyBits tints the picture with the port's colours. Black on white must be set first, or the
  // canvas's own colours would show in it.
  StColorState::Normalize();
  CopyBits(graphic->GetGWorldPtr(), GetQDPort(), MakeRect(0, 0, w, h), dst, srcCopy, nullptr);
}

void TCanvas::ClipDraw(TRect rect, TGraphic* graphic) {
  if (graphic == nullptr) return;
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  RestoreOnExit restore{this};
  int h = graphic->Height, w = graphic->Width;
  Rect src;
  // The source is the part of the graphic that fits the rectangle, taken from its top left. A
  // graphic of 80 by 30 in a rectangle of 50 by 40 gives 50 by 30, copied without scaling.
  SectRect(Offset(Rect{}, 0, 0, int64_t(rect.right) - rect.left, int64_t(rect.bottom) - rect.top),
           MakeRect(0, 0, w, h), src);
  Rect r;
  GetLocalCanvasRect(r);
  ClipRect(r);
  Rect dst = Offset(r, rect.left, rect.top, int64_t(rect.left) + src.Width(),
                    int64_t(rect.top) + src.Height());
  StColorState::Normalize();
  CopyBits(graphic->GetGWorldPtr(), GetQDPort(), src, dst, srcCopy, nullptr);
}

void TCanvas::StretchDraw(TRect rect, TGraphic* graphic) {
  if (graphic == nullptr) return;
  RGBColor pen, brush;
  if (!SetGraphicsState(&pen, &brush)) return;
  RestoreOnExit restore{this};
  Rect r;
  GetLocalCanvasRect(r);
  ClipRect(r);
  // The whole graphic goes into this rectangle, so it is scaled in each direction by itself: 80 by
  // 30 into 160 by 30 doubles just the width.
  Rect dst = Offset(r, rect.left, rect.top, rect.right, rect.bottom);
  StColorState::Normalize();
  CopyBits(graphic->GetGWorldPtr(), GetQDPort(),
           MakeRect(0, 0, graphic->Width, graphic->Height), dst, srcCopy, nullptr);
}
