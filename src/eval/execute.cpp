// Execute, ⎕EA and ⎕EC: the driver, the ends of a level and the traps.
#include "eval/execute.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/task_services.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/attention.h"
#include "eval/layer_calls.h"
#include "eval/error_handler.h"
#include "eval/error_report.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/line_end.h"
#include "eval/branch.h"
#include "eval/signals.h"
#include "eval/state_indicator.h"
#include "eval/tokeniser.h"
#include "host/charset_codes.h"
#include "sysfn/system_names.h"
#include "core/object_pool.h"

namespace kova {


namespace {

constexpr uint8_t kind_execute = 2;
constexpr uint8_t kind_ea = 3;
constexpr uint8_t kind_ec = 4;
// eval_flags: an execute is in progress; a ⎕EC is running (its frame keeps
// the caller's error state).
constexpr int lex_execute = 4;
constexpr int lex_no_prompt = 8;

// Where a level's text comes from, and what it is run for.
struct text_source {
  uint32_t entry;  // the stack entry of the text
};

void free_current_line(ws* w) {
  const uint32_t line = w->cur_line;
  w->cur_line = 0;
  mgarb(line, w);
}

// --- The ⎕EC result -------------------------------------------------------------

struct ec_item3 {
  enum kind_t { empty_matrix, scalar, value, message } kind = empty_matrix;
  int32_t number = 0;               // scalar
  stack entry{};                    // value: the entry of the value (owned block or name)
  std::vector<std::vector<uint8_t>> lines;  // message: the ⎕EM rows
};

uint32_t item3_length(const ec_item3& x, uint32_t value_block, ws* w) {
  switch (x.kind) {
    case ec_item3::scalar: return 16;
    case ec_item3::value: return (blk_length(w, value_block) + 3) & ~3u;
    case ec_item3::message: {
      size_t width = 0;
      for (const auto& l : x.lines) width = std::max(width, l.size());
      return static_cast<uint32_t>(20 + ((x.lines.size() * width + 3) & ~size_t{3}));
    }
    default: return 20;
  }
}

uint32_t value_block_of(const stack& e, ws* w) {
  if (e.tag < 0) return e.value;
  return sym_value(w, symbol_entry(e.value & 0xffff, w));
}

// Pops the pushed entry and pushes the three-item result. The value of a
// value result is held by `x.entry` (owned blocks are freed once copied).
int quadec_common(int32_t code, uint16_t major, uint16_t minor, ec_item3& x, ws* w) {
  // The pushed entry holds an owned value while the result is built below
  // it; the result then takes its place.
  const uint32_t holder = w->sp;
  const bool owned = x.kind == ec_item3::value && x.entry.tag < 0;
  write_entry(w, holder, owned ? x.entry : stack{});
  if (owned) set_owner(w, x.entry.value, holder, owner::stack);
  gcol(w);
  auto value_block = [&] { return owned ? read_entry(w, holder).value : value_block_of(x.entry, w); };
  const uint32_t l3 = item3_length(x, x.kind == ec_item3::value ? value_block() : 0, w);
  oprslt(3, 4, ty::nested, 16 + 24 + l3, w);
  const uint32_t b = rd32(w->at(w->sp + 2));
  uint8_t* p = w->at(b);
  wr32(p + arr::shape, 3);
  wr32(p + 16, 28);
  wr32(p + 20, 44);
  wr32(p + 24, 68);
  uint8_t* i1 = p + 28;
  wr32(i1, 0);
  wr32(i1 + 4, 16);
  wr16(i1 + 8, ty::integer);
  wr16(i1 + 10, 0);
  wri32(i1 + 12, code);
  uint8_t* i2 = p + 44;
  wr32(i2, 0);
  wr32(i2 + 4, 24);
  wr16(i2 + 8, ty::integer);
  wr16(i2 + 10, 4);
  wr32(i2 + 12, 2);
  wri32(i2 + 16, major);
  wri32(i2 + 20, minor);
  uint8_t* i3 = p + 68;
  std::memset(i3, 0, l3);
  wr32(i3 + 4, l3);
  switch (x.kind) {
    case ec_item3::scalar:
      wr16(i3 + 8, ty::integer);
      wri32(i3 + 12, x.number);
      break;
    case ec_item3::value: {
      const uint32_t v = value_block();
      std::memcpy(i3 + 8, w->at(v + 8), blk_length(w, v) - 8);
      const uint8_t t = arr_type(w, v);
      if (t == ty::nested || t == ty::object_ref) inc_array_reference_counts(b + 68, w);
      break;
    }
    case ec_item3::message: {
      size_t width = 0;
      for (const auto& l : x.lines) width = std::max(width, l.size());
      wr16(i3 + 8, ty::character);
      wr16(i3 + 10, 8);
      wr32(i3 + 12, static_cast<uint32_t>(x.lines.size()));
      wr32(i3 + 16, static_cast<uint32_t>(width));
      uint8_t* d = i3 + 20;
      for (const auto& l : x.lines) {
        std::memcpy(d, l.data(), l.size());
        std::memset(d + l.size(), ch::blank, width - l.size());
        d += width;
      }
      break;
    }
    default:
      wr16(i3 + 8, ty::integer);
      wr16(i3 + 10, 8);
      break;
  }
  stack r = read_entry(w, w->sp);
  r.flags &= static_cast<uint8_t>(~seb::building);
  if (owned) mgarb(read_entry(w, holder).value, w);
  write_entry(w, holder, r);
  set_owner(w, r.value, holder, owner::stack);
  w->sp = holder;
  if (w->trap_word & trk::word(trk::ec_by_tf)) {
    w->trap_word &= ~trk::word(trk::ec_by_tf);
    return function_layer.transfer_form_resume(w);
  }
  if (w->trap_word & trk::word(trk::class_line)) return mode::leave;
  return mode::call_result;
}

int quadec_simple(int32_t code, ec_item3::kind_t kind, int32_t number, ws* w) {
  ec_item3 x;
  x.kind = kind;
  x.number = number;
  return quadec_common(code, 0, 0, x, w);
}

// The ⎕EM rows of the message block.
std::vector<std::vector<uint8_t>> message_rows(ws* w) {
  std::vector<std::vector<uint8_t>> rows;
  const uint32_t em = w->dead_man;
  if (em == 0 || arr_type(w, em) != ty::character) return rows;
  const uint32_t n = static_cast<uint32_t>(arr_count(w, em));
  const uint8_t* t = w->at(arr_data(w, em));
  std::vector<uint8_t> row;
  for (uint32_t i = 0; i < n; ++i) {
    if (t[i] == ch::carriage_return) {
      rows.push_back(row);
      row.clear();
    } else {
      row.push_back(t[i]);
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// Pops execute levels down to and including the ⎕EC level.
void quadec_unstack(ws* w) {
  while (w->state & st::executing) {
    clrstk(w);
    free_current_line(w);
    const uint8_t kind = w->exec_kind;
    quadus(w);
    if (kind == kind_ec) break;
  }
}

// --- No value ----------------------------------------------------------------------

int end_no_value(bool ec, ws* w) {
  if (ec) return quadec_simple(3, ec_item3::empty_matrix, 0, w);
  w->trap_word &= ~trk::word(trk::ea);
  w->sp += stack_entry_size;  // the pushed entry
  int32_t n = get_syscmd_output_len(w);
  if (n < 0) {
    uint8_t* shape = oprslt(0, 4, ty::integer, 0, w);
    wr32(shape, 0);
    w->at(w->sp)[1] = seb::shy;
  } else {
    uint8_t* shape = oprslt(n, 4, ty::character, 0, w);
    copy_syscmd_output(shape + 4, w);
    if (n > 0 && shape[4 + n - 1] == ch::carriage_return) --n;
    wr32(shape, static_cast<uint32_t>(n));
  }
  kill_syscmd_output(w);
  return mode::call_result;
}

// The text was consumed by the tokeniser, or left nothing to evaluate.
int xeqv(ws* w) {
  free_current_line(w);
  const uint8_t kind = w->exec_kind;
  quadus(w);
  if (w->line_no < 0) return branch_after_trace(w);
  return end_no_value(kind == kind_ec || (kind == kind_execute && w->exec_kind == kind_ec), w);
}

}  // namespace

// The text was a command or a definition line the tokeniser took: an open
// definition is closed, the pending object freed, and the level ends (the
// session loop starts afresh when no level is left).
int xeqload(ws* w) {
  if (w->state & st::defining) function_layer.end_definition(w);
  clrkil(w);
  if (!(w->state & st::executing)) sinten(w);
  return xeqv(w);
}

namespace {

// --- The driver ----------------------------------------------------------------------

int tokenise_failed(uint8_t kind, ws* w);
int run_text(uint8_t kind, std::vector<uint8_t> text, ws* w);

// Steps 1 to 3: the text in the entry at sp + `arg` (18: the right
// argument's entry below the pushed one and the call's entries).
int do_execute(uint8_t kind, ws* w) {
  kill_syscmd_output(w);
  if (w->exec_flags & exb::selective) domner(w);
  const uint32_t arg = w->sp + 3 * stack_entry_size;
  const uint32_t text = find_ws_entry(arg, w);
  if (arr_type(w, text) != ty::character) {
    // Not text: the argument is the result.
    stack a = read_entry(w, arg);
    write_entry(w, w->sp, a);
    if (a.tag < 0 && a.value != 0) {
      set_owner(w, a.value, w->sp, owner::stack);
      a.tag = static_cast<int8_t>(a.tag & 0x7f);
      a.value = 0;
      write_entry(w, arg, a);
    }
    return mode::call_result;
  }
  if (arr_rank(w, text) >= 2) ranker(w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, text));
  if (n == 0) return end_no_value(kind == kind_ec, w);
  const uint8_t* t = w->at(arr_data(w, text));
  return run_text(kind, std::vector<uint8_t>(t, t + n), w);
}

// Steps 4 to 7: the level, and the text tokenised as its line.
int run_text(uint8_t kind, std::vector<uint8_t> text, ws* w) {
  // (A system command run by ⍎ whose result is used would capture its
  // output here; no command writes into a capture yet.)
  const uint16_t line_word = (w->cur_line != 0 && w->class_prompt == 0) ? rd16(w->at(w->cur_line + 2)) : 0;
  wr16(w->r644, line_word);
  w->eval_flags |= evb::errors_kept;
  const uint32_t traps = w->trap_word;
  quadsu(w);
  w->trap_word = traps;
  w->exec_kind = kind;
  if (kind == kind_ea) w->trap_word = (w->trap_word | trk::word(trk::ea)) & ~trk::word(trk::ec);
  if (kind == kind_ec) w->trap_word = (w->trap_word | trk::word(trk::ec)) & ~trk::word(trk::ea);
  w->state |= st::executing;
  int r = 0;
  try {
    r = lexcal(text.data(), static_cast<uint32_t>(text.size()), w);
  } catch (const line_recovery&) {
    return tokenise_failed(kind, w);
  }
  if (r == lex_execute) {
    wr16(w->at(w->next_line + 2), line_word);
    w->cmd_flags |= cmdb::stop_after_result;
    return mode::call_result;
  }
  if (r == lex_no_prompt) return xeqv(w);
  return xeqload(w);
}

int tokenise_failed(uint8_t kind, ws* w) {
  kill_syscmd_output(w);
  w->exec_flags &= static_cast<uint8_t>(~(exb::selective | exb::storing));
  w->eval_flags &= static_cast<uint8_t>(~(evb::errors_kept | evb::ec_pending));
  w->state &= static_cast<uint16_t>(~(st::not_interrupted | st::poll_attention));
  w->err_line = static_cast<uint16_t>(w->line_no);
  const uint16_t major = w->et_major, minor = w->et_minor;
  free_current_line(w);
  quadus(w);
  kill_dead_man(w);
  w->et_major = major;
  w->et_minor = minor;
  if (kind == kind_ea) {
    if (qea_left(w)) return mode::call_result;
  }
  if (kind == kind_ec) {
    make_em(w->err_code, 0, nullptr, w);
    ec_item3 x;
    x.kind = ec_item3::message;
    x.lines = message_rows(w);
    return quadec_common(0, major, minor, x, w);
  }
  throw apl_error{err::execute_exit};
}

}  // namespace

// The system functions of this library join the dispatch, field by field: ⎕NEW's fields
// of the same slots are another file's.
void install_execute_hooks() {
  sf_evaluator.quades_monadic = quades_monadic;
  sf_evaluator.quades_dyadic = quades_dyadic;
  sf_evaluator.qers_monadic = qers_monadic;
  sf_evaluator.qers_dyadic = qers_dyadic;
  sf_evaluator.quadea_dyadic = quadea_dyadic;
  sf_evaluator.quadec_monadic = quadec_monadic;
  execute_traps = {qea_left, quadec_error, pop_execute_levels, xeqer, ea_symuse_limit};
}

namespace {

// DOMAIN ERROR when the right argument cursor walks a nested array
// or object references.
void no_right_nest(ws* w) {
  if (w->right.type == ty::nested || w->right.type == ty::object_ref) domner(w);
}

}  // namespace

// --- Entries ------------------------------------------------------------------------------

void xeq_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  no_right_nest(w);
  execute_call(w);
}

int execute_call(ws* w) {
  uint32_t slot;
  push_fake(slot, w);
  gcol(w);
  w->eval_flags &= static_cast<uint8_t>(~evb::ec_pending);
  // The handler's caller pushes the call's result; the execute leaves its
  // entry in place and answers through the result step.
  do_execute(kind_execute, w);
  return mode::call_result;
}

void quadea_dyadic(uint32_t, uint32_t, ws* w) {
  uint32_t slot;
  push_fake(slot, w);
  gcol(w);
  do_execute(kind_ea, w);
}

void quadec_monadic(uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character) domner(w);
  uint32_t slot;
  push_fake(slot, w);
  gcol(w);
  w->eval_flags |= evb::ec_pending;
  do_execute(kind_ec, w);
}

int execute_value(ws* w) {
  const stack v = read_entry(w, w->sp);
  if ((v.tag & 0x7f) != cls::array || !is_primer(1, w)) synter_badline(w);
  w->sp += 2 * stack_entry_size;
  free_current_line(w);
  const uint8_t kind = w->exec_kind;
  quadus(w);
  if (kind == kind_ec) {
    ec_item3 x;
    x.kind = ec_item3::value;
    x.entry = v;
    return quadec_common((v.flags & seb::shy) ? 2 : 1, 0, 0, x, w);
  }
  if (v.tag < 0 && v.value == 0) return end_no_value(false, w);
  write_entry(w, w->sp, v);
  if (v.tag < 0) set_owner(w, v.value, w->sp, owner::stack);
  return mode::call_result;
}

int execute_line_end(ws* w) {
  const uint8_t kind = w->exec_kind;
  quadus(w);
  if (w->line_no < 0 && !(w->state & st::immediate)) return branch_after_trace(w);
  return end_no_value(kind == kind_ec, w);
}

int xeqe(ws* w) { return end_no_value(false, w); }

int quadec_value(ws* w) {
  // The value on top goes into the result of the ⎕EC below it.
  const stack v = read_entry(w, w->sp);
  w->sp += stack_entry_size;
  ec_item3 x;
  x.kind = ec_item3::value;
  x.entry = v;
  return quadec_common((v.flags & seb::shy) ? 2 : 1, 0, 0, x, w);
}

int quadec_no_value(ws* w) { return quadec_simple(3, ec_item3::empty_matrix, 0, w); }

int quadec_branch(int32_t target, ws* w) { return quadec_simple(4, ec_item3::scalar, target, w); }

int quadec_naked_branch(ws* w) {
  quadec_unstack(w);
  return quadec_simple(5, ec_item3::empty_matrix, 0, w);
}

bool quadec_error(ws* w) {
  const uint16_t major = w->et_major, minor = w->et_minor;
  ec_item3 x;
  x.kind = ec_item3::message;
  x.lines = message_rows(w);
  quadec_unstack(w);
  w->state &= static_cast<uint16_t>(~st::writing_error);
  const int m = quadec_common(0, major, minor, x, w);
  if (m != mode::call_result) resume_apl(m, w);
  return true;
}

bool qea_left(ws* w) {
  // Leave the levels opened inside the ⎕EA text, then the ⎕EA level.
  while (w->state & st::executing) {
    free_current_line(w);
    clrstk(w);
    const uint8_t kind = w->exec_kind;
    if (kind == kind_ea || kind == kind_ec) {
      if (w->state & st::defining) function_layer.end_definition(w);
      quadus(w);
      break;
    }
    quadus(w);
  }
  w->state &= static_cast<uint16_t>(~st::writing_error);
  w->trap_word &= ~trk::word(trk::ea);
  // The left argument, below the pushed entry.
  const uint32_t left = find_ws_entry(w->sp + stack_entry_size, w);
  if (arr_type(w, left) != ty::character) domner(w);
  if (arr_rank(w, left) >= 2) ranker(w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, left));
  if (n == 0) {
    end_no_value(false, w);
    return true;
  }
  const uint8_t* t = w->at(arr_data(w, left));
  const int m = run_text(kind_execute, std::vector<uint8_t>(t, t + n), w);
  if (m != mode::call_result) resume_apl(m, w);
  return true;
}

void pop_execute_levels(ws* w) {
  while (w->state & st::executing) {
    clrstk(w);
    free_current_line(w);
    quadus(w);
  }
}

void xeqer(ws* w) {
  while (w->state & st::executing) {
    quadus(w);
    clrstk(w);
    free_current_line(w);
    w->state &= static_cast<uint16_t>(~st::line_in_progress);
  }
}

void ea_symuse_limit(uint32_t cursor, ws* w) {
  // The partial line of the ⎕EA text is given up with the level.
  give_up_token_line(cursor, w);
  while (w->trap_word & trk::word(trk::ea)) {
    const bool text_line = (w->state & st::executing) != 0;
    quadus(w);
    clrstk(w);
    if (text_line) free_current_line(w);
    if (si_empty(w)) break;
  }
  limit_error(w);
}

}  // namespace kova
