/*
 * Runs a form's text field and pairs such a field with little arrows that step a number. A user's
 * edit goes through UserChangedText to OnChange; a step goes from DoTrackAction to the arrows'
 * value, whose message reaches ListenToMessage, which rewrites the text and may raise OnExit. Edit
 * and arrows hold raw pointers to each other, so both list the partners they have met, and each
 * destructor tells those partners to forget it.
 */
#include "widgets/controls/edits.h"

#include <algorithm>
#include <cstdio>

#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"

// ---------------------------------------------------------------------------------------
// TEdit

SPaneInfo const TEdit::sDefaultPaneInfo = [] {
  SPaneInfo info;
  info.width = 100;
  info.height = 15;
  info.bindings.left = true;
  info.bindings.top = true;
  return info;
}();

TEdit::TEdit(TForm* form) : TEdit(static_cast<LCommander*>(form), form, 0) {}

TEdit::TEdit(LCommander* superCommander, TComponent* owner, uint8_t attributes)
    : LEditText(sDefaultPaneInfo, superCommander, std::string{}, 0, msg_Nothing, kMaxChars,
                attributes, false, kStandardImplementation),
      TWinControl(static_cast<LEditText*>(this), owner) {
  FinishConstruction();
}

TEdit::TEdit(LStream* stream)
    : LEditText(stream, kStandardImplementation), TWinControl(stream, static_cast<LEditText*>(this)) {
  FinishConstruction();
}

void TEdit::FinishConstruction() {
  mFont.SetFontRecord(GetTextTraitsID(), false);
  // The handle is the LEditText part of the object. With two base classes its address can differ
  // from that of the TWinControl part, so the cast matters.
  mMacObjectHandle = static_cast<LEditText*>(this);
}

void TEdit::FontChanged() {
  TFont* font = Font;
  if (font != nullptr) SetFontStyle(*font->GetFontStyle());
  Refresh();
}

AnsiString const& TEdit::GetProperty_Text() {
  std::string text = GetDescriptor();
  // The result refers to the one cache, so the next read of the text overwrites what an earlier
  // caller still holds. The same goes for the pointer from GetProperty_Text_cstr.
  mTextCache = AnsiString(text.data(), int(text.size()));
  return mTextCache;
}

char const* TEdit::GetProperty_Text_cstr() { return GetProperty_Text().c_str(); }

int32_t TEdit::GetProperty_SelStart() {
  int16_t start, end;
  GetSelection(start, end);
  return start;
}

int32_t TEdit::SetProperty_SelStart(int32_t start) {
  // Selection offsets are 16 bits wide. Clamping turns 40000 into 32767, where a plain cast would
  // wrap to a negative offset. The caller still gets 40000 back.
  int16_t at = int16_t(std::clamp<int32_t>(start, INT16_MIN, INT16_MAX));
  SetSelection(at, at);
  return start;
}

void TEdit::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (super == nullptr) return;
  // Only a commander on duty can hand over the target now. Otherwise the edit becomes its latent
  // sub, which takes the target once the commander comes on duty.
  if (super->IsOnDuty()) {
    TComponent::SetActiveControl(this);
    LCommander::SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

void TEdit::Draw(QRegion const* region) {
  LEditText::Draw(region);
  // Painting follows the standard drawing, so what a handler draws lands on top of the text.
  EvtPaint();
}

bool TEdit::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LEditText::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

void TEdit::SetTextTraitsID(ResIDT id) {
  LEditText::SetTextTraitsID(id);
  static_cast<TCanvas*>(Canvas)->SetTextTraits(id);
}

void TEdit::AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) {
  // While a screen cursor is set, the edit must not put its own in place.
  if (TControl::sGetScreenCursor != nullptr && TControl::sGetScreenCursor() != 0) return;
  LEditText::AdjustMouseSelf(portPt, event, mouseRgn);
}

void TEdit::UserChangedText() {
  // Set before OnChange, so a handler already sees the edit as modified.
  mModified = true;
  LEditText::UserChangedText();
  OnChange(static_cast<TWinControl*>(this));
}

// ---------------------------------------------------------------------------------------
// TCSpinEdit

TCSpinEdit::TCSpinEdit(LStream* stream) : LListener(), TEdit(stream) {}

TCSpinEdit::~TCSpinEdit() {
  // ForgetSpinEdit changes only the arrows' own fields, so mDrivers stays valid during the loop.
  for (TCSpinEditArrows* arrows : mDrivers) arrows->ForgetSpinEdit(this);
}

