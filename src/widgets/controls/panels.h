// Plain panes that draw themselves: TBevel ('TBEV'), a framed box or a two-tone line that
// groups or separates controls; TPanel ('PANL'), a container with an optional etched
// border that aligns its children and is a tab group of its own members; VColourButton
// ('VCOL'), a swatch of the control's colour that reports clicks.
//
// All three draw in white and mid grey: a raised look is white first (top and left),
// grey second; a lowered look the other way round.
#pragma once

#include <cstdint>

#include "platform/view.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/win_control.h"

class TBevel;

class PropertyBevelShape : public TProperty<PropertyBevelShape, TBevel, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyBevelShape)
};
class PropertyBevelStyle : public TProperty<PropertyBevelStyle, TBevel, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyBevelStyle)
};

// Bevel shapes; any other value draws nothing.
enum : int16_t {
  bsBox = 0,
  bsFrame = 1,
  bsTopLine = 2,
  bsBottomLine = 3,
  bsLeftLine = 4,
  bsRightLine = 5,
};
// Bevel styles: 1 raised, any other value lowered.
enum : int16_t { bsLowered = 0, bsRaised = 1 };

class TBevel : public LPane, public TWinControl {
 public:
  static constexpr ClassIDT class_ID = FourCC("TBEV");
  static SPaneInfo const sDefaultPaneInfo;  // 100 x 100

  explicit TBevel(TComponent* owner);
  // The pane's data, the component name, then the shape and the style code (16 bits
  // each); the resource codes the styles the other way round: code 1 is lowered, any
  // other code raised.
  explicit TBevel(LStream* stream);

  PropertyBevelShape Shape{this};
  PropertyBevelStyle Style{this};

  virtual int GetProperty_Shape() { return mShape; }
  // Stored as 16 bits; the super view is redrawn.
  virtual int SetProperty_Shape(int shape);
  virtual int GetProperty_Style() { return mStyle; }
  virtual int SetProperty_Style(int style);

  void Draw(QRegion const* region) override;
  void DrawSelf() override;

 private:
  int16_t mShape = bsBox;
  int16_t mStyle = bsLowered;
};

class TPanel : public LView, public TWinControl, public CAligner, public CTabGroup, public BorderStyleOwner {
 public:
  static constexpr ClassIDT class_ID = FourCC("PANL");

  // The view's data and the component name; the border on, and Tab enters the panel.
  explicit TPanel(LStream* stream);

  PropertyControlBorderStyle BorderStyle{this};

  int32_t GetProperty_BorderStyle() override { return mBorder; }
  // Any value other than 0 is 1.
  int32_t SetProperty_BorderStyle(int32_t style) override;

  void Draw(QRegion const* region) override;
  void DrawSelf() override;

 private:
  int32_t mBorder = 1;
};

class VColourButton : public LPane, public TWinControl {
 public:
  static constexpr ClassIDT class_ID = FourCC("VCOL");

  explicit VColourButton(LStream* stream);  // the pane's data and the component name

  void Draw(QRegion const* region) override;
  void DrawSelf() override;
  // A release that reaches the swatch itself clicks it when it is enabled. Inside a form
  // the form's own mouse-up handling raises the click, so the swatch leaves it to the form
  // (the click is raised once).
  void EventMouseUp(EventRecord const& event) override;
};

KOVA_PROPERTY_ACCESS(PropertyBevelShape, Shape)
KOVA_PROPERTY_ACCESS(PropertyBevelStyle, Style)
