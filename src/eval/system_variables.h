// The system variables ⎕LX ⎕IO ⎕PP ⎕PW ⎕RL ⎕CT ⎕HT ⎕FC ⎕PR ⎕CS: their
// reference (`xsvref`), their assignment (`xsvspc`) with one validator per
// variable, and what a function that localises one of them saves and gets
// back. Where each value lives is in core/system_variable_store.h.
//
// `xsvref` and `xsvspc` also serve ⎕ and ⍞: a reference to ⎕ asks for
// evaluated input, to ⍞ for character input, and an assignment to either
// displays the value (eval/quad_io.h).
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "eval/system_variable_locals.h"  // localising a system variable

namespace kova {

// The first item of numeric data as a whole 32-bit number: an integer item
// as it is, a boolean as 0 or 1, a float only when it is within rounding of
// a whole number that fits (a float of magnitude below 2^-46 counts as 0).
// DOMAIN ERROR (5 4) for anything else and for any other type.
int32_t getint(uint8_t type, const uint8_t* data, ws* w);
// Its floating-point branch; false when the double is not taken as whole.
bool whole_from_double(double d, int32_t& out);

// The validators, shared with the fix of ⎕TF: each checks the array block
// `value` and stores it in its variable, or raises the variable's error.
void xqlx_specified(uint32_t value, ws* w);
void xqio_specified(uint32_t value, ws* w);
void xqpp_specified(uint32_t value, ws* w);
void xqpw_specified(uint32_t value, ws* w);
void xqrl_specified(uint32_t value, ws* w);
void xqct_specified(uint32_t value, ws* w);
void xqht_specified(uint32_t value, ws* w);
void qfc_spec(uint32_t value, ws* w);
void xqpr_specified(uint32_t value, ws* w);
void xqcs_specified(uint32_t value, ws* w);
// The validator of the variable whose name token is `symbol` (0 to 18).
void sysvar_specified(uint16_t symbol, uint32_t value, ws* w);

// The value of the system variable of name token `symbol` as a new block at
// the heap top, owned by the result slot; returns the block.
uint32_t sysvar_value(uint16_t symbol, ws* w);

// Sets one tab position (1 to 160) in a 36-byte tab table.
void xqhtts(uint32_t position, uint8_t* table);
constexpr uint32_t tab_table_bytes = 36;

// System and shared variables: reference, assignment, and ⎕FC given its
// default characters (before an indexed assignment into a ⎕FC that has none).
int xsvref(ws* w);
int xsvspc(uint16_t symbol, uint32_t a, uint32_t b, ws* w);
void set_qfc_default(ws* w);

}  // namespace kova
