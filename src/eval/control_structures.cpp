// Structured control keywords (see control_structures.h).

#include "eval/control_structures.h"

#include <cstring>

#include "core/defined_function.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/modes.h"
#include "core/primitives.h"
#include "core/records.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/flt80.h"
#include "eval/branch.h"
#include "eval/error_handler.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/function_call.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"
#include "format/line_listing.h"
#include "scalar/ext_compare.h"
#include "scalar/flt80_arith.h"

namespace kova {

namespace {

using namespace sck;

constexpr uint16_t state_frame_level = st::quad_input;  // an execute or evaluated-input level

// --- Records -----------------------------------------------------------------------

inline uint8_t rec_kind(ws* w, uint32_t r) { return *w->at(r + ctl::kind); }
// For loops this is the opener's line number; a :Try record keeps its catch state in the same
// field.
inline uint16_t rec_line(ws* w, uint32_t r) { return rd16(w->at(r + ctl::line)); }
inline uint32_t rec_block(ws* w, uint32_t r) { return rd32(w->at(r + ctl::block)); }
inline uint32_t rec_state(ws* w, uint32_t r) { return rd32(w->at(r + ctl::state)); }
inline void set_rec_state(ws* w, uint32_t r, uint32_t s) { wr32(w->at(r + ctl::state), s); }
inline bool is_slot(ws* w, uint32_t r) { return *w->at(r + ctl::mark) == lcl::control; }
inline bool is_loop(uint8_t k) { return k == for_kind || k == while_kind || k == repeat_kind; }

// The record's word is zeroed before the block is freed, so the record does not point at a freed
// block.
void free_rec_block(ws* w, uint32_t r) {
  const uint32_t b = rec_block(w, r);
  wr32(w->at(r + ctl::block), 0);
  if (b != 0) mgarb(b, w);
}

// Kind 0 marks the slot as closed. Anything that is not a marked control slot is left untouched.
void clear_rec(ws* w, uint32_t r) {
  if (!is_slot(w, r)) return;
  free_rec_block(w, r);
  *w->at(r + ctl::kind) = 0;
  set_rec_state(w, r, 0);
}

// Read as signed: a negative value means the line has no depth.
inline int16_t line_depth(ws* w) { return static_cast<int16_t>(rd16(w->at(w->cur_line + dfn::f_level))); }
inline bool single_line(ws* w) { return *w->at(w->cur_line + dfn::f_flags) & dfn::single_line; }

// The record of the current line's depth; STRUCTURED CONTROL ERROR when the
// line has no depth or there is no record slot there.
uint32_t line_record(ws* w) {
  const int16_t d = line_depth(w);
  if (d < 0) sc_error(w);
  const uint32_t r = sc_find_local_data(d, w);
  if (!is_slot(w, r)) sc_error(w);
  return r;
}

// The record of the line's depth, which must be open with the given kind.
uint32_t open_record(uint8_t kind, ws* w) {
  const uint32_t r = line_record(w);
  if (rec_kind(w, r) != kind) sc_error(w);
  return r;
}

// Opens the slot of the line's depth, which an earlier structure of the same depth may have used.
// Whatever block that one left is freed, so a structure abandoned by a branch does not leak its
// value.
uint32_t setup_record(uint8_t kind, ws* w) {
  const uint32_t r = line_record(w);
  free_rec_block(w, r);
  set_rec_state(w, r, 0);
  *w->at(r + ctl::kind) = kind;
  wr16(w->at(r + ctl::line), static_cast<uint16_t>(w->line_no));
  return r;
}

// --- Statements of the current line ------------------------------------------------

// A statement: `at` its header, `start` its start code, `end` past its
// last token (offsets in the line).
struct segment {
  uint32_t at = 0, start = 0, end = 0;
};

// The statement whose header is at `h`; false at the line's end.
bool segment_at(uint32_t line, uint32_t h, segment& s, ws* w) {
  // A statement's end is the next statement's header. With h = 100 and a length of 12, the start
  // code is at 102 and the end at 112; a length of 65535 says that a four-byte length follows and
  // the start code is at h + 6. A zero length ends the line.
  const uint8_t* l = w->at(line);
  const uint16_t n = rd16(l + h);
  if (n == 0) return false;
  s.at = h;
  if (n == 65535) {
    s.start = h + 6;
    s.end = h + rd_le32(l + h + 2);
  } else {
    s.start = h + 2;
    s.end = h + n;
  }
  return true;
}

// The statement that holds position p of the current line.
segment current_segment(uint32_t p, ws* w) {
  segment s;
  uint32_t h = dfn::f_segments;
  while (segment_at(w->cur_line, h, s, w)) {
    if (p < s.end) return s;
    h = s.end;
  }
  sc_error(w);
}

// The code of the leftmost token of a statement (0 for an empty one).
uint8_t leftmost_code(uint32_t line, const segment& s, ws* w) {
  // A statement that holds nothing but its start code has no leftmost token.
  if (s.end <= s.start + 1) return 0;
  uint32_t p = line + s.end;
  const uint32_t first = line + s.start + 1;
  // Tokens are stepped over from the right, and a token's code is its last byte, so the walk stops
  // at the end of the leftmost token and reads the byte before it.
  for (;;) {
    const uint32_t q = skipsl(p, w);
    if (q <= first) break;
    p = q;
  }
  return *w->at(p - 1);
}

// Where a skip stopped, for the single-line forms.
struct found {
  segment seg;
  uint8_t code = 0;
};

// Keyword codes are odd, so the parity test keeps even codes within the range from counting as
// keywords.
inline bool is_opener(uint8_t c) { return c >= k_if && c <= k_try && (c & 1); }
inline bool stops_skip(uint8_t c) {
  return c == k_catchif || c == k_catchall || c == k_endtry || (c >= k_else && c <= k_caselist && (c & 1)) ||
         (c >= k_end && c <= k_until && (c & 1));
}

// The next keyword of the current structure: in a single-line structure the
// next statement that begins with an intermediate keyword or a closer (into
// `f`); otherwise the next line of the same depth after line n (n advances).
uint8_t skip_block(int32_t& n, found& f, ws* w) {
  if (single_line(w)) {
    segment s = current_segment(w->tok_ptr, w);
    for (;;) {
      if (!segment_at(w->cur_line, s.end, s, w)) sc_error(w);
      w->tok_ptr = s.end;
      const uint8_t c = leftmost_code(w->cur_line, s, w);
      // Statements that do not begin with a keyword are passed over.
      if ((c & 1) == 0 || c < k_if) continue;
      // Structures do not nest on one line: an opener met during the skip is a STRUCTURED CONTROL
      // ERROR.
      if (is_opener(c)) sc_error(w);
      if (stops_skip(c)) {
        f.seg = s;
        f.code = c;
        return c;
      }
    }
  }
  // From here on the structure spans several lines, so there must be a function line to start
  // from.
  if (n < 1) sc_error(w);
  {
    // The current line must hold exactly one statement, in the short header form. A second
    // statement beside the keyword is an error, because the skip works on whole lines.
    segment first;
    if (!segment_at(w->cur_line, dfn::f_segments, first, w)) sc_error(w);
    if (rd16(w->at(w->cur_line + first.at)) == 65535) sc_error(w);
    segment second;
    if (segment_at(w->cur_line, first.end, second, w)) sc_error(w);
  }
  if (si_empty(w)) sc_error(w);
  uint32_t line = xffndl(n, w);
  if (line == 0) sup_syser("aplssyn", 19341, w);
  const int16_t d = static_cast<int16_t>(rd16(w->at(line + dfn::f_level)));
  if (d < 0) sc_error(w);
  for (;;) {
    // Running off the end of the function means the structure is never closed.
    line = rd32(w->at(line + dfn::f_next));
    if (line == 0) sc_error(w);
    ++n;
    if (static_cast<int16_t>(rd16(w->at(line + dfn::f_level))) == d) {
      segment s;
      // An empty line of this depth gives 0, which no caller accepts as a keyword.
      if (!segment_at(line, dfn::f_segments, s, w)) return 0;
      return leftmost_code(line, s, w);
    }
  }
}

// --- Resumption ----------------------------------------------------------------------

inline void push_primer_again(ws* w) {
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, _primer);
}

// Goes on with the statement after `s`.
int after_statement(const segment& s, ws* w) {
  clrstk(w);
  w->tok_ptr = s.start;
  return mode::next_statement;
}

// Reads statement `s` next.
int at_statement(const segment& s, ws* w) {
  clrstk(w);
  w->tok_ptr = s.end;
  push_primer_again(w);
  w->stmt_kind = 0;
  return mode::first_token;
}

// Goes on after line n (the next line run is n + 1).
int after_line(int32_t n, ws* w) {
  clrstk(w);
  w->line_no = n;
  return mode::end_of_line;
}

// The structure ends at the closer found: its record is cleared and
// execution goes on after the closer.
int end_at_closer(int32_t n, const found& f, ws* w) {
  if (single_line(w)) {
    clear_rec(w, sc_find_local_data(line_depth(w), w));
    return after_statement(f.seg, w);
  }
  if (line_depth(w) < 0) sc_error(w);
  clear_rec(w, sc_find_local_data(line_depth(w), w));
  return after_line(n, w);
}

// An intermediate keyword found: go on after it (:Else) or run it.
int after_found(int32_t n, const found& f, ws* w) {
  if (single_line(w)) return after_statement(f.seg, w);
  return after_line(n, w);
}
int run_found(int32_t n, const found& f, ws* w) {
  if (single_line(w)) return at_statement(f.seg, w);
  return after_line(n - 1, w);
}

// --- Shared checks --------------------------------------------------------------------

inline bool primer_at(ws* w, uint32_t off) {
  const uint8_t* e = w->at(off);
  return e[0] == static_cast<uint8_t>(tag::primer) && e[2] == 0;
}
inline bool left_is_start(ws* w) { return (w->result.tag & 0x7f) == cls::start; }
inline bool keyword_alone(ws* w) { return left_is_start(w) && primer_at(w, w->sp + stack_entry_size); }
inline bool nothing_right(ws* w) { return primer_at(w, w->sp + stack_entry_size); }

void need_alone(ws* w) {
  if (!keyword_alone(w)) synter_badline(w);
}
// Exactly one value: the keyword is leftmost, and the bottom entry comes directly after the value.
void need_one_value(ws* w) {
  if (!left_is_start(w) || nothing_right(w) || !primer_at(w, w->sp + 2 * stack_entry_size)) synter_badline(w);
}

// The value block to the right of the keyword.
uint32_t right_value(ws* w) {
  const stack e = read_entry(w, w->sp + stack_entry_size);
  // A temporary with no block comes from something that gave no result, hence the VALUE ERROR.
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    return e.value;
  }
  if (e.tag == tag::named_array) return sym_value(w, sym::entry_of_token(e.value & 0xffff));
  synter(w);
}

