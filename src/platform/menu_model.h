// The layer's menu model: menus by id, each a title and a list of items (text, command
// number, command key, mark, enabled); the current menu list (the menus of the menu bar
// and the hierarchical menus it can open); menu bar objects that install and remove menus
// and find the command of a command key; and the pop-up menu.
//
// An item whose command key is kHierarchicalKey opens the submenu whose id is its mark.
// The current menu list is shown as a QMenuBar on the front window each time DrawMenuBar
// runs (and only then).
//
// Resources: 'MENU' id: title (length-prefixed), item count (int16), per item its text
// (length-prefixed), command key (uint8), mark (uint16) and enabled flag (uint8).
// 'Mcmd' id: count (int32), then one command number (int32) per item.
// 'MBAR' id: count (int16), then the menu ids (int16 each).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/types.h"

// The command an item without a command number sends when chosen: -(menu id << 16 | item).
constexpr CommandT SyntheticCommand(ResIDT menuID, int16_t index) {
  return -((CommandT(menuID) << 16) | CommandT(uint16_t(index)));
}
constexpr bool IsSyntheticCommand(CommandT command) { return command < 0; }
// The menu id and item of a synthetic command.
constexpr ResIDT SyntheticMenuID(CommandT command) { return ResIDT((-command) >> 16); }
constexpr int16_t SyntheticMenuItem(CommandT command) { return int16_t((-command) & 0xFFFF); }

// The command key that marks an item opening a submenu.
constexpr uint8_t kHierarchicalKey = 27;
// The mark of a checked item.
constexpr uint16_t kCheckMark = 18;

struct SMenuItem {
  std::string text;
  CommandT command = 0;
  uint8_t key = 0;
  uint16_t mark = 0;
  bool enabled = true;
};

class LMenu {
 public:
  LMenu(ResIDT id, const std::string& title);
  // From the 'MENU' resource of that id, with its 'Mcmd' command numbers when present;
  // a missing 'MENU' gives an empty menu titled by nothing.
  explicit LMenu(ResIDT id);
  LMenu(const LMenu&) = delete;
  LMenu& operator=(const LMenu&) = delete;
  virtual ~LMenu();  // leaves the current menu list

  ResIDT GetMenuID() const { return mID; }
  const std::string& GetTitle() const { return mTitle; }
  void SetTitle(const std::string& title) { mTitle = title; }
  // The whole menu (its title in the bar); a disabled menu offers none of its items.
  bool IsEnabled() const { return mEnabled; }
  void SetEnabled(bool enabled) { mEnabled = enabled; }

  // Items count from 1; a menu may hold more items than a menu choice (id << 16 | item)
// can name: a pop-up's own choice comes from PopUpMenuSelectItem.
  int32_t CountItems() const { return int32_t(mItems.size()); }
  int32_t CountCommands() const;  // items with a command other than 0
  const SMenuItem* Item(int32_t index) const;
  SMenuItem* Item(int32_t index);
  // Inserts after position (0: at the front; beyond the end: at the end).
  void InsertCommand(const std::string& text, CommandT command, int32_t afterIndex);
  void RemoveCommand(CommandT command);  // the first item with it
  void RemoveItem(int32_t index);
  CommandT CommandFromIndex(int32_t index) const;  // 0 for none
  int32_t IndexFromCommand(CommandT command) const;  // 0 for none
  // Reads the command numbers from the 'Mcmd' resource of the menu's id.
  void ReadCommandNumbers();

  // The menu of an id while one exists; null for none.
  static LMenu* FetchMenu(ResIDT id);

 private:
  ResIDT mID;
  std::string mTitle;
  std::vector<SMenuItem> mItems;
  bool mEnabled = true;
};

// Item operations in the style of the toolbox; out-of-range items are ignored (reads give 0).
LMenu* GetMenuHandle(ResIDT id);
void SetItemCmd(LMenu* menu, int32_t index, uint8_t key);
uint8_t GetItemCmd(const LMenu* menu, int32_t index);
void SetItemMark(LMenu* menu, int32_t index, uint16_t mark);
uint16_t GetItemMark(const LMenu* menu, int32_t index);
void EnableMenuItem(LMenu* menu, int32_t index);
void DisableMenuItem(LMenu* menu, int32_t index);
bool IsMenuItemEnabled(const LMenu* menu, int32_t index);
void SetMenuItemText(LMenu* menu, int32_t index, const std::string& text);
void SetMenuTitle(LMenu* menu, const std::string& title);
int32_t CountMenuItems(const LMenu* menu);

