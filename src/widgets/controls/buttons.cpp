/*
 * Joins the layer's check box and radio button panes to the framework's control interface: Checked
 * is the pane's value, painting ends in the control's paint event, and a tracked click is reported
 * to the form once the base class has finished with it. Two font records are kept in step, the
 * pane's and the canvas's: SetTextTraitsID feeds both, while FontChanged hands the control's Font
 * to the pane. A radio button also fits its frame to its caption, and a grouped one switches its
 * siblings off when it goes on.
 */
#include "widgets/controls/buttons.h"

#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/standard_pane.h"

namespace {

void ApplyFont(LControlPane& pane, TControl& control) {
  TFont* font = control.Font;
  if (font != nullptr) pane.SetFontStyle(*font->GetFontStyle());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TCheckBox

SPaneInfo const TCheckBox::sDefaultPaneInfo = StandardPaneInfo(100, 18);

TCheckBox::TCheckBox(TComponent* owner)
    : LCheckBox(sDefaultPaneInfo, msg_Nothing, 0), TWinControl(static_cast<LCheckBox*>(this), owner) {
  // The cast picks the LControlPane base: with several bases its address can differ from that of
  // the whole object.
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

TCheckBox::TCheckBox(LStream* stream) : LCheckBox(stream), TWinControl(stream, static_cast<LCheckBox*>(this)) {
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

bool TCheckBox::GetProperty_Checked() { return GetValue() != 0; }

bool TCheckBox::SetProperty_Checked(bool checked) {
  SetValue(checked ? 1 : 0);
  return checked;
}

void TCheckBox::Draw(QRegion const* region) {
  LCheckBox::Draw(region);
  EvtPaint();
}

bool TCheckBox::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LCheckBox::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

void TCheckBox::SetTextTraitsID(ResIDT id) {
  LCheckBox::SetTextTraitsID(id);
  static_cast<TCanvas*>(Canvas)->SetTextTraits(id);
}

void TCheckBox::FontChanged() { ApplyFont(*this, *this); }

// ---------------------------------------------------------------------------------------
// TRadioButton

SPaneInfo const TRadioButton::sDefaultPaneInfo = StandardPaneInfo(115, 18);

TRadioButton::TRadioButton(TComponent* owner)
    : LRadioButton(sDefaultPaneInfo, msg_Nothing, 0),
      TWinControl(static_cast<LRadioButton*>(this), owner) {
  static_cast<TCanvas*>(Canvas)->SetTextTraits(GetTextTraitsID());
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

TRadioButton::TRadioButton(LStream* stream)
    : LRadioButton(stream), TWinControl(stream, static_cast<LRadioButton*>(this)) {
  static_cast<TCanvas*>(Canvas)->SetTextTraits(GetTextTraitsID());
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

bool TRadioButton::GetProperty_Checked() { return GetValue() != 0; }

bool TRadioButton::SetProperty_Checked(bool checked) {
  SetValue(checked ? 1 : 0);
  return checked;
}

AnsiString const& TRadioButton::SetProperty_Caption(AnsiString const& caption) {
  // The caption must be stored first, since ResizeControl reads it back through
  // GetProperty_Caption.
  AnsiString const& stored = TControl::SetProperty_Caption(caption);
  ResizeControl();
  return stored;
}

void TRadioButton::ResizeControl() {
  // Measured in the window's port, or in a scratch port while the control has no window.
  StGWorldSaver portSaver;
  if (!FocusDraw()) {
    static LPort scratch(1, 1, 32);
    SetPort(&scratch);
  }
  // These savers come after the port is chosen, so they keep that port's state and put it back
  // before portSaver returns to the caller's port.
  StTextState textState;
  StColorState colourState;
  TextTraitsRecord traits;
  TFont* font = Font;
  if (font != nullptr)
    font->MakeTextTraitsRecord(traits);
  else
    traits = GetEffectiveTextTraits();
  UTextTraits::SetPortTextTraits(traits);
  FontInfo info;
  GetFontInfo(&info);
  AnsiString const& caption = GetProperty_Caption();
  std::string text(caption.c_str(), size_t(caption.Length()));
  // For a caption "Yes\rNo" with line widths 20 and 14 and a line height of 12, the frame becomes
  // 50 wide (20 + 30) and 24 high.
  SDimension16 size = RadioCaptionSize(text, info, [](std::string const& line) {
    return int(TextWidth(line.data(), 0, int16_t(std::min<size_t>(line.size(), 32767))));
  });
  ResizeFrameTo(size.width, size.height, true);
}

void TRadioButton::Draw(QRegion const* region) {
  LRadioButton::Draw(region);
  EvtPaint();
}

bool TRadioButton::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LRadioButton::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

void TRadioButton::SetTextTraitsID(ResIDT id) {
  LRadioButton::SetTextTraitsID(id);
  static_cast<TCanvas*>(Canvas)->SetTextTraits(id);
}

void TRadioButton::FontChanged() { ApplyFont(*this, *this); }

// ---------------------------------------------------------------------------------------
// TGroupedRadioButton

TGroupedRadioButton::TGroupedRadioButton(TComponent* owner) : TRadioButton(owner) {}

void TGroupedRadioButton::SetValue(int32_t value) { SetChecked(value != 0); }

void TGroupedRadioButton::SetChecked(bool checked) {
  // Also ends the recursion below: a sibling that is already off returns here, and one being
  // turned off never reaches the loop.
  if (mChecked == checked) return;
  mChecked = checked;
  TabStop = checked;
  // The qualified call stores the pane's value; a plain SetValue would come back to SetChecked and
  // return early with nothing stored.
  LControlPane::SetValue(checked ? 1 : 0);
  if (!checked) return;
  LView* super = GetSuperView();
  if (super == nullptr) return;
  // A copy of the list, so the loop does not depend on the super view's own list while siblings
  // change.
  std::vector<LPane*> siblings = super->GetSubPanes();
  for (LPane* pane : siblings) {
    auto* other = dynamic_cast<TGroupedRadioButton*>(pane);
    if (other == nullptr || other == this || other->mGroupNumber != mGroupNumber) continue;
    other->SetChecked(false);
  }
}
