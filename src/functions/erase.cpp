// Naming and erasing.
#include "functions/erase.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/shared_releases.h"
#include "eval/state_indicator.h"
#include "eval/token_line.h"

namespace kova {

namespace {

// Empties and fills symbol-table entries for callers outside the evaluator, and hands out heap
// room. Erasing a function first walks the state indicator, and a use found there leaves the name
// alone; the verdict goes both to the caller and to the right cursor. Assigning looks the name up
// or makes it, drops a former variable value, then stores the block and its owner. In both, the
// localised bit of the entry survives. The allocation helpers work apart from names.
constexpr uint8_t low7(uint8_t k) { return k & 0x7f; }
constexpr uint8_t entry_model_flags = 2;

void set_verdict(uint32_t v, ws* w) {
  // The value 1 is built from its parts: exponent 16383, the bias of the 80-bit format, and only
  // the top mantissa bit set.
  w->right.value = v ? flt80{16383, 0x80000000u, 0} : flt80{};
}

// True when the function named by `token` is running or suspended at a
// level where the name is not localised further in.
bool on_state_indicator(uint16_t token, ws* w) {
  bool found = false;
  si_walk(w, [&](const si_level& l) {
    const uint32_t records = level_records(w, l);
    for (uint32_t i = 1; i <= records; ++i) {
      const uint8_t* r = w->at(l.base - lcl::size * i);
      if ((r[lcl::state] & lcl::inactive) || r[lcl::state] == lcl::control) continue;
      // Ending the walk here leaves found false: the name is localised at this level, so levels
      // visited later do not count.
      if (rd16(r + lcl::token) == token) return false;
    }
    // Tested after the level's own records, so a function that localises its own name is not
    // counted.
    if (l.fn == token) found = true;
    return !found;
  });
  return found;
}

}  // namespace

uint32_t erase_object(uint32_t entry, ws* w) {
  uint8_t* s = w->at(entry);
  const uint8_t kind = s[sym::f_kind];
  const uint8_t k = low7(kind);
  const uint16_t token = sym::token_of_entry(entry);
  const uint32_t value = rd32(s + sym::f_value);
  uint32_t verdict = 0;
  if (s[sym::f_length] == 0 || k == sym::no_value || (k >= 4 && k <= 10 && k != sym::shared_variable)) {
    verdict = 0;
  } else if (k <= sym::dyadic_fn || (k > 10 && k != sym::class_kind)) {
    if (!on_state_indicator(token, w)) {
      // The entry lets go of the value before the blocks are given up, so it never refers to a
      // freed one.
      wr32(s + sym::f_value, 0);
      s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
      for (uint32_t b = value; b != 0;) {
        const bool line = w->at(b)[1] & blk::token_line_bit;
        // The link is read before mgarb gives up the block that holds it. A block without the
        // token line bit ends the chain.
        const uint32_t next = line ? rd32(w->at(b + 8)) : 0;
        mgarb(b, w);
        b = next;
      }
      verdict = 1;
    }
  } else {
    // A variable, a class (marked deleted) or a shared variable (retracted).
    if (k == sym::class_kind) context_of(w).objects->mark_class_as_deleted(entry, w);
    if (value != 0) {
      if (k == sym::shared_variable) retract_share(value, w);
      if (k != sym::variable || !hand_value_to_statement(token, value, w)) mgarb(value, w);
    }
    s = w->at(entry);
    wr32(s + sym::f_value, 0);
    s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
    if (!(kind & sym::localised)) clnuse_entry(entry, w);
    verdict = 1;
  }
  set_verdict(verdict, w);
  return verdict;
}

int32_t assign_var(uint32_t length, const uint8_t* name, uint32_t block, ws* w) {
  // A longer name is cut, not refused, so two names that differ only beyond sym::max_name reach
  // the same entry.
  length = std::min(length, sym::max_name);
  std::memcpy(w->at(sym::scratch_name), name, length);
  uint32_t free_entry = 0, offset = 0;
  bool made = false;
  if (symfnd(free_entry, offset, length, w) != 0) {
    if (free_entry == 0) {
      w->et_major = 1;
      w->et_minor = 4;
      return err::symbol_table_full;
    }
    w->stack_mark = w->sp;
    offset = syment(free_entry, length, w);
    made = true;
  }
  const uint32_t entry = wsl::symtab + offset;
  uint8_t* s = w->at(entry);
  const uint8_t kind = s[sym::f_kind];
  const bool localised = kind & sym::localised;
  if (low7(kind) != sym::no_value && low7(kind) != sym::variable) {
    w->et_major = 2;
    w->et_minor = 4;
    return err::syntax;
  }
  uint16_t uses = rd16(s + sym::f_uses);
  if (low7(kind) == sym::variable) {
    const uint32_t old = rd32(s + sym::f_value);
    // The old use comes off here and is added again below, so reassignment leaves the count as it
    // was: 5, then 4, then 5. A variable already at sym::max_uses can therefore still be
    // reassigned.
    if (!localised && uses > 0) wr16(s + sym::f_uses, --uses);
    wr32(s + sym::f_value, 0);
    s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
    mgarb(old, w);
    s = w->at(entry);
  }
  if (!localised) {
    // Each error return comes before the block is stored, so on failure the block is still the
    // caller's to release.
    if (uses == sym::max_uses) {
      w->et_major = 1;
      w->et_minor = 13;
      return err::system_limit;
    }
    wr16(s + sym::f_uses, static_cast<uint16_t>(uses + 1));
  }
  wr32(s + sym::f_value, block);
  s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::variable);
  set_owner(w, block, entry, owner::symbol);
  if (made && length > 3) fxnms(w);
  return 0;
}

uint32_t create_temp(uint32_t bytes, ws* w) {
  const uint32_t b = getspc(bytes, w);
  uint32_t slot;
  push_fake(slot, w);
  write_entry(w, slot, stack{tag::owned_array, entry_model_flags, b});
  set_owner(w, b, slot, owner::stack);
  return slot + 2;
}

uint32_t get_ws_buffer(uint32_t& size, ws* w) {
  clrkil(w);
  force_gcol(w);
  // Signed 64-bit arithmetic makes a gap under 16 bytes negative, giving size 0 instead of a
  // wrapped count. With sp 1000 and heap top 900 the size is 84 at offset 916.
  const int64_t free = int64_t{w->sp} - int64_t{w->heap_top} - 16;
  size = free > 0 ? static_cast<uint32_t>(free) : 0;
  return w->heap_top + 16;
}

}  // namespace kova
