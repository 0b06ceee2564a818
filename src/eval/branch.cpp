// The branch arrow, the naked branch, :GoTo and :Return.
#include "eval/branch.h"

#include "core/attention.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/error_handler.h"
#include "eval/evaluator.h"
#include "eval/execute.h"
#include "eval/control_structures.h"
#include "eval/function_call.h"
#include "eval/layer_calls.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";
constexpr int lost_interrupt_line = 14650;

constexpr uint8_t exec_kind_ec = 4;
constexpr uint32_t restart_margin = 50;

inline uint8_t lookahead_class(const ws* w) { return static_cast<uint8_t>(w->result.tag) & 0x7f; }
inline bool line_is_traced(const ws* w) { return w->cur_line != 0 && (*w->at(w->cur_line + 1) & dfn::trace_mark); }
// No frame at all on the state indicator.
inline bool no_frames(const ws* w) { return si_empty(w); }

void write_number(int32_t n, ws* w) {
  uint32_t m = static_cast<uint32_t>(n);
  // Negating as unsigned also works for the smallest integer, whose 2147483648 just fills the ten
  // digits.
  if (n < 0) {
    cdisp(ch::high_minus, w);
    m = 0u - m;
  }
  uint8_t digits[10];
  int count = 0;
  do {
    digits[count++] = ch::digit(m % 10);
    m /= 10;
  } while (m != 0);
  while (count > 0) cdisp(digits[--count], w);
}

// The trace prefix and the arrow.
void trace_arrow(ws* w) {
  tchdck(w);
  cdisp(ch::right_arrow, w);
}

// The value block to the right of a keyword or arrow: a temporary, or a
// name's value.
uint32_t value_right(ws* w) {
  const stack e = read_entry(w, w->sp + stack_entry_size);
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    return e.value;
  }
  if (e.tag != tag::named_array) synter(w);
  return find_ws_entry(w->sp + stack_entry_size, w);
}

// The field is zeroed before the block is freed, so cur_line does not name a freed line.
void free_current_line(ws* w) {
  const uint32_t line = w->cur_line;
  w->cur_line = 0;
  mgarb(line, w);
}

}  // namespace

// Sets the reader at the right end of the line's first statement, since tokens are read leftwards.
// A length of 12 gives tok_ptr 30; a length field of 65535 means the real length is in the four
// bytes at 20, which moves the kind byte from 21 to 25.
void linsusm(ws* w) {
  w->tok_index = 0;
  const uint8_t* p = w->at(w->cur_line);
  uint32_t length = rd16(p + 18);
  if (length == 65535) {
    length = uint32_t{p[20]} | uint32_t{p[21]} << 8 | uint32_t{p[22]} << 16 | uint32_t{p[23]} << 24;
    w->stmt_kind = p[25];
  } else {
    w->stmt_kind = p[21];
  }
  w->tok_ptr = length + 18;
  w->state |= st::line_in_progress;
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, _primer);
  // Signed 64-bit arithmetic lets the gap come out negative. With little room left a collection is
  // forced, and if there is no garbage to collect the workspace is full.
  if (int64_t{w->sp} - int64_t{w->heap_top} < restart_margin) {
    if (w->garbage == 0) xwsfll(w);
    force_gcol(w);
  }
}

int xbrn(ws* w) {
  if (line_is_traced(w)) trace_arrow(w);
  return branch_after_trace(w);
}

int branch_after_trace(ws* w) {
  // Under this trap flag the naked branch is settled by quadec_naked_branch, and the stack and
  // frames are not unwound here.
  if (w->trap_flags() & trk::ec) {
    const int m = quadec_naked_branch(w);
    if (w->trap_flags() & trk::ec_by_tf) {
      w->trap_word &= ~(uint32_t{trk::ec_by_tf} << 24);
      return function_layer.transfer_form_resume(w);
    }
    return m;
  }
  clrstk(w);
  if (!no_frames(w)) {
    // Drops at least one frame, then goes on through functions and through execute or
    // evaluated-input levels until a session level is on top or no frame is left.
    do {
      free_current_line(w);
      xfnclr(w);
      clrstk(w);
    } while (!no_frames(w) && ((w->state & st::quad_input) || !(w->state & st::immediate)));
    return mode::end_of_line;
  }
  w->et_major = 0;
  w->et_minor = 0;
  // With no frame left, the session's own control record is closed too, its block detached before
  // it is freed.
  uint8_t* record = w->local_data;
  if (record[0] == lcl::control) {
    const uint32_t held = rd32(record + 4);
    wr32(record + 4, 0);
    mgarb(held, w);
    record[1] = 0;
    wr32(record + 8, 0);
  }
  return mode::end_of_line;
}

