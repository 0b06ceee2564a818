// Calls of defined functions and named system functions, niladic names,
// arguments given their own values, and the lines of the running function.
//
// A defined function's value is its header line, a token line whose tokens
// are the header's names in the order of the text ([R ←] [A] F [B] {; L}):
// byte 1 has 0x04 (a header) and 0x80 when the function is locked, 0x20 for
// an external function; the i16 at + 2 is the deepest control-structure
// level of its lines (negative: none); the word at + 8 links line 1, each
// line linking the next the same way; the u16 at + 12 is the number of
// arguments plus 0x8000 when there is a result, the u16 at + 14 the number
// of locals. Each line's label (a name token, 0 for none) is at + 16.
//
// The stack of a call has the dyadic layout: the left argument at `sp` (a
// null entry in a monadic or niladic call), the function's entry at
// `sp` + 6, the right argument at `sp` + 12 (a null entry in a niladic call).
#pragma once

#include <cstdint>

#include "core/defined_function.h"
#include "core/workspace.h"

namespace kova {

// Header-line fields (the stored layout is core/defined_function.h).
namespace fnh {
constexpr uint32_t flags = dfn::f_flags;
constexpr uint8_t header_bit = dfn::header_mark;
constexpr uint8_t external_bit = 0x20;
constexpr uint8_t locked_bit = dfn::locked;
constexpr uint32_t depth = dfn::f_level;      // i16
constexpr uint32_t first_line = dfn::f_next;
constexpr uint32_t args = dfn::f_valence;     // u16: arguments, + 0x8000 with a result
constexpr uint32_t locals = dfn::f_locals;    // u16
constexpr uint32_t names = dfn::f_segments + 3;  // the header's tokens
constexpr uint16_t has_result = dfn::has_result;
constexpr uint32_t label = dfn::f_label;      // u16 of every line
}  // namespace fnh

// Calls the defined function of the entry at `sp` + 6 with `valence`
// arguments (0, 1 or 2); returns mode 12, which starts it at line 1. With
// `operator_call` the entry is a derived function of a user-defined
// operator, whose operands are bound to the operand names of its header.
// The second form is given the symbol token and header already found.
int call_defined(int valence, ws* w, bool operator_call = false);
int call_defined(int valence, uint16_t token, uint32_t header, ws* w, bool operator_call = false);
// The monadic or dyadic call of a method whose member record has just been
// found (its header and kind) for the object in `this_aux`, the method
// derived function standing as the function: what the evaluator's named
// call does, without looking the name up again.
int call_method(bool dyadic, uint16_t token, uint32_t header, uint8_t kind, ws* w);

// The argument entry given a value of its own: an owning entry without
// value is a VALUE ERROR; a named array gets a copy that the entry owns.
void xfarg(uint32_t entry, ws* w);
void xfarg_copy(uint32_t entry, ws* w);

// A system function as the operand of the primitive operator of the derived
// function at `fn_entry` (the stack before the operator's set-up: the left
// argument or the function at `sp`, the right argument below them). Each,
// outer product and reduction take it, any other operator is a NONCE ERROR;
// the arguments of the names that can change the workspace while they run
// get values of their own first. Any other operand: nothing is done.
void system_operand(bool dyadic, uint32_t fn_entry, ws* w);

// A niladic function or ⎕ name read like a variable, as it is shifted;
// the named (defined or system) functions' monadic and dyadic calls; the
// stored line n of the current function (0 when there is none); leaving a
// function (returns the kind of the level left).
int xnilfn(ws* w);
int do_xmnfn(ws* w);
int do_xdyfn(ws* w);
uint32_t xffndl(int32_t line_no, ws* w);
int xfnclr(ws* w);

}  // namespace kova
