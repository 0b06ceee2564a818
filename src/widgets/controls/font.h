// Fonts of controls and canvases: TFont keeps family, size, style, colour, text mode and
// justification in the form a toolbox control takes, and tells its owner, a CFontOwner,
// of every change.
#pragma once

#include <cstdint>

#include "platform/text_traits.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/core/component.h"

class TFont;
class CFontOwner;

// The attributes object of a rich-edit control: it gives the font of the character before
// the end of its view's selection (at position 0 when the selection ends at 0).
class TTextAttributes : public TPersistent {
 public:
  virtual void GetSelectionEndStyle(int16_t& font, int16_t& size, int16_t& style,
                                    RGBColor& colour) const = 0;
};

class PropertyFontColor : public TProperty<PropertyFontColor, TFont, TColor> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyFontColor)
};
class PropertyFontHeight : public TProperty<PropertyFontHeight, TFont, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyFontHeight)
};
class PropertyFontName
    : public TProperty<PropertyFontName, TFont, AnsiString const&, AnsiString> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyFontName)
  char const* c_str() const;
};
class PropertyFontSize : public TProperty<PropertyFontSize, TFont, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyFontSize)
};
class PropertyFontStyle : public TProperty<PropertyFontStyle, TFont, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyFontStyle)
};

// The flags of every font: font, face, size, fore colour, mode and justification.
inline constexpr int16_t kFontStyleFlags = 111;

class TFont : public TPersistent {
 public:
  TFont();                                      // text traits 0, no owner
  TFont(CFontOwner* owner, short traitsID);     // no notification
  TFont(CFontOwner* owner, TFont* other);       // a copy of the other's font; no notification
  TFont(TFont const&) = delete;
  TFont& operator=(TFont const& other);         // Assign
  ~TFont() override = default;

  PropertyFontColor Color{this};
  PropertyFontHeight Height{this};
  PropertyFontName Name{this};
  PropertyFontSize Size{this};
  PropertyFontStyle Style{this};
  // The direction text is drawn in, tenths of a degree counter-clockwise (0 horizontal).
  int32_t Angle = 0;

  virtual void Assign(TFont const* font);
  virtual void Assign(TTextAttributes const* attributes);
  virtual TColor GetProperty_FontColor();
  virtual TColor SetProperty_FontColor(TColor colour);
  virtual int GetProperty_FontHeight();
  virtual int SetProperty_FontHeight(int height);
  virtual int GetProperty_FontSize();
  virtual int SetProperty_FontSize(int size);
  virtual int GetProperty_FontStyle();
  virtual int SetProperty_FontStyle(int style);
  virtual AnsiString const& GetProperty_FontName();
  virtual AnsiString const& SetProperty_FontName(AnsiString const& name);

  // Loads a text traits set (0: the system font).
  void SetFontRecord(short traitsID, bool notify);
  ControlFontStyleRec* GetFontStyle() { return &mStyle; }
  const ControlFontStyleRec& FontStyleRecord() const { return mStyle; }
  void MakeTextTraitsRecord(TextTraitsRecord& record) const;
  CFontOwner* GetFontOwner() const { return mOwner; }

 private:
  void NotifyChanged();
  void NotifyColour();
  void NotifySize();
  void NotifyStyle();

  ControlFontStyleRec mStyle;
  AnsiString mName;
  CFontOwner* mOwner = nullptr;
};

KOVA_PROPERTY_ACCESS(PropertyFontColor, FontColor)
KOVA_PROPERTY_ACCESS(PropertyFontHeight, FontHeight)
KOVA_PROPERTY_ACCESS(PropertyFontName, FontName)
KOVA_PROPERTY_ACCESS(PropertyFontSize, FontSize)
KOVA_PROPERTY_ACCESS(PropertyFontStyle, FontStyle)

inline char const* PropertyFontName::c_str() const {
  return PropertyOwnerObject()->GetProperty_FontName().c_str();
}

// The owner of one font, told of each change.
class CFontOwner {
 public:
  CFontOwner();
  CFontOwner(CFontOwner const&) = delete;
  CFontOwner& operator=(CFontOwner const&) = delete;
  virtual ~CFontOwner() = default;

  virtual void FontChanged() {}
  virtual void FontColourChanged() {}
  virtual void FontSizeChanged() {}
  virtual void FontStyleChanged() {}
  virtual TFont* GetProperty_Font();
  virtual TFont* SetProperty_Font(TFont const& font);

 protected:
  TFont mFont;
};

// The Font property of a font owner: reads as the owner's font, assignment copies the
// given font's attributes into it.
class PropertyFont {
 public:
  explicit PropertyFont(CFontOwner* owner) : mOwner(owner) {}
  PropertyFont(PropertyFont const&) = delete;
  TFont* operator=(TFont const& font) { return mOwner->SetProperty_Font(font); }
  TFont* operator=(PropertyFont const& other) {
    return mOwner->SetProperty_Font(*other.mOwner->GetProperty_Font());
  }
  operator TFont*() const { return mOwner->GetProperty_Font(); }
  TFont* operator->() const { return mOwner->GetProperty_Font(); }

 private:
  CFontOwner* mOwner;
};