// A scalar or a one-element vector is accepted; an empty or longer vector is a LENGTH ERROR.
int32_t singleton(uint32_t b, ws* w) {
  const uint32_t rank = arr_rank(w, b);
  if (rank > 1) ranker(w);
  if (rank == 1 && arr_shape(w, b, 0) != 1) lener(w);
  return getint(arr_type(w, b), w->at(arr_data(w, b)), w);
}

// Only 0 and 1 are truth values; :If 2 is a DOMAIN ERROR.
bool condition(ws* w) {
  need_one_value(w);
  const int32_t c = singleton(right_value(w), w);
  if (c != 0 && c != 1) domner(w);
  return c == 1;
}

// Takes the value to the right of the keyword into record r: a temporary is
// taken over, a variable's value is copied.
void capture_value(uint32_t r, uint32_t value, uint16_t token, ws* w) {
  const uint32_t entry = w->sp + stack_entry_size;
  stack e = read_entry(w, entry);
  uint32_t b;
  if (e.tag < 0) {
    // The entry is blanked, so that clearing the stack later does not free a block the record now
    // owns.
    b = e.value;
    e = stack{};
    write_entry(w, entry, e);
  } else {
    const uint32_t symbol = sym::entry_of_token(e.value & 0xffff);
    const uint32_t length = (blk_length(w, value) + 3) & ~3u;
    b = heap_alloc(length, w);
    value = sym_value(w, symbol);  // a collection may have moved it
    std::memcpy(w->at(b + 4), w->at(value + 4), length - 4);
  }
  // The record's word is made the block's owner. Code that allocates reads the word again
  // afterwards, as in_get_next does.
  wr32(w->at(r + ctl::block), b);
  set_owner(w, b, r + ctl::block, owner::word);
  uint8_t* p = w->at(b);
  p[0] = 0;
  p[1] = 0;
  // The block's second half-word carries the control variable's token for :For, where in_assign
  // reads it back; :Select stores 0.
  wr16(p + 2, token);
}

