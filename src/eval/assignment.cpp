// Assignment: storing a value in a name, and handing the old value over to a
// reference to the name that is still on the value stack.
#include "eval/assignment.h"

#include "eval/apply.h"
#include "core/cursors.h"
#include "eval/error_handler.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "eval/selective_assignment.h"
#include "eval/system_variables.h"
#include "eval/strands.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/object_pool.h"
#include "eval/layer_calls.h"

namespace kova {

namespace {


// The old value of a variable: a reference to the name still waiting on the
// stack (between the value and the statement's bottom) takes it over;
// otherwise it is freed. In a list assignment the search starts at the
// list's value itself, which the right cursor walks: when that is a
// reference to the name, it keeps the old value and the cursor follows it.
void drop_old_value(uint16_t symbol, uint32_t from, bool list, uint32_t block, ws* w) {
  for (uint32_t p = from; uint64_t{p} + stack_entry_size <= uint64_t{w->ws_end} - 4; p += stack_entry_size) {
    const stack e = read_entry(w, p);
    if (e.tag == tag::primer && (e.value & 0xff) == 0) break;
    if ((e.tag == tag::named_array || e.tag == tag::named_left) && static_cast<uint16_t>(e.value) == symbol) {
      // The reference keeps its syntax class and now owns the old value.
      write_entry(w, p, stack{static_cast<int8_t>(e.tag | 0x80), 0, block});
      if (block != 0) set_owner(w, block, p, owner::stack);
      if (list && p == from) w->right.slot = p + 2;
      return;
    }
  }
  mgarb(block, w);
}

// Pushes the name token in the register.
void push_name(ws* w) {
  uint32_t src = wsl::result_slot, dst;
  pushst(src, dst, w);
}


}  // namespace

int do_xasgn(ws* w) {
  if (w->exec_flags & exb::selective) domner(w);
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

int do_xasgn_list(ws* w) {
  const uint32_t value = w->sp + stack_entry_size;
  w->call_flags = opf::right_objects;
  argctl& v = w->right;
  xopafx(0, &v, value, w);
  // The names, read leftwards up to the left parenthesis; the leftmost ends
  // on top.
  uint32_t names = 0;
  bool dotted = false;
  for (;;) {
    get_token(w);
    const uint8_t c = static_cast<uint8_t>(w->result.tag) & 0x7f;
    if (c == cls::array) {
      push_name(w);
      ++names;
    } else if (c == cls::dot) {
      // (A.B)←V: the name to the left of the dot goes with the one pushed.
      get_token(w);
      if ((static_cast<uint8_t>(w->result.tag) & 0x7f) != cls::array || names == 0) domner(w);
      wr16(w->at(w->sp + 4), static_cast<uint16_t>(w->result.value));
      dotted = true;
    } else if (c == cls::primitive || c == cls::rbracket || c == cls::slash) {
      // (f A)←V
      if (names != 1) domner(w);
      if (dotted) raise_extended_error_ascii(err::domain, "Selective assignment with dot notation not yet supported", w);
      if (w->this_class != 0 && (w->at(w->sp)[1] & seb::member))
        raise_extended_error_ascii(err::domain, "Selective assignment on properties not yet supported", w);
      sel_asgn(w);
      return mode::shift;
    } else if (c == cls::lparen) {
      break;
    } else if (c == cls::each) {
      noncer(w);
    } else {
      synter_class(w);
    }
  }
  if (names == 0) synter_badline(w);
  if (names == 1) {
    // (A)←V assigns V whole.
    popst(w);
    const uint32_t token = w->result.value;
    return xasgn_common(static_cast<uint16_t>(token), static_cast<uint16_t>(token >> 16), value, 0, 0, w);
  }
  // One element for every name, or a single element for all of them.
  const bool single = v.shape_flags & cf::single;
  if (!single) {
    if (arr_rank4(w, cursor_block(&v, w)) != 4) ranker(w);
    if (v.count != names) lener(w);
  }
  for (uint32_t i = 0; i < names; ++i) {
    push_item(&v, single ? 0 : i, w);
    const uint32_t token = read_entry(w, w->sp + stack_entry_size).value;
    xasgn_common(static_cast<uint16_t>(token), static_cast<uint16_t>(token >> 16), w->sp, value, names - i, w);
    // The temporary is the name's value now; it goes with the name entry.
    w->sp += 2 * stack_entry_size;
  }
  // The arrow goes, and V is the statement's value, not displayed.
  w->sp += stack_entry_size;
  if (w->result.tag < 0) noncer(w);
  popst(w);
  w->result.flags |= seb::shy;
  return mode::shift;
}

namespace {

// Whether `symbol` is a member of the current object (out of line: the
// common path of an assignment then keeps its locals in registers).
[[gnu::noinline]] bool is_current_member(uint16_t symbol, ws* w) {
  uint32_t value;
  return object_layer.find_current_class_member(symbol, value, w) < 255;
}

}  // namespace

void set_variable_block(uint32_t e, uint8_t kind, uint32_t block, ws* w) {
  uint8_t* entry = w->at(e);
  wr32(entry + sym::f_value, block);
  set_owner(w, block, e, owner::symbol);
  const uint16_t uses = sym_uses(w, e);
  if (!(kind & sym::localised) && uses < sym::max_uses) wr16(entry + sym::f_uses, static_cast<uint16_t>(uses + 1));
  entry[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::variable);
}

int xasgn_common(uint16_t symbol, uint16_t member, uint32_t value, uint32_t slot, uint32_t remaining, ws* w) {
  const stack v = read_entry(w, value);
  if (v.tag < 0 && v.value == 0) valer(w);
  const bool self = v.tag >= 0 && member == 0 && static_cast<uint16_t>(v.value) == symbol &&
                    ((v.tag & 0x7f) == cls::array || (v.tag & 0x7f) == cls::left_arg);
  if (!self) {
    if ((w->result.tag & 0x7f) == cls::sysvar) return xsvspc(symbol, 0, 0, w);
    if (member != 0) noncer(w);  // members of class instances
    if (w->this_class != 0) {
      if (is_current_member(symbol, w)) {
        // A property of the current object, by its bare name: it takes a
        // copy, and the name stands for the statement's value.
        if (v.tag >= 0) find_ws_entry(value, w);
        object_layer.assign_current_class_member(symbol, 0, value, w);
        const stack t = read_entry(w, value);
        if (t.tag < 0 && t.value != 0) {
          mgarb(t.value, w);
          write_entry(w, value, stack{tag::named_array, 0, 0});
        }
        if (remaining != 0) return mode::shift;
        w->result.flags |= seb::shy;
        w->sp += 2 * stack_entry_size;
        return mode::shift;
      }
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
        drop_old_value(symbol, slot ? slot : value + stack_entry_size, slot != 0, sym_value(w, e), w);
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
      const uint32_t collections = context_of(w).collections;
      block = heap_alloc_reuse(length, w);
      // A collection may have moved the source.
      const uint32_t from = context_of(w).collections == collections ? source : find_ws_entry(value, w);
      std::memcpy(w->at(block + 8), w->at(from + 8), length - 8);
      const uint8_t type = arr_type(w, block);
      if (type == ty::object_ref || type == ty::nested) inc_array_reference_counts(block, w);
    }
    set_variable_block(e, kind, block, w);
  }
  if (remaining != 0) return mode::shift;
  w->result.flags |= seb::shy;
  w->sp += 2 * stack_entry_size;
  return mode::shift;
}

}  // namespace kova
