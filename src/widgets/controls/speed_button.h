// TSpeedButton: the tool-bar button. A sticky bevel button that shows one image cut from
// its glyph strip (NumGlyphs images side by side: 0 up, 1 disabled, 3 down; image 2 is
// never chosen), can stay down, and can belong to a group: the speed buttons of one super
// view with the same non-zero GroupIndex, of which at most one is down. A click on a
// button of group 0 does not keep it down; a click on a grouped button puts it down and
// the group's other one up; a click on the down one puts it up only with AllowAllUp.
#pragma once

#include <cstdint>

#include "platform/bevel_button.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/win_control.h"

class TSpeedButton;

#define KOVA_SPEED_PROPERTY(Class, Type)                      \
  class Class : public TProperty<Class, TSpeedButton, Type> { \
   public:                                                    \
    KOVA_PROPERTY_MEMBERS(Class)                              \
  };
KOVA_SPEED_PROPERTY(PropertyBtnAllowAllUp, bool)
KOVA_SPEED_PROPERTY(PropertyBtnDown, bool)
KOVA_SPEED_PROPERTY(PropertyBtnFlat, bool)
KOVA_SPEED_PROPERTY(PropertyBtnGroupIndex, int32_t)
KOVA_SPEED_PROPERTY(PropertyBtnGlyph, Graphics::TBitmap*)
KOVA_SPEED_PROPERTY(PropertyBtnNumGlyphs, int32_t)
KOVA_SPEED_PROPERTY(PropertyBtnLayout, int32_t)
KOVA_SPEED_PROPERTY(PropertyBtnTransparent, bool)
#undef KOVA_SPEED_PROPERTY

class TSpeedButton : public LBevelButton, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 23 x 22

  explicit TSpeedButton(TComponent* owner);
  TSpeedButton(SPaneInfo const& info, TComponent* owner);  // placed and sized by the caller
  explicit TSpeedButton(LStream* stream);
  ~TSpeedButton() override;  // disposes of the icons and the glyph

  PropertyBtnAllowAllUp AllowAllUp{this};
  PropertyBtnDown Down{this};
  PropertyBtnFlat Flat{this};
  PropertyBtnGroupIndex GroupIndex{this};
  PropertyBtnGlyph Glyph{this};
  PropertyBtnNumGlyphs NumGlyphs{this};
  // 0 title right of the glyph, 1 left of it, 2 below it, 3 above it.
  PropertyBtnLayout Layout{this};
  PropertyBtnTransparent Transparent{this};

  void FontChanged() override;
  virtual bool GetProperty_AllowAllUp() { return mAllowAllUp; }
  // Also copied into every other speed button of the group.
  virtual bool SetProperty_AllowAllUp(bool allow);
  virtual bool GetProperty_Down() { return GetValue() != 0; }
  virtual bool SetProperty_Down(bool down);
  virtual bool GetProperty_Flat() { return mFlat; }
  virtual bool SetProperty_Flat(bool flat);
  virtual int32_t GetProperty_GroupIndex() { return mGroupIndex; }
  // A down button joining a group puts the group's other buttons up.
  virtual int32_t SetProperty_GroupIndex(int32_t group);
  virtual Graphics::TBitmap* GetProperty_Glyph() { return mGlyph; }
  // Copies the bitmap (nothing for none) and cuts the images from it again.
  virtual Graphics::TBitmap* SetProperty_Glyph(Graphics::TBitmap* glyph);
  virtual int32_t GetProperty_NumGlyphs() { return mNumGlyphs; }
  virtual int32_t SetProperty_NumGlyphs(int32_t count);  // 1 to 4; other counts are ignored
  virtual int32_t GetProperty_Layout();
  virtual int32_t SetProperty_Layout(int32_t layout);
  virtual bool GetProperty_Transparent() { return mTransparent; }
  virtual bool SetProperty_Transparent(bool transparent);
  virtual void InitSpeedButton();
  // Cuts the icons from the glyph strip again and shows the current one.
  virtual void UpdateImages();
  // Shows image `index` (0 to 3) when it exists; others are ignored.
  virtual void SetGlyphIndex(int32_t index);

  int32_t GetGlyphIndex() const { return mGlyphIndex; }
  CIconHandle GetIcon(int index) const { return index >= 0 && index < 4 ? mIcons[index] : nullptr; }

  // The group rule: a button put down puts the group's other buttons up.
  void SetValue(int32_t value) override;
  void Draw(QRegion const* region) override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void HotSpotResult(int16_t part) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;

 private:
  int32_t StateGlyphIndex(bool down) const;
  // The other speed buttons of the same super view with the same group number.
  template <class F>
  void ForEachOtherInGroup(F f);

  Graphics::TBitmap* mGlyph = nullptr;
  int32_t mGlyphIndex = 0;
  CIconHandle mIcons[4] = {};
  int32_t mNumGlyphs = 1;
  int32_t mGroupIndex = 0;
  bool mAllowAllUp = false;
  bool mFlat = false;
  bool mTransparent = false;
};

KOVA_PROPERTY_ACCESS(PropertyBtnAllowAllUp, AllowAllUp)
KOVA_PROPERTY_ACCESS(PropertyBtnDown, Down)
KOVA_PROPERTY_ACCESS(PropertyBtnFlat, Flat)
KOVA_PROPERTY_ACCESS(PropertyBtnGroupIndex, GroupIndex)
KOVA_PROPERTY_ACCESS(PropertyBtnGlyph, Glyph)
KOVA_PROPERTY_ACCESS(PropertyBtnNumGlyphs, NumGlyphs)
KOVA_PROPERTY_ACCESS(PropertyBtnLayout, Layout)
KOVA_PROPERTY_ACCESS(PropertyBtnTransparent, Transparent)
