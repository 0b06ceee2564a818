// The windowing side's table of host-channel devices (see the header).
#include "wi/host/windowing_devices.h"

#include "session/host_devices.h"
#include "wi/host/host_clipboard.h"
#include "wi/host/host_dialogs.h"
#include "wi/host/host_menus.h"
#include "wi/host/host_misc_windowing.h"
#include "wi/host/host_quickdraw.h"
#include "wi/host/host_resources.h"
#include "wi/host/host_windows.h"
#include "wi/host/system_object_services.h"

namespace kova {

namespace {

// Routes each host-channel request to the code that serves it, chosen by component number and,
// within component 1, by request code too. read_device and write_device sit in one static table,
// which install_windowing_devices completes and registers, along with the System object's
// services. The result codes of the called functions pass through unchanged, and a component not
// listed here gives 24.
constexpr int32_t misc_component = 1, menus_component = 2, clipboard_component = 4, windows_component = 5,
                  resource_component = 18;
constexpr int32_t drawing_write = 1, dialog_read = 35;
constexpr int unknown = 24;

int read_device(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b, uint8_t* result,
                uint32_t space, ws* w) {
  if (component == clipboard_component) return mac_r1000_clip(code, result, space);
  if (component == resource_component) return mac_r1000_resource(code, a, b, result, space);
  if (component == menus_component) return mac_r1000_menu(state, code, result, space);
  if (component == windows_component) return mac_r1000_window(state, code, a, result, space, w);
  // Must stand before the general test for component 1, which would otherwise take this code as
  // well.
  if (component == misc_component && code == dialog_read) return mac_display_dialog(state, result, space, w);
  if (component == misc_component) return mac_r1000_misc_windowing(state, code, result, space, w);
  return unknown;
}

int write_device(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b, const uint8_t* value,
                 ws* w) {
  if (component == clipboard_component) return mac_w1000_clip(code, value);
  if (component == resource_component) return mac_w1000_resource(code, a, b, value);
  if (component == menus_component) return mac_w1000_menu(state, code, a, b, value);
  if (component == windows_component) return mac_w1000_window(state, code, a, value, w);
  // Drawing is picked out first for the same reason as the dialog when reading: the next line
  // accepts every code of component 1.
  if (component == misc_component && code == drawing_write) return quickdraw_op(state, value, w);
  if (component == misc_component) return mac_w1000_misc_windowing(state, code, w);
  return unknown;
}

// set_windowing_devices is given this table's address, so it has to be static and not a local. The
// null is the right-arrow function's place until installation.
windowing_devices table{read_device, write_device, nullptr, mac_restore_menu_bar};

}  // namespace

void install_windowing_devices(void (*right_arrow)(bool on)) {
  // Filled in before the table is registered, so whoever receives it finds it complete. A later
  // call replaces the function, with null if none is given.
  table.right_arrow_extends_session = right_arrow;
  set_windowing_devices(&table);
  install_system_object_services();
}

}  // namespace kova
