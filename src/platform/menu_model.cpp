// The menu model.
#include "platform/menu_model.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/commander.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"

namespace {

// Menus by id, as plain pointers that own nothing: a menu enters itself on construction and leaves
// on destruction. The map is a function-local static, so it exists before its first use, even by a
// menu built during static initialization.
std::map<ResIDT, LMenu*>& Registry() {
  static std::map<ResIDT, LMenu*> registry;
  return registry;
}

// Holds ids, not menus. An id may be listed while no menu has it, so whoever walks the list looks
// each one up with FetchMenu and skips null.
SMenuList& Current() {
  static SMenuList list;
  return list;
}

uint32_t gDrawCount = 0;
bool gMenuBarInvalid = false;
// The bar is a child of the front window's widget and is deleted with it. The QPointer turns null
// then, so the delete in DrawMenuBar never meets a stale pointer.
QPointer<QMenuBar> gQtMenuBar;
PopUpChooser gChooser;
PopUpChooser gMenuBarChooser;
ResIDT gHilitedMenu = 0;
std::function<void()> gMenuOpenHook;

void Erase(std::vector<ResIDT>& ids, ResIDT id) { std::erase(ids, id); }

bool Contains(const std::vector<ResIDT>& ids, ResIDT id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

QString ItemText(const SMenuItem& item) {
  // Qt reads "&" as a mnemonic marker: double it to show it.
  return QString::fromLatin1(item.text.c_str()).replace("&", "&&");
}

// live: choosing an action sends its command to the target (the menu bar's menus); a
// pop-up's actions only report which item was chosen.
void Fill(QMenu* qmenu, const LMenu& menu, int depth, bool live);

// The index must lie in 1..CountItems(), because the result of Item is dereferenced without a
// check.
void AddItem(QMenu* qmenu, const LMenu& menu, int32_t index, int depth, bool live) {
  const SMenuItem& item = *menu.Item(index);
  if (item.text == "-") {
    qmenu->addSeparator();
    return;
  }
  // Such an item uses its mark as a submenu id, so it is handled and left here, before the code
  // below could read the mark as a check mark.
  if (item.key == kHierarchicalKey) {
    LMenu* sub = LMenu::FetchMenu(ResIDT(item.mark));
    QMenu* qsub = qmenu->addMenu(ItemText(item));
    qsub->setEnabled(item.enabled);
    // The depth limit ends the recursion when a menu names itself, directly or through others, as
    // its submenu. At depth 16 the entry still appears, but its submenu stays empty.
    if (sub != nullptr && depth < 16) Fill(qsub, *sub, depth + 1, live);
    return;
  }
  // The command key is shown, not registered with Qt: the application finds the command
  // of a key itself.
  QString text = ItemText(item);
  // Qt menus show the text after a tab in the shortcut column. Qt's letter keys have the codes of
  // the capitals, so a key of 's' (115) becomes 'S' (83) and shows as the shortcut for S.
  if (item.key != 0 && std::isprint(item.key))
    text += "\t" + QKeySequence(Qt::CTRL | Qt::Key(std::toupper(item.key))).toString(QKeySequence::NativeText);
  QAction* action = qmenu->addAction(text);
  action->setEnabled(item.enabled);
  if (item.mark != 0) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  // The choice packs the menu id above the item number: item 3 of menu 128 gives 128 * 65536 + 3 =
  // 8388611. For an item in a submenu the id is the submenu's own, so the choice names the right
  // menu.
  action->setData(QVariant(int(menu.GetMenuID()) << 16 | index));
  if (!live) return;
  // An item without a number sends a negative command made from its place. The value is captured
  // by copy, since the action can outlive the item that the reference names.
  CommandT command = item.command != 0 ? item.command : SyntheticCommand(menu.GetMenuID(), index);
  QObject::connect(action, &QAction::triggered, [command] {
    // The target is looked up when the item is chosen, not when the menu is filled; with no target
    // the choice does nothing.
    if (LCommander* target = LCommander::GetTarget()) {
      LCommander::sUpdateCommandStatus = true;
      target->ProcessCommand(command, nullptr);
    }
  });
}

// Appends to what the Qt menu already holds, so a caller that refills a menu clears it first.
void Fill(QMenu* qmenu, const LMenu& menu, int depth, bool live) {
  for (int i = 1; i <= menu.CountItems(); ++i) AddItem(qmenu, menu, i, depth, live);
}

}  // namespace

// ---------------------------------------------------------------------------------------

LMenu::LMenu(ResIDT id, const std::string& title) : mID(id), mTitle(title) { Registry()[id] = this; }

LMenu::LMenu(ResIDT id) : mID(id) {
  if (const auto* res = LResourceStore::Application().Find(FourCC("MENU"), id)) {
    LDataStream in(res->data);
    mTitle = in.ReadPString();
    int16_t count = in.ReadInt16();
    for (int16_t i = 0; i < count; ++i) {
      SMenuItem item;
      item.text = in.ReadPString();
      item.key = in.ReadUInt8();
      item.mark = in.ReadUInt16();
      item.enabled = in.ReadBool();
      mItems.push_back(item);
    }
  }
  // Command numbers go to items by position, and reading stops at the last item, so the items must
  // be in place before this call.
  ReadCommandNumbers();
  // A later menu with the same id takes over the entry; the earlier one can then no longer be
  // fetched by id.
  Registry()[id] = this;
}

LMenu::~LMenu() {
  auto& reg = Registry();
  auto it = reg.find(mID);
  // Only the menu that holds the registry entry cleans up. If another menu has taken over the id,
  // its entry and its place in the current list must survive this one.
  if (it != reg.end() && it->second == this) {
    reg.erase(it);
    Erase(Current().menus, mID);
    Erase(Current().hierarchical, mID);
  }
}

int32_t LMenu::CountCommands() const {
  return int32_t(std::count_if(mItems.begin(), mItems.end(), [](auto& i) { return i.command != 0; }));
}

// The pointer leads into the item vector, so inserting or removing items can invalidate it.
const SMenuItem* LMenu::Item(int32_t index) const {
  if (index < 1 || index > CountItems()) return nullptr;
  return &mItems[size_t(index - 1)];
}

SMenuItem* LMenu::Item(int32_t index) {
  return const_cast<SMenuItem*>(static_cast<const LMenu*>(this)->Item(index));
}

void LMenu::InsertCommand(const std::string& text, CommandT command, int32_t afterIndex) {
  // Clamping turns any position into a valid one: with 3 items, -1 becomes 0 (the front) and 9
  // becomes 3 (the end).
  size_t at = size_t(std::clamp<int>(afterIndex, 0, CountItems()));
  SMenuItem item;
  item.text = text;
  item.command = command;
  mItems.insert(mItems.begin() + ptrdiff_t(at), item);
}

// An unknown command gives index 0, which RemoveItem ignores.
void LMenu::RemoveCommand(CommandT command) { RemoveItem(IndexFromCommand(command)); }

void LMenu::RemoveItem(int32_t index) {
  if (Item(index) != nullptr) mItems.erase(mItems.begin() + (index - 1));
}

CommandT LMenu::CommandFromIndex(int32_t index) const {
  const SMenuItem* item = Item(index);
  return item != nullptr ? item->command : 0;
}

int32_t LMenu::IndexFromCommand(CommandT command) const {
  // 0 stands for "no command number", so it must not match the first item that has none.
  if (command == 0) return 0;
  for (size_t i = 0; i < mItems.size(); ++i)
    if (mItems[i].command == command) return int32_t(i + 1);
  return 0;
}

void LMenu::ReadCommandNumbers() {
  const auto* res = LResourceStore::Application().Find(FourCC("Mcmd"), mID);
  if (res == nullptr) return;
  LDataStream in(res->data);
  int32_t count = in.ReadInt32();
  // Bounded by both counts: with 5 numbers and 3 items the last two numbers are ignored, and with
  // fewer numbers the remaining items keep the command they had.
  for (int32_t i = 0; i < count && i < int32_t(mItems.size()); ++i) mItems[size_t(i)].command = in.ReadInt32();
}

LMenu* LMenu::FetchMenu(ResIDT id) {
  auto& reg = Registry();
  auto it = reg.find(id);
  return it != reg.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------------------

LMenu* GetMenuHandle(ResIDT id) { return LMenu::FetchMenu(id); }

void SetItemCmd(LMenu* menu, int32_t index, uint8_t key) {
  if (SMenuItem* item = menu ? menu->Item(index) : nullptr) item->key = key;
}
uint8_t GetItemCmd(const LMenu* menu, int32_t index) {
  const SMenuItem* item = menu ? menu->Item(index) : nullptr;
  return item ? item->key : 0;
}
// On an item whose key is kHierarchicalKey the mark is the submenu's id, so setting it changes
// which submenu opens.
void SetItemMark(LMenu* menu, int32_t index, uint16_t mark) {
  if (SMenuItem* item = menu ? menu->Item(index) : nullptr) item->mark = mark;
}
uint16_t GetItemMark(const LMenu* menu, int32_t index) {
  const SMenuItem* item = menu ? menu->Item(index) : nullptr;
  return item ? item->mark : 0;
}
void EnableMenuItem(LMenu* menu, int32_t index) {
  if (SMenuItem* item = menu ? menu->Item(index) : nullptr) item->enabled = true;
}
void DisableMenuItem(LMenu* menu, int32_t index) {
  if (SMenuItem* item = menu ? menu->Item(index) : nullptr) item->enabled = false;
}
bool IsMenuItemEnabled(const LMenu* menu, int32_t index) {
  const SMenuItem* item = menu ? menu->Item(index) : nullptr;
  return item != nullptr && item->enabled;
}
// A text of exactly "-" turns the item into a separator the next time the Qt menu is filled.
void SetMenuItemText(LMenu* menu, int32_t index, const std::string& text) {
  if (SMenuItem* item = menu ? menu->Item(index) : nullptr) item->text = text;
}
void SetMenuTitle(LMenu* menu, const std::string& title) {
  if (menu != nullptr) menu->SetTitle(title);
}
int32_t CountMenuItems(const LMenu* menu) { return menu ? menu->CountItems() : 0; }

// ---------------------------------------------------------------------------------------

MenuBarHandle GetMenuBar() { return new SMenuList(Current()); }

void SetMenuBar(MenuBarHandle list) {
  if (list != nullptr) Current() = *list;
}

void DisposeMenuBar(MenuBarHandle list) { delete list; }

void ClearMenuBar() { Current() = SMenuList{}; }

// The caller owns the new list and frees it with DisposeMenuBar.
MenuBarHandle GetNewMBar(ResIDT mbarID) {
  const auto* res = LResourceStore::Application().Find(FourCC("MBAR"), mbarID);
  if (res == nullptr) return nullptr;
  LDataStream in(res->data);
  auto* list = new SMenuList;
  int16_t count = in.ReadInt16();
  for (int16_t i = 0; i < count; ++i) list->menus.push_back(in.ReadInt16());
  return list;
}

void InsertMenu(LMenu* menu, ResIDT beforeID) {
  if (menu == nullptr) return;
  SMenuList& cur = Current();
  ResIDT id = menu->GetMenuID();
  if (beforeID == -1) {
    if (!Contains(cur.hierarchical, id)) cur.hierarchical.push_back(id);
    return;
  }
  if (Contains(cur.menus, id)) return;
  auto at = std::find(cur.menus.begin(), cur.menus.end(), beforeID);
  // Sends 0 to the end even if the list should hold a menu whose id is 0. An id that is not found
  // already gives the end.
  if (beforeID == 0) at = cur.menus.end();
  cur.menus.insert(at, id);
}

// Takes the id out of both lists only; the menu itself lives on and FetchMenu still finds it.
void DeleteMenu(ResIDT id) {
  Erase(Current().menus, id);
  Erase(Current().hierarchical, id);
}

const SMenuList& CurrentMenuList() { return Current(); }

void DrawMenuBar() {
  ++gDrawCount;
  gMenuBarInvalid = false;
  // The old bar goes even when there is no front window to carry a new one. Deleting null does
  // nothing.
  delete gQtMenuBar.data();
  LWindow* front = LWindow::FrontWindow();
  QWidget* host = front != nullptr ? front->GetMacWindow() : nullptr;
  if (host == nullptr) return;
  auto* bar = new QMenuBar(host);
  bar->setObjectName("kova-menubar");
  // On a desktop with a global menu bar it goes there; elsewhere it would cover the top of
  // the window's content, so it stays hidden and the command keys do its work.
  bar->setNativeMenuBar(true);
  for (ResIDT id : Current().menus) {
    LMenu* menu = LMenu::FetchMenu(id);
    if (menu == nullptr) continue;
    QMenu* qmenu = bar->addMenu(QString::fromLatin1(menu->GetTitle().c_str()).replace("&", "&&"));
    qmenu->setEnabled(menu->IsEnabled());
    Fill(qmenu, *menu, 0, true);
    // The items as the model holds them when the menu opens (enabled, marks, texts).
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, id] {
      // The hook runs before the refill, so the changes it makes to the model are what the user
      // sees. The menu is fetched again by id because the one drawn earlier may be gone by now.
      if (gMenuOpenHook) gMenuOpenHook();
      // Without the clear, each opening would add the items once more. If the menu no longer
      // exists, the Qt menu stays empty.
      qmenu->clear();
      if (LMenu* now = LMenu::FetchMenu(id)) Fill(qmenu, *now, 0, true);
    });
  }
  if (bar->isNativeMenuBar()) bar->show();
  gQtMenuBar = bar;
}

