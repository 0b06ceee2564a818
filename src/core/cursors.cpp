// Argument cursors: set-up with the argument checks, fetching and storing
// elements with conversion, conformability, the result type of a scalar
// primitive and the reset for a float redo.
#include "core/cursors.h"

#include <bit>

#include "core/primitive_flags.h"
#include "core/errors.h"
#include "core/flt80_convert.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";

// Tags of stack entries a cursor may walk (low seven bits): a value, and the
// two name kinds that stand for values.
constexpr uint8_t tag_value = 1;
constexpr uint8_t tag_value_22 = 22;
constexpr uint8_t tag_value_14 = 14;

constexpr uint32_t call_left_objects = 0x200000;
constexpr uint32_t call_right_objects = 0x100000;

// The extended value 1.
constexpr flt80 one{0x3fff, 0x80000000u, 0};

// Steps 4 to 7 of the set-up: the cursor over the block whose offset is in
// the word at `slot`.
void setup_over(uint32_t mask, argctl& c, uint32_t slot, ws* w) {
  c.bits_left = 0;
  // The cursor keeps the word that holds the block's offset, not the offset itself. `cursor_block`
  // reads it anew, and `next` and `first_off` count from the block's start, so the cursor survives
  // a move of the block as long as that word is updated.
  c.slot = slot;
  const uint32_t b = rd32(w->at(slot));
  c.type = arr_type(w, b);
  const uint32_t rank = arr_rank(w, b);
  uint8_t flags;
  if (rank == 0) {
    c.count = 1;
    c.next = arr::shape;
    flags = cf::single;
  } else {
    const uint64_t n = arr_count(w, b);
    c.count = static_cast<uint32_t>(n);
    c.next = arr::shape + 4 * rank;
    flags = rank == 1 ? cf::vector : 0;
    if (n == 1) flags |= cf::single | cf::one_in_array;
    if (n == 0) flags |= cf::empty;
  }
  c.shape_flags = flags;
  uint32_t size;
  // An element type outside this list is refused even for an empty array. A boolean steps by 4
  // because its bits are read a word at a time.
  switch (c.type) {
    case ty::boolean: case ty::integer: case ty::object_ref: case ty::nested: size = 4; break;
    case ty::floating: size = 8; break;
    case ty::character: size = 1; break;
    case ty::wide16: size = 16; break;
    default: noncer(w);
  }
  if (c.count != 0) {
    if (c.type == ty::character && (w->call_flags & mask)) domner(w);
    if (c.type == ty::object_ref) {
      const uint32_t needed = &c == &w->left ? call_left_objects : call_right_objects;
      if (!(w->call_flags & needed)) domner(w);
      w->eval_flags |= evb::slow_path;
    }
  }
  // Stride 0 makes a single element come back on each fetch, so it can be paired with every
  // element of the other argument.
  c.stride = (flags & cf::single) ? 0 : size;
  c.first_off = c.next;
  if (c.type == ty::nested) c.bits_word = c.next + 4 * c.count;
}

// VALUE ERROR for a name without value (⎕ET 3 1).
[[noreturn]] void no_value(ws* w) {
  w->et_major = 3;
  w->et_minor = 1;
  error(err::value, w);
}

// Loads the next word of a boolean cursor when its bits are used up, and
// takes the top bit.
uint32_t take_bit(argctl& c, uint32_t b, ws* w) {
  if (c.bits_left == 0) {
    c.bits_word = rd32(w->at(b + c.next));
    c.bits_left = 32;
    c.next += 4;
  }
  const uint32_t bit = c.bits_word >> 31;
  // A single element is not shifted out, so its bit stays on top and the word is loaded only once.
  // Otherwise the word 0xA0000000 yields 1, 0, 1 and then zeros.
  if (!(c.shape_flags & cf::single)) {
    c.bits_word <<= 1;
    c.bits_left -= 1;
  }
  return bit;
}

void load_value(argctl& c, uint32_t at, ws* w) {
  const uint8_t* p = w->at(at);
  switch (c.type) {
    case ty::integer: c.value = intflt(rdi32(p)); break;
    case ty::floating: fltdb(c.value, rdf64(p)); break;
    case ty::character: c.value = flt80{}; c.value.se = *p; break;
    default:
      // A reference or item offset: the u32 at the value's first byte.
      c.value = flt80{};
      std::memcpy(&c.value, p, 4);
  }
}

}  // namespace

