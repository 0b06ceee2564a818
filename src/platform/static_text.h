// The static text pane and the text group box, the layer's plain-text controls, and the
// text drawing calls that go with them.
//
// Static text is a control pane whose title is its text; it takes no clicks. It is drawn
// with the style's item text in the font of its text traits (as its font style overrides
// them), word-wrapped within its frame, by the traits' justification and in their colour,
// dimmed while the pane is inactive or disabled.
//
// The text group box is a view framed with the style's group box, its title in the top
// edge in the font of its text traits; a primary box has the full frame, a secondary one
// the flat frame.
#pragma once

#include <string>

#include "platform/control_pane.h"
#include "platform/view.h"

class LStaticText : public LControlPane {
 public:
  LStaticText(const SPaneInfo& pane, const std::string& text = {}, ResIDT textTraitsID = 0);
  explicit LStaticText(LStream* stream);  // the control pane's data

  int16_t FindHotSpot(Point) const override { return 0; }
  void DrawSelf() override;
};

class LTextGroupBox : public LView {
 public:
  LTextGroupBox(const SPaneInfo& pane, const SViewInfo& view, bool primary = true,
                ResIDT textTraitsID = 0, const std::string& title = {});
  // The view's data, then: primary (one byte), text traits id (int16), title
  // (length-prefixed).
  explicit LTextGroupBox(LStream* stream);

  std::string GetDescriptor() const override { return mTitle; }
  void SetDescriptor(const std::string& title) override;  // cut to 255 bytes; refreshes
  ResIDT GetTextTraitsID() const { return mTextTraitsID; }
  virtual void SetTextTraitsID(ResIDT id);
  bool IsPrimary() const { return mPrimary; }

  void DrawSelf() override;

 private:
  std::string mTitle;
  ResIDT mTextTraitsID = 0;
  bool mPrimary = true;
};

// The Appearance's colour of text drawn in a control: black while the control is active
// and enabled, a dimmed grey otherwise.
RGBColor GetEmbeddedTextColor(bool activeAndEnabled);

namespace UTextDrawing {
// Draws text into a rectangle of the current port in its font: lines end at each carriage
// return; with `wrap`, a line too wide for the rectangle breaks after its last blank or
// tab that fits (a word wider than the rectangle breaks where it no longer fits); each
// line is placed by the justification (0 flush left, 1 centred, -1 flush right) and lines
// below the rectangle are not drawn. Drawing is cut to the rectangle.
void DrawWithJustification(const char* text, int32_t length, const Rect& rect, int16_t justification,
                           bool wrap);
// The colour half way to the back colour of the current port.
void DimTextColor(RGBColor& colour);
}  // namespace UTextDrawing
