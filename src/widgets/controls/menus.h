// Menus of the framework: TMenuItem (a menu or a menu item with a command number, a
// caption, check, enable and visible states and an OnClick event; items form a tree of
// top-level menus, their items and submenus), TMainMenu (a menu bar of its own that a form
// shows while it is active) and TPopupMenu (a menu from a 'MENU' resource that pops up at a
// point).
//
// Choosing an item sends its command number to the target chain; the active form's bar
// answers for its own items. Items made without a command number get one from a counter.
#pragma once

#include <cstdint>
#include <string>

#include "platform/menu_model.h"
#include "platform/pane.h"
#include "widgets/core/component.h"

class TMenuItem;
class TMainMenu;

class PropertyMenuItemChecked : public TProperty<PropertyMenuItemChecked, TMenuItem, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyMenuItemChecked)
};
class PropertyMenuItemEnabled : public TProperty<PropertyMenuItemEnabled, TMenuItem, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyMenuItemEnabled)
};
class PropertyMenuIndex : public TProperty<PropertyMenuIndex, TMenuItem, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyMenuIndex)
};
class PropertyMenuItemVisible : public TProperty<PropertyMenuItemVisible, TMenuItem, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyMenuItemVisible)
};

// The mark of a checked item (the bullet).
constexpr uint16_t kMenuItemCheckMark = 165;

class TMenuItem : public TComponent {
 public:
  TMenuItem(TComponent* owner, long command);
  ~TMenuItem() override;

  PropertyMenuItemChecked Checked{this};
  PropertyMenuItemEnabled Enabled{this};
  int32_t GroupIndex = 0;  // the radio group of a radio item
  PropertyMenuIndex MenuIndex{this};
  PropertyMenuItemVisible Visible{this};
  bool RadioItem = false;

  // The next automatic command number.
  static long sMenuCommand;

  AnsiString const& SetProperty_Caption(AnsiString const& caption) override;
  virtual void GetCommandStatus(bool& enabled, bool& usesMark, uint16_t& mark, std::string& name);
  virtual bool GetProperty_MenuItemChecked();
  virtual bool SetProperty_MenuItemChecked(bool checked);
  virtual bool GetProperty_MenuItemEnabled();
  virtual bool SetProperty_MenuItemEnabled(bool enabled);
  virtual int32_t GetProperty_MenuIndex();
  virtual int32_t SetProperty_MenuIndex(int32_t index);
  virtual bool GetProperty_MenuItemVisible();
  virtual bool SetProperty_MenuItemVisible(bool visible);
  // Puts the item at the end of this item's menu (which becomes a submenu when this item
  // has none yet).
  virtual void Add(TMenuItem* item);
  // Moves an item of this item's menu to the place `index` (from 0, kept
  // within the menu) with its text, key, mark and enabled state; the items'
  // indexes follow their places.
  virtual void MoveItem(TMenuItem* item, int index);
  virtual void InitMenuItem();
  virtual void InitMenuItem(int menuID, int index);
  virtual uint8_t GetItemCmd();
  virtual void SetItemCmd(uint8_t key);
  virtual LMenu* GetLMenuObject() { return mMenu; }
  virtual void SetLMenuObject(LMenu* menu) { mMenu = menu; }
  virtual TMainMenu* GetMenuBar() { return mMenuBar; }
  virtual void SetMenuBar(TMainMenu* bar) { mMenuBar = bar; }
  virtual TMainMenu* GetParentMenuBar();
  void RemoveFromLinkedLists();

  CommandT GetCommand() const { return mCommand; }
  TMenuItem* GetParentItem() const { return mParent; }
  TMenuItem* GetNextItem() const { return mNext; }
  TMenuItem* GetFirstChild() const { return mFirstChild; }
  ResIDT GetMenuID() const { return mMenuID; }
  int16_t GetIndex() const { return mIndex; }

 protected:
  bool mOwnsMenu = true;  // the item's own menu goes with it (not a pop-up's own)

 private:
  friend class TMainMenu;
  void UnlinkFromParent();

  bool mMarkUsed = false;
  bool mCaptionChanged = false;
  LMenu* mMenu = nullptr;
  TMainMenu* mMenuBar = nullptr;
  TMenuItem* mParent = nullptr;
  TMenuItem* mNext = nullptr;
  TMenuItem* mFirstChild = nullptr;
  CommandT mCommand = 0;
  bool mChecked = false;
  bool mVisible = true;
  bool mEnabled = true;
  ResIDT mMenuID = 0;
  int16_t mIndex = 0;
  int16_t mKey = 0;
};

KOVA_PROPERTY_ACCESS(PropertyMenuItemChecked, MenuItemChecked)
KOVA_PROPERTY_ACCESS(PropertyMenuItemEnabled, MenuItemEnabled)
KOVA_PROPERTY_ACCESS(PropertyMenuIndex, MenuIndex)
KOVA_PROPERTY_ACCESS(PropertyMenuItemVisible, MenuItemVisible)

class TMainMenu : public TComponent {
 public:
  // Throws LException('nilP') without the 'MBAR' resource 130.
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  // The last ids handed out: top-level menus 128 to 32766, submenus 1 to 235.
  static ResIDT sMenuID;
  static ResIDT sSubMenuID;
  // The next free id of the kind after the last one handed out; throws LException('nilP')
  // when every id of the kind is in use.
  static ResIDT AllocateUniqueMenuID(bool submenu);

  virtual void AddMenu(TMenuItem* item);
  virtual void RemoveMenu(TMenuItem* item);
  // Moves a top-level menu of the bar to the place `index` (from 0, kept
  // within the bar).
  virtual void MoveMenu(TMenuItem* item, int index);
  // A submenu of one of the bar's items goes: it leaves the bar's menus.
  void ForgetSubmenu(LMenu* menu);
  virtual void HideMenu(TMenuItem* item);
  virtual void ShowMenu(TMenuItem* item);
  virtual void UpdateMenuItems() {}
  virtual void TurnRadioOn(TMenuItem* item);
  virtual bool ObeyCommand(CommandT command, void* param);
  virtual void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                 std::string& name);
  virtual TMenuItem* FindMenuItemFromCommand(CommandT command);
  TMenuItem* FindNextMenuItem(TMenuItem* item);
  virtual void SetMacMenuBarHandle(MenuBarHandle handle);
  virtual MenuBarHandle GetMacMenuBarHandle() { return mHandle; }
  virtual LMenuBar* GetLMenuBarObject() { return mLMenuBar; }
  TMenuItem* GetFirstMenu() const { return mFirstMenu; }

  // Runs a change of the bar's menus with this bar made current, and stores the result.
  template <class F>
  void WithBarCurrent(F change);

 private:
  void Renumber();

  LMenuBar* mLMenuBar = nullptr;
  MenuBarHandle mHandle = nullptr;
  TMenuItem* mFirstMenu = nullptr;
};

class TPopupMenu : public LPane, public LMenu, public TMenuItem {
 public:
  TPopupMenu(TComponent* owner, ResIDT menuID);
  ~TPopupMenu() override;

  bool AutoPopup = false;
  uint32_t mHoldDelay = 0;
  TNotifyEvent OnPopup;

  static SPaneInfo const sDefaultPaneInfo;

  void UpdateMenuItems();
  void Popup(int x, int y);
  bool AnyItemEnabled() const { return mAnyEnabled; }

 private:
  bool mAnyEnabled = false;
};
