// Line ends and unassigned results.
#include "eval/line_end.h"

#include "eval/fast_statements.h"
#include "eval/continuations.h"
#include "eval/control_structures.h"
#include "eval/layer_calls.h"

#include "eval/apply.h"
#include "eval/error_handler.h"
#include "core/attention.h"
#include "core/defined_function.h"
#include "core/task_services.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "eval/execute.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/integrity.h"
#include "eval/branch.h"
#include "eval/function_call.h"
#include "eval/quad_io.h"
#include "eval/state_indicator.h"
#include "core/supervisor.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "format/display_simple.h"
#include "format/session_output.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";
constexpr int integrity_line = 2529;
constexpr int lost_line_line = 2622;

constexpr uint8_t internal_cr = 13;
constexpr uint8_t line_copied_flags = dfn::single_line | dfn::stop_mark | dfn::trace_mark;
constexpr uint8_t exec_kind_ec = 4;
constexpr int8_t tag_exec_done = 35;
constexpr int level_niladic = 0;
constexpr int level_execute = 3;

// "WS INTEGRITY CHECK FAILED" in the internal character set.
constexpr uint8_t integrity_message[] = {119, 115, 32,  105, 110, 116, 101, 103, 114, 105, 116, 121, 32,
                                         99,  104, 101, 99,  107, 32,  102, 97,  105, 108, 101, 100};

// The line of a ⍎, ⎕EA or ⎕EC level is running.
inline bool in_execute_level(const ws* w) {
  return (w->state & (st::executing | st::quad_input)) == (st::executing | st::quad_input);
}
inline bool is_primer_at(const ws* w, uint32_t off) {
  const uint8_t* e = w->at(off);
  return e[0] == tag::primer && e[2] == 0;
}
// Offset just past the deepest entry of the value stack.
inline uint32_t stack_bottom(const ws* w) { return w->ws_end - 4; }

void display_value(uint32_t entry, ws* w) {
  uint32_t value = find_ws_entry(entry, w);
  int32_t a = 0, b = 0, c = 0;
  display_array(&a, &b, &c, &value, w);
}

// Several values (or a traced line's value): arrays and semicolons above the
// primer, shown from the top down on one output line.
int show_values(ws* w) {
  uint32_t p = w->sp;
  for (;; p += stack_entry_size) {
    if (uint64_t{p} + stack_entry_size > stack_bottom(w)) synter_badline(w);
    if (is_primer_at(w, p)) break;
    const int8_t t = static_cast<int8_t>(*w->at(p));
    if (t != tag::owned_array && t != tag::named_array && t != static_cast<int8_t>(cls::semicolon))
      synter_badline(w);
  }
  w->err_flags |= errb::showing_values;
  for (uint32_t q = w->sp; q < p; q += stack_entry_size) {
    const stack e = read_entry(w, q);
    if (e.tag == static_cast<int8_t>(cls::semicolon)) continue;
    display_value(q, w);
    if (e.tag < 0) {
      // Freed once shown; the entry no longer owns it.
      *w->at(q) = cls::semicolon;
      mgarb(e.value, w);
    }
  }
  cdisp(internal_cr, w);
  w->err_flags &= static_cast<uint8_t>(~errb::showing_values);
  w->sp = p + stack_entry_size;
  return mode::next_statement;
}

// The last statement of a line typed in answer to ⎕ input: its one value
// goes back to the level that asked.
int quad_input_value(ws* w) {
  if ((*w->at(w->sp) & 0x7f) != cls::array || !is_primer(1, w)) synter_badline(w);
  popst(w);              // the value, into the register
  w->sp += stack_entry_size;  // the primer
  const uint32_t line = w->cur_line;
  w->cur_line = 0;
  mgarb(line, w);
  quadus(w);
  if (!(w->state & st::immediate) && w->line_no < 0) {
    if (w->result.tag < 0) mgarb(w->result.value, w);
    w->result = stack{};
    return branch_after_trace(w);
  }
  if (w->state & st::executing) {
    if (w->exec_kind != exec_kind_ec) {
      if (w->result.tag < 0 && w->result.value == 0) return xeqe(w);
      uint32_t src = wsl::result_slot, dst;
      pushst(src, dst, w);
      w->result = stack{};
      return mode::call_result;
    }
    uint32_t src = wsl::result_slot, dst;
    pushst(src, dst, w);
    w->result = stack{};
    const int m = quadec_value(w);
    if (w->trap_flags() & trk::ec_by_tf) {
      w->trap_word &= ~(uint32_t{trk::ec_by_tf} << 24);
      return function_layer.transfer_form_resume(w);
    }
    if (m != mode::call_result) return m;
    return w->result.tag == tag_exec_done ? mode::leave : mode::call_result;
  }
  return mode::shift;
}

