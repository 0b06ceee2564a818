// Defined-function calls, named system functions and niladic names.
#include "eval/function_call.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/evaluator.h"
#include "eval/layer_calls.h"
#include "eval/state_indicator.h"
#include "core/primitive_flags.h"
#include "eval/user_operators.h"
#include "sysfn/system_names.h"
#include "core/object_pool.h"
#include "eval/member_cache.h"

namespace kova {

// A ⎕ name read like a variable (eval/quad_io.h).
int xnilfn_system(ws* w);

namespace {

constexpr char unit[] = "aplsfnex";
constexpr uint8_t kind_localised_var = 0x83;
constexpr uint8_t kind_label = 0x84;
constexpr uint32_t label_block = 16;        // an integer scalar

inline bool is_value_tag(int8_t t) {
  const uint8_t c = static_cast<uint8_t>(t) & 0x7f;
  return c == cls::array || c == cls::left_arg;
}

// The names a call binds, taken from the header.
struct call_names {
  uint16_t result = 0, left = 0, own = 0, right = 0;
  uint32_t locals_at = 0;  // offset in the header of the first local's ; token
  uint16_t locals = 0;
};

// The line table of a defined function: each line's block and the labels
// with their line numbers, built by one walk of the chain. A table is good
// while no collection has moved blocks and no token line, class or heap has
// been freed or forgotten and no chain relinked since it was built: a
// freed header's offset may be handed to another function.
struct line_table {
  uint32_t header = 0;
  uint32_t stamp = ~0u;
  std::vector<uint32_t> lines;
  std::vector<std::pair<uint32_t, uint16_t>> labels;  // line number, label token
};

// The last answer of method_header: good while the object is the same
// record (number, serial and class), no class has changed (the member
// cache's generation) and no block has moved or been freed.
struct method_answer {
  uint32_t number = 0, rec = 0, serial = 0, class_word = 0, stamp = ~0u, header = 0;
  uint64_t generation = 0;
  uint16_t token = 0;
};

struct line_tables final : layer_state {
  static constexpr uint32_t slots = 32;
  line_table at[slots];
  method_answer method;
};

__attribute__((noinline)) line_table& build_line_table(line_table& t, uint32_t header, uint32_t stamp, ws* w) {
  t.header = header;
  t.stamp = stamp;
  t.lines.clear();
  t.labels.clear();
  uint32_t number = 0;
  for (uint32_t line = rd32(w->at(header + fnh::first_line)); line != 0; line = rd32(w->at(line + 8))) {
    t.lines.push_back(line);
    ++number;
    if (const uint16_t label = rd16(w->at(line + fnh::label))) t.labels.emplace_back(number, label);
  }
  return t;
}

__attribute__((noinline)) line_tables& make_line_tables(ws_context& c) {
  c.definitions = std::make_unique<line_tables>();
  return *static_cast<line_tables*>(c.definitions.get());
}

// The line table of the definition whose header is `header`.
inline line_table& line_table_of(uint32_t header, ws* w) {
  ws_context& c = context_of(w);
  line_tables& all = c.definitions ? *static_cast<line_tables*>(c.definitions.get()) : make_line_tables(c);
  line_table& t = all.at[(header >> 3) % line_tables::slots];
  const uint32_t stamp = c.definition_changes;
  if (t.header == header && t.stamp == stamp) [[likely]] return t;
  return build_line_table(t, header, stamp, w);
}

// Line `line_no` (from 1) of the definition `header`, 0 past its end.
inline uint32_t line_of(uint32_t header, int32_t line_no, ws* w) {
  // The first few lines are as near through their links as through the table.
  if (line_no <= 4) {
    uint32_t line = rd32(w->at(header + fnh::first_line));
    for (int32_t i = 1; i < line_no && line != 0; ++i) line = rd32(w->at(line + 8));
    return line;
  }
  const line_table& t = line_table_of(header, w);
  return static_cast<uint32_t>(line_no) <= t.lines.size() ? t.lines[static_cast<uint32_t>(line_no) - 1] : 0;
}

// The header of the method `token` of object `number`'s class chain, 0
// when it is no method there (or `number` is 0). Each line of a method
// asks again: the last answer is kept.
uint32_t method_header(uint32_t token, uint32_t number, ws* w) {
  if (number == 0 || token > 0xFFFF) return 0;
  ws_context& c = context_of(w);
  line_tables& all = c.definitions ? *static_cast<line_tables*>(c.definitions.get()) : make_line_tables(c);
  method_answer& a = all.method;
  const uint32_t rec = pool_record(number, w);
  const uint64_t generation = member_cache_detail::generation.load(std::memory_order_relaxed);
  if (rec != 0 && a.number == number && a.token == token && a.rec == rec && a.stamp == c.definition_changes &&
      a.generation == generation && a.serial == rd32(w->at(rec + objrec::serial_lo)) &&
      a.class_word == rd32(w->at(rec + objrec::class_word)))
    return a.header;
  uint8_t kind = 0, flags = 0;
  uint32_t v = object_layer.internal_class_member(static_cast<uint16_t>(token), number, kind, flags, w);
  if (kind > sym::dyadic_fn) v = 0;
  // The search may have collected or renumbered: the record is read again.
  const uint32_t now = pool_record(number, w);
  if (now != 0) {
    a.number = number;
    a.token = static_cast<uint16_t>(token);
    a.rec = now;
    a.stamp = c.definition_changes;
    a.generation = member_cache_detail::generation.load(std::memory_order_relaxed);
    a.serial = rd32(w->at(now + objrec::serial_lo));
    a.class_word = rd32(w->at(now + objrec::class_word));
    a.header = v;
  }
  return v;
}

// The symbol token of the function entry at sp + 6.
uint16_t function_token(ws* w) {
  const stack f = read_entry(w, w->sp + stack_entry_size);
  if ((static_cast<uint8_t>(f.tag) & 0x7f) == cls::derived) {
    // A method of an object: its derived function names it.
    if (f.tag >= 0 || f.value == 0 || *w->at(f.value + dfx::kind) != dfx::kind_method) noncer(w);
    return rd16(w->at(f.value + dfx::m_token));
  }
  return static_cast<uint16_t>(f.value);
}

// Finds the function of the entry at sp + 6: true for a system name (its
// value word in `value`), false for a defined function (its header).
bool ftchdr(uint16_t& token, uint32_t& value, ws* w) {
  token = function_token(w);
  // A name called in the scope of an object is first a method of its class
  // chain (the privacy rule applies); the method keeps the object as its
  // scope, any other function runs with none. A bare name called inside a
  // method is in the scope of the current object, whichever of the
  // evaluator's steps makes the call.
  const uint32_t scope = w->this_aux != 0 ? w->this_aux : w->this_class;
  w->this_aux = 0;
  if (scope != 0) {
    uint8_t kind = 0, flags = 0;
    const uint32_t v = object_layer.find_class_member(token, kind, scope, flags, w);
    if (kind <= sym::dyadic_fn && v != 0) {
      w->this_aux = scope;
      w->hdr_byte = kind;
      value = v;
      return false;
    }
  }
  const uint32_t e = symbol_entry(token, w);
  const uint8_t kind = sym_kind(w, e) & 0x7f;
  value = sym_value(w, e);
  if (kind == sym::quad_variable || kind == sym::quad_function) return true;
  if (kind > sym::dyadic_fn || value == 0) synter(w);
  w->hdr_byte = kind;
  return false;
}

call_names decode_header(uint32_t header, ws* w) {
  call_names n;
  const uint8_t* h = w->at(header);
  const uint32_t length = blk_length(w, header);
  const uint16_t args = rd16(h + fnh::args);
  uint32_t p = fnh::names;
  if (args & fnh::has_result) {
    n.result = rd_be16(h + p);
    p += 3;
  }
  switch (args & 0xff) {
    case 2:
      n.left = rd_be16(h + p);
      n.own = rd_be16(h + p + 2);
      n.right = rd_be16(h + p + 4);
      p += 6;
      break;
    case 1:
      n.own = rd_be16(h + p);
      n.right = rd_be16(h + p + 2);
      p += 4;
      break;
    default:
      n.own = rd_be16(h + p);
      p += 2;
  }
  n.locals = rd16(h + fnh::locals);
  n.locals_at = p;
  if (uint64_t{p} + 3ull * n.locals > length) sup_syser(unit, 1, w);
  return n;
}

// The header of the function being called, after anything that may have
// moved it: through `si_aux` once the frame exists, else its symbol.
uint32_t current_header(ws* w) {
  if (const uint32_t h = method_header(w->cur_fn_index, w->this_class, w)) return h;
  return rd32(w->at(w->si_aux + sym::f_value));
}

// Binds the block owned by the argument entry to the name.
void actarg(uint16_t token, uint32_t entry, ws* w) {
  stack a = read_entry(w, entry);
  if (token == 0 || a.tag >= 0 || a.value == 0) return;
  const uint32_t e = sym::entry_of_token(token);
  wr32(w->at(e + sym::f_value), a.value);
  *w->at(e + sym::f_kind) = kind_localised_var;
  set_owner(w, a.value, e, owner::symbol);
  a.tag = 0;
  write_entry(w, entry, a);
}

// The system-function path of a named call. The stack has the dyadic
// layout; `dyadic` says whether the left entry is an argument.
int call_system(bool dyadic, uint32_t value, ws* w) {
  if (w->exec_flags & exb::selective) check_not_model(w);
  const uint32_t number = value / 4;
  const stack f = read_entry(w, w->sp + stack_entry_size);
  if (f.flags & fnb::operand) noncer(w);  // an operand reaches here only through its operator
  if ((f.value >> 16) != 0) axis_error(w);
  if (dyadic) {
    xopafx(0, &w->left, w->sp, w);
    xopafx(0, &w->right, w->sp + 2 * stack_entry_size, w);
    sf_call_dyadic(number, cursor_block(&w->left, w), cursor_block(&w->right, w), w);
  } else {
    w->left.type = 0;
    xopafx(0, &w->right, w->sp + 2 * stack_entry_size, w);
    sf_call_monadic(number, cursor_block(&w->right, w), w);
  }
  return mode::call_result;
}

// The entry steps of a named call: the count steps back, the call flags.
void begin_named_call(ws* w) {
  w->tok_index -= 1;
  w->call_flags = opf::operator_call;
}

}  // namespace

namespace {

// The system name of an operand entry, or -1 for any other operand.
int32_t system_operand_number(uint32_t operand, ws* w) {
  const stack op = read_entry(w, operand);
  if (op.tag != tag::named_function) return -1;
  const uint32_t e = symbol_entry(static_cast<uint16_t>(op.value), w);
  if ((sym_kind(w, e) & 0x7f) != sym::quad_function) return -1;
  return static_cast<int32_t>(sym_value(w, e) / 4);
}

// The names whose handlers can change the workspace's names while they run.
bool changes_names(bool dyadic, int32_t number) {
  constexpr int32_t ov = 33, ex = 34, fx = 35, edit = 55, ea = 56, ec = 57, tf = 61;
  if (dyadic) return number == edit || number == ov || number == ea || number == fx || number == tf;
  return number == edit || number == ex || number == ec || number == fx;
}

}  // namespace

void system_operand(bool dyadic, uint32_t fn_entry, ws* w) {
  const stack e = read_entry(w, fn_entry);
  if (e.tag >= 0 || e.value == 0 || arr_type(w, e.value) != ty::derived_fn) return;
  const uint32_t d = e.value;
  if (*w->at(d + dfx::kind) == dfx::kind_inner) {
    if (system_operand_number(d + dfx::operand, w) >= 0 ||
        system_operand_number(d + inner_second_operand, w) >= 0)
      noncer(w);
    return;
  }
  const int32_t number = system_operand_number(d + dfx::operand, w);
  if (number < 0) return;
  const bool taken = e.flags == fnb::each || (dyadic && e.flags == fnb::outer) ||
                     ((e.flags & fnb::reduce) && !(e.flags & fnb::scan));
  if (!taken) noncer(w);
  if (!changes_names(dyadic, number)) return;
  const uint32_t right = w->sp + (dyadic ? 2 : 1) * stack_entry_size;
  xfarg(right, w);
  if (dyadic) xfarg(w->sp, w);
}

void xfarg_copy(uint32_t entry, ws* w) {
  const uint32_t source = find_ws_entry(entry, w);
  const uint32_t length = blk_length(w, source);
  const uint32_t collections = context_of(w).collections;
  // The copy is whole once made: it may take a freed block of its length.
  const uint32_t copy = heap_alloc_reuse(length, w);
  // A collection may have moved the source.
  const uint32_t from = context_of(w).collections == collections ? source : find_ws_entry(entry, w);
  std::memcpy(w->at(copy + 8), w->at(from + 8), length - 8);
  stack e = read_entry(w, entry);
  if ((e.tag & 0x7f) == cls::left_arg) e.tag = cls::array;
  e.tag = static_cast<int8_t>(static_cast<uint8_t>(e.tag) | tag::owns);
  e.value = copy;
  write_entry(w, entry, e);
  set_owner(w, copy, entry, owner::stack);
  const uint8_t type = arr_type(w, copy);
  if (type == ty::nested || type == ty::object_ref) inc_array_reference_counts(copy, w);
}

void xfarg(uint32_t entry, ws* w) {
  const stack e = read_entry(w, entry);
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    return;
  }
  if (is_value_tag(e.tag)) xfarg_copy(entry, w);
}

