// Strands: joining values written side by side, and splitting the right
// operand of a dyadic user-defined operator off an open strand.
#include "eval/strands.h"

#include <algorithm>

#include "eval/apply.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "eval/operator_framework.h"
#include "core/movement.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/object_pool.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";
constexpr int join_incomplete = 7556;
constexpr int rest_incomplete = 2818;

// Bytes of the scalar item that an element of a simple array becomes.
constexpr uint32_t item_size(uint8_t type) {
  return type == ty::floating ? 20 : type == ty::wide16 ? 28 : 16;
}

constexpr bool is_number(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

// Two simple arrays whose elements can share one simple vector. Elements of
// 16 bytes have no conversion, not even to their own kind, so they always
// stand as items.
constexpr bool compatible(uint8_t a, uint8_t b) {
  if (is_number(a) && is_number(b)) return true;
  return a == b && (a == ty::character || a == ty::object_ref);
}

bool owns(const ws* w, uint32_t entry) { return static_cast<int8_t>(*w->at(entry)) < 0; }

// Whether the value of the entry is an open strand; the mark is taken off,
// since the value is consumed either way. Only a value that the entry owns
// can be open: a name's value never extends a strand.
bool take_mark(ws* w, uint32_t entry, uint32_t block) {
  if (!owns(w, entry)) return false;
  uint8_t& f = *w->at(block);
  const bool open = f & blk::strand_bit;
  f = static_cast<uint8_t>(f & ~blk::strand_bit);
  return open;
}

inline uint32_t bit_of(const uint8_t* data, uint64_t i) { return (rd32(data + 4 * (i / 32)) >> (31 - i % 32)) & 1; }

// The result block under construction (its offset is in the word the result
// cursor names).
uint32_t result_block(const ws* w) { return rd32(w->at(w->rslt.slot)); }

// Writes element i of the simple array b as a scalar item block at `dst`.
void write_scalar_item(const ws* w, uint32_t b, uint32_t i, uint8_t* dst) {
  const uint8_t type = arr_type(w, b);
  const uint32_t length = item_size(type);
  std::memset(dst, 0, length);
  wr32(dst + 4, length);
  dst[arr::type] = type;
  const uint8_t* data = w->at(arr_data(w, b));
  if (type == ty::boolean)
    wr32(dst + arr::shape, bit_of(data, i) ? 0x80000000u : 0);
  else
    std::memcpy(dst + arr::shape, data + uint64_t{elem_size(type)} * i, elem_size(type));
}

// Appends a copy of the block b (an item of its own) to the nested result.
void append_block(uint32_t b, ws* w) {
  const uint32_t res = result_block(w);
  const uint32_t length = blk_length(w, b);
  wr32(w->at(res + w->rslt.next), w->rslt.bits_word);
  uint8_t* dst = w->at(res + w->rslt.bits_word);
  std::memcpy(dst, w->at(b), length);
  wr32(dst, 0);  // an item's flag word is 0
  w->rslt.next += 4;
  w->rslt.bits_word += length;
}

// Appends copies of the items `first` .. `first` + `count` - 1 of the nested array b.
void append_items(uint32_t b, uint32_t first, uint32_t count, ws* w) {
  const uint32_t table = arr_data(w, b);
  for (uint32_t i = first; i < first + count; ++i) {
    const uint32_t off = rd32(w->at(table + 4 * i));
    if (off != 0) {
      append_block(b + off, w);
    } else {
      wr32(w->at(result_block(w) + w->rslt.next), 0);
      w->rslt.next += 4;
    }
  }
}

// Bytes of the item blocks of the nested array b: its length less its
// header, shape and offset table.
uint64_t items_bytes(const ws* w, uint32_t b) {
  const uint64_t table = arr::shape + uint64_t{arr_rank4(w, b)} + 4 * arr_count(w, b);
  const uint64_t length = blk_length(w, b);
  return length > table ? length - table : 0;
}

// How one operand enters a nested strand: as one item, or element by element.
enum class part { whole, elements };

uint64_t part_bytes(part p, const argctl& c, const ws* w) {
  const uint32_t b = cursor_block(&c, w);
  if (p == part::whole) return blk_length(w, b);
  if (c.type == ty::nested) return items_bytes(w, b);
  return uint64_t{item_size(c.type)} * c.count;
}

void append_part(part p, argctl& c, ws* w) {
  if (p == part::whole)
    append_block(cursor_block(&c, w), w);
  else
    explode_copy(&c, w);
}

// Frees the block the entry owns, if it owns one.
void free_operand(uint32_t entry, ws* w) {
  const stack e = read_entry(w, entry);
  if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
}

// The object references of a copy now have one more holder.
void count_references(uint32_t b, ws* w) {
  const uint8_t t = arr_type(w, b);
  if (t == ty::object_ref || t == ty::nested) inc_array_reference_counts(b, w);
}

// The result on top of the stack replaces the operand entry at `slot`, which
// has been freed, and is marked as an open strand; everything above `slot`
// is popped.
void settle_result(uint32_t slot, ws* w) {
  const uint32_t res = rd32(w->at(w->sp + 2));
  write_entry(w, slot, stack{tag::owned_array, 0, res});
  set_owner(w, res, slot, owner::stack);
  *w->at(res) |= blk::strand_bit;
  w->sp = slot;
}

}  // namespace

