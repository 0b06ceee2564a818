// The pop-up button.
#include "platform/popup_button.h"

#include "platform/control_drawing.h"
#include "platform/events.h"
#include "platform/fonts.h"
#include "platform/menu_model.h"
#include "platform/stream.h"

// Keeps a menu, a value and one check mark in step: the value is the number of the current item,
// and the maximum is the item count. Both constructors install the menu first, since that sets the
// maximum, and only then fit the initial item to it. Later changes go through SetValue or
// SetMaxValue, and ValueChanged redraws, moves the mark and broadcasts. A click pops the menu up
// in TrackHotSpot and ends in SetValue.
LPopupButton::LPopupButton(const SPaneInfo& pane, MessageT valueMessage, ResIDT menuID,
                           ResIDT textTraitsID, const std::string& title, int32_t initialItem,
                           ClassIDT implementation)
    : LControlPane(pane, SControlInfo{valueMessage, initialItem, 1, 0}, title, textTraitsID),
      mImplementation(implementation) {
  SetMacMenuH(new LMenu(menuID), true);
  mValue = std::clamp<int32_t>(initialItem, mMinValue, std::max(mMinValue, mMaxValue));
  if (mValue > mMaxValue) mValue = mMaxValue;
  MarkCurrentItem();
}

LPopupButton::LPopupButton(LStream* stream, ClassIDT implementation)
    : LControlPane(stream), mImplementation(implementation) {
  // Saved first, because installing the menu sets a new maximum, which can pin the value read from
  // the stream.
  int32_t initialItem = mValue;
  ResIDT menuID = stream->ReadInt16();
  mMinValue = 1;
  SetMacMenuH(new LMenu(menuID), true);
  mValue = std::clamp<int32_t>(initialItem, 1, std::max(1, mMaxValue));
  // Matters for an empty menu only: the clamp gives 1, the maximum is 0, and the value becomes 0
  // for no item.
  if (mValue > mMaxValue) mValue = mMaxValue;
  MarkCurrentItem();
}

LPopupButton::~LPopupButton() {
  if (mOwnsMenu) delete mMenu;
}

void LPopupButton::SetMacMenuH(LMenu* menu, bool owned) {
  // Giving the same menu again changes nothing, its ownership included, and keeps it from being
  // deleted while in use.
  if (menu == nullptr || menu == mMenu) return;
  if (mOwnsMenu) delete mMenu;
  mMenu = menu;
  mOwnsMenu = owned;
  // The item count, not the value: a value past the new count is pinned by the maximum.
  SetMaxValue(menu->CountItems());
  // A new menu may come with marks of its own: only the current item keeps one.
  for (int32_t i = 1; i <= menu->CountItems(); ++i) SetItemMark(menu, i, 0);
  // The old number referred to the replaced menu, so it is forgotten before the current item is
  // marked.
  mMarkedItem = 0;
  MarkCurrentItem();
  Refresh();
}

int32_t LPopupButton::CountMenuItems() const { return mMenu->CountItems(); }

std::string LPopupButton::GetMenuItemText(int32_t item) const {
  const SMenuItem* it = mMenu->Item(item);
  return it != nullptr ? it->text : std::string();
}

void LPopupButton::SetMenuItemText(int32_t item, const std::string& text) {
  if (mMenu->Item(item) == nullptr) return;
  ::SetMenuItemText(mMenu, item, text.substr(0, 255));
  if (item == GetCurrentMenuItem()) Refresh();
}

void LPopupButton::AppendMenuItem(const std::string& text) {
  if (mMenu->CountItems() >= kMaxItems) return;
  mMenu->InsertCommand(text.substr(0, 255), 0, mMenu->CountItems());
  SetMaxValue(mMenu->CountItems());
}

void LPopupButton::DeleteAllMenuItems() {
  while (mMenu->CountItems() > 0) mMenu->RemoveItem(mMenu->CountItems());
  // Forgotten along with the items, so that a later MarkCurrentItem does not try to clear the mark
  // of a removed one.
  mMarkedItem = 0;
  SetMaxValue(0);
  Refresh();
}

void LPopupButton::MarkCurrentItem() {
  // Only the item that had the mark and the current one change: a long menu is not walked.
  const int32_t current = GetCurrentMenuItem();
  if (mMarkedItem != current) SetItemMark(mMenu, mMarkedItem, 0);
  SetItemMark(mMenu, current, kCheckMark);
  mMarkedItem = current;
}

void LPopupButton::ValueChanged() {
  Refresh();
  MarkCurrentItem();
  BroadcastValueMessage();
}

void LPopupButton::BroadcastValueMessage() {
  if (mValueMessage == msg_Nothing) return;
  // The message carries the address of this local copy, which is valid only during the broadcast.
  int32_t value = mValue;
  BroadcastMessage(mValueMessage, &value);
}

bool LPopupButton::TrackHotSpot(int16_t, Point, int16_t) {
  Rect frame;
  CalcLocalFrameRect(frame);
  Point corner{frame.top, frame.left};
  LocalToPortPoint(corner);
  PortToGlobalPoint(corner);
  mPressed = true;
  Refresh();
  int32_t item = PopUpMenuSelectItem(mMenu, corner.v, corner.h, GetCurrentMenuItem());
  mPressed = false;
  Refresh();
  // The menu took the release: it reaches no one else.
  EventRecord release;
  UEventQueue::Take(mUpMask, release);
  // Zero or less means nothing was chosen; the value then stays as it was and no message goes out
  // from here.
  if (item <= 0 || item > mMenu->CountItems()) return false;
  SetValue(item);
  return true;
}

void LPopupButton::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  SStdControlLook look;
  std::string text = GetMenuItemText(GetCurrentMenuItem());
  TextTraitsRecord traits = GetEffectiveTextTraits();
  // Item texts are bytes in the encoding of the font, so the font number decides which characters
  // they become.
  look.title = FontBytesToUnicode(traits.fontNumber, reinterpret_cast<const uint8_t*>(text.data()),
                                  text.size());
  look.enabled = IsEnabled();
  look.pressed = mPressed;
  DrawStandardControl(EStdControl::ComboBox, frame, look);
}