// --- :If -----------------------------------------------------------------------------

int false_skip(ws* w) {
  int32_t n = w->line_no;
  found f;
  uint8_t c;
  do c = skip_block(n, f, w);
  while (c == k_andif);
  switch (c) {
    case k_else: return after_found(n, f, w);
    case k_elseif:
    case k_orif: return run_found(n, f, w);
    case k_end:
    case k_endif: return end_at_closer(n, f, w);
    default: sc_error(w);
  }
}

// State 1 records that the condition held. A later :ElseIf then skips to the end and an :OrIf goes
// straight on.
int true_branch(uint32_t r, ws* w) {
  set_rec_state(w, r, 1);
  clrstk(w);
  return mode::next_statement;
}

int sc_if(ws* w) {
  const uint32_t r = setup_record(if_kind, w);
  return condition(w) ? true_branch(r, w) : false_skip(w);
}

// Reached when a block has already run: the remaining alternatives are passed over up to the
// closer.
int if_redundant(ws* w) {
  w->stmt_kind = 0;
  int32_t n = w->line_no;
  found f;
  uint8_t c;
  do c = skip_block(n, f, w);
  while (c == k_else || c == k_elseif || c == k_andif || c == k_orif);
  if (c != k_endif && c != k_end) sc_error(w);
  return end_at_closer(n, f, w);
}

int sc_elseif(ws* w) {
  const uint32_t r = open_record(if_kind, w);
  if (rec_state(w, r) != 0) return if_redundant(w);
  return condition(w) ? true_branch(r, w) : false_skip(w);
}

// Reached only while the conditions so far hold, since false_skip passes over it. The state goes
// back to 0 first: with :If 1, :AndIf 0, :ElseIf 1, leaving it at 1 would make the :ElseIf skip
// its block.
int sc_andif(ws* w) {
  const uint32_t r = open_record(if_kind, w);
  set_rec_state(w, r, 0);
  return condition(w) ? true_branch(r, w) : false_skip(w);
}

int sc_orif(ws* w) {
  const uint32_t r = open_record(if_kind, w);
  // An earlier condition already held, so this operand does not matter and the block that follows
  // runs.
  if (rec_state(w, r) != 0) {
    w->stmt_kind = 0;
    clrstk(w);
    return mode::next_statement;
  }
  return condition(w) ? true_branch(r, w) : false_skip(w);
}

// Run only when the block before it has finished, because the skips for a false condition continue
// after the :Else and not at it. It therefore goes to the closer, of a :Select as well as of an
// :If.
int sc_else(ws* w) {
  need_alone(w);
  int32_t n = w->line_no;
  found f;
  const uint8_t c = skip_block(n, f, w);
  if (c != k_endif && c != k_end && c != k_endselect) sc_error(w);
  return end_at_closer(n, f, w);
}

// --- Loops ---------------------------------------------------------------------------

int loop_end(uint32_t r, ws* w) {
  clear_rec(w, r);
  clrstk(w);
  return mode::next_statement;
}

int loop_back(uint32_t r, ws* w) {
  clrstk(w);
  const uint8_t kind = rec_kind(w, r);
  if (!single_line(w)) {
    w->line_no = rec_line(w, r) - (kind == while_kind ? 1 : 0);
    return mode::end_of_line;
  }
  segment s;
  segment_at(w->cur_line, dfn::f_segments, s, w);
  // On a single line the opener is the first statement. Except for :While it is stepped over, and
  // its tokens are counted so that tok_index agrees with the new read position.
  if (kind != while_kind) {
    uint32_t tokens = 0;
    for (uint32_t p = w->cur_line + s.end; p > w->cur_line + s.start + 1; p = skipsl(p, w)) ++tokens;
    if (!segment_at(w->cur_line, s.end, s, w)) sc_error(w);
    w->tok_index = static_cast<uint16_t>(tokens);
  } else {
    w->tok_index = 0;
  }
  w->tok_ptr = s.end;
  push_primer_again(w);
  w->stmt_kind = 0;
  return mode::first_token;
}

// For a loop whose body is not to run at all: the next keyword of its depth must be one of the
// given closers.
int skip_loop(std::initializer_list<uint8_t> closers, ws* w) {
  int32_t n = w->line_no;
  found f;
  const uint8_t c = skip_block(n, f, w);
  bool ok = false;
  for (uint8_t k : closers) ok |= c == k;
  if (!ok) sc_error(w);
  return end_at_closer(n, f, w);
}

// Runs at the start of every pass, setting its record up afresh. :Until is accepted as a closer,
// as sc_until allows for a :While.
int sc_while(ws* w) {
  setup_record(while_kind, w);
  if (condition(w)) {
    clrstk(w);
    return mode::next_statement;
  }
  return skip_loop({k_endwhile, k_end, k_until}, w);
}