uint32_t DrawMenuBarCount() { return gDrawCount; }

void SetMenuOpenHook(std::function<void()> hook) { gMenuOpenHook = std::move(hook); }

void InvalMenuBar() { gMenuBarInvalid = true; }

bool MenuBarInvalid() { return gMenuBarInvalid; }

// ---------------------------------------------------------------------------------------

LMenuBar* LMenuBar::sMenuBar = nullptr;

LMenuBar::LMenuBar(ResIDT mbarID) {
  MenuBarHandle list = GetNewMBar(mbarID);
  if (list == nullptr) throw LException(err_NilPointer, "no 'MBAR' resource");
  for (ResIDT id : list->menus) {
    LMenu* menu = LMenu::FetchMenu(id);
    // A menu that already exists is reused and not owned. An id listed twice finds, the second
    // time, the menu made the first time, so only one is created.
    if (menu == nullptr) {
      menu = new LMenu(id);
      mOwned.push_back(menu);
    }
    InstallMenu(menu, 0);
  }
  DisposeMenuBar(list);
  sMenuBar = this;
}

LMenuBar::~LMenuBar() {
  // A newer bar object may have taken this place, and then the pointer must stay.
  if (sMenuBar == this) sMenuBar = nullptr;
  // Each deleted menu removes itself from the registry and the current list. Menus that callers
  // installed are left alone.
  for (LMenu* m : mOwned) delete m;
}

