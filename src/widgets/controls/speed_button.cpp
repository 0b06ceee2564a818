/*
 * Keeps a bevel button's value, the image it shows and the values of its group in step. Clicks and
 * the Down property both end in SetValue, which picks the image for the new state, passes the
 * value to the base class and then puts the group's other buttons up. The images are icons cut
 * from a bitmap the button owns, and they are cut again whenever the bitmap or the image count
 * changes. Group members are found among the super view's subpanes at each use, so no list of them
 * has to be maintained.
 */
#include "widgets/controls/speed_button.h"

#include <vector>

#include "platform/view.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/standard_pane.h"

namespace {

// The bevel of a speed button: normal bevel, title below its glyph, flush left 4 pixels in.
SBevelButtonInfo SpeedBevel() {
  SBevelButtonInfo info;
  info.bevelKind = kControlBevelButtonNormalBevelProc;
  // Holds only during construction: InitSpeedButton switches the behaviour to sticky.
  info.behavior = kControlBehaviorPushbutton;
  info.titlePlacement = kControlBevelButtonPlaceBelowGraphic;
  info.titleAlignment = kControlBevelButtonAlignTextFlushLeft;
  info.titleOffset = 4;
  info.graphicAlignment = 0;
  return info;
}

constexpr int32_t kGlyphUp = 0;
constexpr int32_t kGlyphDisabled = 1;
constexpr int32_t kGlyphDown = 3;

}  // namespace

SPaneInfo const TSpeedButton::sDefaultPaneInfo = StandardPaneInfo(23, 22);

TSpeedButton::TSpeedButton(TComponent* owner) : TSpeedButton(sDefaultPaneInfo, owner) {}

TSpeedButton::TSpeedButton(SPaneInfo const& info, TComponent* owner)
    : LBevelButton(info, msg_Nothing, SpeedBevel()), TWinControl(static_cast<LBevelButton*>(this), owner) {
  InitSpeedButton();
}

TSpeedButton::TSpeedButton(LStream* stream)
    : LBevelButton(stream), TWinControl(stream, static_cast<LBevelButton*>(this)) {
  InitSpeedButton();
}

TSpeedButton::~TSpeedButton() {
  // The control is given empty content first, so that it no longer refers to an icon when the
  // icons are disposed of.
  SetContentInfo(ControlButtonContentInfo{});
  for (CIconHandle& icon : mIcons) {
    DisposeCIcon(icon);
    icon = nullptr;
  }
  delete mGlyph;
}

void TSpeedButton::InitSpeedButton() {
  mMacObjectHandle = static_cast<LControlPane*>(this);
  // Both construction paths come here after the member initialisers have set the pointer to null,
  // so the bitmap exists before a property can use it.
  if (mGlyph == nullptr) mGlyph = new Graphics::TBitmap(16);
  mNumGlyphs = 1;
  mGroupIndex = 0;
  SetBehavior(kControlBehaviorSticky);
  mAllowAllUp = mFlat = mTransparent = false;
  for (CIconHandle& icon : mIcons) icon = nullptr;
  mGlyphIndex = StateGlyphIndex(GetValue() != 0);
}

int32_t TSpeedButton::StateGlyphIndex(bool down) const {
  // Disabled wins over down: a disabled button that is down shows image 1, not 3.
  if (!IsEnabled()) return kGlyphDisabled;
  return down ? kGlyphDown : kGlyphUp;
}

template <class F>
void TSpeedButton::ForEachOtherInGroup(F f) {
  LView* super = GetSuperView();
  if (super == nullptr) return;
  // The loop runs over its own copy of the list, so a callback that alters the view's subpanes
  // does not disturb the iteration.
  std::vector<LPane*> panes = super->GetSubPanes();
  for (LPane* pane : panes) {
    auto* other = dynamic_cast<TSpeedButton*>(pane);
    if (other != nullptr && other != this && other->mGroupIndex == mGroupIndex) f(other);
  }
}

// ---------------------------------------------------------------------------------------
// Images.

void TSpeedButton::SetGlyphIndex(int32_t index) {
  if (index < 0 || index > 3) return;
  // The index is remembered even when no such icon exists, so UpdateImages can show it once it has
  // been cut. Until then the content stays: with a single image, putting the button down chooses
  // 3, finds no icon and leaves image 0 showing.
  mGlyphIndex = index;
  if (mIcons[index] != nullptr)
    SetContentInfo(ControlButtonContentInfo{kControlContentCIconHandle, 0, mIcons[index]});
}

void TSpeedButton::UpdateImages() {
  // Detaches the current icon before the loop disposes of it; SetGlyphIndex below attaches its
  // replacement.
  SetContentInfo(ControlButtonContentInfo{});
  for (CIconHandle& icon : mIcons) {
    DisposeCIcon(icon);
    icon = nullptr;
  }
  for (int i = 0; i < mNumGlyphs; ++i) mIcons[i] = mGlyph->CreateColourIcon(i, mNumGlyphs);
  SetGlyphIndex(mGlyphIndex);
}

