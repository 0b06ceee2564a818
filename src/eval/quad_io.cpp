// Quad and quote-quad input and output; the evaluated-input level.
#include "eval/quad_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/error_handler.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/shared_releases.h"
#include "eval/state_indicator.h"
#include "eval/tokeniser.h"
#include "format/display_simple.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "sysfn/host_functions.h"
#include "sysfn/host_results.h"
#include "sysfn/system_names.h"
#include "core/object_pool.h"

namespace kova {

namespace {

constexpr uint32_t qtqd_reserve = 130;    // bytes a ⍞ read leaves free
constexpr uint32_t qtqd_max = 30000;      // the longest ⍞ line
constexpr uint32_t frame_room = 100;      // the room an evaluated-input frame needs
constexpr uint32_t frame_records = 104;
constexpr uint16_t no_function = 0xFFFF;
// The two codes from lexcal that do_quadin treats specially: 4 means the line is ready to run, 8
// that the next line is read without showing the prompt again. Any other code prompts again.
constexpr int lex_execute = 4;
constexpr int lex_no_prompt = 8;

// "⎕:"
constexpr uint8_t quad_prompt[] = {ch::quad, ch::colon};

uint32_t rd(ws* w, uint32_t off) { return rd32(w->at(off)); }

}  // namespace

// An error in evaluated input asks for the input again.
void install_quad_input_hook() { quad_input_again = do_quadin; }

// --- ⎕← and ⍞← -------------------------------------------------------------------

void quad_output(bool quote_quad, uint32_t value_entry, ws* w) {
  const stack e = read_entry(w, value_entry);
  // A negative tag marks an entry that owns its block, so an offset of 0 here means there is no
  // value to display.
  if (e.tag < 0 && e.value == 0) valer(w);
  uint32_t value = find_ws_entry(value_entry, w);
  if (quote_quad) w->out_flags |= outb::no_fold;
  int32_t a = 0, b = 0, c = 0;
  display_array(&a, &b, &c, &value, w);
  w->out_flags &= static_cast<uint8_t>(~outb::no_fold);
}

// --- ⍞ read -------------------------------------------------------------------------

void quote_quad_input(ws* w) {
  // The state to put back on the exits below, already without attention_seen. The error calls do
  // not return, so it must be restored before each of them, or the workspace would stay marked as
  // reading ⍞.
  const uint16_t kept = static_cast<uint16_t>(w->state & ~st::attention_seen);
  w->state = static_cast<uint16_t>((w->state | st::reading_quote_quad) & ~(st::attention_seen | st::line_in_progress));
  // Free space is measured as the gap between the heap top and the stack, so pending garbage is
  // collected first; otherwise it would make the gap look too small.
  if (w->garbage != 0) force_gcol(w);
  const int64_t free_bytes = int64_t{w->sp} - int64_t{w->heap_top};
  if (free_bytes < qtqd_reserve) {
    w->state = kept;
    xwsfll(w);
  }
  // With 1000 bytes free the line may have 870; with 40000 free the cap of 30000 applies. With
  // exactly 130 free the room is 0, and even an indent of 0 then fails the test below.
  const int32_t room = static_cast<int32_t>(std::min<int64_t>(free_bytes - qtqd_reserve, qtqd_max));
  if (w->out_indent >= room) {
    w->state = kept;
    xwsfll(w);
  }
  std::vector<uint8_t> line(static_cast<size_t>(std::max(room, 1)));
  // n goes in as the buffer's capacity and comes back as the number of characters read.
  int32_t n = room;
  if (sup_qtqdi(&n, line.data(), w) == 0) {
    w->state = kept;
    interrupt_error(w);
  }
  // One character gives a scalar with no shape word. Five give rank4 4 and shape 5, and an empty
  // line gives a vector of shape 0.
  const uint32_t rank4 = n == 1 ? 0 : 4;
  const uint32_t b = heap_alloc(array_block_length(rank4, static_cast<uint32_t>(n)), w);
  set_arr_header(w, b, ty::character, static_cast<uint16_t>(rank4));
  if (rank4) wr32(w->at(b + arr::shape), static_cast<uint32_t>(n));
  if (n > 0) std::memcpy(w->at(arr_data(w, b)), line.data(), static_cast<size_t>(n));
  w->result = stack{tag::owned_array, 0, b};
  w->state = kept;
}

// --- The evaluated-input level ---------------------------------------------------

void push_quad_input_frame(ws* w) {
  w->state &= static_cast<uint16_t>(~st::attention_seen);
  w->this_aux = w->this_class;
  // The frame saves the caller's state, so the function index, frame kind and state bits are
  // changed only after it is built.
  const uint32_t base = build_si_entry(frame_room, frame_records, 1, w);
  // One empty record below the frame.
  const uint32_t record = base - lcl::size;
  empty_record(record, w);
  w->sp = record;
  w->cur_fn_index = no_function;
  w->frame_kind = frame_kind_execute;
  w->exec_kind = exec_kind_quad_input;
  // do_quadin relies on these bits: it leaves when quad_input is clear and raises DOMAIN ERROR
  // when executing is set.
  w->state = static_cast<uint16_t>((w->state | st::quad_input | st::immediate) &
                                   ~(st::executing | st::line_in_progress | st::errors_pass_out));
}

int quad_input_reference(ws* w) {
  // Tested before the frame is pushed, so the error leaves no input level behind.
  if (w->trap_flags() & trk::ec) valer(w);
  push_quad_input_frame(w);
  return do_quadin(w->state, w);
}

int do_quadin(uint16_t, ws* w) {
  // Entered from the end of a line typed at ⎕: that left no value: its
  // level has ended, and the input is asked for again.
  if (!(w->state & st::quad_input) && !(w->state & st::executing)) push_quad_input_frame(w);
  bool ask = true;
  for (;;) {
    if (w->state & st::executing) domner(w);
    // Not reached on the first pass, since the frame pushed above sets quad_input. It ends the
    // loop when handling a line has removed the level.
    if (!(w->state & st::quad_input)) return mode::leave;
    if (ask) {
      // An output line still open is ended first, so that ⎕: starts a line of its own.
      if (w->out_indent != 0) cdisp(ch::carriage_return, w);
      for (uint8_t c : quad_prompt) cdisp(c, w);
      cdisp(ch::carriage_return, w);
      sup_promt(w);
      sixsp(w);
    }
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (sup_lnin(&text, &length, w) == 0) {
      quadus(w);
      interrupt_error(w);
    }
    // The typed line has ended the output line; a stale indent would add an extra carriage return
    // before the next prompt.
    w->out_indent = 0;
    int r = 0;
    try {
      r = lexcal(text, static_cast<uint32_t>(length), w);
    } catch (const line_recovery&) {
      // A line given up during lexcal does not end the level: the prompt is shown again and
      // another line read. Other exceptions pass through.
      ask = true;
      continue;
    }
    if (r == lex_execute) return mode::new_line;
    ask = r != lex_no_prompt;
  }
}

// --- Shared variables ------------------------------------------------------------
// A shared variable's symbol holds the offset of its record, a block whose
// two data words name the processor (+8) and the share's handle (+12).

namespace {
void sv_words(uint16_t symbol, uint32_t& processor, uint32_t& variable, ws* w) {
  const uint32_t block = sym_value(w, symbol_entry(symbol, w));
  // Offset 0 means the symbol has no share record, and reading on would take the two words from
  // the start of the workspace.
  if (block == 0) valer(w);
  processor = rd(w, block + 8);
  variable = rd(w, block + 12);
}
}  // namespace

void shared_variable_reference(uint16_t symbol, ws* w) {
  int code = 0;
  const uint32_t b = shared_value(symbol_entry(symbol, w), code, w);
  // Code -1 stands for a lack of space and is tested first, so that it becomes WS FULL and not a
  // shared-variable error.
  if (code == -1) xwsfll(w);
  if (b == 0) sv_error(code, w);
  w->result = stack{tag::owned_array, 0, b};
}

void shared_variable_assignment(uint16_t symbol, uint32_t value, ws* w) {
  uint32_t processor = 0, variable = 0;
  sv_words(symbol, processor, variable, w);
  // Here value is a block offset, not a stack entry as in quad_output, and the length passed is
  // that of the whole block, header included.
  const int r = sup_svspc(processor, variable, w->at(value), blk_length(w, value), w);
  if (r != 0) sv_error(r, w);
}

// --- Niladic system names --------------------------------------------------------

int xnilfn_system(ws* w) {
  // The symbol is taken from the result slot before the call, whose value replaces it there. The
  // symbol's value is four times the dispatch number, so 12 selects 3.
  const uint32_t e = symbol_entry(static_cast<uint16_t>(w->result.value), w);
  sf_call_niladic(sym_value(w, e) / 4, w);
  popst(w);
  return mode::reduce;
}

}  // namespace kova