int sc_repeat(ws* w) {
  const uint32_t r = setup_record(repeat_kind, w);
  if (nothing_right(w)) {
    if (!left_is_start(w)) synter_badline(w);
    // Read as a signed number this is negative, which means no limit on the passes.
    set_rec_state(w, r, 0xffffffffu);
    clrstk(w);
    return mode::next_statement;
  }
  need_one_value(w);
  const int32_t n = singleton(right_value(w), w);
  if (n < 0) domner(w);
  // A count of 0 skips the body; a positive count is kept as the number of passes still to be
  // made, the coming one included.
  if (n == 0) return skip_loop({k_until, k_endrepeat, k_end}, w);
  set_rec_state(w, r, static_cast<uint32_t>(n));
  clrstk(w);
  return mode::next_statement;
}

// A new block holding item i of the :For array.
uint32_t in_get_next(uint32_t i, uint32_t r, ws* w) {
  uint32_t a = rec_block(w, r);
  const uint8_t type = arr_type(w, a);
  // A scalar is its own single item, so the whole block is copied.
  if (arr_rank(w, a) == 0) {
    const uint32_t length = (blk_length(w, a) + 3) & ~3u;
    const uint32_t b = heap_alloc_reuse(length, w);
    // The allocation may have moved the array, so its position is taken again from the record; the
    // same holds after the other two allocations here.
    a = rec_block(w, r);
    std::memcpy(w->at(b + 4), w->at(a + 4), length - 4);
    *w->at(b + 1) = 0;
    wr16(w->at(b + 2), 0);
    return b;
  }
  if (type == ty::nested) {
    // The element word is the item's offset from the array's block, with a flag bit that must be
    // masked off first.
    const uint32_t item = rd32(w->at(arr_data(w, a) + 4 * i)) & ~fr::prototype_slot_bit;
    const uint32_t length = (blk_length(w, a + item) + 3) & ~3u;
    const uint32_t b = heap_alloc_reuse(length, w);
    a = rec_block(w, r);
    std::memcpy(w->at(b + 4), w->at(a + item + 4), length - 4);
    *w->at(b + 1) = 0;
    wr16(w->at(b + 2), 0);
    return b;
  }
  // A progression stores only its first value, so its items come out as integers: first value 1
  // and i = 4 give 5.
  const uint8_t out = type == ty::progression ? ty::integer : type;
  const uint32_t b = heap_alloc_reuse(array_block_length(0, elem_size(out)), w);
  a = rec_block(w, r);
  set_arr_header(w, b, out, 0);
  uint8_t* d = w->at(b + arr::shape);
  const uint8_t* s = w->at(arr_data(w, a));
  switch (type) {
    case ty::progression: wri32(d, rdi32(s) + static_cast<int32_t>(i)); break;
    // Bits are packed from the high end of each 32-bit word, and a scalar's bit sits at the top.
    // Item 33 is in word 1, shifted right by 31 - 1 = 30 and then moved up to bit 31.
    case ty::boolean: wr32(d, ((rd32(s + 4 * (i / 32)) >> (31 - i % 32)) & 1) << 31); break;
    default: std::memcpy(d, s + uint64_t{elem_size(type)} * i, elem_size(type)); break;
  }
  return b;
}

// Writes item i into the variable's present scalar value; false when a new
// block is needed.
bool in_replace(uint32_t i, uint32_t a, uint32_t value, ws* w) {
  // Saves an allocation per pass by overwriting the scalar in place. When it returns false nothing
  // has been written, so the caller can still fall back to a new block.
  const uint8_t type = arr_type(w, a);
  if (arr_rank4(w, value) != 0) return false;
  const uint8_t vt = arr_type(w, value);
  uint8_t* d = w->at(value + arr::shape);
  const uint8_t* s = w->at(arr_data(w, a));
  if (type == ty::progression) {
    if (vt != ty::integer) return false;
    const int32_t n = rdi32(s) + static_cast<int32_t>(i);
    if (n == 0) return false;
    wri32(d, n);
    return true;
  }
  if (type != vt) return false;
  switch (type) {
    case ty::integer: std::memcpy(d, s + 4 * i, 4); return true;
    case ty::character: *d = s[i]; return true;
    case ty::floating: std::memcpy(d, s + 8 * i, 8); return true;
    case ty::boolean:
      if ((rd32(s + 4 * (i / 32)) >> (31 - i % 32)) & 1) return false;
      wr32(d, 0);
      return true;
    default: return false;
  }
}

// Assigns the next item of the :For array to the control variable; true
// when every item has been assigned.
bool in_assign(uint32_t r, ws* w) {
  const uint32_t a = rec_block(w, r);
  const uint32_t rank = arr_rank(w, a);
  if (rank > 1) sc_error(w);
  // A scalar counts as one item, so the loop body runs once.
  const uint32_t count = rank == 0 ? 1 : arr_shape(w, a, 0);
  // The state is the index of the next item. For three items it is 1, 2 and 3 after the
  // assignments, and the fourth call finds 3 ≥ 3 and reports the end.
  const uint32_t i = rec_state(w, r);
  if (i >= count) return true;
  const uint32_t e = sym::entry_of_token(rd16(w->at(a + 2)));
  uint8_t kind = sym_kind(w, e);
  const uint8_t k = kind & 0x7f;
  // The body may have changed what the name stands for, so its kind is checked on every pass.
  if (k != sym::variable && k != sym::no_value) synter_class(w);
  // The first item always takes a new block; later ones may reuse the variable's value if it is
  // still a scalar of a fitting type.
  if (i != 0 && arr_type(w, a) != ty::nested && k == sym::variable &&
      in_replace(i, a, sym_value(w, e), w)) {
    set_rec_state(w, r, i + 1);
    return false;
  }
  const uint32_t b = in_get_next(i, r, w);
  // Taken again after the allocation, before the old value is removed.
  kind = sym_kind(w, e);
  const bool localised = kind & sym::localised;
  if ((kind & 0x7f) != sym::no_value) {
    // A name that is not localised loses a use with its old value and gains one with the new, so
    // the count comes out unchanged.
    if (!localised) wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) - 1));
    *w->at(e + sym::f_kind) = static_cast<uint8_t>(sym::no_value | (kind & sym::localised));
    const uint32_t old = sym_value(w, e);
    // The symbol lets go of the old value before that is freed, so it does not refer to a freed
    // block.
    wr32(w->at(e + sym::f_value), 0);
    if (old != 0) mgarb(old, w);
  }
  *w->at(e + sym::f_kind) = static_cast<uint8_t>(sym::variable | (kind & sym::localised));
  if (!localised) wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) + 1));
  wr32(w->at(e + sym::f_value), b);
  set_owner(w, b, e, owner::symbol);
  set_rec_state(w, r, i + 1);
  return false;
}

