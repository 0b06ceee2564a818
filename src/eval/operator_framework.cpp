// Operator control blocks, the entries of one operand call, and the
// collection of the calls' results (see the header).
#include "eval/operator_framework.h"

#include <cfloat>
#include <cstring>

#include "core/object_pool.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/movement.h"
#include "core/primitive_flags.h"
#include "core/cursors.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Keeps an operator's progress in a control block on the value stack, pushes the arguments and
// functions for its operand calls, and gathers the results into one array. stack_opctl saves the
// argument cursors and returns the block's offset K, which the later steps take to find those
// cursors and the function to call. The item and prototype getters push fresh copies for a call,
// and stack_op_result drops a finished result one entry up. operator_copy expects the results
// directly below K, the first one nearest to it, and leaves the finished array in the block's
// result entry. Allocation may move blocks, so block offsets are read again from their stack
// entries afterwards.
constexpr uint8_t control_tag = static_cast<uint8_t>(tag::op_control);

// The offset of the array the right cursor of the block walks.
uint32_t right_block_of(uint32_t K, ws* w) { return rd32(w->at(opc_get(w, K, opc::right_slot))); }

// Type and block length of a stored result entry's array.
uint32_t entry_block(const stack& e, ws* w) {
  // A negative tag means that the entry's value is itself the offset of a block.
  if (e.tag < 0) return e.value;
  // A name: the call gave back a variable's value.
  valer(w);
}

}  // namespace

// Pushes an entry that owns a new block of `length` bytes and returns the block's offset. The
// contents beyond what the allocator sets are the caller's to fill in. That offset holds until the
// next allocation; after that it must be read again from the entry.
uint32_t stack_new_block(uint64_t length, ws* w) {
  uint32_t at;
  push_fake(at, w);
  // The entry is made a well-formed owned array with value 0 before the allocation, so a
  // collection run by the allocator finds no leftover bytes in it.
  write_entry(w, at, stack{tag::owned_array, 0, 0});
  const uint32_t b = heap_alloc_reuse(length, w);
  write_entry(w, at, stack{tag::owned_array, 0, b});
  set_owner(w, b, at, owner::stack);
  return b;
}

// Builds the control block from ordinary stack entries and returns K, the offset of the last one
// pushed. The stack grows downwards, so K is the block's lowest address and its fields lie at K
// plus a constant.
uint32_t stack_opctl(uint32_t code, uint32_t count, ws* w) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < opc::entries; ++i) {
    push_fake(at, w);
    // Each entry of the block carries the control tag with no flags and value 0; the fields set
    // below go into these entries.
    write_entry(w, at, stack{static_cast<int8_t>(control_tag), 0, 0});
  }
  const uint32_t K = at;
  opc_set(w, K, opc::code, code);
  opc_set(w, K, opc::count, count);
  opc_set(w, K, opc::done, 0);
  // Saves one argument cursor. The words are 6 bytes apart because each fills the value part of
  // its own stack entry and leaves the tag beside it intact. The slot is the place of the word
  // that holds the argument's offset, not the offset itself, so the cursor stays good when the
  // argument moves.
  auto keep = [w, K](const argctl& c, uint32_t slot) {
    opc_set(w, K, slot, c.slot);
    opc_set(w, K, slot + 6, c.next);
    opc_set(w, K, slot + 12, c.first_off);
    opc_set(w, K, slot + 18, c.stride);
    opc_set(w, K, slot + 24, c.bits_word);
    wr16(w->at(K + slot + 30), c.bits_left);
    *w->at(K + slot + 32) = c.shape_flags;
  };
  keep(w->right, opc::right_slot);
  // A left type of 0 means there is no left argument; its fields then stay 0, and the left getters
  // must not be used on this block.
  if (w->left.type != 0) keep(w->left, opc::left_slot);
  return K;
}

// Pushes a one-entry reference to the control block: the tag is the control tag and the value is
// K.
void stack_table_ptr(uint32_t K, ws* w) {
  uint32_t at;
  push_fake(at, w);
  write_entry(w, at, stack{tag::op_control, 0, K});
}

