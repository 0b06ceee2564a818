// The pop-up button: a button that shows its current item and pops up its own menu when
// clicked. The value is the number of the current item (from 1), 0 while none is chosen;
// it stays within 1 and the number of items. Items are taken as they are given (no menu
// metacharacters: ";" and "(" are plain characters), their texts cut to 255 bytes. The
// menu pops up through PopUpMenuSelectItem, so tests choose with its chooser.
#pragma once

#include <string>

#include "platform/control_pane.h"

class LMenu;

class LPopupButton : public LControlPane {
 public:
  static constexpr ClassIDT kStandardImplementation = FourCC("ipop");
  static constexpr int32_t kMaxItems = 0x7FFFFFFF;

  // The menu is the 'MENU' resource of the id (empty without one), owned by the button.
  LPopupButton(const SPaneInfo& pane, MessageT valueMessage, ResIDT menuID, ResIDT textTraitsID,
               const std::string& title, int32_t initialItem,
               ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the control data (its value the initial item), then the menu id
  // (int16).
  explicit LPopupButton(LStream* stream, ClassIDT implementation = kStandardImplementation);
  ~LPopupButton() override;

  ClassIDT GetImplementation() const { return mImplementation; }

  // The menu (never null). A new one replaces the old (deleted when it was owned); the
  // maximum becomes its item count.
  LMenu* GetMacMenuH() const { return mMenu; }
  void SetMacMenuH(LMenu* menu, bool owned);

  int32_t GetCurrentMenuItem() const { return GetValue(); }
  void SetCurrentMenuItem(int32_t item) { SetValue(item); }

  int32_t CountMenuItems() const;
  // The text of an item; empty for an item that does not exist.
  std::string GetMenuItemText(int32_t item) const;
  // Replaces the text of an existing item; nothing for another.
  void SetMenuItemText(int32_t item, const std::string& text);
  // Adds an item at the end (nothing once the menu holds kMaxItems).
  void AppendMenuItem(const std::string& text);
  void DeleteAllMenuItems();

  // After every change of the value: the value message with the value.
  virtual void BroadcastValueMessage();

  // Pops the menu up over the button at the current item; a choice sets the value. The
  // release is taken. The result: an item was chosen.
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void HotSpotResult(int16_t) override {}
  void DrawSelf() override;

 protected:
  void ValueChanged() override;  // refresh, the current item's mark, BroadcastValueMessage

 private:
  void MarkCurrentItem();
  int32_t mMarkedItem = 0;  // the item that carries the check mark, 0 for none

  LMenu* mMenu = nullptr;
  bool mOwnsMenu = false;
  ClassIDT mImplementation = kStandardImplementation;
};