void TCSpinEdit::SetLittleArrows(TCSpinEditArrows* arrows) {
  mArrows = arrows;
  if (arrows == nullptr) return;
  arrows->AddListener(this);
  arrows->NoteAttached(this);
  // Replaced arrows stay listed because they may still point here and the destructor must reach
  // them. The search keeps a second attachment from adding a duplicate.
  if (std::find(mDrivers.begin(), mDrivers.end(), arrows) == mDrivers.end()) mDrivers.push_back(arrows);
}

void TCSpinEdit::ForgetArrows(TCSpinEditArrows* arrows) {
  std::erase(mDrivers, arrows);
  if (mArrows == arrows) mArrows = nullptr;
}

int32_t TCSpinEdit::GetProperty_Value() { return mArrows != nullptr ? mArrows->GetValue() : 0; }

int32_t TCSpinEdit::SetProperty_Value(int32_t value) {
  // The arrows answer SetValue with a value message. The flag makes ListenToMessage drop it;
  // otherwise it would call back into this method.
  mUpdating = true;
  // The longest text, "-2147483648", needs 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(value));
  Text = AnsiString(text);
  if (mArrows != nullptr) mArrows->SetValue(value);
  mUpdating = false;
  return value;
}

int32_t TCSpinEdit::GetProperty_MinValue() { return mArrows != nullptr ? mArrows->GetMinValue() : 0; }

int32_t TCSpinEdit::SetProperty_MinValue(int32_t value) {
  mUpdating = true;
  if (mArrows != nullptr) mArrows->SetMinValue(value);
  mUpdating = false;
  return value;
}

int32_t TCSpinEdit::GetProperty_MaxValue() {
  return mArrows != nullptr ? mArrows->GetMaxValue() : 2147483647;
}

int32_t TCSpinEdit::SetProperty_MaxValue(int32_t value) {
  mUpdating = true;
  if (mArrows != nullptr) mArrows->SetMaxValue(value);
  mUpdating = false;
  return value;
}

void TCSpinEdit::ListenToMessage(MessageT message, void* param) {
  // A step from 5 to 6 arrives here with param pointing at 6. SetProperty_Value then shows "6" and
  // sets the arrows to 6 again, this time with mUpdating on.
  if (message != msg_LittleArrows || mUpdating || param == nullptr) return;
  SetProperty_Value(*static_cast<int32_t*>(param));
  if (!OnExit.IsEmpty()) EvtExit();
}

void TCSpinEdit::Show() {
  if (mArrows != nullptr) mArrows->Show();
  LEditText::Show();
}

void TCSpinEdit::Hide() {
  if (mArrows != nullptr) mArrows->Hide();
  LEditText::Hide();
}

void TCSpinEdit::Enable() {
  if (mArrows != nullptr) mArrows->Enable();
  LEditText::Enable();
}

void TCSpinEdit::Disable() {
  if (mArrows != nullptr) mArrows->Disable();
  LEditText::Disable();
}

// ---------------------------------------------------------------------------------------
// TCSpinEditArrows

TCSpinEditArrows::TCSpinEditArrows(LStream* stream) : LLittleArrows(stream, kStandardImplementation) {}

TCSpinEditArrows::~TCSpinEditArrows() {
  for (TCSpinEdit* spinEdit : mAttachedTo) spinEdit->ForgetArrows(this);
}

void TCSpinEditArrows::NoteAttached(TCSpinEdit* spinEdit) {
  mSpinEdit = spinEdit;
  if (std::find(mAttachedTo.begin(), mAttachedTo.end(), spinEdit) == mAttachedTo.end())
    mAttachedTo.push_back(spinEdit);
}

void TCSpinEditArrows::ForgetSpinEdit(TCSpinEdit* spinEdit) {
  std::erase(mAttachedTo, spinEdit);
  if (mSpinEdit == spinEdit) mSpinEdit = nullptr;
}

void TCSpinEditArrows::ClickSelf(SMouseDownEvent const& mouseDown) {
  // The exit event comes before tracking, so its handler still finds the value from before the
  // click.
  if (mSpinEdit != nullptr) mSpinEdit->EvtExit();
  LLittleArrows::ClickSelf(mouseDown);
}

void TCSpinEditArrows::DoTrackAction(int16_t part, int32_t value) {
  // Past the 32-bit range the step stops at its end, where the maximum or minimum holds it.
  auto to = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (part == kControlUpButtonPart) SetValue(to(int64_t(value) + mIncrement));
  if (part == kControlDownButtonPart) SetValue(to(int64_t(value) - mIncrement));
}
