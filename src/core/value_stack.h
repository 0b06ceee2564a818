// The value stack and the nested save stack.
//
// The value stack grows down from `ws_end` - 4 (where a zero word lies)
// towards the heap; `sp` holds the offset of the top 6-byte entry. An entry
// whose tag is negative owns a heap block: the block's owner word is the
// entry's offset and its owner kind 2, so ownership moves with the entry by
// rewriting one word. The result slot (header offset 342) has the same format
// and holds the value most recently popped.
//
// The nested save stack lives in the free gap while nested arrays are walked:
// item blocks are built upwards from `nest_low`, and the argument cursors are
// saved downwards from `nest_high`.
#pragma once

#include <cstdint>

#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

// Tags with fixed meanings (bits 0-6 are the syntax class, bit 7 ownership).
namespace tag {
constexpr uint8_t owns = 0x80;            // the entry owns a heap block
constexpr int8_t primitive = cls::primitive;  // token code at byte 2; all zero: the null entry
constexpr int8_t named_array = cls::array;
constexpr int8_t primer = cls::rparen;    // with byte 2 = 0: bottom of a statement
constexpr int8_t named_function = cls::named_fn;
constexpr int8_t named_left = cls::left_arg;
constexpr int8_t op_control = 0x20;
constexpr int8_t inline_derived = 0x21;
constexpr int8_t methods = 0x24;
constexpr int8_t symbol_ref = 0x25;       // released when the statement ends
constexpr int8_t owned_array = static_cast<int8_t>(owns | cls::array);
constexpr int8_t bound_operator = static_cast<int8_t>(owns | cls::user_monadic_op);
constexpr int8_t derived_function = static_cast<int8_t>(owns | cls::derived);
constexpr int8_t owned_left = static_cast<int8_t>(owns | cls::left_arg);
constexpr uint8_t right_paren = tok::rparen;  // byte 2 of a tag-5 entry marking a right parenthesis
}  // namespace tag

constexpr uint32_t stack_entry_size = 6;
constexpr uint32_t stack_push_margin = 50;    // a push may not come this close to the heap
constexpr uint32_t cursor_saved = 42;    // bytes of an argument cursor that are saved

// An entry is read and written a field at a time: one six-byte copy through
// memory makes the next read of its value word wait for both halves.
inline stack read_entry(const ws* w, uint32_t off) {
  const uint8_t* p = w->at(off);
  uint32_t value;
  std::memcpy(&value, p + 2, sizeof value);
  stack e;
  e.tag = static_cast<int8_t>(p[0]);
  e.flags = p[1];
  e.value = value;
  return e;
}
inline void write_entry(ws* w, uint32_t off, const stack& e) {
  uint8_t* p = w->at(off);
  const uint32_t value = e.value;
  p[0] = static_cast<uint8_t>(e.tag);
  p[1] = e.flags;
  std::memcpy(p + 2, &value, sizeof value);
}

// Pushes a copy of the entry at offset `src`. When the copy owns a block, its
// value word is taken again from the source after the room check (a
// collection may have moved the block), the block becomes owned by the new
// entry, and `src` is set to the block's offset. `dst` and the result are the
// new entry's offset. WS FULL when the push comes within 50 bytes of the heap
// and there is no garbage to collect.
uint32_t pushst(uint32_t& src, uint32_t& dst, ws* w);

// Pushes the null entry (six zero bytes).
uint32_t push_fake(uint32_t& dst, ws* w);

// Pops the top entry into the result slot; an owned block becomes owned by
// the slot. Returns the block's offset, or the old `sp` for an entry that
// owns nothing. NONCE ERROR when the result slot still owns a value.
uint32_t popst(ws* w);

// A value that leaves its name (an erase, a name that becomes shared): a
// pending argument of the current statement that refers to the name
// `token` takes the value over as its own block. True when one did; the
// caller frees the value otherwise.
bool hand_value_to_statement(uint16_t token, uint32_t value, ws* w);

// Pops the entries of the current statement down to and including its
// primer: owned blocks are freed, symbol references given back; then frees a
// block still held by the result slot.
void clrstk(ws* w);
// Frees the value the register owns and leaves it empty, as clrstk ends.
void clear_register(ws* w);

// The nested save stack. A push that would not leave `nest_high` above
// `nest_low` is WS FULL; a pop of what was never pushed is a system error.
void push_nest(uint32_t n, const void* bytes, ws* w);
void pop_nest(uint32_t n, void* dest, ws* w);

// Save and restore the argument cursors: the first 42 bytes of the cursor,
// and for left and right the base word (464, 468) as well. `pop_left` returns
// 42 and, when `new_top` is given, the new top of the save stack.
void push_left(ws* w);
void push_right(ws* w);
void push_result(ws* w);
uint32_t pop_left(uint32_t* new_top, ws* w);
void pop_right(ws* w);
void pop_result(ws* w);

}  // namespace kova
