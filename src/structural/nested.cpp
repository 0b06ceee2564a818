// Building nested results: collapsing to simple arrays, copying items,
// fill items; depth and match.
#include <algorithm>
#include <cstring>

#include "core/primitive_flags.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/heap.h"
#include "core/attention.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "scalar/ext_compare.h"
#include "core/frame.h"
#include "core/movement.h"

namespace kova {

namespace {

// Finishes nested results, builds prototypes, and measures and compares blocks. A caller first
// fills the latest result's slots with item offsets taken from the source block. copy_sub_common
// then either collapses the result to a simple array or appends the items and makes each slot an
// offset from the result. Where a prototype is wanted, make_prototype writes it in place, drawing
// on the same byte budget. get_depth and check_match leave the blocks unchanged and recurse
// through their items.
constexpr char unit[] = "aplsrho";
constexpr uint8_t blank = 32;

bool building_in_scratch(const ws* w) { return w->eval_flags & evb::nested_build; }

// The latest result's block.
uint32_t result_block(ws* w) { return cursor_block(&w->rslt, w); }

}  // namespace


// The block named by `source_word` must be the one the result's slots refer to, since each slot is
// added to its start to find the item.
void copy_sub_common(uint32_t source_word, ws* w) {
  const bool scratch = building_in_scratch(w);
  const int64_t room = scratch ? int64_t{w->nest_high} - w->nest_low : int64_t{w->sp} - w->heap_top;
  if (room < fr::copy_reserve) xwsfll(w);
  // Each item is charged against this budget before it is written, so the appended items stay
  // clear of the stack or of nest_high by the reserve.
  int64_t budget = room - fr::copy_reserve;
  const uint32_t res = result_block(w);
  const uint32_t count = w->rslt_count;
  uint32_t pos = res + w->rslt.bits_word;
  const uint8_t* src = w->at(rd32(w->at(source_word)));
  auto copy_block = [&](const uint8_t* b) {
    const uint32_t length = sub_length(b);
    if (budget < length) xwsfll(w);
    budget -= length;
    std::memcpy(w->at(pos), b, length);
    pos += length;
  };
  if (count == 0) {
    // An empty result takes its prototype from the source's first item, or from the prototype an
    // empty source keeps. If that first item is a simple scalar, the result becomes simple
    // instead.
    if (sub_rank4(src) == 0 || sub_count(src) != 0) {
      const uint8_t* first = sub_item(src, 0);
      if (sub_type(first) != ty::nested && sub_rank4(first) == 0) {
        copy_sub_simple(sub_type(first), source_word, w);
        return;
      }
      w->depth_budget = fr::depth_start;
      pos = w->offset_of(make_prototype(w->at(pos), first, budget, w));
    } else if (const uint8_t* proto = stored_prototype(src)) {
      copy_block(proto);
    }
  } else {
    const uint8_t t = check_simple(count, w->at(arr_data(w, res)), src);
    if (t != ty::nested) {
      copy_sub_simple(t, source_word, w);
      return;
    }
    check_attention(w);
    // Taken again from its word after the attention check; the earlier pointer is not carried
    // across it.
    src = w->at(rd32(w->at(source_word)));
    const uint32_t slots = arr_data(w, res);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t slot = rd32(w->at(slots + 4 * i));
      // The old slot value is already read, so it can be replaced by the place the item is about
      // to take: with the result at 1000 and pos at 1024, the slot becomes 24.
      wr32(w->at(slots + 4 * i), pos - res);
      const uint8_t* item = src + (slot & ~fr::prototype_slot_bit);
      if (slot & fr::prototype_slot_bit) {
        w->depth_budget = fr::depth_start;
        pos = w->offset_of(make_prototype(w->at(pos), item, budget, w));
      } else {
        copy_block(item);
      }
    }
  }
  // The length covers header, slots and appended items. heap_top stands one word past the end of
  // the block, nest_low exactly at it.
  wr32(w->at(res + 4), pos - res);
  if (scratch)
    w->nest_low = pos;
  else
    w->heap_top = pos + 4;
}

void copy_sub_arrays(ws* w) { copy_sub_common(w->right.slot, w); }
void copy_left_arrays(ws* w) { copy_sub_common(w->left.slot, w); }

// Returns the end of the block written, which is where the caller puts the next one. The shape is
// kept and only the elements are replaced by fill.
uint8_t* make_prototype(uint8_t* dest, const uint8_t* source, int64_t& budget, ws* w) {
  auto charge = [&](uint64_t n) {
    if (static_cast<uint64_t>(budget) < n) xwsfll(w);
    budget -= static_cast<int64_t>(n);
  };
  // `charge` compares unsigned, where a negative budget would pass for a huge one.
  if (budget < 0) xwsfll(w);
  const uint8_t t = sub_type(source);
  const uint32_t rank4 = sub_rank4(source);
  charge(12 + rank4);
  std::memset(dest, 0, 8);
  dest[arr::type] = t == ty::nested ? ty::nested : t == ty::character ? ty::character : ty::boolean;
  dest[arr::type + 1] = 0;
  wr16(dest + arr::rank4, static_cast<uint16_t>(rank4));
  std::memcpy(dest + arr::shape, source + arr::shape, rank4);
  uint8_t* p = dest + arr::shape + rank4;
  const uint64_t count = sub_count(source);
  if (count == 0) {
    if (t == ty::nested) {
      if (const uint8_t* proto = stored_prototype(source)) {
        charge(sub_length(proto));
        std::memcpy(p, proto, sub_length(proto));
        p += sub_length(proto);
      }
    }
  } else if (t == ty::character) {
    // Padded to whole words: 5 characters take 8 bytes.
    const uint64_t n = (count + 3) & ~uint64_t{3};
    charge(n);
    std::memset(p, blank, n);
    p += n;
  } else if (t != ty::nested) {
    // One bit per element in whole words: 33 elements take 8 bytes.
    const uint64_t n = 4 * ((count + 31) / 32);
    charge(n);
    std::memset(p, 0, n);
    p += n;
  } else {
    depth_level level(w);
    charge(4 * count);
    uint8_t* slots = p;
    p += 4 * count;
    for (uint64_t i = 0; i < count; ++i) {
      // The offset is stored before the recursive call moves p past the item.
      wr32(slots + 4 * i, static_cast<uint32_t>(p - dest));
      p = make_prototype(p, sub_item(source, i), budget, w);
    }
  }
  wr32(dest + 4, static_cast<uint32_t>(p - dest));
  return p;
}

