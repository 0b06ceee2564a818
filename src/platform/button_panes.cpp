// The standard button panes.
#include "platform/button_panes.h"

#include <algorithm>

#include "platform/control_drawing.h"
#include "platform/fonts.h"

namespace {

// Takes a snapshot of what all three kinds of button have in common. The title's bytes are
// converted by the font of the pane's text traits; isDefault is left for the push button to set.
SStdControlLook LookOf(const LControlPane& pane) {
  SStdControlLook look;
  const std::string title = pane.GetDescriptor();
  TextTraitsRecord traits = pane.GetEffectiveTextTraits();
  look.title = FontBytesToUnicode(traits.fontNumber, reinterpret_cast<const uint8_t*>(title.data()),
                                  title.size());
  look.value = pane.GetValue();
  look.enabled = pane.IsEnabled();
  look.pressed = pane.IsPressed();
  return look;
}

void DrawAs(const LControlPane& pane, EStdControl kind, SStdControlLook look) {
  Rect frame;
  // Without a local frame there is nowhere to draw, and the call does nothing.
  if (!pane.CalcLocalFrameRect(frame)) return;
  DrawStandardControl(kind, frame, look);
}

}  // namespace

// ---------------------------------------------------------------------------------------

LPushButton::LPushButton(const SPaneInfo& pane, MessageT valueMessage, const std::string& title,
                         ResIDT textTraitsID)
    : LControlPane(pane, SControlInfo{valueMessage, 0, 0, 0}, title, textTraitsID) {}

LPushButton::LPushButton(LStream* stream) : LControlPane(stream) {}

// The early return saves a redraw when the state is already right.
void LPushButton::SetDefaultButton(bool isDefault) {
  if (isDefault == mIsDefault) return;
  mIsDefault = isDefault;
  Refresh();
}

void LPushButton::DrawSelf() {
  SStdControlLook look = LookOf(*this);
  look.isDefault = mIsDefault;
  DrawAs(*this, EStdControl::PushButton, look);
}

void LPushButton::HotSpotResult(int16_t) {
  if (mValueMessage != msg_Nothing) {
    // A copy is broadcast, so the pointer is good only during the call and listeners can't change
    // the button through it.
    int32_t value = mValue;
    BroadcastMessage(mValueMessage, &value);
  }
}

// ---------------------------------------------------------------------------------------

LCheckBox::LCheckBox(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
                     const std::string& title, ResIDT textTraitsID)
    : LControlPane(pane, SControlInfo{valueMessage, value, 0, 1}, title, textTraitsID) {}

// The stream may hold any range and value. The minimum is set to 0, the maximum raised to at least
// 1, and the value brought to 0 or 1: a stored 7 loads as checked, a -2 as unchecked.
LCheckBox::LCheckBox(LStream* stream) : LControlPane(stream) {
  if (mMaxValue < 1) mMaxValue = 1;
  mMinValue = 0;
  mValue = std::clamp(mValue, 0, 1);
}

void LCheckBox::DrawSelf() { DrawAs(*this, EStdControl::CheckBox, LookOf(*this)); }

void LCheckBox::HotSpotResult(int16_t) { SetValue(mValue == 0 ? 1 : 0); }

// ---------------------------------------------------------------------------------------

LRadioButton::LRadioButton(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
                           const std::string& title, ResIDT textTraitsID)
    : LControlPane(pane, SControlInfo{valueMessage, value != 0, 0, 1}, title, textTraitsID) {}

// Any value other than 0 loads as on, so a stored -2 gives 1 here, where a check box would give 0.
LRadioButton::LRadioButton(LStream* stream) : LControlPane(stream) {
  mMinValue = 0;
  mMaxValue = 1;
  mValue = mValue != 0;
}

void LRadioButton::SetValue(int32_t value) {
  int32_t v = value != 0 ? 1 : 0;
  // Setting the value it already has tells nobody, so clicking a button that is on has no effect.
  if (v == mValue) return;
  LControlPane::SetValue(v);
  // Sent after the value is stored, so listeners find the button already on. Turning off sends no
  // such message, which is what lets a radio group turn a button off from inside its own listener.
  // The parameter must be an LRadioButton pointer, as the group casts it back to that.
  if (v == 1) BroadcastMessage(msg_ControlClicked, this);
}

void LRadioButton::DrawSelf() { DrawAs(*this, EStdControl::RadioButton, LookOf(*this)); }

void LRadioButton::HotSpotResult(int16_t) { SetValue(1); }

// ---------------------------------------------------------------------------------------

void LRadioGroup::AddRadio(LRadioButton* radio) {
  // Null and repeated buttons are ignored, so a button is listed, and listened to, once.
  if (radio == nullptr || std::find(mRadios.begin(), mRadios.end(), radio) != mRadios.end()) return;
  mRadios.push_back(radio);
  radio->AddListener(this);
  // A button that is already on when added takes over: adding A and then B, both on, turns A off
  // and makes B the current one.
  if (radio->GetValue() != 0) {
    if (mCurrent != nullptr && mCurrent != radio) {
      LRadioButton* old = mCurrent;
      // The new current button is set before the old one goes off, so whatever that change sets
      // going already finds the new one.
      mCurrent = radio;
      old->SetValue(0);
    }
    mCurrent = radio;
  }
}

void LRadioGroup::RemoveRadio(LRadioButton* radio) {
  auto it = std::find(mRadios.begin(), mRadios.end(), radio);
  if (it == mRadios.end()) return;
  mRadios.erase(it);
  radio->RemoveListener(this);
  // No other button is turned on in its place; the group has no current button until one is turned
  // on or added on.
  if (mCurrent == radio) mCurrent = nullptr;
}

void LRadioGroup::ListenToMessage(MessageT message, void* param) {
  if (message == msg_BroadcasterDied) {
    auto* dying = static_cast<LBroadcaster*>(param);
    // The message carries an LBroadcaster pointer, so members are converted to that type before
    // comparing. Only addresses are compared; nothing is called on the dying button, which must
    // leave both the list and mCurrent.
    std::erase_if(mRadios, [dying](LRadioButton* r) { return static_cast<LBroadcaster*>(r) == dying; });
    if (mCurrent != nullptr && static_cast<LBroadcaster*>(mCurrent) == dying) mCurrent = nullptr;
    return;
  }
  if (message != msg_ControlClicked) return;
  auto* radio = static_cast<LRadioButton*>(param);
  // The pointer is only compared until it is known to be a member, as other controls could send
  // the same message.
  if (std::find(mRadios.begin(), mRadios.end(), radio) == mRadios.end()) return;
  if (radio == mCurrent) return;
  LRadioButton* old = mCurrent;
  // With A on and B clicked, B's message arrives here, mCurrent becomes B and A is set to 0. A
  // sends no click message for that, so the exchange ends there.
  mCurrent = radio;
  if (old != nullptr) old->SetValue(0);
}
