// The line evaluator: a shift-reduce machine over token lines.
//
// `syntax` runs numbered modes, each one step (read a token, shift it onto the
// value stack, decide whether the entries on top can be reduced, call a
// reducer, start the next statement), and each step yields the number of the
// next mode. Reducers elsewhere return a mode the same way, so that a reducer
// can hand control back to the evaluator without recursion on the machine
// stack. Tokens are read right to left; the token just read is kept in the
// current-token register, the header's result slot (342). The evaluator keeps
// no state outside the workspace header, so it can be re-entered in any mode.
#pragma once

#include <array>
#include <cstdint>

#include "core/modes.h"
#include "core/primitives.h"
#include "core/value_stack.h"
#include "core/workspace.h"

namespace kova {

// The classification and reduction tables.
extern const std::array<uint8_t, 128> _optran;   // class of a one-byte token, by code / 2
extern const std::array<uint8_t, 128> _stran;    // class of a name token, by symbol kind & 0x7F
                                                 // (kinds 17 and above: 0)
extern const std::array<std::array<uint8_t, 32>, 24> _binding;   // [left class][right class]
extern const std::array<std::array<uint32_t, 24>, 24> _syntab;   // action [top class][class below]
extern const stack _primer;                      // the statement bottom marker

// Runs modes from `start_mode` until mode 18.
void syntax(int start_mode, ws* w);

// Reads the next token (right to left) into the current-token register.
void get_token(ws* w);

// Builds the constant whose code is at `tok_ptr` as an array owned by the
// register; returns its type code (a comment is skipped and the next token
// read instead).
uint8_t xconfx(ws* w);

// The array block a constant token of code `code` and `count` items
// becomes: its type, rank × 4, data bytes and block length.
struct constant_block {
  uint8_t type;
  uint16_t rank4;
  uint64_t size;
  uint64_t length;
};
constexpr constant_block constant_block_of(uint8_t code, uint32_t count) {
  constant_block c{ty::integer, 4, 0, 0};
  if (code != tok::zilde) {
    switch (code) {
      case tok::booleans: c.size = 4 * ((uint64_t{count} + 31) / 32); c.type = ty::boolean; break;
      case tok::floats: c.size = 8 * uint64_t{count}; c.type = ty::floating; break;
      case tok::chars: case tok::dq_chars: c.size = count; c.type = ty::character; break;
      default: c.size = 4 * uint64_t{count}; break;
    }
    if (count == 1) c.rank4 = 0;
  }
  c.length = (c.size + c.rank4 + 15) & ~uint64_t{3};
  return c;
}
// Writes the header and the items of the constant `c` into the new block
// at `blk` from the token's data at `src` (the open-strand mark of a number
// constant included).
void fill_constant_block(uint8_t* blk, uint8_t code, const constant_block& c, uint32_t count, const uint8_t* src);

// Pushes the register onto the value stack as the shift step does (the VALUE
// ERROR test for an undefined name included); `entry` is set to the new
// entry's offset. The next token is not read.
void xpushx(uint32_t& entry, ws* w);

// Offset of the value block that the stack entry at `entry` denotes.
uint32_t find_ws_entry(uint32_t entry, ws* w);

// Workspace offset of the symbol entry of a name token (a token outside the
// symbol table is a system error).
uint32_t symbol_entry(uint32_t token, ws* w);

// The token in the register is read again by the next `get_token` (NONCE
// ERROR when the register owns a value).
void give_token_back(ws* w);

// Marks the top entry as a left argument; returns mode 9.
int do_xlarg(ws* w);
// Returns mode 10 (shift).
int do_syntlp();

// True when the entry at sp + 6 × i is the primer (tag 5, byte 2 = 0).
inline bool is_primer(uint32_t i, const ws* w) {
  const uint8_t* e = w->at(w->sp + 6 * i);
  return e[0] == tag::primer && e[2] == 0;
}

// The execution recovery point: runs the evaluator from mode `m` until it
// leaves, re-entering it in the mode of every resume and reporting errors as
// the session does.
void run_line(int m, ws* w);

}  // namespace kova
