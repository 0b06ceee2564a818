// The axis operator: a bracket after a function becomes the function's
// single axis or a derived function that carries an axis list.
#include "eval/axis_operator.h"

#include "core/axis.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "eval/apply.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/frame.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsindx";
constexpr uint32_t right_base_word = offsetof(ws, right_base);
constexpr uint32_t max_axis = 63;
// Token bytes of ⍐ ⍗ ⍇ ⍈, which keep the bracket's value itself.
constexpr uint8_t file_fn_first = 15, file_fn_last = 25;
// Checked before the narrowing to 16 bits, so the unit number cannot run over the field it is
// stored in.
constexpr int32_t max_file_value = 32767;

inline uint8_t class_of(int8_t t) { return static_cast<uint8_t>(t) & 0x7f; }

// The single axis of a function entry that has none yet: the entry with its
// axis in bytes 4 and 5.
stack single_axis(const stack& f, uint32_t item, ws* w) {
  // The upper half of the value holds an axis once one has been set, so a second bracket on the
  // same function, as in f[1][2], is refused here.
  if ((f.value >> 16) != 0) axis_error(w);
  const uint8_t token = static_cast<uint8_t>(f.value);
  const bool file_fn = f.tag == tag::primitive && token >= file_fn_first && token <= file_fn_last;
  int32_t k;
  bool fraction = false;
  if (arr_type(w, item) == ty::floating) {
    const double v = rdf64(w->at(arr_data(w, item)));
    if (file_fn) {
      // A unit number written as a float (999.0, 1E3) is that unit.
      if (v != std::floor(v) || std::fabs(v) > max_file_value + 1.0) domner(w);
      k = static_cast<int32_t>(v);
    } else if (v == 0) {
      k = 0;
    } else {
      // Only values above ¯1 and below 64 go on to the cast; a negative fraction is let through
      // because it is meaningful at index origin 0.
      if (std::fabs(v) >= 64 || v <= -1) axis_error(w);
      const double whole = std::floor(v);
      k = static_cast<int32_t>(whole);
      fraction = whole != v;
    }
  } else {
    // Reads through the right cursor, which do_xaxis must already have set on the bracket's item.
    k = ftcint(&w->right, w);
  }
  uint16_t field;
  if (file_fn) {
    if (fraction || k > max_file_value) domner(w);
    field = static_cast<uint16_t>(k);
  } else {
    // The axis is stored counted from 1 whatever the index origin. [0.5] at origin 1 has whole
    // part 0 and [¯0.5] at origin 0 has ¯1 + 1 = 0, so both become 0x100.
    if (get_qio(w) == 0) k += 1;
    if (static_cast<uint32_t>(k) > max_axis) axis_error(w);
    field = static_cast<uint16_t>(k | (fraction ? 0x100 : 0));
    // A whole axis of 0 would leave the upper half zero, which reads as no axis at all; the
    // unsigned comparison above has already turned away negative values.
    if (field == 0) axis_error(w);
  }
  stack g = f;
  g.value = (f.value & 0xffff) | uint32_t{field} << 16;
  return g;
}

// The block of a derived-function entry.
uint32_t derived_block(uint32_t entry, ws* w) {
  // A temporary entry holds the offset itself, a named one is looked up. The offset goes stale at
  // an allocation, so callers ask again afterwards.
  const stack e = read_entry(w, entry);
  return e.tag < 0 ? e.value : find_ws_entry(entry, w);
}

}  // namespace

// Folds the function and its bracket into one entry: the result is written over the index list's
// entry and sp moves up to it.
int do_xaxis(ws* w) {
  const uint32_t fn_at = w->sp;
  const uint32_t list_at = w->sp + stack_entry_size;
  const stack f = read_entry(w, fn_at);
  uint32_t list = read_entry(w, list_at).value;
  if (list == 0) valer(w);
  if (arr_type(w, list) != ty::nested) sup_syser(unit, 477, w);
  if (arr_count(w, list) != 1) axis_error(w);  // a bracket with semicolons
  // The list's single word is the item's offset from the list's own block; 0 stands for an elided
  // axis, f[].
  const uint32_t slot = rd32(w->at(arr_data(w, list)));
  if (slot == 0) axis_error(w);
  const uint32_t item = list + slot;
  const uint8_t type = arr_type(w, item);
  const uint64_t n = arr_count(w, item);
  if (type != ty::boolean && type != ty::integer && type != ty::floating && type != ty::character) axis_error(w);
  // An empty character vector passes and gives an axis list of length 0.
  if (type == ty::character && n != 0) axis_error(w);
  w->right_base = item;
  xopafx_nest(0, &w->right, right_base_word, w);
  const bool derived_top = class_of(f.tag) == cls::derived;

  if (!derived_top && n == 1) {
    const stack g = single_axis(f, item, w);
    mgarb(list, w);
    write_entry(w, list_at, g);
    w->sp = list_at;
    return mode::reduce;
  }

  // An axis list, counted from 1, read before anything is allocated.
  std::vector<uint32_t> axes;
  axes.reserve(n);
  const int32_t origin = get_qio(w);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t k = static_cast<uint32_t>(ftcint(&w->right, w) + (origin == 0 ? 1 : 0));
    if (k > max_axis) axis_error(w);
    axes.push_back(k);
  }
  const uint32_t list_bytes = 4 + 4 * static_cast<uint32_t>(axes.size());
  uint32_t block, list_pos;
  if (derived_top) {
    // A non-zero list offset means the derived function already carries an axis list.
    if (rd32(w->at(derived_block(fn_at, w) + dfx::list_offset)) != 0) axis_error(w);
    const uint32_t old_length = blk_length(w, derived_block(fn_at, w));
    // The list goes behind the old contents: two axes need 4 + 4 × 2 = 12 bytes, so a block of 40
    // grows to 52 with its list at 40.
    block = heap_alloc(uint64_t{old_length} + list_bytes, w);
    const uint32_t old = derived_block(fn_at, w);  // after a possible collection
    std::memcpy(w->at(block + 8), w->at(old + 8), old_length - 8);
    list_pos = old_length;
    // Only a temporary is freed; a named function keeps its block.
    if (f.tag < 0) mgarb(old, w);
  } else {
    const uint32_t length = dfx::new_list + list_bytes;
    block = heap_alloc(length, w);
    std::memset(w->at(block + 8), 0, length - 8);
    set_arr_header(w, block, ty::derived_fn, 0);
    write_entry(w, block + dfx::operand, f);
    list_pos = dfx::new_list;
  }
  wr32(w->at(block + dfx::list_offset), list_pos);
  wr32(w->at(block + list_pos), static_cast<uint32_t>(axes.size()));
  for (size_t i = 0; i < axes.size(); ++i) wr32(w->at(block + list_pos + 4 + 4 * static_cast<uint32_t>(i)), axes[i]);
  // Read again, because the allocation may have moved the list.
  list = read_entry(w, list_at).value;
  mgarb(list, w);
  write_entry(w, list_at, stack{tag::derived_function, f.flags, block});
  set_owner(w, block, list_at, owner::stack);
  w->sp = list_at;
  return mode::reduce;
}

}  // namespace kova
