// Drawing by trap number (component 1, write 1): a character matrix of six-byte
// instructions, each pushing an argument (a 16- or 32-bit value, or a named
// vector variable's data) or calling a drawing routine by its trap number,
// drawn into the current port's window. Values inside the instructions and
// the records are high byte first.
//
// Nothing the program gives is taken as an address: a variable's data is
// pushed as a small number naming it for the run, polygons and the memory
// pointer are numbers issued per task, and every read and write stays
// inside its variable or block.
#pragma once

#include <cstdint>

#include "session/host_devices.h"

namespace kova {

// Runs the instruction matrix `value`: 0 or the code of the error.
int quickdraw_op(host_device_state& state, const uint8_t* value, ws* w);

}  // namespace kova