int call_defined(int valence, ws* w, bool operator_call) {
  uint16_t token;
  uint32_t header;
  if (operator_call) operator_header(token, header, w);
  else if (ftchdr(token, header, w)) sup_syser(unit, 2, w);
  return call_defined(valence, token, header, w, operator_call);
}

// The call of the defined function (or operator) whose symbol token and
// header have just been found.
int call_defined(int valence, uint16_t token, uint32_t header, ws* w, bool operator_call) {
  if (w->exec_flags & exb::selective) domner(w);
  w->prim_code = 0;
  if (*w->at(header + fnh::flags) & fnh::external_bit) return session_layer.run_external(valence, token, header, w);
  const uint32_t args = rd16(w->at(header + fnh::args)) & 0xff;
  if (static_cast<int>(args) < valence) valence_error(w);

  // Arguments by value.
  const uint32_t fn_entry = sym::entry_of_token(token);
  const uint32_t collections = context_of(w).collections;
  xfarg(w->sp, w);
  xfarg(w->sp + 2 * stack_entry_size, w);
  const uint32_t scope = w->this_aux;
  auto header_again = [&](uint32_t object) {
    const uint32_t h = method_header(token, object, w);
    return h != 0 ? h : sym_value(w, fn_entry);
  };
  if (context_of(w).collections != collections) header = header_again(scope);
  const uint32_t locals = rd16(w->at(header + fnh::locals));

  // The labels, copied: the table may be built again once blocks move.
  std::vector<std::pair<uint32_t, uint16_t>> label_list;
  {
    const line_table& t = line_table_of(header, w);
    if (!t.labels.empty()) [[unlikely]] label_list = t.labels;
  }
  const uint32_t labels = static_cast<uint32_t>(label_list.size());
  const int32_t depth = std::max<int32_t>(static_cast<int16_t>(rd16(w->at(header + fnh::depth))), -1);
  // Records: five for result, arguments and operands, the locals, the
  // labels, and one per control-structure level.
  const uint64_t count = uint64_t{locals} + labels + static_cast<uint64_t>(depth + 1) + 4;
  if (count > 0xFFFF) limit_error(w);
  if (sym_uses(w, fn_entry) == sym::max_uses) limit_error(w);
  call_names n;
  header_names ops;
  if (operator_call) {
    if (function_layer.read_header_names(w, header, ops) != 0) sup_syser(unit, 3, w);
    n.result = ops.result;
    n.left = ops.left;
    n.right = ops.right;
    n.locals = ops.local_count;
    n.locals_at = ops.local_count != 0 ? ops.first_local - header - 1 : 0;
  } else {
    n = decode_header(header, w);
  }
  n.own = token;
  const uint64_t room = 16ull * labels + 100;
  const uint64_t record_bytes = 12 * count + 92;
  if (room + record_bytes > w->ws_end) xwsfll(w);
  const uint32_t before_frame = context_of(w).collections;
  const uint32_t base = build_si_entry(static_cast<uint32_t>(room), static_cast<uint32_t>(record_bytes),
                                       static_cast<uint16_t>(count), w);
  const uint32_t lowest = base - lcl::size * static_cast<uint32_t>(count + 1);
  std::memset(w->at(lowest), 0xFF, lcl::size * (count + 1));

  // The room for the frame may have been collected.
  if (context_of(w).collections != before_frame) header = header_again(w->this_class);
  w->frame_kind = w->hdr_byte;
  wr16(w->at(fn_entry + sym::f_uses), static_cast<uint16_t>(sym_uses(w, fn_entry) + 1));
  w->si_aux = fn_entry;
  w->cur_fn_index = token;
  if (*w->at(header + fnh::flags) & fnh::locked_bit) w->state |= st::errors_pass_out;

  const uint32_t left_entry = rd32(w->at(base + sif::sp));
  uint16_t own = n.own;
  uint32_t r = base;
  auto next_record = [&](uint16_t name, uint8_t state) {
    r -= lcl::size;
    if (name != 0) local(name, state, r, base, own, w);
  };
  try {
    next_record(n.result, lcl::active);
    next_record(n.left, lcl::active);
    actarg(n.left, left_entry, w);
    next_record(n.right, lcl::active);
    actarg(n.right, left_entry + 2 * stack_entry_size, w);
    next_record(ops.left_operand, lcl::active);
    if (ops.left_operand) bind_operand(ops.left_operand, left_entry + stack_entry_size, dfx_second_operand, w);
    next_record(ops.right_operand, lcl::active);
    if (ops.right_operand) bind_operand(ops.right_operand, left_entry + stack_entry_size, dfx::operand, w);
    // The function's own entry gives up a block it owns.
    {
      stack f = read_entry(w, left_entry + stack_entry_size);
      if (f.tag < 0 && f.value != 0) mgarb(f.value, w);
      f.tag = 0;
      f.flags = 0;
      write_entry(w, left_entry + stack_entry_size, f);
    }
    for (uint32_t i = 0; i < n.locals; ++i) {
      const uint8_t* p = w->at(current_header(w) + n.locals_at + 3 * i + 1);
      next_record(rd_be16(p), lcl::active);
    }
    for (const auto& [number, label] : label_list) {
      next_record(label, lcl::label);
      const uint32_t b = heap_alloc(label_block, w);
      set_arr_header(w, b, ty::integer, 0);
      wri32(w->at(b + arr::shape), static_cast<int32_t>(number));
      const uint32_t e = sym::entry_of_token(label);
      wr32(w->at(e + sym::f_value), b);
      *w->at(e + sym::f_kind) = kind_label;
      set_owner(w, b, e, owner::symbol);
    }
    for (int32_t i = 0; i <= depth; ++i) {
      r -= lcl::size;
      uint8_t* c = w->at(r);
      std::memset(c, 0, lcl::size);
      c[lcl::state] = lcl::control;
    }
  } catch (const apl_error&) {
    // SYSTEM LIMIT from a local: the call is abandoned and the error is
    // the caller's. Leaving the level puts its (empty) result where the
    // right argument's entry is: a block that entry still owns goes first.
    const uint32_t right_entry = left_entry + 2 * stack_entry_size;
    stack a = read_entry(w, right_entry);
    if (a.tag < 0 && a.value != 0) {
      a.tag = 0;
      write_entry(w, right_entry, a);
      mgarb(a.value, w);
    }
    w->sp = lowest;
    leave_level(w);
    // The caller's message block came back with its level; the error's
    // own message takes its place.
    const uint32_t message = w->dead_man;
    w->dead_man = 0;
    mgarb(message, w);
    throw;
  }
  w->sp = lowest;
  w->line_no = 0;
  w->state &= static_cast<uint16_t>(~(st::immediate | st::executing | st::quad_input));
  return mode::next_fn_line;
}