// Pushes item `n` of the right argument, counted from 0, without moving the saved cursor. Nothing
// checks `n` against the element count, so the caller must keep it in range.
void stack_nth_right(uint32_t K, uint32_t n, ws* w) {
  const uint8_t t = arr_type(w, right_block_of(K, w));
  if (t == ty::nested) {
    uint32_t rb = right_block_of(K, w);
    const uint32_t length = blk_length(w, rb + rd32(w->at(arr_data(w, rb) + 4 * n)));
    const uint32_t b = stack_new_block(length, w);
    // The allocation may have moved the right argument, so both its offset and the item's address
    // are worked out afresh before copying.
    rb = right_block_of(K, w);
    const uint32_t item = rb + rd32(w->at(arr_data(w, rb) + 4 * n));
    // The first 8 bytes are the new block's own header, with its length and owner, and must not be
    // overwritten by those of the item.
    std::memcpy(w->at(b + 8), w->at(item + 8), length - 8);
    inc_value_reference_counts(b, w);  // the copy holds the item's references too
    return;
  }
  const uint32_t b = stack_new_block(array_block_length(0, data_size(t, 1)), w);
  set_arr_header(w, b, t, 0);
  const uint32_t rb = right_block_of(K, w);
  const uint8_t* src = w->at(arr_data(w, rb));
  uint8_t* dst = w->at(arr_data(w, b));
  if (t == ty::boolean) {
    const uint32_t word = rd32(src + 4 * (n / 32));
    // Booleans are packed from the top bit. For n = 33 the second word is read and shifted left by
    // 1, which brings its second bit to the top, and the mask clears the rest.
    wr32(dst, (word << (n % 32)) & 0x80000000u);
  } else {
    std::memcpy(dst, src + uint64_t{n} * elem_size(t), elem_size(t));
    if (t == ty::object_ref) inc_value_reference_counts(b, w);
  }
}

namespace {

// Pushes a copy of the block at `item`, an item inside the argument whose
// offset is in the word `slot_word`, given as its offset from that argument.
void push_item_copy(uint32_t slot_word, uint32_t item, ws* w) {
  // The item is located through `slot_word` both before and after the allocation; its offset
  // within the argument stays the same even if the argument moves.
  const uint32_t length = blk_length(w, rd32(w->at(slot_word)) + item);
  const uint32_t b = stack_new_block(length, w);
  std::memcpy(w->at(b + 8), w->at(rd32(w->at(slot_word)) + item + 8), length - 8);
  inc_value_reference_counts(b, w);  // the copy holds the item's references too
}

// Pushes a scalar of `type` whose data is `bytes`.
void push_scalar(uint8_t type, const void* bytes, ws* w) {
  // The allocation can move blocks, so `bytes` must not point into the workspace heap; the callers
  // here pass local variables.
  const uint32_t b = stack_new_block(array_block_length(0, data_size(type, 1)), w);
  set_arr_header(w, b, type, 0);
  std::memcpy(w->at(arr_data(w, b)), bytes, type == ty::boolean ? 4 : elem_size(type));
  if (type == ty::object_ref) inc_value_reference_counts(b, w);
}

// Pushes the element under the cursor saved at `slot` and moves the cursor on. There is no test
// for the end, so the caller must ask for no more elements than the argument supplies.
void get_next(uint32_t K, uint32_t slot, ws* w) {
  const uint32_t slot_word = opc_get(w, K, slot);
  const uint32_t b = rd32(w->at(slot_word));
  const uint8_t t = arr_type(w, b);
  uint32_t next = opc_get(w, K, slot + 6);
  const uint32_t stride = opc_get(w, K, slot + 18);
  if (t == ty::nested) {
    // For nested arrays the cursor walks the table of item offsets, and the word found there is
    // relative to the start of the argument.
    push_item_copy(slot_word, rd32(w->at(b + next)), w);
    opc_set(w, K, slot + 6, next + stride);
    return;
  }
  if (t == ty::boolean) {
    uint32_t word = opc_get(w, K, slot + 24);
    uint16_t bits = rd16(w->at(K + slot + 30));
    // The current word is used up, or none has been loaded yet: fetch the next 32 elements. With
    // word A0000000 (hex) the following calls give 1, 0, 1 and then zeros.
    if (bits == 0) {
      word = rd32(w->at(b + next));
      bits = 32;
      next += 4;
    }
    const uint32_t bit = word & 0x80000000u;
    // A single-element argument is reused for every call, so its bit stays at the top and the
    // count of remaining bits never runs down to force another load.
    if (!(*w->at(K + slot + 32) & cf::single)) {
      word <<= 1;
      bits = static_cast<uint16_t>(bits - 1);
    }
    opc_set(w, K, slot + 6, next);
    opc_set(w, K, slot + 24, word);
    wr16(w->at(K + slot + 30), bits);
    push_scalar(ty::boolean, &bit, w);
    return;
  }
  uint8_t element[16];
  // The element is copied out first because push_scalar allocates, which could move the array that
  // it comes from.
  std::memcpy(element, w->at(b + next), elem_size(t));
  opc_set(w, K, slot + 6, next + stride);
  push_scalar(t, element, w);
}

// Pushes a prototype for the argument and leaves the cursor alone: a blank for characters, a
// boolean 0 for other simple types, and for a nested array a copy of an item as it stands, not
// turned into zeros and blanks.
void get_proto(uint32_t K, uint32_t slot, ws* w) {
  const uint32_t slot_word = opc_get(w, K, slot);
  const uint32_t b = rd32(w->at(slot_word));
  const uint8_t t = arr_type(w, b);
  if (t == ty::nested) {
    // An empty nested array keeps its prototype where its items would begin.
    const uint32_t item = arr_count(w, b) != 0 ? rd32(w->at(b + opc_get(w, K, slot + 6))) : arr_data(w, b) - b;
    push_item_copy(slot_word, item, w);
    return;
  }
  const uint32_t zero = 0;
  const uint8_t blank[4] = {ch::blank, 0, 0, 0};
  if (t == ty::character) push_scalar(ty::character, blank, w);
  else push_scalar(ty::boolean, &zero, w);
}

}  // namespace