int sc_in(ws* w) {
  // The token to the left of :In must be a plain name: the control variable.
  if ((w->result.tag & 0x7f) != cls::array) synter_class(w);
  const uint16_t token = static_cast<uint16_t>(w->result.value & 0xffff);
  const stack e = read_entry(w, w->sp + stack_entry_size);
  uint32_t value;
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    value = e.value;
  } else if (e.tag == tag::named_array) {
    value = sym_value(w, sym::entry_of_token(e.value & 0xffff));
  } else {
    synter(w);
  }
  if (arr_rank(w, value) > 1) {
    w->tok_index = static_cast<uint16_t>(w->tok_index - 2);
    ranker(w);
  }
  // The value has passed its checks by now; before this point an error leaves the record of this
  // depth as it was.
  const uint32_t r = setup_record(for_kind, w);
  capture_value(r, value, token, w);
  // An empty array is finished at once, so the body is skipped and the variable keeps what it had.
  if (in_assign(r, w)) return skip_loop({k_endfor, k_end}, w);
  clrstk(w);
  // The :For token to the left of the name is still unread. Setting the position at the
  // statement's start passes it; if it were reduced, sc_keyword would report a :For without :In.
  w->tok_ptr = current_segment(w->tok_ptr, w).start;
  return mode::next_statement;
}

// The end of a pass, by the kind of loop. A count of 3 goes to 2, then 1, and then ends the loop,
// which makes three passes; a :While goes back to test its condition.
int pass_end(uint32_t r, ws* w) {
  switch (rec_kind(w, r)) {
    case repeat_kind: {
      const int32_t s = static_cast<int32_t>(rec_state(w, r));
      if (s >= 0) {
        if (s <= 1) return loop_end(r, w);
        set_rec_state(w, r, static_cast<uint32_t>(s - 1));
      }
      return loop_back(r, w);
    }
    case for_kind:
      if (in_assign(r, w)) return loop_end(r, w);
      return loop_back(r, w);
    default: return loop_back(r, w);
  }
}

int sc_until(ws* w) {
  const uint32_t r = line_record(w);
  const uint8_t kind = rec_kind(w, r);
  // A :For loop cannot be closed by :Until.
  if (kind != while_kind && kind != repeat_kind) sc_error(w);
  if (condition(w)) return loop_end(r, w);
  // A false condition still uses up a pass, so :Repeat 5 closed by :Until stops after five passes
  // even if the condition never holds.
  if (kind == repeat_kind) {
    const int32_t s = static_cast<int32_t>(rec_state(w, r));
    if (s >= 0) {
      if (s <= 1) return loop_end(r, w);
      set_rec_state(w, r, static_cast<uint32_t>(s - 1));
    }
  }
  return loop_back(r, w);
}

// :Leave and :Continue.
int leave_or_continue(bool leave, ws* w) {
  const int16_t d0 = line_depth(w);
  if (d0 < 0) sc_error(w);
  const uint32_t r0 = sc_find_local_data(d0, w);
  if (!is_slot(w, r0)) sc_error(w);
  // The session has one record only, with no records of outer depths beside it, so the search
  // below must not step away from it.
  const bool session = r0 == offsetof(ws, local_data);
  int32_t wanted = -1;
  if (nothing_right(w)) {
    if (!left_is_start(w)) synter_badline(w);
    // In a single-line loop the closer is on this same line. :Continue runs it, and :Leave clears
    // the record and goes on after it.
    if (single_line(w) && is_loop(rec_kind(w, r0))) {
      int32_t n = w->line_no;
      found f;
      const uint8_t c = skip_block(n, f, w);
      if (c != k_endwhile && c != k_endfor && c != k_endrepeat && c != k_end && c != k_until) sc_error(w);
      if (!leave) return at_statement(f.seg, w);
      clear_rec(w, r0);
      return after_statement(f.seg, w);
    }
  } else {
    need_one_value(w);
    // The operand names the loop to act on by the line number of its opener, so an outer loop can
    // be chosen.
    wanted = singleton(right_value(w), w);
    if (wanted < 1) domner(w);
  }
  int32_t target = -1;
  const int32_t lowest = session ? d0 : 0;
  // Searches outwards. Records of one frame lie side by side with the outer depth at the lower
  // address, so each step goes down by one record.
  for (int32_t d = d0; d >= lowest; --d) {
    const uint32_t r = r0 - lcl::size * static_cast<uint32_t>(d0 - d);
    if (!is_loop(rec_kind(w, r))) continue;
    // Records keep only 16 bits of the line number, so the operand is cut to the same width.
    if (wanted >= 0 && rec_line(w, r) != static_cast<uint16_t>(wanted)) continue;
    target = d;
    break;
  }
  if (target < 0 || w->line_no < 1) sc_error(w);
  // The structures inside the chosen loop are abandoned, so their records are closed and their
  // blocks freed.
  for (int32_t d = target + 1; d <= d0; ++d) clear_rec(w, r0 - lcl::size * static_cast<uint32_t>(d0 - d));
  uint32_t line = xffndl(w->line_no, w);
  if (line == 0) sup_syser("aplssyn", leave ? 18432 : 18657, w);
  int32_t n = w->line_no;
  // Walks forward to the next line of the chosen loop's depth, counting n along with the links.
  for (;;) {
    line = rd32(w->at(line + dfn::f_next));
    if (line == 0) sc_error(w);
    ++n;
    if (static_cast<int16_t>(rd16(w->at(line + dfn::f_level))) == target) break;
  }
  const uint32_t tr = r0 - lcl::size * static_cast<uint32_t>(d0 - target);
  if (leave) {
    clear_rec(w, tr);
    return after_line(n, w);
  }
  // That line itself is to run, so that it ends the pass; :Leave above goes on after it instead.
  return after_line(n - 1, w);
}

