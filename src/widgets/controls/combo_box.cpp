/*
 * Joins a pop-up button and a form control in one object and translates between item numbers,
 * which count from 0 here and from 1 in the menu. The menu itself holds the items and the current
 * choice, so reads and writes go straight to it. Both constructors end in the same setup step, and
 * a change of value runs the button's own broadcast before the form's handler.
 */
#include "widgets/controls/combo_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/menu_model.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/form_button.h"

PropertyComboItemStrings& PropertyComboItemStrings::operator=(PropertyComboItemStrings const&) {
  throw LException(-1, "an item list cannot be assigned");
}

PropertyComboItems& PropertyComboItems::operator=(PropertyComboItems const&) {
  throw LException(-1, "an item list cannot be assigned");
}

SPaneInfo const TComboBox::sDefaultPaneInfo = [] {
  SPaneInfo info;
  info.width = 120;
  info.height = 20;
  info.bindings.left = true;
  info.bindings.top = true;
  return info;
}();

TComboBox::TComboBox(TComponent* owner)
    : LPopupButton(sDefaultPaneInfo, msg_Nothing, -12345, 0, std::string{}, 1, kStandardImplementation),
      TWinControl(static_cast<LPopupButton*>(this), owner) {
  FinishConstruction();
}

TComboBox::TComboBox(LStream* stream)
    : LPopupButton(stream, kStandardImplementation), TWinControl(stream, static_cast<LPopupButton*>(this)) {
  FinishConstruction();
}

void TComboBox::FinishConstruction() {
  static_cast<TCanvas*>(Canvas)->SetTextTraits(GetTextTraitsID());
  mMacObjectHandle = static_cast<LControlPane*>(this);
  // The items menu of the application's resources, whatever menu the layout named.
  SetMacMenuH(new LMenu(kItemsMenuID), true);
}

void TComboBox::Clear() { DeleteAllMenuItems(); }

char* TComboBox::GetItemList() {
  int32_t count = CountMenuItems();
  // Starts at 1 for the closing zero byte. Items A and BC add 2 and 3, giving 6 bytes, which the
  // second loop fills exactly.
  size_t bytes = 1;
  for (int i = 1; i <= count; ++i) bytes += GetMenuItemText(i).size() + 1;
  char* list = new (std::nothrow) char[bytes];
  if (list == nullptr) return nullptr;
  char* p = list;
  for (int i = 1; i <= count; ++i) {
    std::string text = GetMenuItemText(i);
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = 13;
  }
  *p = 0;
  return list;
}

// The result refers to mItemText, which the indexed read also overwrites, so a caller that needs
// two texts at once must copy the first.
AnsiString const& TComboBox::GetProperty_Text() {
  std::string text = GetMenuItemText(GetCurrentMenuItem());
  mItemText = AnsiString(text.data(), int(text.size()));
  return mItemText;
}

AnsiString const& TComboBox::SetProperty_Text(AnsiString const& text) { return text; }

char const* TComboBox::GetProperty_Text_cstr() { return GetProperty_Text().c_str(); }

AnsiString const& TComboBox::GetProperty_StringByIndex(int index) {
  // With three items, index 2 reads menu item 3, while -1 and 3 give the empty text.
  std::string text = index >= 0 && index < CountMenuItems() ? GetMenuItemText(index + 1) : std::string();
  mItemText = AnsiString(text.data(), int(text.size()));
  return mItemText;
}

AnsiString const& TComboBox::SetProperty_StringByIndex(int index, AnsiString const& text) {
  if (index >= 0 && index < CountMenuItems())
    SetMenuItemText(index + 1, std::string(text.c_str(), size_t(text.Length())));
  return text;
}

void TComboBox::Add(AnsiString const& text) { AppendMenuItem(std::string(text.c_str(), size_t(text.Length()))); }

int32_t TComboBox::GetItemIndex() { return GetCurrentMenuItem() - 1; }

int32_t TComboBox::SetItemIndex(int32_t index) {
  // The sum is made in 64 bits so that the largest index cannot overflow. Index -1 becomes menu
  // item 0, no choice, and lower values are clamped to the same.
  SetCurrentMenuItem(int32_t(std::clamp<int64_t>(int64_t(index) + 1, 0, kMaxItems)));
  return GetItemIndex();
}

void TComboBox::BroadcastValueMessage() {
  LPopupButton::BroadcastValueMessage();
  OnChange(static_cast<TWinControl*>(this));
}

void TComboBox::Draw(QRegion const* region) {
  LPopupButton::Draw(region);
  EvtPaint();
}

bool TComboBox::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  // The form is told only once tracking has finished, and the button's result is passed on
  // unchanged.
  bool inside = LPopupButton::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}