void TSpeedButton::EnableSelf() { SetGlyphIndex(StateGlyphIndex(GetValue() != 0)); }
void TSpeedButton::DisableSelf() { SetGlyphIndex(kGlyphDisabled); }
void TSpeedButton::ActivateSelf() { SetGlyphIndex(StateGlyphIndex(GetValue() != 0)); }
void TSpeedButton::DeactivateSelf() { SetGlyphIndex(StateGlyphIndex(GetValue() != 0)); }

void TSpeedButton::FontChanged() {
  TFont* font = Font;
  if (font != nullptr) SetFontStyle(*font->GetFontStyle());
  Refresh();
}

// ---------------------------------------------------------------------------------------
// Value and group.

void TSpeedButton::SetValue(int32_t value) {
  // An unchanged value still reaches the base class but skips the image and group work.
  // SetProperty_GroupIndex has to allow for this.
  if (value == GetValue()) {
    LBevelButton::SetValue(value);
    return;
  }
  SetGlyphIndex(StateGlyphIndex(value != 0));
  LBevelButton::SetValue(value);
  // The others receive 0, which never enters this branch, so the calls do not cascade. In group 5
  // with A down, putting B down shows B's image 3, then sets A to 0 and A's image to 0.
  if (value == 1 && mGroupIndex != 0) ForEachOtherInGroup([](TSpeedButton* other) { other->SetValue(0); });
}

void TSpeedButton::HotSpotResult(int16_t) {
  if (mGroupIndex == 0) {
    // An ungrouped button has its present value set again, so the click does not latch it, and the
    // value message goes out with that value. A grouped button takes the branches below, where a
    // click on the down button does nothing unless all may be up.
    SetValue(GetValue());
    if (mValueMessage != msg_Nothing) {
      int32_t value = GetValue();
      BroadcastMessage(mValueMessage, &value);
    }
  } else if (GetValue() == 0) {
    SetValue(1);
  } else if (mAllowAllUp) {
    SetValue(0);
  }
}

bool TSpeedButton::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LBevelButton::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

void TSpeedButton::Draw(QRegion const* region) {
  LBevelButton::Draw(region);
  EvtPaint();
}

// ---------------------------------------------------------------------------------------
// Properties.

bool TSpeedButton::SetProperty_Down(bool down) {
  SetValue(down ? 1 : 0);
  return down;
}

bool TSpeedButton::SetProperty_AllowAllUp(bool allow) {
  mAllowAllUp = allow;
  ForEachOtherInGroup([allow](TSpeedButton* other) { other->mAllowAllUp = allow; });
  return allow;
}

int32_t TSpeedButton::SetProperty_GroupIndex(int32_t group) {
  mGroupIndex = group;
  // The value goes to 0 and back to 1 because setting 1 on a button already at 1 returns early in
  // SetValue and would leave the new group's other buttons down. The new group number must already
  // be stored, since the search for the others compares against it.
  if (group != 0 && GetValue() == 1) {
    SetValue(0);
    SetValue(1);
  }
  return group;
}

Graphics::TBitmap* TSpeedButton::SetProperty_Glyph(Graphics::TBitmap* glyph) {
  if (glyph != nullptr) mGlyph->Assign(glyph);
  // Runs for a null glyph too: the bitmap is kept and its icons are cut afresh.
  UpdateImages();
  return glyph;
}

int32_t TSpeedButton::SetProperty_NumGlyphs(int32_t count) {
  // A refused count returns the one in force, so the icon loop never passes the four slots.
  if (count < 1 || count > 4) return mNumGlyphs;
  mNumGlyphs = count;
  UpdateImages();
  return count;
}

int32_t TSpeedButton::GetProperty_Layout() {
  switch (GetTextPlacement()) {
    case kControlBevelButtonPlaceBelowGraphic: return 2;
    case kControlBevelButtonPlaceAboveGraphic: return 3;
    case kControlBevelButtonPlaceToLeftOfGraphic: return 1;
    default: return 0;
  }
}

int32_t TSpeedButton::SetProperty_Layout(int32_t layout) {
  SetGraphicAlignment(0);
  // The placement constants run one ahead of the layout numbers: layout 2 becomes 3, title below,
  // which GetProperty_Layout turns back into 2. A layout outside 0 to 3 leaves the placement
  // alone, though the graphic alignment has been reset by then.
  if (layout >= 0 && layout <= 3) SetTextPlacement(int16_t(layout + 1));
  return layout;
}

bool TSpeedButton::SetProperty_Flat(bool flat) { return mFlat = flat; }
bool TSpeedButton::SetProperty_Transparent(bool transparent) { return mTransparent = transparent; }
