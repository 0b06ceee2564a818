// The shared machinery of the operators: the operator control block that an
// operator keeps on the value stack while its operand runs through the
// evaluator one call at a time, the entries it pushes for each call, the
// collection of the calls' results into the operator's result, and the
// identity elements of the scalar primitives.
//
// Control block: 17 entries of tag 0x20 pushed directly above the
// operator's own call (placeholder or left argument at K + 102, the derived
// function at K + 108, the right argument at K + 114); K is the offset of
// its topmost entry and every field is the u32 value word of an entry
// (K + 6i + 2). A control pointer entry (tag 0x20, value K) is pushed above
// the block and again above each stored result; a call's result lands on
// top of the pointer and the evaluator's result step hands it to
// `x_do_next_opr`, which reads the continuation code at K + 2.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/workspace.h"
#include "eval/continuations.h"

namespace kova {

// The control block's fields (`opc::`) are declared in core/records.h.

inline uint32_t opc_get(const ws* w, uint32_t K, uint32_t field) { return rd32(w->at(K + field)); }
inline void opc_set(ws* w, uint32_t K, uint32_t field, uint32_t v) { wr32(w->at(K + field), v); }

// Pushes the control block with `code` and `count` over the call at sp
// (argument cursors set up) and returns K.
uint32_t stack_opctl(uint32_t code, uint32_t count, ws* w);
// Pushes an entry that owns a new block of `length` bytes; returns the block.
uint32_t stack_new_block(uint64_t length, ws* w);
// Pushes a control pointer entry.
void stack_table_ptr(uint32_t K, ws* w);
// Pushes item n of the right argument as a temporary array: a copy of the
// item of a nested argument, else a scalar of the argument's type.
void stack_nth_right(uint32_t K, uint32_t n, ws* w);
// Push the next item of the right or left argument as a temporary array
// and advance the cursor kept in the block: a copy of the item of a nested
// argument; else a scalar of the argument's type (a boolean one holding the
// next bit; a single element extended to every call is not advanced).
void get_next_right(uint32_t K, ws* w);
void get_next_left(uint32_t K, ws* w);
// Push the prototype of the right or left argument for a call on empty
// arguments: the item at the cursor's position of a nested argument (an
// empty one's stored prototype), else a scalar 0 (boolean) or a blank.
void get_right_proto(uint32_t K, ws* w);
void get_left_proto(uint32_t K, ws* w);
// Pushes the function that runs once on prototypes when the arguments are
// empty and returns 0, or returns 1 when there is none (a named or
// non-primitive operand: the result's prototype comes from the argument's).
// A scalar primitive (its `_opflg` word has `bit`: opf::scalar_monadic for
// a monadic call, opf::scalar_dyadic for a dyadic one) becomes the zero
// function, ⌹ becomes ⍉. DOMAIN ERROR for an inner product or a reduction
// as the operand.
uint32_t stack_fill_fn(uint32_t K, uint32_t bit, ws* w);
// Pushes the operand for one call, with `clear` taken out of its flags: a
// primitive or named operand as its entry, an operand held inline (a
// derived function) as a fresh copy of its block.
void stack_fn(uint32_t K, uint8_t clear, ws* w);
// The stack entry `entry` takes as its own block a copy of the derived
// function held inline in the derived function of the entry `holder`,
// whose operand entry at `operand` (18 or 24) names it; its operator bits,
// less `clear`, go to the entry. When `entry` is `holder` the outer derived
// function is freed. References the copy holds are counted. Returns the
// copy's length.
uint32_t copy_subfn(uint32_t entry, uint32_t holder, uint32_t operand, uint8_t clear, ws* w);
// Moves the call result on top into the control pointer's slot below it.
void stack_op_result(ws* w);
// The common type of the `count` results on top of the stack (0 when one of
// them has no value); `length` receives the sum of their block lengths.
uint8_t examine_result(uint64_t& length, uint32_t count, ws* w);
// Builds the operator's result from the `count` results stored below the
// control block (first call's nearest to it), in the shape `shape` of
// rank4 / 4, frees them, puts the result at K + 96 and makes it the top.
// A stored result without value makes the whole result "no value".
// Returns mode 2.
// Places result item k (block b) into the result block zb of type `type`
// (from examine_result): a nested result takes a copy of the block at `pos`,
// which moves past it; a simple one takes the item's first element,
// converted to the wider number type.
void place_result_item(uint32_t zb, uint8_t type, uint32_t k, uint32_t b, uint32_t& pos, ws* w);
uint32_t operator_copy(uint32_t K, uint32_t count, uint32_t rank4, const uint32_t* shape, ws* w);

// The identity element of the scalar primitive with token byte `token`
// (2 × code + 1); false when it has none.
bool identity_of(uint8_t token, double& value);

// The derived-function block made from the operand on top of the stack
// (`entry` is that entry; it becomes the derived function's entry), and the
// reduction's binding (eval/operator_binding.cpp).
uint32_t build_derived(uint32_t& entry, uint32_t extra, ws* w);
int do_xrdce(ws* w);

}  // namespace kova
