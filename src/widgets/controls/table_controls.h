// What the controls over the layer's tables share (the list box, the tree view and the
// grids): type-ahead, the scroll bars kept inside a one-pixel border, the area the scroll
// bars and the border leave for the cells, scrolling the pixels already drawn, taking the
// focus, the one column that follows the frame's width, font metrics and the text helpers.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/qd_types.h"
#include "platform/text_traits.h"
#include "platform/types.h"

class CScrollBars;
class LCommander;
class LTableView;
class LView;
class TComponent;

// Keys typed within 60 ticks of each other gather, lower-cased, in a buffer of at most 49
// characters; a longer pause starts it again.
class CTypeAhead {
 public:
  static constexpr uint32_t kPauseTicks = 60;
  static constexpr int kMaxChars = 49;

  // The key typed at tick `when`; beyond the 49th character keys are dropped.
  void Add(uint8_t ch, uint32_t when);
  void Clear() { mLength = 0; mBuffer[0] = 0; }
  const char* Text() const { return mBuffer; }
  uint32_t LastTypeTime() const { return mLastTypeTime; }

  // The best of `count` candidate texts: the first that matches the whole buffer, or else
  // the last of those that match at least as many leading characters as the best before
  // them and are strictly closer at the first difference (the absolute difference of the
  // two characters there; a text that ends early compares its terminating NUL). The best
  // starts as `initial` with 0 characters matched and no closeness; the answer is
  // `initial` when no candidate beats that. A null text is no candidate.
  int BestMatch(int count, const std::function<const char*(int)>& textAt, int initial) const;

 private:
  char mBuffer[kMaxChars + 1] = {0};
  int mLength = 0;
  uint32_t mLastTypeTime = 0;
};

// Moves a view's scroll bars into (d = 1) or out of (d = -1) a one-pixel border drawn
// inside its frame: the horizontal bar by (d, -d), narrower by 2d, the vertical one by
// (-d, d), shorter by 2d.
void MoveScrollBarsForBorder(CScrollBars& bars, int32_t d);

// A table control's BorderStyle: any style other than 0 is 1. The bars move in or out
// with the border; true when it changed (the caller redraws).
bool ChangeTableBorder(CScrollBars& bars, int32_t& border, int32_t style);

// The local frame of a view less the scroll bars that show (the vertical one at the
// right, the horizontal one at the bottom, each the bar's width), inset by one pixel
// with a border.
Rect TableVisibleArea(const LView& view, const CScrollBars& bars, bool border);

// Text in the current port: font, size, face, mode and colour of a control's font; the
// justification it asks for comes back.
int16_t SetPortFontStyle(const ControlFontStyleRec& font);
// The port's fore colour half way to its back colour, for the text of a disabled control.
void DimTextColor();
// The first line of a text (up to a CR) in a box of the current port, clipped to it, with
// its baseline the font's ascent below the box's top: 0 (or -2) at the left, 1 centred,
// -1 at the right.
void DrawWithJustification(const char* text, int32_t length, const Rect& box, int16_t justification);

namespace UTableControl {

// Moves the pixels of what shows (inside the border, clear of the visible bars and a
// pixel beside each) by (-dh, -dv) and marks what that uncovers for drawing.
void ScrollBits(LView& view, const CScrollBars& bars, bool border, int32_t dh, int32_t dv);

// The focus: when the commander's super-commander is on duty, the control becomes the
// framework's active control and the target; else the super-commander's latent
// sub-commander. Nothing without a super-commander.
void SetFocus(LCommander* commander, TComponent* control);

// After the frame's width changed by dw: every column takes the width of column 1 plus dw.
void ResizeColumnsBy(LTableView& table, int16_t dw);

// The metrics of a font as text traits give it, measured in the current port, or in a
// scratch one when none is current.
FontInfo FontMetrics(const TextTraitsRecord& traits);

// A colour half way to white: text and lines of a disabled control.
RGBColor Dimmed(RGBColor colour);

}  // namespace UTableControl
