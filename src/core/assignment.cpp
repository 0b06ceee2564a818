// Assignment: storing a value in a name, and handing the old value over to a
// reference to the name that is still on the value stack.
#include "core/assignment.h"

#include "core/errors.h"
#include "core/evaluator.h"
#include "core/heap.h"
#include "core/pending_reducers.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"

namespace kova {

namespace {

constexpr uint8_t exec_selective = 0x01;  // exec_flags: a selective assignment is running
constexpr uint8_t shy = 0x01;

uint32_t symbol_entry(uint16_t token, ws* w) {
  const uint64_t e = sym::entry_of_token(token);
  if (e + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count)
    sup_syser("aplssyn", 7301, w);
  return static_cast<uint32_t>(e);
}

// The old value of a variable: a reference to the name still waiting on the
// stack (between the value and the statement's bottom) takes it over;
// otherwise it is freed.
void drop_old_value(uint16_t symbol, uint32_t from, uint32_t block, ws* w) {
  for (uint32_t p = from; uint64_t{p} + stack_entry_size <= uint64_t{w->ws_end} - 4; p += stack_entry_size) {
    const stack e = read_entry(w, p);
    if (e.tag == tag::primer && (e.value & 0xff) == 0) break;
    if ((e.tag == tag::named_array || e.tag == tag::named_left) && static_cast<uint16_t>(e.value) == symbol) {
      // The reference keeps its syntax class and now owns the old value.
      write_entry(w, p, stack{static_cast<int8_t>(e.tag | 0x80), 0, block});
      if (block != 0) set_owner(w, block, p, owner::stack);
      return;
    }
  }
  mgarb(block, w);
}

}  // namespace

int do_xasgn(ws* w) {
  if (w->exec_flags & exec_selective) domner(w);
  if (*w->at(w->cur_line + w->tok_ptr - 1) == tok::dot) return mode::shift;
  const int8_t t = w->result.tag;
  switch (t) {
    case cls::array:
    case cls::resolve:
    case cls::sysvar:
      return xasgn_common(static_cast<uint16_t>(w->result.value), 0, w->sp + 6, 0, 0, w);
    case cls::rparen:
      return do_xasgn_list(w);
    default:
      // A value rather than a name before the arrow, or a token that is no name.
      synter_class(w);
  }
}

int do_xasgn_list(ws* w) { noncer_1(w); }

int xasgn_common(uint16_t symbol, uint16_t member, uint32_t value, uint32_t slot, uint32_t remaining, ws* w) {
  const stack v = read_entry(w, value);
  if (v.tag < 0 && v.value == 0) valer(w);
  const bool self = v.tag >= 0 && member == 0 && static_cast<uint16_t>(v.value) == symbol &&
                    ((v.tag & 0x7f) == cls::array || (v.tag & 0x7f) == cls::left_arg);
  if (!self) {
    if ((w->result.tag & 0x7f) == cls::sysvar) return xsvspc(symbol, 0, 0, w);
    if (member != 0) noncer_1(w);  // members of class instances
    if (w->this_class != 0) {
      uint32_t member_value;
      if (find_current_class_member(symbol, member_value, w) < 255) noncer_1(w);
    }
    if (v.tag >= 0) find_ws_entry(value, w);  // an undefined source fails before anything changes
    const uint32_t e = symbol_entry(symbol, w);
    uint8_t* entry = w->at(e);
    const uint8_t kind = entry[sym::f_kind];
    const bool localised = kind & sym::localised;
    switch (kind & 0x7f) {
      case sym::no_value:
        break;
      case sym::variable: {
        const uint16_t uses = sym_uses(w, e);
        if (!localised && uses > 0) wr16(entry + sym::f_uses, static_cast<uint16_t>(uses - 1));
        drop_old_value(symbol, (slot ? slot : value) + stack_entry_size, sym_value(w, e), w);
        wr32(entry + sym::f_value, 0);
        entry[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
        break;
      }
      case sym::quad_variable:
        // A ⎕ name read like a variable takes no value: the evaluator goes
        // on with the name.
        w->sp += stack_entry_size;
        w->at(w->sp)[1] = 1;
        get_token(w);
        return mode::reduce;
      default:
        synter_class(w);
    }
    uint32_t block;
    if (v.tag < 0) {
      block = v.value;  // a temporary: the name takes it over
    } else {
      const uint32_t source = find_ws_entry(value, w);
      const uint64_t length = (uint64_t{blk_length(w, source)} + 3) & ~uint64_t{3};
      block = heap_alloc(length, w);
      const uint32_t from = find_ws_entry(value, w);  // a collection may have moved it
      std::memcpy(w->at(block + 8), w->at(from + 8), length - 8);
    }
    entry = w->at(e);
    wr32(entry + sym::f_value, block);
    set_owner(w, block, e, owner::symbol);
    const uint16_t uses = sym_uses(w, e);
    if (!localised && uses < sym::max_uses) wr16(entry + sym::f_uses, static_cast<uint16_t>(uses + 1));
    entry[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::variable);
  }
  if (remaining != 0) return mode::shift;
  w->result.flags |= shy;
  w->sp += 2 * stack_entry_size;
  return mode::shift;
}

}  // namespace kova
