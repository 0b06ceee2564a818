// The error handler: trap search, the message block, and the session report.
#include "eval/error_handler.h"

#include <cstring>

#include "core/attention.h"
#include "core/error_table.h"
#include "core/heap.h"
#include "eval/state_indicator.h"
#include "core/supervisor.h"
#include "core/task_io.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "format/display_simple.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

const uint8_t _dimsp[] = {6, ch::diamond, ch::blank, ch::blank, ch::blank, ch::blank, ch::blank};

namespace {

// Bits of `exec_flags` the handler clears on every pass.
constexpr uint8_t exec_clear = exb::selective | exb::storing;
// The capture may come no closer than this to the value stack.
constexpr uint32_t capture_margin = 100;
// The message block's header: flag word, length, type and rank, shape.
constexpr uint32_t em_header = 16;

void free_current_line(ws* w) {
  const uint32_t line = w->cur_line;
  w->cur_line = 0;
  mgarb(line, w);
}

// The entries of the current statement, if one is being evaluated: the
// records of the level's frame lie below them.
void clear_value_stack(ws* w) {
  if (!si_empty(w) && w->sp >= level_bottom(w)) {
    if (w->result.tag < 0) mgarb(w->result.value, w);
    w->result.tag = 0;
    w->result.flags = 0;
    return;
  }
  clrstk(w);
}

void free_message_block(ws* w) {
  const uint32_t block = w->dead_man;
  w->dead_man = 0;
  mgarb(block, w);
}

bool in_execute(const ws* w) { return (w->state & st::executing) != 0; }
bool in_immediate(const ws* w) { return (w->state & st::immediate) != 0; }

// A result block left half built on top of the stack: its unfilled item
// slots must not be followed when it is freed.
void retire_partial_result(ws* w) {
  if (uint64_t{w->sp} + stack_entry_size > uint64_t{w->ws_end} - 4) return;
  stack e = read_entry(w, w->sp);
  if (!(e.flags & seb::building)) return;
  if (e.tag < 0 && e.value != 0) {
    uint8_t* type = w->at(e.value + arr::type);
    if (*type == ty::object_ref || *type == ty::nested) *type = ty::integer;
  }
  e.flags &= static_cast<uint8_t>(~seb::building);
  write_entry(w, w->sp, e);
}

// --- Points where the trap machinery and the other levels come in. -------
// Until execute, ⎕EA, ⎕EC, :Try and evaluated input exist, none of them
// can be active; each says so and the error is reported.

// Leaves the current defined-function frame (restoring the caller's state
// and trap word). False when there is no frame to leave.
bool leave_function_frame(ws* w) {
  if (si_empty(w)) return false;
  leave_level(w);
  return true;
}

// Pops execute frames while an execute level is current.
void pop_execute_frames(ws* w) {
  if (execute_traps.pop) return execute_traps.pop(w);
  w->state &= static_cast<uint16_t>(~st::executing);
}

// ⎕EA: runs the left argument in place of the failed expression.
bool take_ea_trap(ws* w) { return execute_traps.ea && execute_traps.ea(w); }
// ⎕EC: builds the ⎕EC result.
bool take_ec_trap(ws* w) { return execute_traps.ec && execute_traps.ec(w); }
// :Try: finds the catch line; true when found (the mode is then 12).
bool take_try_trap(ws* w) {
  const int32_t line = try_catch_line ? try_catch_line(w) : -1;
  if (line < 0) return false;
  if (w->cur_line != 0) {
    free_current_line(w);
    clear_value_stack(w);
  }
  w->line_no = line - 1;
  w->state &= static_cast<uint16_t>(~(st::immediate | st::writing_error));
  return true;
}
// The transfer-file reader's error exit; true when it took the error.
bool take_transfer_error(int32_t, ws*) { return false; }
// Offers the error to the front end, which may show the stopped function;
// non-zero when it did so and the session print is to be skipped.
int offer_to_front_end(ws* w) {
  constexpr int error_stop = 2;
  const uint32_t entry = in_immediate(w) ? 0 : 8u * w->cur_fn_index;
  task_io* task = task_of(w);
  return task && task->function_stopped(entry, w->line_no, error_stop, w->dead_man) == 1 ? 1 : 0;
}

void write_digits(uint32_t n, ws* w) {
  uint8_t digits[10];
  int count = 0;
  do {
    digits[count++] = ch::digit(n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) cdisp(digits[--count], w);
}

// Writes the name of the symbol-table entry at `entry`.
void write_symbol_name(uint32_t entry, ws* w) {
  if (entry < wsl::user_symtab || entry + sym::entry_size > wsl::user_symtab + sym::entry_size * uint64_t{w->sym_count}) return;
  const uint32_t length = sym_length(w, entry);
  const uint32_t name = sym_name(w, entry);
  if (length == 0) return;
  if (length <= 3) {
    for (uint32_t i = 0; i < length; ++i) cdisp(static_cast<uint8_t>(name >> (16 - 8 * i)), w);
    return;
  }
  if (name < heap_first(w) || uint64_t{name} + 8 + length > w->ws_end) return;
  ldprt(w->at(name + 8), static_cast<int>(length), w);
}

// One pass of the message: lines 1 to 3, through `cdisp`.
void write_message(int32_t code, bool user_message, uint32_t msg_length, const uint8_t* msg_text, ws* w) {
  if (user_message) {
    w->cmd_flags &= static_cast<uint8_t>(~cmdb::user_message);
    errpex(w);
    if (msg_length != 0) {
      ldprt(msg_text, static_cast<int>(msg_length), w);
      crlm(w);
    }
  } else if (code > 0 && (code != err::interrupt || w->cur_line != 0)) {
    errpex(w);
    if (const uint8_t* text = error_message(code)) erprt(text, w);
    crlm(w);
  }
  w->out_indent = 0;
  w->out_flags &= static_cast<uint8_t>(~outb::count_only);
  err_linenum(w);
  print_clin(w);
  if (w->cur_line != 0 && w->caret_col != 0) {
    for (uint32_t i = 0; i < w->caret_col; ++i) cdisp(ch::blank, w);
    cdisp(ch::up_caret, w);
  }
}

// make_em with the output column at 0 for the build, restored after it.
void make_em_at_column_0(int32_t code, uint32_t msg_length, const uint8_t* msg_text, ws* w) {
  const uint16_t column = w->out_indent;
  w->out_indent = 0;
  make_em(code, msg_length, msg_text, w);
  w->out_indent = column;
}

// The session report of an error that no trap takes.
int report_untrapped(int32_t code, uint32_t msg_length, const uint8_t* msg_text, ws* w) {
  if (!in_immediate(w)) w->err_token_pos = static_cast<uint16_t>(w->tok_index);
  w->out_flags = 0;
  if (!(w->state & st::writing_error)) {
    w->state |= st::writing_error;
    make_em_at_column_0(code, msg_length, msg_text, w);
    const bool session_level = in_immediate(w) && (w->line_no == 0 || !in_execute(w));
    if (session_level || offer_to_front_end(w) == 0) {
      crlm(w);
      atntrp(w);
      if (w->dead_man != 0) exprn(w->dead_man, w);
    }
  }
  cdisp(ch::carriage_return, w);
  free_current_line(w);
  clear_value_stack(w);
  return error_hand_on(code, msg_length, msg_text, w);
}

}  // namespace

// ---------------------------------------------------------------------------

uint8_t errpex(ws* w) {
  if (!in_execute(w) || (w->trap_flags() & (trk::ea | trk::ec))) return 0;
  cdisp(ch::down_tack_jot, w);
  cdisp(ch::blank, w);
  return ch::blank;
}

void fnsub(ws* w) {
  crlm(w);
  // (A member of the current instance's class is preceded by the class
  // name and a dot once objects exist.)
  write_symbol_name(sym::entry_of_token(w->cur_fn_index), w);
  cdisp(ch::left_bracket, w);
  write_digits(static_cast<uint32_t>(w->line_no < 0 ? 0 : w->line_no), w);
  cdisp(ch::right_bracket, w);
  cdisp(ch::blank, w);
}

void err_linenum(ws* w) {
  w->msg_lines = 0;
  if (in_immediate(w)) sixsp(w);
  else fnsub(w);
}

void print_clin(ws* w) {
  w->caret_col = w->out_indent;
  w->caret_line = 0;
  if (w->cur_line != 0) ldis(w->cur_line, w);
}

void tchdck(ws* w) {
  if (w->out_flags & outb::trace_pending) {
    w->out_flags &= static_cast<uint8_t>(~outb::trace_pending);
    fnsub(w);
  } else if (w->out_indent == 0) {
    erprt(_dimsp, w);
  }
}

void crlm(ws* w) {
  if (w->out_indent != 0) cdisp(ch::carriage_return, w);
}

void sinten(ws* w) {
  w->state &= static_cast<uint16_t>(~st::evaluating);
  crlm(w);
  resume_apl(resume::prompt, w);
}

void print_extended_error(const uint8_t* text, ws* w) {
  if (text == nullptr || text[0] == 0 || w->trap_word != 0) return;
  const uint16_t was = w->state & st::writing_error;
  w->state |= st::writing_error;
  for (const uint8_t* p = text; *p != 0; ++p) cdisp(*p, w);
  cdisp(ch::carriage_return, w);
  w->state = static_cast<uint16_t>((w->state & ~st::writing_error) | was);
}

void raise_extended_error(int32_t code, const uint8_t* text, ws* w) {
  print_extended_error(text, w);
  switch (code) {
    case err::ws_full: xwsfll(w);
    case err::syntax: synter(w);
    case err::rank: ranker(w);
    case err::length: lener(w);
    case err::nonce: noncer(w);
    case err::value: valer(w);
    case err::index: indxer(w);
    case err::valence: valence_error(w);
    case err::axis: axis_error(w);
    case err::system_limit: limit_error(w);
    case err::symbol_table_full: symtab_full(w);
    case err::structured_control: sc_error(w);
    default: sv_error(code, w);
  }
}

void raise_extended_error_ascii(int32_t code, const char* text, ws* w) {
  uint8_t buffer[512];
  size_t n = 0;
  if (text != nullptr)
    for (; n < 511 && text[n] != 0; ++n) buffer[n] = fontin(static_cast<uint8_t>(text[n]));
  buffer[n] = 0;
  raise_extended_error(code, buffer, w);
}

void print_errmsg_ascii(const char* text, ws* w) {
  if (text == nullptr || text[0] == 0 || w->trap_word != 0) return;
  uint8_t buffer[256];
  size_t n = 0;
  for (; n < 255 && text[n] != 0; ++n) buffer[n] = fontin(static_cast<uint8_t>(text[n]));
  buffer[n] = 0;
  crlm(w);
  print_extended_error(buffer, w);
}

void make_em(int32_t code, uint32_t msg_length, const uint8_t* msg_text, ws* w) {
  sup_attn(0, w);
  gcol(w);
  w->scratch_ptr = w->heap_top + em_header;
  w->out_flags = static_cast<uint8_t>((w->out_flags & ~(outb::double_quotes | outb::buffer_full)) |
                                      outb::no_fold | outb::buffer);
  const bool user_message = (w->cmd_flags & cmdb::user_message) != 0;
  write_message(code, user_message, msg_length, msg_text, w);
  w->out_flags &= static_cast<uint8_t>(~outb::buffer);

  if (w->out_flags & outb::buffer_full) {
    // The free space ran out: the message goes straight to the session and
    // ⎕EM stays empty. A pending user message is still the first line.
    if (user_message) w->cmd_flags |= cmdb::user_message;
    w->out_indent = 0;
    write_message(code, user_message, msg_length, msg_text, w);
    w->out_flags &= static_cast<uint8_t>(~outb::buffer_full);
    w->dead_man = 0;
  } else {
    const uint32_t b = w->heap_top;
    const uint32_t n = w->scratch_ptr - (b + em_header);
    const uint32_t length = (n + em_header + 3) & ~uint32_t{3};
    uint8_t* p = w->at(b);
    wr32(p - 4, offsetof(ws, dead_man));
    wr32(p, 0);
    wr32(p + 4, length);
    set_arr_header(w, b, ty::character, 4);
    wr32(p + arr::shape, n);
    w->dead_man = b;
    w->heap_top = b + length + 4;
  }
  w->out_indent = 0;
  w->out_flags &= static_cast<uint8_t>(~outb::no_fold);
  sup_attn(static_cast<int16_t>(w->attn_mode), w);
}

int errorl(int32_t code, uint32_t msg_length, int32_t raised, const uint8_t* msg_text, ws* w) {
  retire_partial_result(w);
  bool trapped = false;
  for (;;) {
    w->state &= static_cast<uint16_t>(~(st::not_interrupted | st::line_in_progress));
    w->exec_flags &= static_cast<uint8_t>(~exec_clear);
    // The next pick is to store (a pick assignment): an error must not leave
    // it for a later, unrelated pick.
    w->cmd_flags &= static_cast<uint8_t>(~cmdb::pick_assign);
    if ((w->eval_flags & evb::transfer) && take_transfer_error(code, w)) return resume::prompt;
    const bool in_function_or_execute = !in_immediate(w) || in_execute(w);
    if (in_function_or_execute && w->trap_word != 0) {
      trapped = true;
      break;
    }
    if (!(w->state & st::errors_pass_out)) break;
    // The error passes out of the current function on its way to a trap
    // further out.
    pop_execute_frames(w);
    free_current_line(w);
    clear_value_stack(w);
    if (!leave_function_frame(w)) {
      w->state &= static_cast<uint16_t>(~st::errors_pass_out);
      break;
    }
    free_message_block(w);
    w->err_line = static_cast<uint16_t>(w->line_no);
    code = raised;
    if (raised > 3 && raised != err::interrupt) {
      code = err::domain;
      w->et_major = 5;
      w->et_minor = 4;
    }
  }

  if (trapped) {
    make_em_at_column_0(code, msg_length, msg_text, w);
    if (w->trap_flags() & trk::ea) {
      if (take_ea_trap(w)) return resume::value;
    } else if (w->trap_flags() & trk::ec) {
      if (take_ec_trap(w)) return resume::value;
    }
    pop_execute_frames(w);
    if ((w->trap_flags() & trk::try_block) && take_try_trap(w)) return resume::end_of_line;
    if (const uint32_t line = w->trap_word & trk::line_mask; line != 0) {
      // ⎕ERX: branch to the trap line.
      if (w->cur_line != 0) {
        free_current_line(w);
        clear_value_stack(w);
      }
      w->line_no = static_cast<int32_t>(line) - 1;
      w->state &= static_cast<uint16_t>(~(st::immediate | st::writing_error));
      return resume::end_of_line;
    }
    if (w->trap_word == 0) print_extended_error(mismatched_try_text, w);
  }
  return report_untrapped(code, msg_length, msg_text, w);
}

int (*quad_input_again)(uint16_t, ws*) = nullptr;
int32_t (*try_catch_line)(ws*) = nullptr;
execute_trap_hooks execute_traps;

int error_hand_on(int32_t, uint32_t, const uint8_t*, ws* w) {
  w->state &= static_cast<uint16_t>(~st::writing_error);
  // Inside an execute the execute machinery's error exit leaves its levels;
  // in evaluated input the input is asked for again.
  if (in_execute(w) && execute_traps.exit) execute_traps.exit(w);
  if ((w->state & st::quad_input) && !in_execute(w) && quad_input_again) return quad_input_again(w->state, w);
  w->state |= st::immediate;
  w->input_kind = 0;
  w->state &= static_cast<uint16_t>(~st::evaluating);
  crlm(w);
  return resume::prompt;
}

int report_error(const apl_error& e, ws* w) {
  apl_error current = e;
  for (;;) {
    try {
      const auto* text = reinterpret_cast<const uint8_t*>(current.message.data());
      return errorl(current.code, static_cast<uint32_t>(current.message.size()), current.raised, text, w);
    } catch (const apl_error& again) {
      current = again;
    }
  }
}

void siclr_n(int32_t count, ws* w) {
  bool full = si_empty(w);
  if (!full && count != 0) {
    int32_t left = 0;
    for (;;) {
      free_current_line(w);
      leave_level(w);
      clear_value_stack(w);
      if (si_empty(w)) {
        full = true;
        break;
      }
      if (w->state & st::executing) continue;
      if (++left == count) break;
    }
  }
  if (!full) {
    // Partial ending: the levels further out stay suspended.
    free_current_line(w);
    w->state &= static_cast<uint16_t>(~(st::evaluating | st::line_in_progress | st::executing |
                                        st::reading_quote_quad | st::quad_input | 0x8000));
    w->eval_flags &= static_cast<uint8_t>(~(evb::errors_kept | evb::ec_pending));
    w->input_kind = 0;
    if (!(w->state & st::immediate)) {
      w->state |= st::immediate;
      free_message_block(w);
      w->et_major = 1;
      w->et_minor = 1;
      w->trap_word = 0;
      w->err_token_pos = 0;
    }
    return;
  }
  uint8_t* record = w->local_data;
  if (record[0] == 254) {
    const uint32_t held = rd32(record + 4);
    wr32(record + 4, 0);
    mgarb(held, w);
    record[1] = 0;
    wr32(record + 8, 0);
  }
  free_current_line(w);
  w->state &= static_cast<uint16_t>(~(st::evaluating | st::line_in_progress));
  free_message_block(w);
  w->et_major = 0;
  w->et_minor = 0;
  w->trap_word = 0;
  w->err_token_pos = 0;
}

void siclr(ws* w) { siclr_n(-1, w); }

// The error handler for an error caught at the execution recovery point;
// the mode it resumes with.
int handle_error(const apl_error& e, ws* w) {
  try {
    return report_error(e, w);
  } catch (const resume_signal& r) {
    return r.mode;
  }
}

}  // namespace kova
