// Component 2 of the host channel: the program's own menus in the menu bar.
// Menus 10 to 19 are kept in the task's slots so that they can be replaced;
// 20 and above are made by request 107 and not kept; 0 to 9 name menus of the
// program's own menu bar, which a delete hides. A menu is written as one
// character vector: its title, then its items, each ended by a carriage
// return or "<"; an escape character takes the two characters after it as
// they are.
#pragma once

#include <cstdint>

#include "session/host_devices.h"
#include "platform/menu_model.h"

namespace kova {

// What the menu device keeps for a task: the menu bar that holds its menus
// (null until its first menu request) and the menus of ids 10 to 19.
struct host_menu_state {
  MenuBarHandle saved = nullptr;
  LMenu* numbered[10] = {};
};
host_menu_state& host_menus_of(host_device_state& state);

int mac_r1000_menu(host_device_state& state, int32_t code, uint8_t* result, uint32_t space);
int mac_w1000_menu(host_device_state& state, int32_t code, int32_t a, int32_t b, const uint8_t* value);
// The task's menus go; the application's own menu bar comes back.
void mac_restore_menu_bar(host_device_state& state);

// Where a front end with menu bars of its own (kova-ide) learns what the
// program did: its menu bar saved anew, its hidden menus, its menus gone.
// Each is given the task's device state.
struct host_menu_hooks {
  void (*saved_bar_changed)(host_device_state& state, MenuBarHandle saved) = nullptr;
  void (*hidden_menus_changed)(host_device_state& state, uint32_t mask) = nullptr;
  void (*restored)(host_device_state& state) = nullptr;
};
void set_host_menu_hooks(const host_menu_hooks& hooks);

}  // namespace kova