void explode_copy(argctl* c, ws* w) {
  const uint32_t b = cursor_block(c, w);
  if (c->type == ty::nested) {
    append_items(b, 0, c->count, w);
    return;
  }
  const uint32_t res = result_block(w);
  const uint32_t length = item_size(c->type);
  for (uint32_t i = 0; i < c->count; ++i) {
    wr32(w->at(res + w->rslt.next), w->rslt.bits_word);
    write_scalar_item(w, b, i, w->at(res + w->rslt.bits_word));
    w->rslt.next += 4;
    w->rslt.bits_word += length;
  }
}

uint32_t push_item(argctl* c, uint32_t i, ws* w) {
  uint32_t entry;
  push_fake(entry, w);
  uint64_t length;
  uint32_t item_off = 0;
  if (c->type == ty::nested) {
    const uint32_t b = cursor_block(c, w);
    item_off = rd32(w->at(arr_data(w, b) + 4 * i));
    if (item_off == 0) valer(w);
    length = blk_length(w, b + item_off);
  } else {
    length = array_block_length(0, data_size(c->type, 1));
  }
  const uint32_t nb = heap_alloc(length, w);
  write_entry(w, entry, stack{tag::owned_array, 0, nb});
  set_owner(w, nb, entry, owner::stack);
  const uint32_t b = cursor_block(c, w);  // a collection may have moved it
  if (c->type == ty::nested) {
    std::memcpy(w->at(nb + 8), w->at(b + item_off + 8), length - 8);
  } else {
    set_arr_header(w, nb, c->type, 0);
    const uint8_t* data = w->at(arr_data(w, b));
    if (c->type == ty::boolean)
      wr32(w->at(nb + arr::shape), bit_of(data, i) ? 0x80000000u : 0);
    else
      std::memcpy(w->at(nb + arr::shape), data + uint64_t{elem_size(c->type)} * i, elem_size(c->type));
  }
  count_references(nb, w);
  return nb;
}