// A simple scalar has depth 0 and other simple arrays 1; a vector holding a scalar and a simple
// vector gives 1 + max(0, 1) = 2.
int32_t get_depth(const uint8_t* block, ws* w) {
  check_attention(w);
  depth_level level(w);
  if (sub_type(block) != ty::nested) return sub_rank4(block) == 0 ? 0 : 1;
  const uint64_t count = sub_count(block);
  if (count == 0) {
    const uint8_t* proto = stored_prototype(block);
    return proto ? 1 + get_depth(proto, w) : 0;
  }
  int32_t deepest = 0;
  for (uint64_t i = 0; i < count; ++i) deepest = std::max(deepest, get_depth(sub_item(block, i), w));
  return 1 + deepest;
}

namespace {

// Element i of simple numeric data as a double.
double numeric_at(uint8_t type, const uint8_t* data, uint64_t i) {
  switch (type) {
    // Element 0 is the highest bit of the first word.
    case ty::boolean: return (rd32(data + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(data + 4 * i);
    default: return rdf64(data + 8 * i);
  }
}

bool bits_equal(const uint8_t* a, const uint8_t* b, uint64_t count) {
  const uint64_t words = count / 32;
  if (std::memcmp(a, b, 4 * words) != 0) return false;
  const uint32_t rest = count % 32;
  if (rest == 0) return true;
  // Only the leading `rest` bits count, so padding cannot cause a mismatch: 40 elements leave 8,
  // and the mask is 0xFF000000. The return above also avoids a shift by 32.
  const uint32_t mask = ~0u << (32 - rest);
  return ((rd32(a + 4 * words) ^ rd32(b + 4 * words)) & mask) == 0;
}

}  // namespace

// Rank and shape are compared first, so one count serves both sides in all that follows.
uint32_t check_match(const uint8_t* left, const uint8_t* right, ws* w) {
  const uint32_t rank4 = sub_rank4(left);
  if (rank4 != sub_rank4(right) || std::memcmp(left + arr::shape, right + arr::shape, rank4) != 0) return 0;
  const uint8_t lt = sub_type(left), rt = sub_type(right);
  const uint64_t count = sub_count(left);
  if (lt == ty::nested && rt == ty::nested) {
    depth_level level(w);
    if (count == 0) {
      const uint8_t* lp = stored_prototype(left);
      const uint8_t* rp = stored_prototype(right);
      // Two empty nested arrays without prototypes match; if just one has a prototype, they
      // differ.
      if (!lp || !rp) return lp == rp ? 1 : 0;
      return check_match(lp, rp, w);
    }
    for (uint64_t i = 0; i < count; ++i)
      if (!check_match(sub_item(left, i), sub_item(right, i), w)) return 0;
    return 1;
  }
  if (lt == ty::nested || rt == ty::nested) return 0;
  const uint8_t* ld = sub_data(left);
  const uint8_t* rd = sub_data(right);
  // Must come before the empty test: an empty character array does not match an empty numeric one,
  // while empty boolean and integer arrays do match.
  if (lt == ty::character || rt == ty::character)
    return lt == rt && std::memcmp(ld, rd, count) == 0 ? 1 : 0;
  if (count == 0) return 1;
  if ((lt == ty::integer && rt == ty::integer) || (lt == ty::object_ref && rt == ty::object_ref))
    return std::memcmp(ld, rd, 4 * count) == 0 ? 1 : 0;
  if (lt == ty::object_ref || rt == ty::object_ref) return 0;
  if (lt == ty::wide16 || rt == ty::wide16) return lt == rt && std::memcmp(ld, rd, 16 * count) == 0 ? 1 : 0;
  if (lt == ty::boolean && rt == ty::boolean) return bits_equal(ld, rd, count) ? 1 : 0;
  // Booleans and 32-bit integers convert to double without loss, so plain comparison is enough; a
  // float on either side makes it tolerant.
  const bool exact = lt != ty::floating && rt != ty::floating;
  for (uint64_t i = 0; i < count; ++i) {
    const double a = numeric_at(lt, ld, i), b = numeric_at(rt, rd, i);
    if (exact ? a != b : !x80_tolerant_equal(to_x80(flt80_from_double(a)), to_x80(flt80_from_double(b)), w)) return 0;
  }
  return 1;
}

}  // namespace kova
