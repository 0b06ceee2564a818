// System names given as text, and results and arguments from services.
#include "sysfn/quad_text.h"

#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "sysfn/system_names.h"

namespace kova {

uint32_t (*sf_sysvar_reader)(uint16_t symbol, ws* w) = nullptr;

namespace {

constexpr uint32_t short_name = 3;      // names of this length or less may be a system variable
constexpr uint32_t variable_slots = 10; // the reserved slots that hold ⎕LX to ⎕CS
constexpr uint32_t push_margin = wsl::room_margin;

// The niladic codes that have a value when asked for by text.
bool evaluated_code(uint32_t code) {
  return code == sfh::si_niladic || (code >= sfh::nnames_niladic && code <= sfh::nerror_niladic) ||
         (code >= sfh::lc_niladic && code <= sfh::symb_niladic);
}

// The reserved slot whose name is the text, compared as the symbol table
// keeps short names (no folding of case); -1 for none.
int reserved_slot(const uint8_t* name, uint32_t length, const ws* w) {
  const uint32_t key = get_sname_as_integer(length, name);
  for (uint32_t i = 0; i < sym::system_entries; ++i)
    if (sym_name(w, wsl::symtab + sym::entry_size * i) == key) return static_cast<int>(i);
  return -1;
}

// Pushes the block the reader left owned by the result slot; the slot gets
// back what it held.
void push_read_value(uint32_t block, ws* w) {
  const stack saved = w->result;
  w->result = stack{tag::owned_array, 0, block};
  uint32_t src = wsl::result_slot, dst = 0;
  pushst(src, dst, w);
  w->result = saved;
}

}  // namespace

uint32_t evaluate_quad(uint32_t* replaced, const uint8_t* name, uint32_t length, ws* w) {
  bool found = false;
  if (length <= short_name) {
    const int slot = reserved_slot(name, length, w);
    if (slot >= 0 && static_cast<uint32_t>(slot) < variable_slots) {
      if (!sf_sysvar_reader) return 0;
      push_read_value(sf_sysvar_reader(static_cast<uint16_t>(2 * slot), w), w);
      found = true;
    }
  }
  if (!found) {
    const int number = find_system_name(name, length);
    if (number < 0) return 0;
    if (sfflags[number] & sf::function) return 0;
    const uint32_t code = sftab_niladic[number];
    if (!evaluated_code(code)) return 0;
    sf_call_niladic(static_cast<uint32_t>(number), w);
  }
  // The value takes the place of the entry below it.
  const uint32_t top = w->sp, below = top + stack_entry_size;
  const stack old = read_entry(w, below);
  if (old.tag < 0 && old.value != 0) mgarb(old.value, w);
  if (replaced) *replaced = old.value;
  const stack value = read_entry(w, top);
  write_entry(w, below, value);
  if (value.tag < 0 && value.value != 0) set_owner(w, value.value, below, owner::stack);
  w->sp = below;
  gcol(w);
  return read_entry(w, w->sp).value;
}

void fix_wsfree_result(ws* w) {
  const uint32_t b = w->heap_top;
  const uint32_t length = (blk_length(w, b) + 3) & ~3u;
  const uint64_t end = uint64_t{b} + length + 4;
  if (end + push_margin + stack_entry_size >= w->sp) xwsfll(w);
  w->heap_top = static_cast<uint32_t>(end);
  context_of(w).fresh_heap_range(b - 4, b + length);
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, stack{tag::owned_array, 0, b});
  set_owner(w, b, w->sp, owner::stack);
}

}  // namespace kova