// Menu lists: the ids of the bar's menus in order and of the hierarchical menus.
struct SMenuList {
  std::vector<ResIDT> menus;
  std::vector<ResIDT> hierarchical;
};
using MenuBarHandle = SMenuList*;

MenuBarHandle GetMenuBar();  // a new copy of the current list; the caller disposes it
void SetMenuBar(MenuBarHandle list);  // the current list becomes a copy of it
void DisposeMenuBar(MenuBarHandle list);
void ClearMenuBar();
MenuBarHandle GetNewMBar(ResIDT mbarID);  // null without the 'MBAR' resource
// beforeID 0: at the end of the bar; -1: as a hierarchical menu; else before that menu
// (at the end when it is not in the bar). A menu already in the list stays where it is.
void InsertMenu(LMenu* menu, ResIDT beforeID);
void DeleteMenu(ResIDT id);
const SMenuList& CurrentMenuList();

// The highlighted menu title (0: none). A command key's menu is highlighted while its
// command runs, as is the menu chosen in the menu bar; StUnhiliteMenu takes the
// highlight off when it goes out of scope.
void HiliteMenu(ResIDT id);
ResIDT GetHilitedMenu();
class StUnhiliteMenu {
 public:
  StUnhiliteMenu() = default;
  StUnhiliteMenu(const StUnhiliteMenu&) = delete;
  StUnhiliteMenu& operator=(const StUnhiliteMenu&) = delete;
  ~StUnhiliteMenu() { HiliteMenu(0); }
};

// Shows the current list as the QMenuBar of the front window. Counted.
void DrawMenuBar();
uint32_t DrawMenuBarCount();
// Runs when one of the bar's menus is about to open, before its items are shown as the
// model holds them (the application brings the items' states up to date there).
void SetMenuOpenHook(std::function<void()> hook);

// Marks the menu bar for drawing: the application draws it when it next has idle time
// (DrawMenuBar clears the mark).
void InvalMenuBar();
bool MenuBarInvalid();

class LMenuBar {
 public:
  // The menus of the 'MBAR' resource (each from its 'MENU', made and owned here),
  // installed into the current list; this becomes the current menu bar object.
  // Throws LException(err_NilPointer) without the resource.
  explicit LMenuBar(ResIDT mbarID);
  LMenuBar(const LMenuBar&) = delete;
  LMenuBar& operator=(const LMenuBar&) = delete;
  virtual ~LMenuBar();

  static LMenuBar* sMenuBar;

  void InstallMenu(LMenu* menu, ResIDT beforeID);
  void RemoveMenu(LMenu* menu);
  LMenu* FetchMenu(ResIDT id) const;  // among this bar's menus
  // The first item with the command in this bar's menus: true and where it is.
  bool FindMenuItem(CommandT command, ResIDT& menuID, int16_t& index) const;
  // The command of the enabled item whose command key is the event's character (letters
  // in either case); 0 for none. menuChoice is menu id << 16 | item. The item's menu title
  // is highlighted.
  virtual CommandT FindKeyCommand(const EventRecord& event, int32_t& menuChoice) const;
  const std::vector<LMenu*>& Menus() const { return mMenus; }

 private:
  std::vector<LMenu*> mMenus;  // installed, in order
  std::vector<LMenu*> mOwned;  // made from resources
};

// Pops the menu up with its top left at (left, top) in global coordinates; the result is
// menu id << 16 | item, 0 when nothing was chosen. Runs QMenu::exec unless a chooser is
// set: the chooser gets the menu and names the text of the item to choose ("" for none).
int32_t PopUpMenuSelect(LMenu* menu, int16_t top, int16_t left, int16_t popUpItem);
// The same for a menu of any length: the item chosen (from 1), 0 when none was.
int32_t PopUpMenuSelectItem(LMenu* menu, int16_t top, int16_t left, int32_t popUpItem);
using PopUpChooser = std::function<std::string(const LMenu&)>;
void SetPopUpChooser(PopUpChooser chooser);

// A click in the menu bar at a global point: menu id << 16 | item of the item chosen, 0
// when nothing was; the chosen item's menu title is highlighted. The menu bar on the
// screen is Qt's, which tracks its own clicks and sends the command of the item chosen
// (DrawMenuBar), so here only a chooser set for tests chooses: it is offered the menus of
// the current menu bar object in order and names the text of the item to choose ("" for
// none in that menu).
int32_t MenuSelect(Point where);
void SetMenuBarChooser(PopUpChooser chooser);
