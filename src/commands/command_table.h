// The system-command table and the reading of a command line.
//
// A command line is read in two steps: `scan_command_word` finds the row of
// the command word, `scan_command_argument` reads the argument in the form
// the row's flags call for and picks the handler code. What they read is
// left in a `command_line` for the handlers.
#pragma once

#include <cstdint>

#include "commands/cmd_helpers.h"

namespace kova {

// One row: the first four letters of the command (internal codes, capitals;
// a 3-letter command padded with a blank, a 2-letter one with a blank and a
// zero byte), the flags and the handler codes for no argument, one argument
// and a list of names.
struct command_row {
  uint8_t keyword[4];
  uint32_t flags;
  uint32_t no_arg;
  uint32_t arg;
  uint32_t list;
};

constexpr uint32_t command_count = 46;
extern const command_row cmnds[command_count];

// Flag bits.
namespace cmdf {
constexpr uint16_t not_in_definition = 0x0001;
constexpr uint16_t one_name = 0x0002;
constexpr uint16_t ws_and_list = 0x0004;
constexpr uint16_t ws_name = 0x0008;
constexpr uint16_t name_list = 0x0010;
constexpr uint16_t number = 0x0020;
constexpr uint16_t silent = 0x0040;
constexpr uint16_t number_list = 0x0080;
constexpr uint16_t library_listing = 0x0100;
constexpr uint16_t edit = 0x0200;
constexpr uint16_t no_latent = 0x0400;
constexpr uint16_t quad_names = 0x0800;
constexpr uint16_t host = 0x1000;
constexpr uint16_t indirect_names = 0x2000;
constexpr uint16_t ws_size = 0x4000;   // in the table
constexpr uint16_t library = 0x4000;   // at run time: a library number was given
constexpr uint16_t path = 0x8000;      // at run time: the name is a path
}  // namespace cmdf

// Handler codes.
namespace hc {
enum : uint32_t {
  host_any = 1281, incorrect, clear_no, save_no, orig_no, digi_no, tab_no, symb_no, widt_no, wsid_no,
  fns_no, vars_no, grps_no, si_no, siv_no, sicl_no, lib_no, off_no, cont_no, edit_no, cs_no, time_no,
  ops_no, nms_no, sis_no, clear_arg, orig_arg, digi_arg, symb_arg, widt_arg, sicl_arg, si_arg, siv_arg,
  sis_arg, cs_arg, tab_arg, edit_arg, lib_arg, save_arg, drop_arg, load_arg, copy_arg, pcopy_arg,
  wsid_arg, in_arg, out_arg, copy_list, pcopy_list, in_list, out_list, display_arg, grp_arg,
  group_list, erase_list, fns_list, vars_list, grps_list, ops_list, nms_list, class_no, class_list,
  reparent_list,
};
static_assert(reparent_list == 1342);
}  // namespace hc

// What the reading of a command line leaves for the handlers.
struct command_line {
  const uint8_t* line = nullptr;  // the text after the ")"
  uint32_t length = 0;
  uint32_t pos = 0;               // where the argument starts
  int32_t row = -1;
  uint16_t flags = 0;             // the row's flags with the run-time bits
  uint32_t code = 0;              // the handler chosen
  // The scratch name: the command word, later the name just read.
  uint8_t name[cmd::scratch_size] = {};
  uint16_t name_length = 0;
  uint32_t number = 0;            // a number, a workspace size, or the first of )TABS's numbers
  bool several = false;           // )TABS was given more than one number
  uint8_t ws_name[256] = {};      // counted: length byte, then the characters
  int32_t library = 0;
  uint8_t lock[8] = {};
  uint8_t edit_kind = 0;
  uint8_t object_name[cmd::max_name + 1] = {};  // counted
  const uint8_t* text = nullptr;  // a list, the numbers of )TABS, or the rest of a )HOST line
  uint32_t text_length = 0;
};

// Reads the command word of `line` (the text from the ")", which `length`
// counts). 0: the row is found (`cl.row`, `cl.flags`); 8: nothing follows
// the ")"; 12: no such command.
int scan_command_word(const uint8_t* line, uint32_t length, command_line& cl);

// Reads the argument after the command word and sets `cl.code`. 0: read
// (the code may be `hc::incorrect`, a form the command does not take);
// 12: a fault in the argument.
int scan_command_argument(command_line& cl);

// The 8-byte lock formed from a key of letters and digits (at most the
// first 8 count); no key gives the all-zero lock.
void form_lock(const uint8_t* key, uint32_t length, uint8_t lock[8]);

}  // namespace kova
