// The menu bars of the development windows: which built-in menus form the
// bar of each window kind, where they stand beside the menus an APL program
// defines itself, which of them an APL program has deleted, and our Help
// menu, which always comes last.
//
// The bars are installed in the layer's menu model (platform/menus.h): the
// current menu list, drawn on the front window.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "ide/shell/shell_services.h"
#include "platform/menu_model.h"
#include "platform/types.h"

namespace kova {

// The menu-bar selectors: window kinds, and 512, 1024, 2048, which choose
// bars only (the class editor showing an instance, the explorer showing
// function text or anything else). Every other kind gets bar 0.
enum class menu_bar_selector : int {
#define KOVA_MENU_BAR_KIND(name, selector, bar) name = selector,
#include "ide/shell/menu_bars.def"
};

constexpr int menu_bar_count = 10;
// Menu ids below this one are the built-in menus' (a table of handles).
constexpr ResIDT menu_handle_limit = 180;
// The menus of an APL program are 10 to 19 (its choices come from 10 to 99).
constexpr ResIDT first_program_menu = 10;
constexpr int program_menu_count = 10;
// A creation number at or above this one does not place a program menu.
constexpr uint32_t unplaced_creation_number = 999999999;

// Our Help menu and its entries.
constexpr ResIDT help_menu_id = 180;
constexpr CommandT cmd_HelpContents = CommandT(ShellTextCommand::HelpContents);
constexpr CommandT cmd_HelpSearch = CommandT(ShellTextCommand::HelpSearch);
constexpr CommandT cmd_HelpContext = CommandT(ShellTextCommand::HelpContext);
constexpr CommandT cmd_HelpKeyboard = CommandT(ShellTextCommand::HelpKeyboard);
constexpr CommandT cmd_HelpWebSite = CommandT(ShellTextCommand::HelpWebSite);

// The menu ids of a bar, left to right; empty beyond the table.
std::span<const ResIDT> menu_bar_ids(int bar);
// The bar of a window kind or selector.
int menu_bar_of_kind(int kind);

// What an APL program has done to the menu bar (kept for its task): its own
// menu bar, its menus 10 to 19 with their creation numbers, and the mask of
// the built-in menus it deleted (bit n for built-in menu n).
struct apl_program_menus {
  MenuBarHandle menu_bar = nullptr;
  LMenu* menus[program_menu_count] = {};
  uint32_t creation[program_menu_count] = {};
  uint32_t deleted = 0;
  // The last choice from the program's menus, for its raw event queue: the
  // raw choice (menu id << 16 | item, or the synthetic command), menu id, item.
  int32_t choice = 0, menu_id = 0, item = 0;

  // The process-wide counter of menu definitions: the next creation number.
  static uint32_t next_creation_number();
  // The program menu the built-in menus stand left of: the one defined first
  // (on equal numbers the lower id); 0 when there is none.
  ResIDT first_defined_menu() const;
};

// Installs the bar of `kind`: the built-in menus of its bar (less those the
// program deleted) directly left of the program's menus, our Help menu last.
// `draw` draws the menu bar at once, else marks it for drawing. `program`
// may be null. Nothing in a packaged application. The first call takes the
// built-in menus from the current menu bar object, making those it lacks from
// their 'MENU' resources; without a menu bar object it throws
// LException(err_NilPointer).
void SetKOVAMenuBar(int kind, bool draw, const apl_program_menus* program);

// A built-in menu (or our Help menu) once SetKOVAMenuBar has loaded it; null
// before, and for other ids.
LMenu* kova_menu_handle(ResIDT id);

// The menus whose choices belong to an APL program.
constexpr bool is_program_menu(int menu_id) { return menu_id >= first_program_menu && menu_id <= 99; }

// A choice from a menu (raw: what is recorded, the menu-bar choice or the
// synthetic command) offered to the APL program: for one of its menus the
// choice is recorded and raise_on_menu (the ⎕WI object's onMenu event, which
// answers as CheckUserEvent does; may be empty when there is no object) is
// called with the menu id and item; its answer 3 (a handler was queued)
// clears the record again and the choice is used up: true. Otherwise false,
// and for any other menu the record is cleared.
using on_menu_event = std::function<int(int menu_id, int item)>;
bool OfferProgramMenuChoice(apl_program_menus& program, int32_t raw, int menu_id, int item,
                            const on_menu_event& raise_on_menu);

// Makes the program's own menu bar the current menu list, with `built_in` as
// the menu bar object again, and draws it: true. False when the program has
// no menu bar of its own (the caller installs the form's bar).
bool SetProgramMenuBar(const apl_program_menus* program, LMenuBar* built_in);

// Adds the menu resources of the development windows to the application's
// resources: every menu of the bars and their submenus ('MENU' and 'Mcmd'),
// and the default menu bar 'MBAR' 128, the session's bar with our Help menu.
void AddKOVAMenuResources();

// Forgets the loaded handles, so that the next SetKOVAMenuBar loads them
// again (the menus themselves stay with the menu bar object that holds them).
void ForgetKOVAMenus();

}  // namespace kova