void xopafx(uint32_t mask, argctl* cp, uint32_t entry, ws* w) {
  argctl& c = *cp;
  c.bits_left = 0;
  const stack e = read_entry(w, entry);
  const uint8_t kind = static_cast<uint8_t>(e.tag) & 0x7f;
  if (kind != tag_value && kind != tag_value_22 && kind != tag_value_14) synter_noarray(w);
  uint32_t slot;
  // The sign bit, masked out of `kind`, marks an entry that holds the block offset itself; the
  // cursor then reads it through the entry's value word at +2.
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    slot = entry + 2;
  } else {
    // A name: the value word of its symbol entry. (Class members are asked
    // first once classes exist.)
    const uint32_t symbol = e.value & 0xffff;
    const uint32_t sym = wsl::symtab + 8 * symbol;
    if (uint64_t{sym} + 16 > w->heap_top) sup_syser(unit, __LINE__, w);
    if ((*w->at(sym + 8) & 0x7f) == 15 || rd32(w->at(sym + 4)) == 0) no_value(w);
    slot = sym + 4;
  }
  setup_over(mask, c, slot, w);
}

void xopafx_nest(uint32_t mask, argctl* c, uint32_t word, ws* w) { setup_over(mask, *c, word, w); }

uint32_t get_sub_arg(uint32_t mask, argctl* cp, uint32_t word, uint32_t r, ws* w) {
  argctl& c = *cp;
  if (c.type == ty::nested) {
    const uint32_t b = cursor_block(&c, w);
    // An item offset counts from the start of the nested block, so the block's own offset is
    // added. The sum goes into `word`, which becomes the cursor's slot and must stay in place
    // while the item is walked.
    const uint32_t item = b + rd32(w->at(b + c.next));
    wr32(w->at(word), item);
    xopafx_nest(mask, &c, word, w);
    return item;
  }
  if (c.type == ty::boolean && c.bits_left != 0) w->eval_flags |= evb::slow_path;
  if (c.type == ty::object_ref) w->eval_flags |= evb::slow_path;
  // The element is held where it stands: `xoprfx` then takes it as rank 0 and count 1, though the
  // block behind the cursor is still the whole array.
  c.stride = 0;
  c.shape_flags |= cf::single | cf::scalar_item;
  return r;
}

argctl* xdy_shape(ws* w) {
  argctl& l = w->left;
  argctl& r = w->right;
  if (!(l.shape_flags & cf::single) && !(r.shape_flags & cf::single)) {
    const uint32_t lb = cursor_block(&l, w), rb = cursor_block(&r, w);
    if (arr_rank4(w, lb) != arr_rank4(w, rb)) ranker(w);
    for (uint32_t i = 0, n = arr_rank(w, lb); i < n; ++i)
      if (arr_shape(w, lb, i) != arr_shape(w, rb, i)) lener(w);
  }
  // The argument that is not single gives the shape. With two singles, a scalar item yields to the
  // other side, because the rank in its block is that of the whole array; otherwise the higher
  // rank wins, so a scalar with a one-element vector gives a vector, and equal ranks give the
  // left.
  if (!(r.shape_flags & cf::single) || (l.shape_flags & cf::scalar_item)) return &r;
  if (!(l.shape_flags & cf::single) || (r.shape_flags & cf::scalar_item)) return &l;
  return arr_rank4(w, cursor_block(&r, w)) > arr_rank4(w, cursor_block(&l, w)) ? &r : &l;
}

// Run this before the cursors are set up for the call: `setup_over` tests `w->call_flags`, which
// gets the primitive's bits here. Bits already in `call_flags` are kept.
uint32_t xopsu(uint32_t& flags, uint32_t& call_flags, uint32_t entry, ws* w) {
  const uint32_t code = prim_code_of(read_entry(w, entry));
  flags = _opflg[code];
  if (flags == 0) synter_class(w);
  call_flags |= flags;
  w->call_flags = call_flags;
  w->prim_code = 4 * code;
  return 4 * code;
}

void bump_argument(argctl* cp, ws* w) {
  argctl& c = *cp;
  if (c.type == ty::boolean)
    take_bit(c, cursor_block(&c, w), w);
  else
    c.next += c.stride;
}

void point_nth(uint32_t n, argctl* cp, ws* w) {
  argctl& c = *cp;
  if (c.type == ty::boolean) {
    // The word that holds bit n; only that bit is held.
    c.next = c.first_off + 4 * (n / 32);
    // Bit 0 is the top bit of the first word: n = 37 takes the second word and shifts it left by
    // 5.
    const uint32_t word = rd32(w->at(cursor_block(&c, w) + c.next));
    c.bits_word = (word << (n % 32)) & 0x80000000u;
    c.bits_left = 1;
  } else {
    c.next = c.first_off + n * elem_size(c.type);
  }
}