void get_next_right(uint32_t K, ws* w) { get_next(K, opc::right_slot, w); }
void get_next_left(uint32_t K, ws* w) { get_next(K, opc::left_slot, w); }
void get_right_proto(uint32_t K, ws* w) { get_proto(K, opc::right_slot, w); }
void get_left_proto(uint32_t K, ws* w) { get_proto(K, opc::left_slot, w); }

// Pushes the function to run in place of the operand on prototypes and returns 0, or returns 1
// with nothing pushed when there is none. `bit` selects the flag in `_opflg` that marks the
// primitives to be replaced by the zero function.
uint32_t stack_fill_fn(uint32_t K, uint32_t bit, ws* w) {
  const uint32_t d = read_entry(w, K + opc::call_fn).value;
  const stack op = read_entry(w, d + dfx::operand);
  if (op.tag == tag::inline_derived) {
    const uint32_t inner = d + op.value;
    if (arr_type(w, inner) != ty::derived_fn) return 1;
    if (*w->at(inner + dfx::kind) == dfx::kind_inner || (op.flags & fnb::reduce)) domner(w);
    const stack f = read_entry(w, inner + dfx::operand);
    if (op.flags != 0 || rd16(w->at(inner + dfx::user_op)) != 0 || f.tag != tag::primitive) return 1;
    // A primitive with an axis: the derived function itself.
    stack_fn(K, fnb::each | fnb::outer, w);
    return 0;
  }
  if (op.tag != tag::primitive) return 1;
  stack e = op;
  const uint32_t code = prim_code_of(op);
  // The token is exchanged only when the upper half of the value is 0; otherwise the primitive is
  // pushed unchanged. Tokens are twice the character code plus 1, and just the low byte is
  // replaced.
  if ((op.value >> 16) == 0) {
    uint32_t token = op.value & 0xff;
    if (_opflg[code] & bit) token = 2 * ch::blank + 1;  // the zero function
    else if (code == ch::quad_divide) token = 2 * ch::circle_slope + 1;
    e.value = (op.value & ~0xffu) | token;
  }
  uint32_t at;
  push_fake(at, w);
  e.flags = 0;
  write_entry(w, at, e);
  return 0;
}