void LMenuBar::InstallMenu(LMenu* menu, ResIDT beforeID) {
  if (menu == nullptr) return;
  // The order here is the order of installation and ignores beforeID, so the command and key
  // searches can visit menus in another order than the bar shows. Hierarchical menus are included,
  // so their items are found too.
  if (std::find(mMenus.begin(), mMenus.end(), menu) == mMenus.end()) mMenus.push_back(menu);
  ::InsertMenu(menu, beforeID);
}

void LMenuBar::RemoveMenu(LMenu* menu) {
  if (menu == nullptr) return;
  // A menu made by the constructor stays in mOwned, so it lives until the bar object is destroyed.
  std::erase(mMenus, menu);
  ::DeleteMenu(menu->GetMenuID());
}

LMenu* LMenuBar::FetchMenu(ResIDT id) const {
  for (LMenu* m : mMenus)
    if (m->GetMenuID() == id) return m;
  return nullptr;
}

bool LMenuBar::FindMenuItem(CommandT command, ResIDT& menuID, int16_t& index) const {
  for (LMenu* m : mMenus) {
    if (int16_t i = m->IndexFromCommand(command)) {
      menuID = m->GetMenuID();
      index = i;
      return true;
    }
  }
  // menuID and index keep their former values when nothing is found.
  return false;
}

