// Component 1's requests of the host channel that need the windowing side: the
// screen's cursor (write 5 and 6), the mouse (read 3), the page set-up and print
// dialogs (write 25 and 26) and the session's typeahead (read 2).
#pragma once

#include <cstdint>

#include "session/host_devices.h"

namespace kova {

int mac_r1000_misc_windowing(host_device_state& state, int32_t code, uint8_t* result, uint32_t space, ws* w);
int mac_w1000_misc_windowing(host_device_state& state, int32_t code, ws* w);

// The front end's session window's typeahead: the typed characters (internal) into
// `buffer`, which empties it; 12 without a session window, 4 when it does not fit.
using typeahead_reader = int (*)(ws* w, uint8_t* buffer, int size, int* count);
void set_typeahead_reader(typeahead_reader reader);

}  // namespace kova