// A function is left because its last line has run.
int leave_function(ws* w) {
  w->out_flags &= static_cast<uint8_t>(~outb::skip_trace);
  const int kind = xfnclr(w);
  if (!(w->state & st::immediate) && w->line_no < 0) {
    xbrn(w);
    return mode::end_of_line;
  }
  if (kind != level_niladic && kind != level_execute) {
    w->tok_index += 1;
    if (*w->at(w->sp + 6) == static_cast<uint8_t>(tag::op_control)) return x_do_next_opr(w);
    return mode::reduce;
  }
  // A niladic constructor or niladic method of an array of objects goes
  // back to its continuation.
  if (kind == level_niladic && *w->at(w->sp + 6) == static_cast<uint8_t>(tag::op_control)) {
    const uint32_t code = rd32(w->at(rd32(w->at(w->sp + 6 + 2)) + 2));
    if (code == opk::constructor || code == opk::array_method) return x_do_next_opr(w);
  }
  // A niladic function or an execute level: its result is shifted like a value.
  if (w->result.tag < 0) noncer(w);
  popst(w);
  return mode::shift;
}

// The captured output of a system command run by ⍎ becomes its result.
int syscmd_result(ws* w) {
  w->trap_word &= ~(uint32_t{trk::ea} << 24);
  w->sp += stack_entry_size;
  int32_t n = get_syscmd_output_len(w);
  if (n < 0) {
    uint8_t* shape = oprslt(0, 4, ty::integer, 0, w);
    wr32(shape, 0);
    w->at(w->sp)[1] = seb::shy;
  } else {
    uint8_t* shape = oprslt(n, 4, ty::character, 0, w);
    copy_syscmd_output(shape + 4, w);
    if (n > 0 && shape[4 + n - 1] == internal_cr) --n;
    wr32(shape, static_cast<uint32_t>(n));
  }
  kill_syscmd_output(w);
  return mode::call_result;
}

}  // namespace

int eolck(uint32_t& start, uint32_t& length, uint32_t& line, ws* w) {
  line = w->cur_line;
  const uint8_t* l = w->at(line);
  if ((w->state & st::executing) && !(w->state & st::fixing)) {
    const uint32_t header = w->tok_ptr - 6;
    start = header + rd_le32(l + header + 2);
    if (rd16(l + start) == 0) {
      length = 0;
      return 1;
    }
    length = rd_le32(l + start + 2);
    w->stmt_kind = l[start + 7];
    return 0;
  }
  const uint32_t header = w->tok_ptr - 2;
  start = header + rd_le16(l + header);
  length = rd_le16(l + start);
  if (length == 0) return 1;
  w->stmt_kind = l[start + 3];
  return 0;
}

int xrsltp(ws* w) {
  if (*w->at(w->sp) == cls::control) return do_xbrnch(w);
  if (in_execute_level(w)) {
    uint32_t start, length, line;
    if (eolck(start, length, line, w)) return execute_value(w);
  } else if (w->state & st::quad_input) {
    uint32_t start, length, line;
    if (eolck(start, length, line, w)) return quad_input_value(w);
  }
  if (*w->at(w->cur_line + 1) & dfn::trace_mark) {
    tchdck(w);
    return show_values(w);
  }
  const stack top = read_entry(w, w->sp);
  if ((top.tag & 0x7f) == cls::array && is_primer(1, w)) {
    if (top.flags & seb::shy) {
      w->sp += 2 * stack_entry_size;
      if (top.tag < 0) mgarb(top.value, w);
    } else if (top.tag < 0 && display_empty_table(top.value, w)) {
      // Nothing shown (a set of a window object's property answers such a
      // table): the value and the primer go, and the register's value, as
      // clrstk takes them.
      w->sp += 2 * stack_entry_size;
      mgarb(top.value, w);
      clear_register(w);
    } else {
      display_value(w->sp, w);
      clrstk(w);
    }
    return mode::next_statement;
  }
  return show_values(w);
}

