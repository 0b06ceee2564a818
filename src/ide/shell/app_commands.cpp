/*
 * Sends the application's own commands, and questions about their state, to a session window the
 * caller hands in. One flag shared by both paths is up while either runs, so a command that comes
 * back here meanwhile is answered at once instead of going round again. The Help menu's state is
 * worked out separately, from the front form.
 */
#include "ide/shell/app_commands.h"

#include "host/settings.h"
#include "ide/shell/menu_bars.h"
#include "platform/menu_model.h"

namespace kova {

namespace {

bool forwarding = false;

// Marks a forwarding as under way for its duration.
class forwarding_guard {
 public:
  forwarding_guard() { forwarding = true; }
  ~forwarding_guard() { forwarding = false; }
  forwarding_guard(const forwarding_guard&) = delete;
  forwarding_guard& operator=(const forwarding_guard&) = delete;
};

}  // namespace

bool is_app_command(CommandT command) {
  switch (app_command(command)) {
#define KOVA_APP_COMMAND(name, number) case app_command::name:
#include "ide/shell/app_commands.def"
    return true;
    default:
      return false;
  }
}

bool ObeyAppCommand(CommandT command, void* param, LCommander* session) {
  if (forwarding || session == nullptr) return true;
  forwarding_guard guard;
  try {
    return session->ObeyCommand(command, param);
  } catch (...) {
    return true;
  }
}

void FindAppCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark, std::string& name,
                          LCommander* session, const std::function<void()>& update_items) {
  if (forwarding || session == nullptr) {
    enabled = true;
    return;
  }
  forwarding_guard guard;
  try {
    // Runs before the query, so the session answers from items already brought up to date.
    if (update_items) update_items();
    session->FindCommandStatus(command, enabled, usesMark, mark, name);
  } catch (...) {
  }
}

bool UpdateHelpMenuState(bool front_form, bool front_form_modal) {
  LMenu* help = kova_menu_handle(help_menu_id);
  if (help == nullptr || resource_state().packaged) return false;
  bool enable = front_form && !front_form_modal;
  // An unchanged state returns early, so the menu bar is marked for drawing just when something
  // changed.
  if (help->IsEnabled() == enable) return false;
  help->SetEnabled(enable);
  ::InvalMenuBar();
  return true;
}

}  // namespace kova