// --- The evaluator's entries ------------------------------------------------------

int do_xdyfn(ws* w) {
  atntrp(w);
  const int8_t lt = static_cast<int8_t>(*w->at(w->sp));
  const int8_t rt = static_cast<int8_t>(*w->at(w->sp + 2 * stack_entry_size));
  if (!is_value_tag(lt) || !is_value_tag(rt)) synter(w);
  begin_named_call(w);
  uint16_t token;
  uint32_t value;
  if (ftchdr(token, value, w)) return call_system(true, value, w);
  return call_defined(2, token, value, w);
}

int do_xmnfn(ws* w) {
  atntrp(w);
  const int8_t rt = static_cast<int8_t>(*w->at(w->sp + stack_entry_size));
  if (!is_value_tag(rt)) synter(w);
  uint32_t slot;
  push_fake(slot, w);
  begin_named_call(w);
  uint16_t token;
  uint32_t value;
  if (ftchdr(token, value, w)) return call_system(false, value, w);
  return call_defined(1, token, value, w);
}

int call_method(bool dyadic, uint16_t token, uint32_t header, uint8_t kind, ws* w) {
  atntrp(w);
  if (dyadic) {
    const int8_t lt = static_cast<int8_t>(*w->at(w->sp));
    const int8_t rt = static_cast<int8_t>(*w->at(w->sp + 2 * stack_entry_size));
    if (!is_value_tag(lt) || !is_value_tag(rt)) synter(w);
  } else {
    const int8_t rt = static_cast<int8_t>(*w->at(w->sp + stack_entry_size));
    if (!is_value_tag(rt)) synter(w);
    uint32_t slot;
    push_fake(slot, w);
  }
  begin_named_call(w);
  w->hdr_byte = kind;
  return call_defined(dyadic ? 2 : 1, token, header, w);
}

int xnilfn(ws* w) {
  const uint16_t token = static_cast<uint16_t>(w->result.value);
  const uint32_t e = symbol_entry(token, w);
  const uint8_t kind = sym_kind(w, e) & 0x7f;
  if (kind == sym::quad_variable || kind == sym::quad_function) return xnilfn_system(w);
  uint32_t slot, entry;
  push_fake(slot, w);
  xpushx(entry, w);
  push_fake(slot, w);
  w->call_flags = opf::operator_call;
  return call_defined(0, w);
}

uint32_t xffndl(int32_t line_no, ws* w) {
  if (w->si_aux == 0 || line_no < 1) return 0;
  if (const uint32_t h = method_header(w->cur_fn_index, w->this_class, w)) return line_of(h, line_no, w);
  const uint8_t kind = *w->at(w->si_aux + sym::f_kind) & 0x7f;
  if (kind > sym::dyadic_fn && !(kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic)) return 0;
  const uint32_t header = rd32(w->at(w->si_aux + sym::f_value));
  if (header == 0) return 0;
  return line_of(header, line_no, w);
}

int xfnclr(ws* w) { return leave_level(w); }


}  // namespace kova