int do_xnest(ws* w) {
  w->call_flags = opf::operator_call;
  w->tok_index -= 1;
  const uint32_t le = w->sp;
  const uint32_t re = w->sp + stack_entry_size;
  argctl& l = w->left;
  argctl& r = w->right;
  xopafx(0, &l, le, w);
  xopafx(0, &r, re, w);
  const uint32_t lb = cursor_block(&l, w);
  const uint32_t rb = cursor_block(&r, w);
  const bool l_open = take_mark(w, le, lb);
  const bool r_open = take_mark(w, re, rb);
  const bool l_scalar = arr_rank4(w, lb) == 0;
  const bool r_scalar = arr_rank4(w, rb) == 0;
  const bool r_nested = r.type == ty::nested;

  part lp = part::whole, rp = part::whole;
  bool simple = false;
  if (!r_open && (r_nested || !r_scalar)) {
    // The right value is one item.
    if (l_open && !l_scalar) lp = part::elements;
  } else if (r_nested) {
    // An open nested strand: its items go on.
    rp = part::elements;
    if (l_open && !l_scalar) lp = part::elements;
  } else if (compatible(l.type, r.type) && (l_open || l_scalar)) {
    simple = true;
  } else if (l_open) {
    lp = rp = part::elements;
  } else if (!r_scalar) {
    rp = part::elements;
  }

  if (simple) {
    const uint8_t type = std::max(l.type, r.type);
    const uint64_t n = uint64_t{l.count} + r.count;
    if (n > 0x7fffffff) xwsfll(w);
    uint8_t* shape = oprslt(static_cast<int32_t>(n), 4, type, 0, w);
    wr32(shape, static_cast<uint32_t>(n));
    uint32_t work;
    if (movez(l.count, work, &l, w) != 0 || movez(r.count, work, &r, w) != 4) sup_syser(unit, join_incomplete, w);
  } else {
    const uint64_t n = (lp == part::whole ? 1 : uint64_t{l.count}) + (rp == part::whole ? 1 : uint64_t{r.count});
    const uint64_t extra = part_bytes(lp, l, w) + part_bytes(rp, r, w);
    if (n > 0x7fffffff || extra > 0x7fffffff) xwsfll(w);
    uint8_t* shape = oprslt(static_cast<int32_t>(n), 4, ty::nested, static_cast<uint32_t>(extra), w);
    wr32(shape, static_cast<uint32_t>(n));
    append_part(lp, l, w);
    append_part(rp, r, w);
  }
  count_references(rd32(w->at(w->sp + 2)), w);
  free_operand(le, w);
  free_operand(re, w);
  settle_result(re, w);
  w->tok_index += 1;
  return mode::reduce;
}

int dyop_nasty(ws* w) {
  const stack top = read_entry(w, w->sp);
  if (top.tag >= 0) return mode::shift;
  if (top.value == 0) valer(w);
  if (!(blk_flags(w, top.value) & blk::strand_bit) || arr_rank4(w, top.value) == 0) return mode::shift;
  const uint32_t strand = w->sp;
  w->call_flags = opf::operator_call;
  argctl& c = w->right;
  xopafx(0, &c, strand, w);
  if (w->result.tag < 0) noncer(w);
  // The first item becomes the operand, wrapped as the operator waiting
  // for its left operand; the operator token goes into the wrapper.
  push_item(&c, 0, w);
  uint32_t entry = w->sp;
  const uint32_t derived = build_derived(entry, 0, w);
  *w->at(entry) = static_cast<uint8_t>(tag::bound_operator);
  std::memcpy(w->at(derived + 12), &w->result, sizeof(stack));
  popst(w);
  // The rest of the strand replaces it.
  const uint32_t n = c.count - 1;
  if (c.type == ty::nested) {
    const uint32_t b = cursor_block(&c, w);
    const uint32_t first = rd32(w->at(arr_data(w, b)));
    const uint64_t extra = items_bytes(w, b) - (first != 0 ? blk_length(w, b + first) : 0);
    uint8_t* shape = oprslt(static_cast<int32_t>(n), 4, ty::nested, static_cast<uint32_t>(extra), w);
    wr32(shape, n);
    append_items(cursor_block(&c, w), 1, n, w);
  } else {
    uint8_t* shape = oprslt(static_cast<int32_t>(n), 4, c.type, 0, w);
    wr32(shape, n);
    rewind_cursor(&c);
    bump_argument(&c, w);  // past the operand
    uint32_t work;
    if (movez(n, work, &c, w) != 4) sup_syser(unit, rest_incomplete, w);
  }
  free_operand(strand, w);
  settle_result(strand, w);
  return do_xnest(w);
}

}  // namespace kova
