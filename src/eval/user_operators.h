// User-defined operators: binding an operator name to its operands, the
// calls of the derived functions it makes, and the operand names inside
// the running operator.
//
// The derived function of a user-defined operator holds the operator's
// name entry at dfx::kind (its symbol token in the word at dfx::user_op),
// the right operand of a dyadic operator in the first operand entry and
// the left operand (the only one of a monadic operator) in the second.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The second operand entry of a derived function.
constexpr uint32_t dfx_second_operand = 24;

// Calls of a derived function whose operator is user-defined: the derived
// function at sp + 6 (dyadic: left argument at sp, right at sp + 12) or at
// sp (monadic: right argument at sp + 6). Return mode 12.
int xdyfn_uop(ws* w);
int xmnfn_uop(ws* w);

// The operator of the derived function at sp + 6: its symbol token and
// header; SYNTAX ERROR when the name is no longer an operator.
void operator_header(uint16_t& token, uint32_t& header, ws* w);

// Binds the operand at `offset` (dfx::operand or dfx_second_operand) of the
// derived function held by the stack entry at `fn_entry` to the operand name
// `name`, which has just been localised: an array operand as a variable, a
// function as a derived-function block of its own.
void bind_operand(uint16_t name, uint32_t fn_entry, uint32_t offset, ws* w);

// Calls through a function entry at `fn_entry` (sp + 6 dyadic, sp monadic):
// `call_operand_name` for an operand name inside a running operator (a
// name whose value is a derived-function block), `call_named_operand` for
// a derived function whose operand is a named function (the function
// itself is called). Return the evaluator mode.
uint32_t call_operand_name(bool dyadic, uint32_t fn_entry, ws* w);
uint32_t call_named_operand(bool dyadic, uint32_t fn_entry, ws* w);

// Defined monadic and dyadic operators.
int do_xumnop(ws* w);
int do_xudyop(ws* w);

}  // namespace kova