void xopftc(argctl* cp, ws* w) {
  argctl& c = *cp;
  // This also clears the result's working value, so fetch both arguments before computing into
  // `w->rslt.value`.
  w->rslt.value = flt80{};
  const uint32_t b = cursor_block(&c, w);
  switch (c.type) {
    case ty::boolean:
      c.value = take_bit(c, b, w) ? one : flt80{};
      return;
    case ty::integer: case ty::floating: case ty::character: case ty::object_ref:
      load_value(c, b + c.next, w);
      break;
    default: sup_syser(unit, 11363, w);
  }
  c.next += c.stride;
}

// Reads element n, counted from 0, and leaves the cursor's position alone; n is not checked
// against `count`. A nested item comes back as its offset from the block's start.
void fetch_nth(uint32_t n, argctl* cp, ws* w) {
  argctl& c = *cp;
  const uint32_t b = cursor_block(&c, w);
  switch (c.type) {
    case ty::boolean: {
      const uint32_t word = rd32(w->at(b + c.first_off + 4 * (n / 32)));
      c.value = (word << (n % 32)) & 0x80000000u ? one : flt80{};
      return;
    }
    case ty::integer: case ty::floating: case ty::character: case ty::object_ref: case ty::nested:
      load_value(c, b + c.first_off + n * elem_size(c.type), w);
      return;
    default: sup_syser(unit, 10369, w);
  }
}

uint32_t xopfbt(argctl* c, ws* w) { return take_bit(*c, cursor_block(c, w), w); }

uint32_t stuff_value(ws* w) {
  argctl& z = w->rslt;
  const uint32_t b = cursor_block(&z, w);
  if (z.type == ty::boolean) {
    if (z.bits_left == 0) {
      z.bits_left = 32;
      z.bits_word = 0;
    }
    // Bits gather at the low end: when the whole result is 1, 0, 1, `bits_word` ends as 5 with
    // `bits_left` 29, and 5 << 29 stores 0xA0000000, the first bit on top.
    z.bits_word = (z.bits_word << 1) | (z.value.hi != 0 ? 1u : 0u);
    z.bits_left -= 1;
    if (z.bits_left == 0) {
      wr32(w->at(b + z.next), z.bits_word);
      z.next += z.stride;
    }
    if (--z.count != 0) return 0;
    // A partly filled last word is stored left-aligned; a full one is
    // already in place.
    if (z.bits_left != 0) wr32(w->at(b + z.next), z.bits_word << z.bits_left);
    return 4;
  }
  uint8_t* p = w->at(b + z.next);
  switch (z.type) {
    case ty::integer: {
      int32_t i;
      // The return comes before `next` and `count` change, so the cursor still stands on this
      // element.
      if (fltint(z.value.hi, z.value.lo, z.value.se, i) == 0) return 8;
      wri32(p, i);
      break;
    }
    case ty::floating: {
      uint32_t hi = z.value.hi, lo = z.value.lo;
      dblflt(z.value.se, hi, lo, w);
      p = w->at(b + z.next);
      wr32(p, lo);
      wr32(p + 4, hi);
      break;
    }
    case ty::character: *p = static_cast<uint8_t>(z.value.se); break;
    case ty::object_ref: std::memcpy(p, &z.value, 4); break;
    default: sup_syser(unit, 11650, w);
  }
  z.next += z.stride;
  return --z.count == 0 ? 4 : 0;
}

// The top entry must be the result; a negative tag means it holds a block to free, and it is read
// before `sp` moves past it. The arguments' types, strides and shape flags stay as set up, so only
// their positions are reset.
uint32_t xoproe(ws* w) {
  w->call_flags |= opf::float_result;
  const stack top = read_entry(w, w->sp);
  if (top.tag < 0) mgarb(top.value, w);
  w->sp += stack_entry_size;
  rewind_cursor(&w->left);
  rewind_cursor(&w->right);
  return w->call_flags;
}

uint32_t xoproe_nest(uint32_t& block, ws* w) {
  w->call_flags |= opf::float_result;
  // Taking the length off `nest_low` drops the right block only if it is the last one in the area.
  w->nest_low -= blk_length(w, block);
  if (!(w->left.shape_flags & cf::positioned)) rewind_cursor(&w->left);
  if (!(w->right.shape_flags & cf::positioned)) rewind_cursor(&w->right);
  return w->call_flags;
}