// One routine for all the closers but :Until. What it does depends on the kind of the open record,
// not on which closer was written.
int sc_end(ws* w) {
  need_alone(w);
  const uint32_t r = line_record(w);
  const uint8_t kind = rec_kind(w, r);
  if (kind < if_kind || kind > try_kind) sc_error(w);
  switch (kind) {
    case if_kind:
    case select_kind:
      clear_rec(w, r);
      clrstk(w);
      return mode::next_statement;
    case try_kind:
      // The :Try block ended without reaching a catch, so the trap word goes back to what it was
      // before the block.
      w->trap_word = rec_state(w, r);
      clear_rec(w, r);
      clrstk(w);
      return mode::next_statement;
    default: return pass_end(r, w);
  }
}

// --- :Select -------------------------------------------------------------------------

int sc_select(ws* w) {
  need_one_value(w);
  // The operand is checked before the record is opened; capture_value then takes over or copies
  // it, so later changes to a variable do not affect the cases.
  const uint32_t value = right_value(w);
  const uint32_t r = setup_record(select_kind, w);
  capture_value(r, value, 0, w);
  clrstk(w);
  return mode::next_statement;
}

// A case has already run, so the other cases and the :Else are passed over.
int select_to_end(ws* w) {
  int32_t n = w->line_no;
  found f;
  uint8_t c;
  do c = skip_block(n, f, w);
  while (c == k_else || c == k_case || c == k_caselist);
  if (c != k_endselect && c != k_end) sc_error(w);
  return end_at_closer(n, f, w);
}

// Another :Case or :CaseList is run, to make its own comparison; an :Else has its block entered
// directly.
int no_match(ws* w) {
  int32_t n = w->line_no;
  found f;
  switch (skip_block(n, f, w)) {
    case k_else: return after_found(n, f, w);
    case k_case:
    case k_caselist: return run_found(n, f, w);
    case k_end:
    case k_endselect: return end_at_closer(n, f, w);
    default: sc_error(w);
  }
}

bool matches(uint32_t a, uint32_t b, ws* w) {
  // Set again for each comparison, so that every one starts with the full depth.
  w->depth_budget = fr::depth_start;
  return check_match(w->at(a), w->at(b), w) != 0;
}

int case_result(bool match, uint32_t r, ws* w) {
  if (!match) return no_match(w);
  set_rec_state(w, r, 1);
  clrstk(w);
  return mode::next_statement;
}

int sc_case(ws* w) {
  need_one_value(w);
  const uint32_t a = right_value(w);
  const uint32_t r = open_record(select_kind, w);
  // A non-zero state means that an earlier case matched and its block has just finished, so this
  // operand is not compared.
  if (rec_state(w, r) != 0) return select_to_end(w);
  return case_result(matches(a, rec_block(w, r), w), r, w);
}

double simple_number(uint8_t type, const uint8_t* d, uint64_t i) {
  // Numbers only, with any type not named here read as floating point; callers must keep
  // characters and nested arrays away.
  switch (type) {
    case ty::boolean: return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(d + 4 * i);
    case ty::progression: return rdi32(d) + static_cast<double>(i);
    default: return rdf64(d + 8 * i);
  }
}

bool caselist_match(uint32_t b, uint32_t s, ws* w) {
  const uint32_t n = arr_shape(w, b, 0);
  if (n == 0) return false;
  const uint8_t bt = arr_type(w, b);
  // Each item of a nested list is compared whole with the selected value, so vectors can match
  // here.
  if (bt == ty::nested) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t item = rd32(w->at(arr_data(w, b) + 4 * i)) & ~fr::prototype_slot_bit;
      if (matches(b + item, s, w)) return true;
    }
    return false;
  }
  // The items of a simple list are scalars, so a selected value that is not a scalar cannot match
  // any of them.
  if (arr_rank4(w, s) != 0) return false;
  const uint8_t st = arr_type(w, s);
  const uint8_t* bd = w->at(arr_data(w, b));
  const uint8_t* sd = w->at(arr_data(w, s));
  if (st == ty::character) {
    if (bt != ty::character) return false;
    return std::memchr(bd, *sd, n) != nullptr;
  }
  if (bt == ty::character) return false;
  if (st != ty::boolean && st != ty::integer && st != ty::floating && st != ty::progression) return false;
  if (bt == ty::integer || bt == ty::progression) {
    int32_t v = 0;
    if (st == ty::floating) {
      // Against an integer list the comparison is exact, so a selected float must first convert to
      // a whole number: 2.5 matches nothing in 1 2 3.
      if (!whole_from_double(rdf64(sd), v)) return false;
    } else {
      v = getint(st, sd, w);
    }
    for (uint32_t i = 0; i < n; ++i)
      if (simple_number(bt, bd, i) == v) return true;
    return false;
  }
  if (bt != ty::boolean && bt != ty::floating) return false;
  // Boolean and floating lists go through the tolerant comparison instead, with both sides widened
  // first.
  const x80 sv = to_x80(flt80_from_double(simple_number(st, sd, 0)));
  for (uint32_t i = 0; i < n; ++i) {
    bd = w->at(arr_data(w, b));
    if (x80_tolerant_equal(sv, to_x80(flt80_from_double(simple_number(bt, bd, i))), w)) return true;
  }
  return false;
}

int sc_caselist(ws* w) {
  need_one_value(w);
  const uint32_t b = right_value(w);
  const uint32_t rank = arr_rank(w, b);
  if (rank > 1) ranker(w);
  const uint32_t r = open_record(select_kind, w);
  if (rec_state(w, r) != 0) return select_to_end(w);
  // A scalar operand is handled just like the operand of :Case.
  if (rank == 0) return case_result(matches(b, rec_block(w, r), w), r, w);
  return case_result(caselist_match(b, rec_block(w, r), w), r, w);
}

// --- :Try ----------------------------------------------------------------------------