CommandT LMenuBar::FindKeyCommand(const EventRecord& event, int32_t& menuChoice) const {
  int c = std::toupper(event.CharCode());
  if (c == 0) return 0;
  for (LMenu* m : mMenus) {
    for (int16_t i = 1; i <= m->CountItems(); ++i) {
      const SMenuItem* item = m->Item(i);
      // Disabled items are passed over rather than ending the search, so a later enabled item with
      // the same key can still match.
      if (item->key == 0 || item->key == kHierarchicalKey || !item->enabled) continue;
      if (std::toupper(item->key) == c) {
        menuChoice = int32_t(m->GetMenuID()) << 16 | i;
        HiliteMenu(m->GetMenuID());
        // This is 0 for an item without a command number; menuChoice, set above, still tells which
        // item matched.
        return item->command;
      }
    }
  }
  menuChoice = 0;
  return 0;
}

// ---------------------------------------------------------------------------------------

namespace {

// The chooser's item, or the action Qt's menu returns with its place among the menu's own
// (-1 for one in a submenu); null when nothing was chosen.
QAction* ChooseFromMenu(LMenu& menu, int16_t top, int16_t left, QMenu& qmenu, int32_t& item) {
  item = 0;
  // With a chooser no Qt menu is shown. The choice comes back through item alone, as the first
  // item with that text, and the returned action is null.
  if (gChooser) {
    std::string name = gChooser(menu);
    for (int32_t i = 1; !name.empty() && i <= menu.CountItems(); ++i)
      if (menu.Item(i)->text == name) {
        item = i;
        break;
      }
    return nullptr;
  }
  Fill(&qmenu, menu, 0, false);  // the caller acts on the choice
  QAction* chosen = qmenu.exec(QPoint(left, top));
  // Separators and submenu titles carry no data, so they count as no choice.
  if (chosen == nullptr || !chosen->data().isValid()) return nullptr;
  // Separators are actions too, so positions match item numbers: the third action has index 2 and
  // gives 3. An action from a submenu is not in this list, so -1 + 1 gives 0.
  item = int32_t(qmenu.actions().indexOf(chosen)) + 1;
  return chosen;
}

}  // namespace

