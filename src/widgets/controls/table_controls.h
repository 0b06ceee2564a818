// What the framework's table controls (the list box, the tree view) share: the area their
// rows show in beside the scroll bars and the border, the border's effect on the bars,
// scrolling the pixels already drawn, taking the focus, resizing the one column with the
// frame, the dimmed colour of a disabled control, and type-ahead.
#pragma once

#include <cstdint>

#include "platform/qd_types.h"
#include "platform/text_traits.h"

class CScrollBars;
class LCommander;
class LTableView;
class LView;
class TComponent;

namespace UTableControl {

// The local frame less the width of each visible scroll bar (the vertical one at the
// right, the horizontal one at the bottom), inset by one pixel with a border.
Rect VisibleArea(const LView& view, const CScrollBars& bars, bool border);

// After the border changed by d (1 on, -1 off): the horizontal bar moves by (d, -d) and
// narrows by 2d, the vertical one by (-d, d) and shortens by 2d, so both stay inside a
// one-pixel border.
void FitBarsToBorder(CScrollBars& bars, int32_t d);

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

// Type-ahead: the keys typed within 60 ticks of each other, lower-cased, at most 49; the
// item that matches the most leading characters wins, the closest at the first mismatch
// among those that match as far.
class CTypeAhead {
 public:
  static constexpr uint32_t kPauseTicks = 60;
  static constexpr int kCapacity = 49;

  // A key typed at tick `when`: after a pause of more than 60 ticks (an unsigned
  // difference) the buffer starts again; a character beyond the 49th is dropped.
  void Type(uint8_t c, uint32_t when);
  // How far an item's text matches: the count of equal leading characters (the buffer's
  // against the text's lower-cased), and the distance of the two characters at the first
  // difference (a text that ends early compares its end as 0), 0 when all matched.
  void Compare(const char* text, int& matched, int& distance) const;
  // Whether a candidate with these scores beats the best so far (which it then becomes):
  // it matches at least as far and is strictly closer.
  static bool Beats(int matched, int distance, int bestMatched, int bestDistance) {
    return matched >= bestMatched && distance < bestDistance;
  }
  static constexpr int kNoDistance = 9999999;  // the distance the best starts with

  const char* Buffer() const { return mBuffer; }
  uint32_t LastTypeTime() const { return mLastTypeTime; }
  void Clear();

 private:
  char mBuffer[kCapacity + 1] = {};
  int mLength = 0;
  uint32_t mLastTypeTime = 0;
};
