/*
 * Holds a font as a toolbox style record plus the family's name and turns property reads and
 * writes into changes of that pair. The record's font number and the name describe the same
 * family, so code that sets one sets the other. The property setters compare with the stored value
 * first and return quietly when nothing changes; otherwise they store and then tell the owner, by
 * the colour, size or style call or by the general one for a new family or a whole font. A size of
 * 0 stays in the record until the size is first asked for, when it is measured.
 */
#include "widgets/controls/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fonts.h"
#include "platform/quickdraw.h"

namespace {

AnsiString FontNameOf(int16_t number) {
  // Room for the longest Pascal string: a length byte and 255 characters.
  unsigned char name[256];
  GetFontName(number, name);
  return AnsiString(name);
}

}  // namespace

TFont::TFont() { SetFontRecord(0, false); }

// No notification here: CFontOwner builds its font while it is itself under construction, when a
// virtual call would reach only CFontOwner's own empty handlers.
TFont::TFont(CFontOwner* owner, short traitsID) : mOwner(owner) { SetFontRecord(traitsID, false); }

TFont::TFont(CFontOwner* owner, TFont* other) : mOwner(owner) {
  if (other != nullptr) {
    mStyle = other->mStyle;
    mName = other->mName;
  } else {
    SetFontRecord(0, false);
  }
}

TFont& TFont::operator=(TFont const& other) {
  Assign(&other);
  return *this;
}

void TFont::NotifyChanged() {
  if (mOwner) mOwner->FontChanged();
}
void TFont::NotifyColour() {
  if (mOwner) mOwner->FontColourChanged();
}
void TFont::NotifySize() {
  if (mOwner) mOwner->FontSizeChanged();
}
void TFont::NotifyStyle() {
  if (mOwner) mOwner->FontStyleChanged();
}

void TFont::SetFontRecord(short traitsID, bool notify) {
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, traitsID);
  // Starting from an empty record drops whatever the earlier font had set.
  mStyle = ControlFontStyleRec{};
  mStyle.flags = kFontStyleFlags;
  mStyle.font = traits.fontNumber;
  mStyle.size = traits.size;
  mStyle.style = traits.style;
  mStyle.mode = traits.mode;
  mStyle.just = traits.justification;
  mStyle.foreColor = traits.color;
  // A name in the traits wins; without one the name is looked up from the number.
  if (!traits.fontName.empty())
    mName = AnsiString(traits.fontName.data(), int(traits.fontName.size()));
  else
    mName = FontNameOf(traits.fontNumber);
  if (notify) NotifyChanged();
}

void TFont::Assign(TFont const* font) {
  if (font == nullptr || font == this) return;
  // An equal font raises no event, so owners are not told of assignments that change nothing.
  if (font->mStyle == mStyle && font->mName == mName && font->Angle == Angle) return;
  mStyle = font->mStyle;
  mName = font->mName;
  Angle = font->Angle;
  NotifyChanged();
}

void TFont::Assign(TTextAttributes const* attributes) {
  if (attributes == nullptr) return;
  int16_t number = 0, size = 0, style = 0;
  RGBColor colour;
  attributes->GetSelectionEndStyle(number, size, style, colour);
  // The selection gives no mode or justification, so these fall back to the record's defaults, and
  // the angle to horizontal.
  mStyle = ControlFontStyleRec{};
  mStyle.flags = kFontStyleFlags;
  mStyle.font = number;
  mStyle.size = size;
  mStyle.style = style;
  mStyle.foreColor = colour;
  mName = FontNameOf(number);
  Angle = 0;
  NotifyChanged();
}

TColor TFont::GetProperty_FontColor() { return ConvertToWindowsColour(mStyle.foreColor); }

TColor TFont::SetProperty_FontColor(TColor colour) {
  RGBColor c = ConvertToMacColour(colour);
  // Compared after conversion, so two TColor values that give the same RGB count as no change.
  if (c == mStyle.foreColor) return colour;
  mStyle.foreColor = c;
  NotifyColour();
  return colour;
}

