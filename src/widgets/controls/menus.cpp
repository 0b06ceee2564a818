/*
 * Keeps a tree of menu items in step with the platform's menus, for a menu bar and for pop-up
 * menus. Items are linked through mParent, mFirstChild and mNext; a top-level item has mMenuBar
 * set instead of a parent, and an item that opens a menu has mMenu. Property setters write through
 * to the parent's menu at once, finding the entry by command number. Changes to a bar's menus run
 * inside WithBarCurrent, which makes that bar current for the call and copies the resulting list
 * back into its handle. A choice arrives as a command in ObeyCommand, or as a menu id and item
 * number in Popup, and is traced back to its item.
 */
#include "widgets/controls/menus.h"

#include <algorithm>
#include <vector>

#include "platform/commander.h"
#include "platform/dispatcher.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"

long TMenuItem::sMenuCommand = 10000;
// The allocator starts one past these numbers, so the first ids tried are 257 for a top-level menu
// and 171 for a submenu.
ResIDT TMainMenu::sMenuID = 256;
ResIDT TMainMenu::sSubMenuID = 170;

namespace {

std::string StdText(AnsiString const& s) { return std::string(s.c_str(), size_t(s.Length())); }

// "&&" shows "&"; any other "&" marks an accelerator and goes.
std::string CleanCaption(std::string const& text) {
  // "Save && E&xit" becomes "Save & Exit"; a single "&" at the very end is dropped too.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  if (out.size() > 199) out.resize(199);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TMenuItem.

TMenuItem::TMenuItem(TComponent* owner, long command) : TComponent(owner) {
  // Command 0 asks for a number of the item's own, taken from the shared counter.
  if (command == 0) command = sMenuCommand++;
  mCommand = CommandT(command);
  // When the current bar already carries this command, the item takes over that entry's menu id,
  // place and command key.
  if (LMenuBar* bar = LMenuBar::sMenuBar) {
    ResIDT id = 0;
    int16_t index = 0;
    if (bar->FindMenuItem(mCommand, id, index)) {
      mMenuID = id;
      mIndex = index;
      mKey = ::GetItemCmd(LMenu::FetchMenu(id), index);
    }
  }
}

TMenuItem::~TMenuItem() {
  // A submenu of its own was installed in its bar: it leaves the bar with the item.
  TMainMenu* bar = mMenu != nullptr && mOwnsMenu && mMenuBar == nullptr ? GetParentMenuBar() : nullptr;
  // The bar had to be looked up before this call, because unlinking clears mParent and with it the
  // path GetParentMenuBar climbs. A top-level item needs no such lookup: RemoveMenu takes its menu
  // out of the bar.
  RemoveFromLinkedLists();
  if (bar != nullptr) bar->ForgetSubmenu(mMenu);
  // Children are detached, not deleted. Each next pointer is read before the link is cleared, or
  // the walk would stop at the first child.
  for (TMenuItem* c = mFirstChild; c != nullptr;) {
    TMenuItem* next = c->mNext;
    c->mParent = nullptr;
    c->mNext = nullptr;
    c = next;
  }
  mFirstChild = nullptr;
  if (mOwnsMenu) delete mMenu;  // its id is free again
  mMenu = nullptr;
}

void TMenuItem::UnlinkFromParent() {
  if (mParent == nullptr) return;
  // The walk holds the address of the link, not the item, so the first child and a later one are
  // unlinked by the same assignment.
  for (TMenuItem** p = &mParent->mFirstChild; *p != nullptr; p = &(*p)->mNext) {
    if (*p == this) {
      *p = mNext;
      break;
    }
  }
  if (mParent->mMenu != nullptr) mParent->mMenu->RemoveCommand(mCommand);
  mParent = nullptr;
  mNext = nullptr;
}

void TMenuItem::RemoveFromLinkedLists() {
  if (mMenuBar != nullptr)
    mMenuBar->RemoveMenu(this);
  else
    UnlinkFromParent();
}

void TMenuItem::InitMenuItem() {
  mChecked = false;
  mEnabled = true;
  mVisible = true;
  mMarkUsed = mCaptionChanged = false;
  mMenuID = 0;
  mIndex = 0;
}

void TMenuItem::InitMenuItem(int menuID, int index) {
  InitMenuItem();
  mMenuID = ResIDT(menuID);
  mIndex = int16_t(index);
}

AnsiString const& TMenuItem::SetProperty_Caption(AnsiString const& caption) {
  std::string clean = CleanCaption(StdText(caption));
  // The caption can show in two places: as the title of the item's own menu and as its text in the
  // parent's menu. The cleaned text is what gets stored, so later readers find no accelerator
  // marks in it.
  if (mMenu != nullptr) SetMenuTitle(mMenu, clean);
  // The layer has no pass that asks items for their status before it shows a menu: the
  // item's text in its menu follows the caption at once.
  if (mParent != nullptr && mParent->mMenu != nullptr) {
    int16_t at = mParent->mMenu->IndexFromCommand(mCommand);
    if (at != 0) SetMenuItemText(mParent->mMenu, at, clean);
  }
  mCaptionChanged = true;
  return TComponent::SetProperty_Caption(AnsiString(clean.data(), int(clean.size())));
}

void TMenuItem::GetCommandStatus(bool& enabled, bool& usesMark, uint16_t& mark, std::string& name) {
  enabled = mEnabled;
  if (mChecked) {
    usesMark = true;
    mark = kMenuItemCheckMark;
    mMarkUsed = true;
  } else {
    // Once an item has reported a check mark it goes on using the mark field, now with 0, so that
    // the old check is cleared. An item that was never checked leaves marks alone.
    usesMark = mMarkUsed;
    mark = 0;
  }
  // The name is handed out once per caption change; otherwise the caller's text stays as it came
  // in.
  if (mCaptionChanged) {
    std::string text = StdText(GetProperty_Caption());
    if (text.size() > 255) text.resize(255);
    name = text;
    mCaptionChanged = false;
  }
}

bool TMenuItem::GetProperty_MenuItemChecked() { return mChecked; }

bool TMenuItem::SetProperty_MenuItemChecked(bool checked) {
  if (checked == mChecked) return checked;
  // Under a bar, checking goes through TurnRadioOn, which clears the marks of the group's other
  // items and sets mChecked here. This item's own mark in the menu is still to be written, which
  // the code below does for both cases.
  TMainMenu* bar = GetParentMenuBar();
  if (checked && bar != nullptr)
    bar->TurnRadioOn(this);
  else
    mChecked = checked;
  if (mParent != nullptr && mParent->mMenu != nullptr) {
    int16_t at = mParent->mMenu->IndexFromCommand(mCommand);
    if (at != 0) SetItemMark(mParent->mMenu, at, mChecked ? kMenuItemCheckMark : 0);
  }
  return checked;
}

bool TMenuItem::GetProperty_MenuItemEnabled() { return mEnabled; }

bool TMenuItem::SetProperty_MenuItemEnabled(bool enabled) {
  mEnabled = enabled;
  if (mParent != nullptr && mParent->mMenu != nullptr) {
    int16_t at = mParent->mMenu->IndexFromCommand(mCommand);
    if (at != 0) enabled ? EnableMenuItem(mParent->mMenu, at) : DisableMenuItem(mParent->mMenu, at);
  }
  return enabled;
}

// mIndex counts from 1 as the platform's menus do, and the property from 0; an item with no place
// yet reads as -1.
int32_t TMenuItem::GetProperty_MenuIndex() { return mIndex - 1; }

int32_t TMenuItem::SetProperty_MenuIndex(int32_t index) {
  // Just the number is stored; MoveItem is what shifts an entry within its menu.
  mIndex = int16_t(index + 1);
  return index;
}

bool TMenuItem::GetProperty_MenuItemVisible() { return mVisible; }

bool TMenuItem::SetProperty_MenuItemVisible(bool visible) {
  TMainMenu* bar = GetParentMenuBar();
  LMenuBar* lbar = bar != nullptr && bar->GetLMenuBarObject() != nullptr ? bar->GetLMenuBarObject()
                                                                         : LMenuBar::sMenuBar;
  // With no bar of its own and none current there is no menu to change, so the flag alone is kept.
  if (lbar == nullptr) {
    mVisible = visible;
    return visible;
  }
  if (visible == mVisible) return visible;
  if (!visible) {
    if (mMenuBar != nullptr) {
      mMenuBar->HideMenu(this);
    } else {
      // An index of 0 means the place is not known yet. It is looked up before the entry is
      // removed, since showing the item again relies on mMenuID and mIndex.
      if (mIndex == 0) lbar->FindMenuItem(mCommand, mMenuID, mIndex);
      LMenu* menu = lbar->FetchMenu(mMenuID);
      if (menu == nullptr) menu = LMenu::FetchMenu(mMenuID);
      if (menu == nullptr) return visible;
      menu->RemoveCommand(mCommand);
    }
  } else {
    if (mMenuBar != nullptr) {
      mMenuBar->ShowMenu(this);
    } else {
      LMenu* menu = LMenu::FetchMenu(mMenuID);
      if (menu == nullptr) return visible;
      // The entry goes in after position mIndex - 1, so an item with mIndex 3 lands behind the
      // second entry and is third again. The insertion carries text and command but no key, hence
      // the separate call.
      menu->InsertCommand(StdText(GetProperty_Caption()), mCommand, int16_t(mIndex - 1));
      if (mKey != 0) ::SetItemCmd(menu, mIndex, uint8_t(mKey));
    }
  }
  mVisible = visible;
  return visible;
}

uint8_t TMenuItem::GetItemCmd() {
  if (mParent == nullptr || mParent->mMenu == nullptr) return 0;
  return ::GetItemCmd(mParent->mMenu, mIndex);
}

void TMenuItem::SetItemCmd(uint8_t key) {
  if (mParent == nullptr || mParent->mMenu == nullptr) return;
  ::SetItemCmd(mParent->mMenu, mIndex, key);
  mKey = key;
}

TMainMenu* TMenuItem::GetParentMenuBar() {
  // Top-level items alone carry mMenuBar, so the climb ends there; under a pop-up menu it runs out
  // of parents and gives null.
  for (TMenuItem* i = this; i != nullptr; i = i->mParent)
    if (i->mMenuBar != nullptr) return i->mMenuBar;
  return nullptr;
}

void TMenuItem::Add(TMenuItem* item) {
  if (item == nullptr || item == this) return;
  for (TMenuItem* up = mParent; up != nullptr; up = up->mParent)
    if (up == item) return;  // an item inside itself would make the tree a cycle
  item->RemoveFromLinkedLists();
  std::string text = StdText(item->GetProperty_Caption());
  if (text.empty()) text = "Menu Item";

  // The first child turns a plain item into a submenu. That needs a parent menu to hang the
  // submenu on and a bar to install it in; lacking either, nothing is added.
  if (mMenu == nullptr) {
    if (mParent == nullptr || mParent->mMenu == nullptr) return;
    ResIDT id = TMainMenu::AllocateUniqueMenuID(true);
    auto* menu = new LMenu(id, StdText(GetProperty_Caption()));
    TMainMenu* bar = GetParentMenuBar();
    if (bar == nullptr || bar->GetLMenuBarObject() == nullptr) {
      delete menu;
      return;
    }
    mMenu = menu;
    // A position of -1 is the Menu Manager's place for submenus, which get no title in the bar.
    bar->WithBarCurrent([&] { bar->GetLMenuBarObject()->InstallMenu(menu, -1); });
    int16_t at = mParent->mMenu->IndexFromCommand(mCommand);
    if (at == 0) at = mIndex;
    ::SetItemCmd(mParent->mMenu, at, kHierarchicalKey);
    // With the hierarchical key set, the mark field holds the id of the submenu to open instead of
    // a mark character.
    SetItemMark(mParent->mMenu, at, uint16_t(id));
  }

  int16_t position = CountMenuItems(mMenu);
  if (position == 0) position = mMenu->CountCommands();
  mMenu->InsertCommand(text, item->mCommand, position);
  // The insertion goes after the given position: with 4 entries present, the new one gets mIndex
  // 5.
  item->mIndex = int16_t(position + 1);
  item->mMenuID = mMenu->GetMenuID();
  item->mParent = this;
  // Children are linked at the head, so the list runs newest first while the menu runs oldest
  // first. Use mIndex, not list order, for an item's place.
  item->mNext = mFirstChild;
  mFirstChild = item;
  // The new entry was made from text and command alone, so a disabled or checked state set earlier
  // has to be applied now.
  if (!item->mEnabled) DisableMenuItem(mMenu, item->mIndex);
  if (item->mChecked) SetItemMark(mMenu, item->mIndex, kMenuItemCheckMark);
}

void TMenuItem::MoveItem(TMenuItem* item, int index) {
  if (item == nullptr || item->mParent != this || mMenu == nullptr) return;
  int16_t from = mMenu->IndexFromCommand(item->mCommand);
  if (from == 0) return;
  int16_t to = int16_t(std::clamp(index + 1, 1, int(mMenu->CountItems())));
  if (to != from) {
    // The whole entry is copied before it is removed, because the insertion restores text and
    // command only; the copy is then written over the new entry to bring back the rest. Moving the
    // fourth of five entries to index 0 gives to = 1, so it is inserted after position 0.
    SMenuItem kept = *mMenu->Item(from);
    mMenu->RemoveItem(from);
    mMenu->InsertCommand(kept.text, kept.command, int16_t(to - 1));
    if (SMenuItem* moved = mMenu->Item(to)) *moved = kept;
  }
  // Entries between the old and new place have shifted, so the children read their positions
  // again. A hidden child has no entry and keeps its old mIndex for when it is shown.
  for (TMenuItem* c = mFirstChild; c != nullptr; c = c->mNext)
    if (int16_t at = mMenu->IndexFromCommand(c->mCommand); at != 0) c->mIndex = at;
}

// ---------------------------------------------------------------------------------------
// TMainMenu.

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner) {
  // GetMenuBar returns a copy of the current list, which is why each path out of here disposes of
  // it. The new bar is built while its own handle is current, then the earlier bar and object are
  // put back.
  MenuBarHandle saved = ::GetMenuBar();
  LMenuBar* savedObject = LMenuBar::sMenuBar;
  MenuBarHandle handle = GetNewMBar(130);
  if (handle == nullptr) {
    DisposeMenuBar(saved);
    throw LException(err_NilPointer, "no 'MBAR' resource 130");
  }
  ::SetMenuBar(handle);
  ClearMenuBar();
  try {
    mLMenuBar = new LMenuBar(130);
  } catch (...) {
    ::SetMenuBar(saved);
    DisposeMenuBar(saved);
    DisposeMenuBar(handle);
    LMenuBar::sMenuBar = savedObject;
    throw;
  }
  // This must come before SetMacMenuBarHandle: with mHandle set, that call copies the finished
  // list into the same handle object and disposes of the copy it was given.
  mHandle = handle;
  SetMacMenuBarHandle(::GetMenuBar());
  LMenuBar::sMenuBar = savedObject;
  ::SetMenuBar(saved);
  ::DrawMenuBar();
  DisposeMenuBar(saved);
}

TMainMenu::~TMainMenu() {
  // A form that kept the bar would install it again when next activated.
  TForm::ForgetMenu(this);
  while (mFirstMenu != nullptr) RemoveMenu(mFirstMenu);
  // Taken before the delete, because sMenuBar may be null by the time the application is asked
  // below.
  bool current = LMenuBar::sMenuBar == mLMenuBar;
  delete mLMenuBar;
  if (LMenuBar::sMenuBar == mLMenuBar) LMenuBar::sMenuBar = nullptr;
  mLMenuBar = nullptr;
  if (TApplication* app = TApplication::Instance()) {
    if (current || app->GetCurrentMenuBarHandle() == mHandle) app->SetMenuBar(nullptr);
    app->MenuBarGone(mHandle);
  }
  // The handle goes last, since the application has just been comparing against it.
  DisposeMenuBar(mHandle);
}

ResIDT TMainMenu::AllocateUniqueMenuID(bool submenu) {
  int first = submenu ? 1 : 128;
  int last = submenu ? 235 : 32766;
  ResIDT& mine = submenu ? sSubMenuID : sMenuID;
  // The search starts after the last id given out, wraps at the end of the range and stops after
  // one full round. When the last submenu id was 235, start would be 236 and becomes 1.
  int start = mine + 1;
  if (start > last || start < first) start = first;
  int id = start;
  do {
    if (GetMenuHandle(ResIDT(id)) == nullptr) {
      mine = ResIDT(id);
      return mine;
    }
    id = id == last ? first : id + 1;
  } while (id != start);
  // Every id is in use: another menu of the same id would be mistaken for the one in use.
  throw LException(err_NilPointer, "no menu id left");
}

// Runs change with this bar as both the platform's current bar and sMenuBar, then copies the
// changed list back into mHandle. If the bar was already current, the saved list is not restored,
// because it predates the change. The saved copy is disposed of either way.
template <class F>
void TMainMenu::WithBarCurrent(F change) {
  bool current = LMenuBar::sMenuBar == mLMenuBar && mLMenuBar != nullptr;
  MenuBarHandle saved = ::GetMenuBar();
  LMenuBar* savedObject = LMenuBar::sMenuBar;
  LMenuBar::sMenuBar = mLMenuBar;
  ::SetMenuBar(mHandle);
  change();
  SetMacMenuBarHandle(::GetMenuBar());
  LMenuBar::sMenuBar = savedObject;
  // The bar on show keeps the change.
  if (!current) ::SetMenuBar(saved);
  DisposeMenuBar(saved);
}

void TMainMenu::SetMacMenuBarHandle(MenuBarHandle handle) {
  // The handle object stays the same, so that whoever holds it (the application's current
  // bar) sees the new list.
  if (mHandle == nullptr) {
    mHandle = handle;
    return;
  }
  // A handle other than mHandle is given up by the caller: the first is kept as it is, later ones
  // are copied from and disposed of.
  if (handle == mHandle) return;
  if (handle != nullptr) *mHandle = *handle;
  DisposeMenuBar(handle);
}

void TMainMenu::Renumber() {
  // Hidden menus are counted too, so a top-level index is a place in the item list, not among the
  // titles on show.
  int16_t n = 1;
  for (TMenuItem* m = mFirstMenu; m != nullptr; m = m->mNext) m->mIndex = n++;
}

void TMainMenu::AddMenu(TMenuItem* item) {
  if (item == nullptr) return;
  // An item that already has a menu gets a fresh one with a new id, so the old menu leaves its bar
  // before it is deleted.
  if (item->mMenu != nullptr) {
    if (item->mMenuBar != nullptr) item->mMenuBar->RemoveMenu(item);
    delete item->mMenu;
    item->mMenu = nullptr;
  } else {
    item->RemoveFromLinkedLists();
  }
  std::string title = StdText(item->GetProperty_Caption());
  if (title.empty()) title = "Menu";
  ResIDT id = AllocateUniqueMenuID(false);
  auto* menu = new LMenu(id, title);
  item->mMenu = menu;
  item->mMenuBar = this;
  // A position of 0 installs the menu at the end of the bar, matching the item's place at the tail
  // of the list.
  if (mLMenuBar != nullptr) WithBarCurrent([&] { mLMenuBar->InstallMenu(menu, 0); });
  item->mNext = nullptr;
  TMenuItem** p = &mFirstMenu;
  while (*p != nullptr) p = &(*p)->mNext;
  *p = item;
  Renumber();
}

void TMainMenu::RemoveMenu(TMenuItem* item) {
  if (item == nullptr) return;
  // The menu leaves the bar but is not deleted; it stays with the item, whose destructor or a
  // later AddMenu disposes of it.
  if (item->mMenu != nullptr && mLMenuBar != nullptr)
    WithBarCurrent([&] { mLMenuBar->RemoveMenu(item->mMenu); });
  for (TMenuItem** p = &mFirstMenu; *p != nullptr; p = &(*p)->mNext) {
    if (*p == item) {
      *p = item->mNext;
      break;
    }
  }
  item->mNext = nullptr;
  Renumber();
  item->mMenuBar = nullptr;
}

void TMainMenu::MoveMenu(TMenuItem* item, int index) {
  if (item == nullptr || item->mMenuBar != this) return;
  std::vector<TMenuItem*> order;
  for (TMenuItem* m = mFirstMenu; m != nullptr; m = m->mNext)
    if (m != item) order.push_back(m);
  // The index is a place among the other menus: moving A to 1 in A, B, C leaves B, C, and
  // inserting at 1 gives B, A, C. An index out of range goes to the nearest end.
  const size_t to = size_t(std::clamp(index, 0, int(order.size())));
  order.insert(order.begin() + ptrdiff_t(to), item);
  TMenuItem** p = &mFirstMenu;
  for (TMenuItem* m : order) {
    *p = m;
    p = &m->mNext;
  }
  *p = nullptr;
  Renumber();
  // The bar's menus in the new order: the shown ones again, each at the end.
  if (mLMenuBar == nullptr) return;
  WithBarCurrent([&] {
    for (TMenuItem* m : order)
      if (m->mMenu != nullptr && m->mVisible) mLMenuBar->RemoveMenu(m->mMenu);
    for (TMenuItem* m : order)
      if (m->mMenu != nullptr && m->mVisible) mLMenuBar->InstallMenu(m->mMenu, 0);
  });
}

void TMainMenu::ForgetSubmenu(LMenu* menu) {
  // The submenu leaves the bar's list here; the item that calls this deletes it afterwards.
  if (menu == nullptr || mLMenuBar == nullptr) return;
  WithBarCurrent([&] { mLMenuBar->RemoveMenu(menu); });
}

void TMainMenu::HideMenu(TMenuItem* item) {
  if (item == nullptr || item->mMenu == nullptr || mLMenuBar == nullptr) return;
  // The item stays linked in the list, which lets ShowMenu find its old place.
  WithBarCurrent([&] { mLMenuBar->RemoveMenu(item->mMenu); });
}

void TMainMenu::ShowMenu(TMenuItem* item) {
  if (item == nullptr || item->mMenu == nullptr || mLMenuBar == nullptr) return;
  // The menu goes in front of the next one on show. With File, Edit, View and Edit hidden, showing
  // Edit passes the id of View; with no visible menu after it, 0 puts it at the end.
  ResIDT before = 0;
  for (TMenuItem* n = item->mNext; n != nullptr; n = n->mNext) {
    if (n->mVisible && n->mMenu != nullptr) {
      before = n->mMenu->GetMenuID();
      break;
    }
  }
  WithBarCurrent([&] { mLMenuBar->InstallMenu(item->mMenu, before); });
}

TMenuItem* TMainMenu::FindNextMenuItem(TMenuItem* item) {
  if (item == nullptr) return nullptr;
  // Walks the tree parents first: the first child, else the next sibling, else the next sibling of
  // the nearest ancestor that has one.
  if (item->mFirstChild != nullptr) return item->mFirstChild;
  for (TMenuItem* i = item; i != nullptr; i = i->mParent) {
    if (i->mNext != nullptr) return i->mNext;
    if (i->mMenuBar == this) return nullptr;  // the last top-level menu
  }
  return nullptr;
}

TMenuItem* TMainMenu::FindMenuItemFromCommand(CommandT command) {
  for (TMenuItem* i = mFirstMenu; i != nullptr; i = FindNextMenuItem(i))
    if (i->mCommand == command) return i;
  return nullptr;
}

void TMainMenu::TurnRadioOn(TMenuItem* item) {
  if (item == nullptr) return;
  for (TMenuItem* i = mFirstMenu; i != nullptr; i = FindNextMenuItem(i)) {
    if (i->RadioItem && i->GroupIndex == item->GroupIndex && i->mChecked) {
      i->mChecked = false;
      if (i->mParent != nullptr && i->mParent->mMenu != nullptr) {
        int16_t at = i->mParent->mMenu->IndexFromCommand(i->mCommand);
        if (at != 0) SetItemMark(i->mParent->mMenu, at, 0);
      }
    }
  }
  // The flag is set directly, because assigning Checked would call this method again.
  item->mChecked = true;
}

bool TMainMenu::ObeyCommand(CommandT command, void*) {
  TMenuItem* item = FindMenuItemFromCommand(command);
  if (item == nullptr) return false;
  // The radio item is checked before the click, so its handler already sees the new state.
  if (item->RadioItem && item->GroupIndex != 0) item->Checked = true;
  if (!item->OnClick.IsEmpty()) {
    // The handler runs from a copy, so it may replace or clear OnClick while it is running.
    TNotifyEvent handler = item->OnClick;
    handler(item);
  }
  // A command whose item has no handler still counts as obeyed.
  return true;
}

void TMainMenu::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                  std::string& name) {
  if (TMenuItem* item = FindMenuItemFromCommand(command)) item->GetCommandStatus(enabled, usesMark, mark, name);
}