constexpr char single_try[] = "Single-line :Try block is not legal";

// 0 while the :Try block runs, 1 once sc_find_catch_line has caught an error and a catch is being
// looked for, 2 when a catch has been chosen or none is needed.
inline uint16_t catch_state(ws* w, uint32_t r) { return rec_line(w, r); }
inline void set_catch_state(ws* w, uint32_t r, uint16_t s) { wr16(w->at(r + ctl::line), s); }

// Fills the record itself rather than through setup_record, which would put the line number into
// the field used for the catch state. The trap word is saved before the flag is set, so that
// restoring it also brings back an enclosing :Try.
int sc_try(ws* w) {
  need_alone(w);
  const uint32_t r = line_record(w);
  free_rec_block(w, r);
  *w->at(r + ctl::kind) = try_kind;
  set_catch_state(w, r, 0);
  set_rec_state(w, r, w->trap_word);
  w->trap_word |= uint32_t{trk::try_block} << 24;
  clrstk(w);
  return mode::next_statement;
}

int catch_redundant(uint32_t r, ws* w) {
  // The trap word as it was when the :Try began: an enclosing :Try whose
  // block is still running goes on trapping.
  w->trap_word = rec_state(w, r);
  int32_t n = w->line_no;
  found f;
  uint8_t c;
  // The remaining catches are passed over up to the closer.
  do c = skip_block(n, f, w);
  while (c == k_catchif || c == k_catchall);
  if (c != k_endtry && c != k_end) sc_error(w);
  if (single_line(w)) raise_extended_error_ascii(err::structured_control, single_try, w);
  if (line_depth(w) < 0) sc_error(w);
  clear_rec(w, sc_find_local_data(line_depth(w), w));
  return after_line(n, w);
}