int eol(ws* w) {
  w->state &= static_cast<uint16_t>(~st::line_in_progress);
  // A single interrupt request waits for the end of the line, and the
  // display has stopped for it. After a session line no next line polls:
  // it is taken here, while the line still stands for the report.
  if ((w->state & st::immediate) && !(w->state & st::quad_input)) atntrp(w);
  const uint32_t line = w->cur_line;
  w->cur_line = 0;
  mgarb(line, w);
  if (in_execute_level(w)) return execute_line_end(w);
  if (!(w->state & st::immediate)) return mode::next_fn_line;
  if (w->state & st::quad_input) {
    quadus(w);
    if (w->eval_flags & evb::ec_pending) {
      quadec_no_value(w);
      w->eval_flags &= static_cast<uint8_t>(~evb::ec_pending);
      return mode::call_result;
    }
    if (w->state & st::executing) return syscmd_result(w);
    return do_quadin(w->state, w);
  }
  return mode::leave;
}

int eolfnx(ws* w) {
  uint32_t stored;
  uint32_t follows = 0;  // a line just made directly, whose next line comes next
  uint32_t jumped = 0;   // a line just made directly that branched
  uint32_t jump = 0;     // the line it branched to, when known from before
  begin_line_run(w);
  for (;;) {
    if (w->check_ws && check_integrity(w) != integrity::sound) {
      w->state |= st::writing_error;
      sup_lnout(sizeof integrity_message, integrity_message, w);
      sup_snd1c(internal_cr, w);
      w->state &= static_cast<uint16_t>(~st::writing_error);
      sup_syser(unit, integrity_line, w);
    }
    w->line_no += 1;
    if (follows != 0) {
      stored = dfn_next(w, follows);
    } else if (jump != 0) {
      stored = jump;
    } else {
      stored = w->line_no < 1 ? 0 : xffndl(w->line_no, w);
      // The line a branch made directly went to is found so again in this run.
      if (jumped != 0 && stored != 0) keep_jump(jumped, w->line_no, stored, w);
    }
    follows = jumped = jump = 0;
    if (stored == 0) return leave_function(w);
    atntrp(w);
    // A closer alone on its line, neither traced nor stopped, takes its
    // structure's step without a run of the line; a line that is one
    // statement made directly runs without a copy.
    if (!line_runs_plainly(w, stored)) break;
    const known_run known = run_known_lines(stored, w);
    int made = known.made;
    stored = known.line;
    if (made < 0) {
      if (sc_close_line(stored, w)) continue;
      made = run_fast_line(stored, w);
    }
    if (made == 0) break;
    if (made == 1) follows = stored;
    else if (made == 2) jumped = stored;
    else if (made == 3) jump = stored;
  }
  // The stored line keeps its symbol uses and may be edited while the
  // function is suspended: a copy is run.
  const uint64_t length = (uint64_t{blk_length(w, stored)} + 3) & ~uint64_t{3};
  const uint32_t collections = context_of(w).collections;
  const uint32_t copy = heap_alloc_reuse(length, w);
  set_owner(w, copy, offsetof(ws, next_line), owner::word);
  *w->at(copy) = 0;
  w->next_line = copy;
  w->result = stack{};
  if (context_of(w).collections != collections) {
    stored = xffndl(w->line_no, w);  // the collection may have moved it
    if (stored == 0) sup_syser(unit, lost_line_line, w);
  }
  const uint8_t* from = w->at(stored);
  uint8_t* to = w->at(copy);
  const uint8_t f = from[1];
  std::memcpy(to + 2, from + 2, 2);
  to[1] = f & line_copied_flags;
  std::memcpy(to + 8, from + 8, length - 8);

  if (w->out_flags & outb::skip_trace) {
    w->out_flags &= static_cast<uint8_t>(~outb::skip_trace);
    if (f & dfn::trace_mark) w->out_flags |= outb::trace_pending;
    return mode::new_line;
  }
  if (((f & dfn::stop_mark) || (w->input_kind & inb::single_step)) && !(w->state & st::errors_pass_out)) {
    const int answer = sup_break(8u * w->cur_fn_index, w->line_no, (f & dfn::stop_mark) ? 0 : 1, 0, w);
    if (answer == 0) {
      sup_attn(0, w);
      cdisp(internal_cr, w);
      fnsub(w);
      w->state |= st::immediate;
      w->input_kind = 0;
      sup_attn(static_cast<int16_t>(w->attn_mode), w);
      return mode::end_of_line;
    }
    if (answer != 2) {
      w->state |= st::immediate;
      w->input_kind = 0;
      return mode::end_of_line;
    }
  }
  if (f & dfn::trace_mark) w->out_flags |= outb::trace_pending;
  return mode::new_line;
}

uint32_t kill_dead_man(ws* w) {
  const uint32_t old = w->dead_man;
  w->dead_man = 0;
  mgarb(old, w);
  return old;
}

}  // namespace kova