int branch_arrow(ws* w) {
  if (lookahead_class(w) != cls::start) synter_badline(w);
  if (is_primer(1, w)) return xbrn(w);
  if (!is_primer(2, w)) synter_badline(w);
  const uint32_t value = value_right(w);
  const uint32_t rank = arr_rank(w, value);
  // An empty scalar or vector branches nowhere: the next statement on the same line runs.
  if (rank <= 1 && arr_count(w, value) == 0) {
    if (line_is_traced(w)) {
      trace_arrow(w);
      cdisp(ch::iota, w);
      cdisp(ch::digit_0, w);
      cdisp(ch::carriage_return, w);
    }
    clrstk(w);
    return mode::next_statement;
  }
  if (rank >= 2) ranker(w);
  // The first element is the target, so →5 6 goes to 5. It is read before clrstk, which clears the
  // entry that holds the value.
  const int32_t target = getint(arr_type(w, value), w->at(arr_data(w, value)), w);
  clrstk(w);
  if (no_frames(w)) return mode::end_of_line;

  // A branch made inside an execute leaves that level and acts on the one below, so levels are
  // dropped until a function or the session is reached.
  while (w->state & st::quad_input) {
    if (!(w->state & st::executing)) {
      // A line typed in answer to ⎕: an empty result marked as a branch.
      w->sp -= 2 * stack_entry_size;
      write_entry(w, w->sp, stack{tag::owned_array, 1, 0});
      return mode::unassigned;
    }
    // Saved first, since quadus leaves the level that this field describes.
    const uint8_t kind = w->exec_kind;
    free_current_line(w);
    quadus(w);
    if (kind == exec_kind_ec) return quadec_branch(target, w);
    clrstk(w);
    if (no_frames(w)) return mode::end_of_line;
  }

  // Typed at a suspension: clearing the flag resumes the suspended function, and the mark keeps
  // the restart in place below from being used.
  if (w->state & st::immediate) {
    w->state &= static_cast<uint16_t>(~st::immediate);
    w->out_flags |= outb::skip_trace;
  } else if (line_is_traced(w)) {
    trace_arrow(w);
    write_number(target, w);
    cdisp(ch::carriage_return, w);
  }
  if (w->line_no < 0) return mode::end_of_line;
  // A line with any bit set in its flag byte, such as the trace mark, does not restart in place
  // but goes through the normal line change.
  if (target == w->line_no && !(w->out_flags & outb::skip_trace) && *w->at(w->cur_line + 1) == 0) {
    // The line branches to itself: it starts again where it is.
    w->sp -= stack_entry_size;
    atntrp(w);
    w->sp += stack_entry_size;
    if ((w->state & st::attention_seen) && !(w->state & st::errors_pass_out)) {
      w->state &= static_cast<uint16_t>(~st::line_in_progress);
      // An attention was seen: the line is given up and atntrp is called again to take the
      // interrupt. Coming back from that call is a system error.
      free_current_line(w);
      atntrp(w);
      sup_syser(unit, lost_interrupt_line, w);
    }
    linsusm(w);
    return mode::first_token;
  }
  // The end of a line advances by one, so →5 stores 4.
  w->line_no = target - 1;
  return mode::end_of_line;
}

// Stricter than the arrow: an empty or longer vector is a LENGTH ERROR and a negative number a
// DOMAIN ERROR. :GoTo 0 stores ¯1, the same value :Return sets.
int sc_goto(ws* w) {
  if (lookahead_class(w) != cls::start || !is_primer(2, w)) synter_badline(w);
  const uint32_t value = value_right(w);
  const uint32_t rank = arr_rank(w, value);
  if (rank >= 2) ranker(w);
  if (rank == 1 && arr_shape(w, value, 0) != 1) lener(w);
  const int32_t n = getint(arr_type(w, value), w->at(arr_data(w, value)), w);
  if (n < 0) domner(w);
  w->line_no = n - 1;
  clrstk(w);
  return mode::end_of_line;
}

int sc_return(ws* w) {
  if (lookahead_class(w) != cls::start || !is_primer(1, w)) synter_badline(w);
  w->line_no = -1;
  clrstk(w);
  return mode::end_of_line;
}

int do_xbrnch(ws* w) {
  const uint8_t code = *w->at(w->sp + 2);
  if (code == tok::branch) return branch_arrow(w);
  return sc_keyword(code, w);
}

}  // namespace kova
