// Clearing a workspace block.
#pragma once

#include "core/workspace.h"

namespace kova {

// Internal codes of the clear workspace's name "CLEAR WS".
inline constexpr uint8_t clear_ws_name[8] = {99, 108, 101, 97, 114, 32, 119, 115};

// ⎕CT of a clear workspace: 1E¯13 as stored (three units in the last
// place below the extended value nearest to it).
inline constexpr uint16_t clear_qct_se = 16339;
inline constexpr uint32_t clear_qct_hi = 0xe12e1342;
inline constexpr uint32_t clear_qct_lo = 0x4bb40e10;

constexpr uint32_t clear_qrl = 16807;
constexpr uint16_t clear_attn_count = 50;
constexpr uint16_t clear_sym_count = 1026;
constexpr uint16_t clear_sym_hash_step = 38;

// Put the block into the state of a clear workspace: header and symbol
// table zeroed, name "CLEAR WS", empty heap and value stack, the initial
// system values, the recovery points and work buffers aimed into the
// supervisor area. The block size is taken from the supervisor area.
// Throws std::invalid_argument for a block too small to hold a workspace.
void clear_ws(ws* w);

// Called when the image is cleared (at the end of `clear_ws`) or replaced
// (a load): a layer above that keeps something about the image's objects
// outside it lets it go. Set once, by that layer; null for none.
extern void (*image_replaced_hook)(ws*);
void image_replaced(ws* w);

// Settings the interpreter start takes from the task.
struct start_settings {
  uint32_t session_number = 0;
  const char* start_workspace = "";  // empty: none
  int quad_pw = 80;                  // a value outside 40 to 390 gives 80
  const char* time_fmt = "401";
  uint32_t user_number = 1000;       // the id setting
  uint32_t terminal_type = 0;
};

// The interpreter's entry point: fills the supervisor area from the
// settings and clears the workspace, entering the immediate-execution loop.
// Never returns (the loop is left only when the task ends).
[[noreturn]] void apl(const start_settings& settings, ws* w);

// Makes the clear workspace and enters the immediate-execution loop, which
// a running loop restarts; never returns.
[[noreturn]] void sup_clear(ws* w);
// The clear with a new workspace size ()CLEAR with a size): the task
// rebuilds its memory and clears it; a task that cannot be resized is
// signed off. Never returns.
[[noreturn]] void resize_ws(uint32_t size, ws* w);
// The clear of `sup_clear` with its "CLEAR WS", without entering the loop:
// what the session does after a system error.
void clear_and_announce(ws* w);

}  // namespace kova
