/*
 * Ties the platform push button to the form that owns it. Setting Default or Cancel updates the
 * form's pointer along with the button's own state, and destruction makes forms drop those
 * pointers so none is left dangling. Mouse tracking ends with a note to the form, which makes up
 * the mouse-up afterwards. Text traits go to the canvas as well as the pane, so both use the same
 * ones.
 */
#include "widgets/controls/form_button.h"

#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"
#include "widgets/controls/form.h"
#include "widgets/controls/standard_pane.h"

SPaneInfo const TButton::sDefaultPaneInfo = StandardPaneInfo(70, 20);

void TellFormAfterTracking(TComponent* control, bool inside) {
  if (control != nullptr && control->mOwningForm != nullptr) control->mOwningForm->NeedFakeMouseUpEvent(inside);
}

TButton::TButton(TComponent* owner) : TButton(sDefaultPaneInfo, owner) {}

TButton::TButton(SPaneInfo const& info, TComponent* owner)
    : LPushButton(info, msg_Nothing, std::string{}, 0), TWinControl(static_cast<LPushButton*>(this), owner) {
  // A call made while LPushButton is being constructed cannot reach the SetTextTraitsID override
  // below, so the canvas gets its traits here.
  static_cast<TCanvas*>(Canvas)->SetTextTraits(GetTextTraitsID());
  StoreControlHandle();
}

TButton::TButton(LStream* stream)
    : LPushButton(stream), TWinControl(stream, static_cast<LPushButton*>(this)) {
  static_cast<TCanvas*>(Canvas)->SetTextTraits(GetTextTraitsID());
  StoreControlHandle();
}

TButton::~TButton() { TForm::ForgetButton(this); }

void TButton::StoreControlHandle() { mMacObjectHandle = static_cast<LControlPane*>(this); }

namespace {
// Null means neither source knows a form; the property setters then change only the button.
TForm* FormOf(TComponent* c) {
  TForm* form = c->GetOwningForm();
  return form != nullptr ? form : c->mOwningForm;
}
}  // namespace

bool TButton::GetProperty_Cancel() { return mCancel; }

bool TButton::SetProperty_Cancel(bool cancel) {
  if (TForm* form = FormOf(this)) {
    // Clearing releases the form's pointer only when it is this button, so setting false cannot
    // unseat another cancel button.
    if (cancel)
      form->SetCancelButton(this);  // also clears the close-box flag
    else if (form->GetCancelButton() == this)
      form->SetCancelButton(nullptr);
  }
  mCancel = cancel;
  return cancel;
}

bool TButton::GetProperty_Default() { return IsDefaultButton(); }

bool TButton::SetProperty_Default(bool isDefault) {
  if (TForm* form = FormOf(this)) {
    if (isDefault)
      form->SetDefaultButton(this);
    else if (form->GetDefaultButton() == this)
      form->SetDefaultButton(nullptr);
  }
  SetDefaultButton(isDefault);
  return isDefault;
}

void TButton::Draw(QRegion const* region) {
  LPushButton::Draw(region);
  EvtPaint();
}

bool TButton::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LPushButton::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

void TButton::SetTextTraitsID(ResIDT id) {
  LPushButton::SetTextTraitsID(id);
  static_cast<TCanvas*>(Canvas)->SetTextTraits(id);
}

void TButton::FontChanged() {
  TFont* font = Font;
  if (font != nullptr) SetFontStyle(*font->GetFontStyle());
}