// Copies the derived function held inside the holder's block into a block of its own, owned by
// `entry`, and returns its length. `clear` names the flag bits to drop. When `entry` is the holder
// itself, the copy takes the place of the outer function.
uint32_t copy_subfn(uint32_t entry, uint32_t holder, uint32_t operand, uint8_t clear, ws* w) {
  const stack op = read_entry(w, read_entry(w, holder).value + operand);
  const uint32_t length = blk_length(w, read_entry(w, holder).value + op.value);
  const uint32_t b = heap_alloc(length, w);
  const uint32_t d = read_entry(w, holder).value;  // a collection may have moved it
  std::memcpy(w->at(b + 8), w->at(d + op.value + 8), length - 8);
  inc_derfn_reference_counts(b, w);
  // The outer block is freed after the copy's references have been counted, so releasing it cannot
  // take away the last count of something the copy still uses.
  if (entry == holder) mgarb(d, w);
  write_entry(w, entry, stack{tag::derived_function, static_cast<uint8_t>(op.flags & ~clear), b});
  set_owner(w, b, entry, owner::stack);
  return length;
}

// Pushes the operand function for a call, without the flag bits in `clear`. An inline derived
// function needs a separate copy, since its value is an offset within the holder; other operands
// are pushed as they are.
void stack_fn(uint32_t K, uint8_t clear, ws* w) {
  const uint32_t d = read_entry(w, K + opc::call_fn).value;
  const stack op = read_entry(w, d + dfx::operand);
  if (op.tag == tag::inline_derived) {
    uint32_t at;
    push_fake(at, w);
    write_entry(w, at, stack{tag::derived_function, 0, 0});
    copy_subfn(at, K + opc::call_fn, dfx::operand, clear, w);
    return;
  }
  uint32_t at;
  push_fake(at, w);
  stack e = op;
  e.flags = static_cast<uint8_t>(e.flags & ~clear);
  write_entry(w, at, e);
}

// Moves the top entry over the one above it and pops one entry. The overwritten entry is not freed
// here, so its value must already have been disposed of. An owned block is told its new place.
void stack_op_result(ws* w) {
  const uint32_t from = w->sp;
  const uint32_t to = from + stack_entry_size;
  const stack r = read_entry(w, from);
  write_entry(w, to, r);
  if (r.tag < 0 && r.value != 0) set_owner(w, r.value, to, owner::stack);
  w->sp = to;
}

// Finds the type for collecting `count` results from the stack pointer upwards, and sums their
// block lengths in `length`. A boolean and a float scalar give float; a character and an integer
// give nested. Returns 0 if any result has no value, and integer when `count` is 0.
uint8_t examine_result(uint64_t& length, uint32_t count, ws* w) {
  // A non-scalar or nested result makes the result nested; characters and
  // references go only with their own kind; numbers take the widest of
  // boolean, integer and float.
  uint8_t type = 0;
  bool no_value = false;
  length = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const stack e = read_entry(w, w->sp + stack_entry_size * k);
    if (e.tag >= 0 || e.value == 0) {
      no_value = true;
      continue;
    }
    const uint32_t b = entry_block(e, w);
    length += blk_length(w, b);
    const uint8_t t = arr_type(w, b);
    const uint8_t kind = arr_rank4(w, b) != 0 || t == ty::nested ? ty::nested : t;
    if (type == 0) {
      type = kind;
    } else if (type != kind) {
      const bool numeric_a = type <= ty::floating, numeric_b = kind <= ty::floating;
      type = numeric_a && numeric_b ? (type > kind ? type : kind) : ty::nested;
    }
  }
  if (no_value) return 0;
  return type == 0 ? ty::integer : type;
}