int32_t PopUpMenuSelect(LMenu* menu, int16_t top, int16_t left, int16_t) {
  if (menu == nullptr) return 0;
  // Declared here because the chosen action belongs to this menu and is still read after
  // ChooseFromMenu returns.
  QMenu qmenu;
  int32_t item = 0;
  if (QAction* chosen = ChooseFromMenu(*menu, top, left, qmenu, item)) return chosen->data().toInt();
  // Reached with a chooser's item or with none. A number above 0xFFFF would run into the menu id's
  // half, so it gives 0.
  return item > 0 && item <= 0xFFFF ? int32_t(menu->GetMenuID()) << 16 | item : 0;
}

int32_t PopUpMenuSelectItem(LMenu* menu, int16_t top, int16_t left, int32_t) {
  if (menu == nullptr) return 0;
  QMenu qmenu;
  int32_t item = 0;
  ChooseFromMenu(*menu, top, left, qmenu, item);
  return item > 0 ? item : 0;
}

void SetPopUpChooser(PopUpChooser chooser) { gChooser = std::move(chooser); }

void HiliteMenu(ResIDT id) { gHilitedMenu = id; }

ResIDT GetHilitedMenu() { return gHilitedMenu; }

int32_t MenuSelect(Point) {
  if (!gMenuBarChooser || LMenuBar::sMenuBar == nullptr) return 0;
  for (LMenu* menu : LMenuBar::sMenuBar->Menus()) {
    std::string name = gMenuBarChooser(*menu);
    if (name.empty()) continue;
    for (int16_t i = 1; i <= menu->CountItems(); ++i)
      if (menu->Item(i)->text == name && menu->Item(i)->enabled) {
        HiliteMenu(menu->GetMenuID());
        return int32_t(menu->GetMenuID()) << 16 | i;
      }
    // Once a menu's name is given, the search ends there: a text that is missing or disabled gives
    // 0 and later menus are not asked.
    return 0;
  }
  return 0;
}

void SetMenuBarChooser(PopUpChooser chooser) { gMenuBarChooser = std::move(chooser); }
