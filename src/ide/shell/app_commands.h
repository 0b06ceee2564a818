// The application's own commands: About, Quit and Preferences go to the first
// task's session window, and the state of our Help menu follows the front
// form. The application object's ObeyCommand, FindCommandStatus and
// UpdateMenus answer with these.
#pragma once

#include <functional>
#include <string>

#include "platform/commander.h"
#include "platform/types.h"

namespace kova {

enum class app_command : CommandT {
#define KOVA_APP_COMMAND(name, number) name = number,
#include "ide/shell/app_commands.def"
};

// About, Quit or Preferences.
bool is_app_command(CommandT command);

// Obeys an application command through the session window (null while the
// start-up has not made it). True when handled: always, also while another
// such command is being forwarded, when there is no window, and when the
// window's handling throws.
bool ObeyAppCommand(CommandT command, void* param, LCommander* session);

// The state of an application command: the session window's, after it has
// brought its application-menu items up to date (update_items, may be
// empty); enabled while a forwarding is under way or without a window.
void FindAppCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark, std::string& name,
                          LCommander* session, const std::function<void()>& update_items);

// Enables our Help menu when there is a front form that is not modal,
// disables it otherwise; nothing in a packaged application. True when its
// state changed (the menu bar is then marked for drawing).
bool UpdateHelpMenuState(bool front_form, bool front_form_modal);

}  // namespace kova