// Stores result `k` in the array at `zb`. For nested results `pos` is the offset for the next item
// and is advanced past this one; for simple results it is untouched. Calls must run through k = 0,
// 1, 2 and so on.
void place_result_item(uint32_t zb, uint8_t type, uint32_t k, uint32_t b, uint32_t& pos, ws* w) {
  const uint32_t data = arr_data(w, zb);
  const uint8_t t = arr_type(w, b);
  if (type == ty::nested) {
    const uint32_t length = blk_length(w, b);
    std::memcpy(w->at(zb + pos), w->at(b), length);
    // Inside another block an item has no owner, so its first word is cleared; the second word
    // holds its length.
    wr32(w->at(zb + pos), 0);
    wr32(w->at(zb + pos + 4), length);
    wr32(w->at(data + 4 * k), pos);
    pos += length;
  } else {
    const uint8_t* src = w->at(arr_data(w, b));
    uint8_t* dst = w->at(data);
    if (type == ty::boolean) {
      // The word is cleared when its first bit is reached, which is why the order of `k` matters.
      // For k = 33 the value goes to bit 40000000 (hex) of the second word.
      if (k % 32 == 0) wr32(dst + 4 * (k / 32), 0);
      if (rd32(src) & 0x80000000u) wr32(dst + 4 * (k / 32), rd32(dst + 4 * (k / 32)) | (0x80000000u >> (k % 32)));
    } else if (type == t) {
      std::memcpy(dst + uint64_t{k} * elem_size(t), src, elem_size(t));
    } else {
      // Mixed numbers are widened through a double, which holds every 32-bit integer exactly, so a
      // boolean or integer loses nothing on the way.
      double v;
      if (t == ty::boolean) v = (rd32(src) & 0x80000000u) ? 1.0 : 0.0;
      else if (t == ty::integer) v = rdi32(src);
      else v = rdf64(src);
      if (type == ty::integer) wri32(dst + 4 * uint64_t{k}, static_cast<int32_t>(v));
      else wrf64(dst + 8 * uint64_t{k}, v);
    }
  }
}

// Collects the `count` results below K into one array of the given shape, frees them and pops the
// control block down to its result entry. Returns 2 whether or not there was a value. `rank4` is
// the length of the shape in bytes.
uint32_t operator_copy(uint32_t K, uint32_t count, uint32_t rank4, const uint32_t* shape, ws* w) {
  uint64_t items = 0;
  w->sp = K - stack_entry_size * count;  // the last stored result
  uint8_t type = examine_result(items, count, w);
  const bool no_value = type == 0;
  if (no_value) {
    // One result without a value makes the whole result valueless: the values that do exist are
    // freed, and an empty entry marked shy is left.
    for (uint32_t k = 0; k < count; ++k) {
      const stack e = read_entry(w, K - stack_entry_size * (k + 1));
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
    }
    write_entry(w, K + opc::result_entry, stack{tag::owned_array, seb::shy, 0});
    w->sp = K + opc::result_entry;
    return 2;
  }
  uint8_t* z = oprslt(static_cast<int32_t>(count), rank4, type, type == ty::nested ? static_cast<uint32_t>(items) : 0, w);
  std::memcpy(z, shape, rank4);
  const uint32_t zb = read_entry(w, w->sp).value;
  const uint32_t data = arr_data(w, zb);
  // The offset table takes 4 bytes per item, so with 3 items the first one starts 12 bytes after
  // the beginning of the data.
  uint32_t pos = data - zb + 4 * count;  // nested: where the next item goes
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = K - stack_entry_size * (k + 1);
    // The offsets are read from the entries here because oprslt may have moved the results while
    // allocating.
    const uint32_t b = read_entry(w, at).value;
    place_result_item(zb, type, k, b, pos, w);
    // The copy in the result holds the item's references now: they are
    // counted once more before the item goes, which gives its counts back.
    inc_value_reference_counts(b, w);
    mgarb(b, w);
    write_entry(w, at, stack{});
  }
  // The result takes the place of the block's last entry; its references
  // are counted already.
  stack r = read_entry(w, w->sp);
  r.flags |= seb::counted;
  write_entry(w, K + opc::result_entry, r);
  set_owner(w, r.value, K + opc::result_entry, owner::stack);
  w->sp = K + opc::result_entry;
  return 2;
}

// Gives the identity element of a primitive, the value for reducing an empty vector. The shift
// undoes the token form, so token 2c + 1 gives code c. Returns false and leaves `value` alone for
// a function without one in this table.
bool identity_of(uint8_t token, double& value) {
  switch (token >> 1) {
    case ch::quote_dot: case ch::not_greater: case ch::equal: case ch::up_caret: case ch::divide:
    case ch::times: case ch::star: case ch::not_less:
      value = 1;
      return true;
    case ch::less: case ch::greater: case ch::down_caret: case ch::not_equal: case ch::plus: case ch::stile:
    case ch::bar:
      value = 0;
      return true;
    // The smaller of the largest finite double and any finite x is x, so that is the identity of
    // minimum; its negative serves maximum in the same way.
    case ch::down_stile: value = DBL_MAX; return true;
    case ch::up_stile: value = -DBL_MAX; return true;
    default: return false;
  }
}

}  // namespace kova