int TFont::GetProperty_FontHeight() { return GetProperty_FontSize(); }

int TFont::SetProperty_FontHeight(int height) {
  // The sign is dropped: heights of -12 and 12 both store size 12.
  int size = std::abs(height);
  if (int16_t(size) != mStyle.size) {
    mStyle.size = int16_t(size);
    NotifySize();
  }
  return size;
}

int TFont::GetProperty_FontSize() {
  if (mStyle.size == 0) {
    // The family's default size: the line height of the font drawn at size 0, measured
    // once and kept.
    StGWorldSaver portSaver;
    GWorldPtr scratch = nullptr;
    // Measuring needs a port. With none current, a one-pixel offscreen world serves; if it cannot
    // be made the answer is 0 and the stored size stays 0, so the next call tries again.
    if (GetQDPort() == nullptr) {
      if (NewGWorld(&scratch, 32, MakeRect(0, 0, 1, 1)) != noErr) return 0;
      SetGWorld(scratch, nullptr);
    }
    FontInfo info;
    {
      // The inner block ends before the scratch world goes, so both savers restore their state
      // while its port still exists.
      StTextState textSaver;
      StColorState colourSaver;
      TextFont(mStyle.font);
      TextSize(0);
      TextFace(mStyle.style);
      TextMode(mStyle.mode);
      GetFontInfo(&info);
    }
    if (scratch != nullptr) {
      SetGWorld(nullptr, nullptr);
      DisposeGWorld(scratch);
    }
    // Ascent 12, descent 3 and leading 1 give size 16. The owner is not told, since this is a
    // read.
    mStyle.size = int16_t(info.ascent + info.descent + info.leading);
  }
  return mStyle.size;
}

int TFont::SetProperty_FontSize(int size) {
  if (int16_t(size) == mStyle.size) return mStyle.size;
  mStyle.size = int16_t(size);
  NotifySize();
  return mStyle.size;
}

int TFont::GetProperty_FontStyle() { return mStyle.style; }

int TFont::SetProperty_FontStyle(int style) {
  if (int16_t(style) == mStyle.style) return mStyle.style;
  mStyle.style = int16_t(style);
  NotifyStyle();
  return mStyle.style;
}

AnsiString const& TFont::GetProperty_FontName() { return mName; }

AnsiString const& TFont::SetProperty_FontName(AnsiString const& name) {
  if (name == mName) return mName;
  unsigned char pascal[256];
  int length = std::min(name.Length(), 255);
  pascal[0] = uint8_t(length);
  std::memcpy(pascal + 1, name.c_str(), size_t(length));
  int16_t number = 0;
  GetFNum(pascal, &number);
  if (number == 0) return mName;  // a family nobody knows: unchanged
  mStyle.font = number;
  // Stores the name as it was looked up, cut to 255 characters.
  mName = AnsiString(reinterpret_cast<char const*>(pascal + 1), length);
  NotifyChanged();
  return mName;
}

// The reverse of SetFontRecord. The size goes out as stored, so a 0 not yet measured stays 0.
void TFont::MakeTextTraitsRecord(TextTraitsRecord& record) const {
  record.size = mStyle.size;
  record.style = mStyle.style;
  record.justification = mStyle.just;
  record.mode = mStyle.mode;
  record.color = mStyle.foreColor;
  record.fontNumber = mStyle.font;
  std::string name(mName.c_str(), size_t(std::min(mName.Length(), 255)));
  record.fontName = name;
}

// ---------------------------------------------------------------------------------------

CFontOwner::CFontOwner() : mFont(this, short(0)) {}

TFont* CFontOwner::GetProperty_Font() { return &mFont; }

// The owner keeps its one TFont object and takes over the attributes, so pointers to that font
// stay valid.
TFont* CFontOwner::SetProperty_Font(TFont const& font) {
  mFont.Assign(&font);
  return &mFont;
}