uint8_t xoprfs(int32_t& t_minus_7, uint8_t flag_byte, ws* w) {
  uint8_t t;
  if (flag_byte & 0x10) {
    t = ty::floating;
  } else if (flag_byte & 0x04) {
    t = ty::boolean;
  } else {
    const uint8_t both = w->left.type | w->right.type;
    t = both <= ty::integer ? ty::integer : ty::floating;
    // With flag 0x80, a left type of 0 gives an integer result even when the right type is above
    // integer.
    if (both > ty::integer && (flag_byte & 0x80) && w->left.type == 0) t = ty::integer;
  }
  t_minus_7 = int32_t{t} - ty::integer;
  return t;
}

uint32_t xoprfx(uint8_t& type, int32_t& t_minus_7, uint8_t flag_byte, argctl* source, ws* w) {
  type = xoprfs(t_minus_7, flag_byte, w);
  const bool item = source->shape_flags & cf::scalar_item;
  const uint32_t rank4 = item ? 0 : arr_rank4(w, cursor_block(source, w));
  const uint32_t count = item ? 1 : source->count;
  uint8_t* shape = oprslt_reuse(static_cast<int32_t>(count), rank4, type, w);
  // The allocation may have moved the source: its block is read again.
  if (rank4 != 0) std::memcpy(shape, w->at(cursor_block(source, w) + arr::shape), rank4);
  return rank4;
}

void intflt(int32_t i, uint32_t& lo, uint32_t& hi, uint16_t& se) {
  lo = 0;
  if (i == 0) {
    hi = 0;
    se = 0;
    return;
  }
  // Negating in unsigned arithmetic keeps the lowest integer well defined: its magnitude is
  // 0x80000000.
  const uint32_t m = i < 0 ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
  const int shift = std::countl_zero(m);
  hi = m << shift;
  // For 5 the shift is 29, which gives `hi` 0xA0000000 and exponent 16383 + 2; the sign goes into
  // bit 15.
  se = static_cast<uint16_t>((16383 + 31 - shift) | (i < 0 ? 0x8000 : 0));
}

flt80 intflt(int32_t i) {
  flt80 x;
  uint32_t lo, hi;
  uint16_t se;
  intflt(i, lo, hi, se);
  x.se = se;
  x.hi = hi;
  x.lo = lo;
  return x;
}

void fltdb(flt80& x, const double& d) {
  uint32_t lo = rd32(&d), hi = rd32(reinterpret_cast<const uint8_t*>(&d) + 4);
  // Only the high word is tested, so minus zero and magnitudes under 2^-1042 come out as plus
  // zero.
  if (hi == 0 || hi == 0x80000000u) {
    x = flt80{};
    return;
  }
  const uint16_t se = fltdbl(hi, lo);
  x.se = se;
  x.hi = hi;
  x.lo = lo;
}

bool cut_to_double(uint16_t se, uint64_t m, uint64_t& bits) {
  int32_t e = (se & 0x7fff) - 16383;
  bits = 0;
  if ((se & 0x7fff) == 0 || m == 0) return true;
  if ((se & 0x7fff) == 0x7fff) return false;  // infinity or not a number
  const int lead = std::countl_zero(m);        // an unnormalised significand is normalised first
  m <<= lead;
  e -= lead;
  const int32_t biased = e + 1023;
  // No denormal doubles are made: an exponent this low returns true with `bits` still 0, the sign
  // dropped too.
  if (biased <= 0) return true;
  if (biased >= 2047) return false;
  // Shifting left by 1 drops the explicit leading 1, and shifting right by 12 leaves 52 fraction
  // bits, so the low 11 bits are lost without rounding. For 1.0 (`se` 16383, `m` 2^63) `biased` is
  // 1023 and the fraction 0.
  bits = (uint64_t{se & 0x8000u} << 48) | (uint64_t(biased) << 52) | ((m << 1) >> 12);
  return true;
}

void dblflt(uint16_t se, uint32_t& hi, uint32_t& lo, ws* w) {
  uint64_t bits;
  if (!cut_to_double(se, (uint64_t{hi} << 32) | lo, bits)) domner(w);
  hi = static_cast<uint32_t>(bits >> 32);
  lo = static_cast<uint32_t>(bits);
}

}  // namespace kova