// ---------------------------------------------------------------------------------------
// TPopupMenu.

SPaneInfo const TPopupMenu::sDefaultPaneInfo = [] {
  SPaneInfo info;
  info.paneID = 0;
  info.width = 20;
  info.height = 20;
  info.visible = false;
  info.enabled = true;
  info.bindings = SBooleanRect{true, true, false, false};
  return info;
}();

TPopupMenu::TPopupMenu(TComponent* owner, ResIDT menuID)
    : LPane(sDefaultPaneInfo), LMenu(menuID), TMenuItem(owner, 0) {
  // The menu is this object's own LMenu base, so the item part must not delete it.
  mOwnsMenu = false;
  SetLMenuObject(static_cast<LMenu*>(this));
}

TPopupMenu::~TPopupMenu() {
  SetLMenuObject(nullptr);
}

void TPopupMenu::UpdateMenuItems() {
  LMenu* menu = static_cast<LMenu*>(this);
  mAnyEnabled = false;
  auto apply = [&](int16_t at, bool enabled, bool usesMark, uint16_t mark, std::string const& name,
                   std::string const& before) {
    if (menu->Item(at) == nullptr) return;
    enabled ? EnableMenuItem(menu, at) : DisableMenuItem(menu, at);
    if (usesMark) SetItemMark(menu, at, mark);
    if (name != before) SetMenuItemText(menu, at, name);
    mAnyEnabled = mAnyEnabled || enabled;
  };
  // With child items, each child reports its own state; without them, the menu's commands are put
  // to the current target. In that second case no target means every entry with a command is
  // disabled, while entries with command 0 are left as they are.
  if (GetFirstChild() != nullptr) {
    for (TMenuItem* c = GetFirstChild(); c != nullptr; c = c->GetNextItem()) {
      int16_t at = int16_t(c->GetProperty_MenuIndex() + 1);
      bool enabled = false, usesMark = false;
      uint16_t mark = 0;
      // The name starts as the entry's present text, so a child with no caption change returns it
      // unaltered and apply skips the rewrite.
      std::string before = menu->Item(at) != nullptr ? menu->Item(at)->text : std::string();
      std::string name = before;
      c->GetCommandStatus(enabled, usesMark, mark, name);
      apply(at, enabled, usesMark, mark, name, before);
    }
    return;
  }
  LCommander* target = LCommander::GetTarget();
  for (int16_t at = 1; at <= menu->CountItems(); ++at) {
    CommandT command = menu->CommandFromIndex(at);
    if (command == 0) continue;
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    std::string before = menu->Item(at)->text;
    std::string name = before;
    if (target != nullptr) target->ProcessCommandStatus(command, enabled, usesMark, mark, name);
    apply(at, enabled, usesMark, mark, name, before);
  }
}

