/*
 * Puts together the menu bar that goes with a window kind and keeps the built-in menus it is made
 * from. The tables come from two .def files, included again and again with different macros
 * defined. One shared table of handles, filled by the first installation and emptied by
 * ForgetKOVAMenus, supplies the menus; an installation deletes the built-in ones from the current
 * list and inserts the wanted ones afresh. AddKOVAMenuResources writes the resources, so it has to
 * run before a menu must be made from them.
 */
#include "ide/shell/menu_bars.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "host/settings.h"
#include "platform/resources.h"
#include "platform/stream.h"

namespace kova {

namespace {

struct bar_ids {
  std::array<ResIDT, 5> ids;
  size_t count;
};

// The list is expanded twice, once to fill ids and once only to be counted, so count matches the
// entries. Unused places in ids hold 0, and a sixth id does not compile.
#define KOVA_MENU_BAR(bar, ...) bar_ids{{__VA_ARGS__}, std::initializer_list<ResIDT>{__VA_ARGS__}.size()},
constexpr bar_ids menu_bars[menu_bar_count] = {
#include "ide/shell/menu_bars.def"
};

// The built-in menu whose deletion takes this menu away; -1 when no
// particular one does.
int deletion_bit(ResIDT id) {
  switch (id) {
#define KOVA_MENU_DELETION(menu, bit) \
  case menu:                          \
    return bit;
#include "ide/shell/menu_bars.def"
    default:
      return -1;
  }
}

// A kind whose bar loses every menu without a deletion bit of its own to any
// deletion.
bool text_kind(int kind) {
  constexpr int kinds[] = {
#define KOVA_MENU_BAR_TEXT_KIND(selector) selector,
#include "ide/shell/menu_bars.def"
  };
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// Ids from menu_handle_limit up are refused first, because the caller indexes the handle table
// with the id. A menu with a deletion bit follows that bit alone: for bit 2 and deleted 0x04,
// (0x04 >> 2) & 1 is 1 and the menu is left out. A menu without one is left out of a text kind's
// bar as soon as one of the low eight bits is set.
bool skipped(ResIDT id, int kind, uint32_t deleted) {
  if (id >= menu_handle_limit) return true;
  if ((deleted & 0xFF) == 0) return false;
  int bit = deletion_bit(id);
  if (bit >= 0) return (deleted >> bit) & 1;
  return text_kind(kind);
}

struct menu_handles {
  bool loaded = false;
  std::array<LMenu*, menu_handle_limit> handle{};
  LMenu* help = nullptr;
};

menu_handles& handles() {
  static menu_handles h;
  return h;
}

constexpr ResIDT submenus[] = {
#define KOVA_MENU_SUBMENU(id, text, submenu) submenu,
#include "ide/shell/kova_menus.def"
};

// The menus made here from their resources: they live for the run.
LMenu* made_menu(ResIDT id) {
  // Each menu has its own allocation, so the addresses handed out stay valid when the vector
  // grows.
  static std::vector<std::unique_ptr<LMenu>> made;
  made.push_back(std::make_unique<LMenu>(id));
  return made.back().get();
}

LMenu* existing_or_made(ResIDT id) {
  LMenu* menu = LMenu::FetchMenu(id);
  return menu != nullptr ? menu : made_menu(id);
}

LMenu* fetch_or_make(LMenuBar& bar, ResIDT id) {
  LMenu* menu = bar.FetchMenu(id);
  if (menu == nullptr) menu = existing_or_made(id);
  bar.InstallMenu(menu, 0);
  return menu;
}

void load_handles() {
  LMenuBar* bar = LMenuBar::sMenuBar;
  // Thrown before the table is touched. As loaded is set last, a failure further down also makes
  // the next SetKOVAMenuBar start loading again.
  if (bar == nullptr) throw LException(err_NilPointer, "no menu bar object");
  menu_handles& h = handles();
  h.handle.fill(nullptr);
  for (const bar_ids& b : menu_bars)
    for (size_t i = 0; i < b.count; ++i) {
      ResIDT id = b.ids[i];
      if (id < menu_handle_limit && h.handle[size_t(id)] == nullptr) h.handle[size_t(id)] = fetch_or_make(*bar, id);
    }
  h.help = fetch_or_make(*bar, help_menu_id);
  // Position -1 enters a menu as a hierarchical one, reachable from an item but without a title in
  // the bar.
  for (ResIDT id : submenus) ::InsertMenu(existing_or_made(id), -1);
  h.loaded = true;
}

}  // namespace

std::span<const ResIDT> menu_bar_ids(int bar) {
  if (bar < 0 || bar >= menu_bar_count) return {};
  return {menu_bars[bar].ids.data(), menu_bars[bar].count};
}

int menu_bar_of_kind(int kind) {
  switch (menu_bar_selector(kind)) {
#define KOVA_MENU_BAR_KIND(name, selector, bar) \
  case menu_bar_selector::name:                 \
    return bar;
#include "ide/shell/menu_bars.def"
    default:
      return 0;
  }
}

uint32_t apl_program_menus::next_creation_number() {
  static uint32_t counter = 0;
  return ++counter;
}

// The strict comparison keeps the lower id on a tie, and starting from unplaced_creation_number
// rules out menus at or above it. With menu 12 created as number 7 and menu 15 as number 4, the
// result is 15.
ResIDT apl_program_menus::first_defined_menu() const {
  ResIDT best = 0;
  uint32_t best_number = unplaced_creation_number;
  for (int i = 0; i < program_menu_count; ++i) {
    if (menus[i] == nullptr || creation[i] >= best_number) continue;
    best_number = creation[i];
    best = ResIDT(first_program_menu + i);
  }
  return best;
}

void SetKOVAMenuBar(int kind, bool draw, const apl_program_menus* program) {
  if (resource_state().packaged) return;
  menu_handles& h = handles();
  if (!h.loaded) load_handles();
  uint32_t deleted = program != nullptr ? program->deleted : 0;
  // Clears whichever bar was installed before. The loop starts at 128, so the program's menus 10
  // to 19 keep their places.
  for (ResIDT id = 128; id < menu_handle_limit; ++id)
    if (h.handle[size_t(id)] != nullptr) ::DeleteMenu(id);
  ::DeleteMenu(help_menu_id);
  std::span<const ResIDT> ids = menu_bar_ids(menu_bar_of_kind(kind));
  ResIDT before = program != nullptr ? program->first_defined_menu() : 0;
  // Runs from right to left, each menu going in before the one just inserted. For ids A, B, C and
  // program menu 12, C goes before 12, B before C and A before B. A skipped menu leaves `before`
  // alone, so its neighbours close up; 0 means the end of the bar.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    if (skipped(*it, kind, deleted)) continue;
    ::InsertMenu(h.handle[size_t(*it)], before);
    before = *it;
  }
  ::InsertMenu(h.help, 0);
  if (draw)
    ::DrawMenuBar();
  else
    ::InvalMenuBar();
}

LMenu* kova_menu_handle(ResIDT id) {
  const menu_handles& h = handles();
  if (id == help_menu_id) return h.help;
  if (id < 0 || id >= menu_handle_limit) return nullptr;
  return h.handle[size_t(id)];
}

bool OfferProgramMenuChoice(apl_program_menus& program, int32_t raw, int menu_id, int item,
                            const on_menu_event& raise_on_menu) {
  constexpr int handler_queued = 3;
  auto clear = [&] { program.choice = program.menu_id = program.item = 0; };
  if (!is_program_menu(menu_id)) {
    clear();
    return false;
  }
  // Recorded before the call, so the choice is already in place while raise_on_menu runs.
  program.choice = raw;
  program.menu_id = int16_t(menu_id);
  program.item = int16_t(item);
  if (!raise_on_menu || raise_on_menu(menu_id, item) != handler_queued) return false;
  clear();
  return true;
}

bool SetProgramMenuBar(const apl_program_menus* program, LMenuBar* built_in) {
  if (program == nullptr || program->menu_bar == nullptr) return false;
  ::SetMenuBar(program->menu_bar);
  LMenuBar::sMenuBar = built_in;
  ::DrawMenuBar();
  return true;
}

void AddKOVAMenuResources() {
  struct entry {
    ResIDT menu;
    const char* text;
    uint8_t key;
    uint16_t mark;
    CommandT command;
  };
  static constexpr entry entries[] = {
#define KOVA_MENU_ITEM(id, text, key, command) {id, text, uint8_t(key), 0, command},
#define KOVA_MENU_SUBMENU(id, text, submenu) {id, text, kHierarchicalKey, submenu, 0},
#define KOVA_MENU_SUBMENU_COMMAND(id, text, submenu, command) {id, text, kHierarchicalKey, submenu, command},
#include "ide/shell/kova_menus.def"
  };
  struct title {
    ResIDT menu;
    const char* text;
  };
  static constexpr title titles[] = {
#define KOVA_MENU(id, title) {id, title},
#include "ide/shell/kova_menus.def"
  };
  LResourceStore& store = LResourceStore::Application();
  for (const title& t : titles) {
    // The two streams run in parallel: the nth command in 'Mcmd' belongs to the nth item in
    // 'MENU'. Both start from the same count, so an item must be written to both or to neither. An
    // item that opens a submenu carries kHierarchicalKey as its key and the submenu's id as its
    // mark.
    LDataStream menu, commands;
    auto items = std::count_if(std::begin(entries), std::end(entries), [&](const entry& e) { return e.menu == t.menu; });
    menu.WritePString(t.text);
    menu.WriteInt16(int16_t(items));
    commands.WriteInt32(int32_t(items));
    for (const entry& e : entries) {
      if (e.menu != t.menu) continue;
      menu.WritePString(e.text);
      menu.WriteUInt8(e.key);
      menu.WriteUInt16(e.mark);
      menu.WriteBool(true);
      commands.WriteInt32(e.command);
    }
    store.Add(FourCC("MENU"), t.menu, menu.Data());
    store.Add(FourCC("Mcmd"), t.menu, commands.Data());
  }
  std::span<const ResIDT> session = menu_bar_ids(0);
  LDataStream bar;
  // The count includes the Help menu written after the loop: four session menus give 5.
  bar.WriteInt16(int16_t(session.size() + 1));
  for (ResIDT id : session) bar.WriteInt16(id);
  bar.WriteInt16(help_menu_id);
  store.Add(FourCC("MBAR"), 128, bar.Data());
}

void ForgetKOVAMenus() {
  menu_handles& h = handles();
  h.loaded = false;
  h.handle.fill(nullptr);
  h.help = nullptr;
}

}  // namespace kova