int sc_catch(bool all, ws* w) {
  const uint32_t r = open_record(try_kind, w);
  // Only state 1 means that an error brought control here. In any other state the :Try block
  // finished normally or an earlier catch has run, and this one is skipped.
  if (catch_state(w, r) != 1) {
    set_catch_state(w, r, 2);
    return catch_redundant(r, w);
  }
  if (all) {
    if (!keyword_alone(w)) sc_error(w);
    set_catch_state(w, r, 2);
    clrstk(w);
    return mode::next_statement;
  }
  if (condition(w)) {
    set_catch_state(w, r, 2);
    clrstk(w);
    return mode::next_statement;
  }
  // The condition was false: the state stays 1, so the next catch keyword is tried in its turn.
  int32_t n = w->line_no;
  found f;
  const uint8_t c = skip_block(n, f, w);
  if (single_line(w)) raise_extended_error_ascii(err::structured_control, single_try, w);
  switch (c) {
    case k_catchif:
    case k_catchall: return after_line(n - 1, w);
    case k_endtry:
    case k_end:
      // No catch accepted the error; the record is closed and execution goes on after the closer.
      set_catch_state(w, r, 2);
      if (line_depth(w) < 0) sc_error(w);
      clear_rec(w, r);
      return after_line(n, w);
    default: sc_error(w);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// The control record of depth `depth` of the running function's frame, 0
// when the frame has no such depth; the session's record when no function
// runs.
uint32_t record_of_depth(int32_t depth, ws* w) {
  // With no function running, the session's record serves any depth, and it is marked as a control
  // slot before being handed out.
  const uint32_t session = offsetof(ws, local_data);
  if (w->line_no == 0) {
    *w->at(session + ctl::mark) = lcl::control;
    return session;
  }
  uint32_t link = w->si_frame;
  uint16_t state = w->state;
  // Execute and evaluated-input levels have no records of their own. The walk passes them, so a
  // keyword inside an execute works on the records of the function below.
  while (state & state_frame_level) {
    state = rd16(w->at(link - sif::link + sif::state));
    link = rd32(w->at(link));
  }
  if ((state & st::immediate) || link == 0 || rd32(w->at(link)) == 0) {
    *w->at(session + ctl::mark) = lcl::control;
    return session;
  }
  const uint32_t base = link - sif::link;
  const uint32_t count = rd16(w->at(base + sif::count));
  if (depth < 0 || static_cast<uint32_t>(depth) > count) return 0;
  // A frame with count 2 has three records below its base: depth 2 lies one record below it, depth
  // 1 two and depth 0 three.
  return base - lcl::size - lcl::size * (count - static_cast<uint32_t>(depth));
}

// The length of the one segment of a line that holds a keyword alone: the
// length field, the start code and the keyword.
constexpr uint16_t keyword_alone_length = 4;

}  // namespace

uint32_t sc_find_local_data(int32_t depth, ws* w) {
  const uint32_t r = record_of_depth(depth, w);
  if (r == 0) sc_error(w);
  return r;
}

// Opens a :While record without evaluating a condition. It works on a given line instead of the
// current one, and returns false where setup_record would raise an error for a missing depth or an
// unmarked slot.
bool sc_while_true(uint32_t line, ws* w) {
  const int16_t d = static_cast<int16_t>(rd16(w->at(line + dfn::f_level)));
  if (d < 0) return false;
  const uint32_t r = sc_find_local_data(d, w);
  if (!is_slot(w, r)) return false;
  free_rec_block(w, r);
  set_rec_state(w, r, 0);
  *w->at(r + ctl::kind) = while_kind;
  wr16(w->at(r + ctl::line), static_cast<uint16_t>(w->line_no));
  return true;
}

// Carries out a line that holds only a closer without running it. True means it is done and
// line_no says after which line to go on; false means the record is unchanged and the line must be
// run in the usual way.
bool sc_close_line(uint32_t line, ws* w) {
  const uint8_t* l = w->at(line);
  // One four-byte statement followed by the zero header, with an ordinary start code: nothing but
  // a single keyword.
  if (rd16(l + dfn::f_segments) != keyword_alone_length || rd16(l + dfn::f_segments + keyword_alone_length) != 0 ||
      l[dfn::f_segments + 2] != tok::start || (l[dfn::f_flags] & dfn::single_line))
    return false;
  switch (l[dfn::f_segments + 3]) {
    case k_end: case k_endif: case k_endfor: case k_endwhile: case k_endrepeat: case k_endselect: break;
    default: return false;
  }
  const int16_t d = static_cast<int16_t>(rd16(l + dfn::f_level));
  if (d < 0) return false;
  const uint32_t r = record_of_depth(d, w);
  // The session's record is left to the ordinary path.
  if (r == 0 || r == offsetof(ws, local_data) || !is_slot(w, r)) return false;
  switch (rec_kind(w, r)) {
    case if_kind:
    case select_kind:
      clear_rec(w, r);
      return true;
    case while_kind:
      // One less than the opener's line, so that the :While line tests its condition again.
      w->line_no = rec_line(w, r) - 1;
      return true;
    case repeat_kind: {
      const int32_t s = static_cast<int32_t>(rec_state(w, r));
      // The same counting as in pass_end: a negative state has no limit, and 1 means that this was
      // the last pass.
      if (s >= 0) {
        if (s <= 1) {
          clear_rec(w, r);
          return true;
        }
        set_rec_state(w, r, static_cast<uint32_t>(s - 1));
      }
      w->line_no = rec_line(w, r);
      return true;
    }
    case for_kind: {
      // The next item goes into the control variable's present scalar
      // value, as `in_assign` puts it there; any other step runs the line.
      const uint32_t a = rec_block(w, r);
      if (a == 0) return false;
      const uint32_t rank = arr_rank(w, a);
      if (rank > 1) return false;
      const uint32_t i = rec_state(w, r);
      if (i >= (rank == 0 ? 1 : arr_shape(w, a, 0))) {
        clear_rec(w, r);
        return true;
      }
      if (i == 0 || arr_type(w, a) == ty::nested) return false;
      const uint32_t e = sym::entry_of_token(rd16(w->at(a + 2)));
      if ((sym_kind(w, e) & 0x7f) != sym::variable || !in_replace(i, a, sym_value(w, e), w)) return false;
      set_rec_state(w, r, i + 1);
      w->line_no = rec_line(w, r);
      return true;
    }
    default: return false;
  }
}

uint32_t sc_frame_record(int16_t index, ws* w) { return sc_find_local_data(index, w); }

int sc_elseif_redundant(ws* w) { return if_redundant(w); }

uint32_t skipsl(uint32_t line, uint32_t p, ws* w) { return skipsl(line + p, w) - line; }

// Finds where an error in the running function is to be caught, or ¯1 if no :Try block there is
// still running. It prepares the records but leaves it to the caller to move to the line.
int32_t sc_find_catch_line(ws* w) {
  // The flag goes first, so that it does not outlast the search whatever the result.
  w->trap_word &= ~(uint32_t{trk::try_block} << 24);
  uint32_t line = xffndl(w->line_no, w);
  if (line == 0) return -1;
  const int16_t d0 = static_cast<int16_t>(rd16(w->at(line + dfn::f_level)));
  if (d0 < 0) return -1;
  const uint32_t r0 = sc_find_local_data(d0, w);
  if (!is_slot(w, r0) || r0 == offsetof(ws, local_data)) return -1;
  int32_t s = -1;
  for (int32_t d = d0; d >= 0; --d) {
    const uint32_t r = r0 - lcl::size * static_cast<uint32_t>(d0 - d);
    // State 0 means that the :Try block is still running. A :Try whose catch is already running is
    // passed over, so an error in a catch goes to an enclosing :Try.
    if (rec_kind(w, r) == try_kind && catch_state(w, r) == 0) {
      s = d;
      break;
    }
  }
  if (s < 0) return -1;
  const uint32_t tr = r0 - lcl::size * static_cast<uint32_t>(d0 - s);
  // State 1 makes sc_catch consider its block, and the saved trap word keeps an enclosing :Try
  // active meanwhile.
  set_catch_state(w, tr, 1);
  w->trap_word = rec_state(w, tr);
  // Structures opened inside the :Try block are abandoned by the error, so their records are
  // closed.
  for (int32_t d = s + 1; d <= d0; ++d) clear_rec(w, r0 - lcl::size * static_cast<uint32_t>(d0 - d));
  int32_t n = w->line_no;
  // The next line at the depth of the :Try is the one to go to: its first catch, or its closer.
  for (;;) {
    line = rd32(w->at(line + dfn::f_next));
    if (line == 0) return -1;
    ++n;
    if (static_cast<int16_t>(rd16(w->at(line + dfn::f_level))) == s) return n;
  }
}

// Makes the search available through a hook, so that its user needs no direct call into this code.
void install_try_hook() { try_catch_line = sc_find_catch_line; }

// Each routine returns the evaluator's next mode. The keyword's entry must be on top of the stack
// with its operand, if any, below it, as the shared checks look for them there.
int sc_keyword(uint8_t code, ws* w) {
  switch (code) {
    case k_if: return sc_if(w);
    case k_while: return sc_while(w);
    case k_repeat: return sc_repeat(w);
    case k_select: return sc_select(w);
    case k_try: return sc_try(w);
    case k_catchif: return sc_catch(false, w);
    case k_catchall: return sc_catch(true, w);
    case k_else: return sc_else(w);
    case k_elseif: return sc_elseif(w);
    case k_andif: return sc_andif(w);
    case k_orif: return sc_orif(w);
    case k_case: return sc_case(w);
    case k_caselist: return sc_caselist(w);
    case k_endtry:
    case k_end:
    case k_endif:
    case k_endfor:
    case k_endwhile:
    case k_endrepeat:
    case k_endselect: return sc_end(w);
    case k_until: return sc_until(w);
    case k_leave: return leave_or_continue(true, w);
    case k_continue: return leave_or_continue(false, w);
    case k_in: return sc_in(w);
    case k_for: sc_error(w);  // :For without :In
    case k_goto: return sc_goto(w);
    case k_return: return sc_return(w);
    default: sup_syser("aplssyn", 14404, w);
  }
}

}  // namespace kova