void TPopupMenu::Popup(int x, int y) {
  TObject* sender = static_cast<TMenuItem*>(this);
  // The event comes before the update, so changes its handler makes to the items show in the menu
  // about to open.
  if (!OnPopup.IsEmpty()) {
    TNotifyEvent handler = OnPopup;
    handler(sender);
  }
  UpdateMenuItems();
  LMenu* menu = static_cast<LMenu*>(this);
  int32_t choice = PopUpMenuSelect(menu, int16_t(y), int16_t(x), 0);
  // The result packs the menu id in the high 16 bits and the item number, from 1, in the low ones:
  // 0x00AB0003 is item 3 of menu 171. Item 0 means nothing was chosen.
  int16_t item = int16_t(choice & 0xFFFF);
  ResIDT chosenMenu = ResIDT(choice >> 16);
  if (item < 1) return;
  if (GetFirstChild() != nullptr) {
    // The chosen item among the children, or among those of their submenus.
    std::vector<TMenuItem*> pending{GetFirstChild()};
    while (!pending.empty()) {
      TMenuItem* c = pending.back();
      pending.pop_back();
      if (c == nullptr) continue;
      pending.push_back(c->GetNextItem());
      pending.push_back(c->GetFirstChild());
      ResIDT in = c->GetParentItem() != nullptr && c->GetParentItem()->GetLMenuObject() != nullptr
                      ? c->GetParentItem()->GetLMenuObject()->GetMenuID()
                      : 0;
      // Item numbers repeat from one submenu to the next, so the menu id must match as well.
      if (in == chosenMenu && c->GetProperty_MenuIndex() + 1 == item) {
        if (c->GetProperty_MenuItemEnabled()) {
          EventRecord event;
          c->EvtClick(event);
        }
        return;
      }
    }
    return;
  }
  // The choice may come from a submenu, whose commands are not in this menu; it is then fetched by
  // its id.
  if (chosenMenu != menu->GetMenuID()) menu = LMenu::FetchMenu(chosenMenu);
  if (menu == nullptr) return;
  CommandT command = menu->CommandFromIndex(item);
  LCommander* target = LCommander::GetTarget();
  if (IsMenuItemEnabled(menu, item) && command != 0 && target != nullptr) {
    LCommander::sUpdateCommandStatus = true;
    target->ProcessCommand(command, nullptr);
  }
}
