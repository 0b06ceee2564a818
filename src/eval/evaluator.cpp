// The line evaluator: classification tables, the reduction table and the
// mode loop.
#include "eval/evaluator.h"

#include <array>

#include "eval/apply.h"
#include "eval/assignment.h"
#include "eval/error_handler.h"
#include "core/errors.h"
#include "core/heap.h"
#include "eval/immediate.h"
#include "eval/line_end.h"
#include "eval/pending_reducers.h"
#include "core/runtime_helpers.h"
#include "eval/strands.h"
#include "core/symbol_table.h"
#include "core/system_variables.h"
#include "core/values.h"
#include "format/session_output.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";
constexpr int bad_mode_line = 2448;
constexpr int no_line_line = 2449;

constexpr uint16_t attn_per_statement = 1024;
constexpr uint8_t continuation_sel_asgn = 44;
constexpr uint8_t member_flag = 0x04;       // register flag: the name is a member of the current class
constexpr uint8_t line_traced = 0x10;       // token-line byte 1
constexpr uint8_t internal_cr = 13;

// ---------------------------------------------------------------------------
// Tables.

constexpr std::array<uint8_t, 128> make_optran() {
  std::array<uint8_t, 128> t{};
  auto set = [&t](int code, uint8_t c) { t[code / 2] = c; };
  set(183, cls::assign);
  for (int c = 97; c <= 113; c += 2) set(c, cls::control);
  for (int c = 195; c <= 205; c += 2) set(c, cls::control);
  for (int c = 225; c <= 247; c += 2) set(c, cls::control);
  set(187, cls::control);
  set(79, cls::rbracket);
  set(69, cls::rparen);
  set(121, cls::semicolon);
  for (int c : {53, 55, 95, 127}) set(c, cls::slash);
  set(93, cls::dot);
  for (int c : {3, 5, 7, 9, 11, 17, 21}) set(c, cls::constant);
  set(59, cls::sysvar);
  set(153, cls::sysvar);
  set(1, cls::start);
  set(117, cls::lparen);
  set(119, cls::lbracket);
  set(67, cls::each);
  for (int c : {13, 27, 57, 65, 115, 143, 145, 151, 193, 209, 213, 215, 217, 219, 221, 255}) set(c, cls::invalid);
  return t;
}

constexpr std::array<uint8_t, 128> make_stran() {
  std::array<uint8_t, 128> t{};
  constexpr uint8_t by_kind[17] = {13, 8, 8, 1, 1, 14, 13, 14, 128, 8, 21, 19, 19, 20, 20, 1, 1};
  for (int k = 0; k < 17; ++k) t[k] = by_kind[k];
  return t;
}

// Rows of the binding table, columns 0 to 23 (24 to 31 are 0).
constexpr uint8_t binding_rows[24][24] = {
    /* 0 */ {0, 2, 0, 0, 0, 0, 0, 6, 0, 9, 6, 0, 2, 2, 2, 0, 0, 0, 6, 6, 0, 0, 0, 0},
    /* 1 */ {4, 6, 0, 1, 0, 0, 0, 6, 4, 9, 7, 0, 6, 6, 6, 0, 0, 0, 6, 6, 0, 4, 0, 0},
    /* 2 */ {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 3 */ {0, 2, 0, 0, 0, 0, 0, 6, 0, 9, 6, 0, 2, 2, 2, 0, 0, 0, 6, 6, 0, 0, 0, 0},
    /* 4 */ {5, 5, 5, 0, 0, 0, 0, 8, 9, 9, 9, 0, 9, 9, 9, 0, 0, 0, 9, 9, 0, 5, 0, 0},
    /* 5 */ {9, 9, 0, 9, 0, 0, 0, 9, 9, 9, 9, 0, 9, 9, 9, 0, 0, 0, 9, 9, 0, 9, 0, 0},
    /* 6 */ {},
    /* 7 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 8 */ {0, 2, 0, 0, 0, 0, 0, 6, 0, 9, 6, 0, 2, 2, 2, 0, 0, 0, 6, 6, 0, 0, 0, 0},
    /* 9 */ {},
    /* 10 */ {},
    /* 11 */ {8, 8, 0, 0, 0, 0, 0, 0, 8, 9, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8},
    /* 12 */ {4, 6, 0, 4, 0, 0, 0, 6, 4, 9, 6, 0, 6, 6, 6, 0, 0, 0, 6, 6, 0, 4, 0, 0},
    /* 13 */ {4, 6, 0, 4, 0, 0, 0, 6, 4, 9, 6, 0, 6, 6, 6, 0, 0, 0, 6, 6, 0, 4, 0, 0},
    /* 14 */ {4, 6, 0, 4, 0, 0, 0, 6, 4, 9, 6, 0, 6, 6, 6, 0, 0, 0, 6, 6, 0, 4, 0, 0},
    /* 15 */ {},
    /* 16 */ {},
    /* 17 */ {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 18 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 19 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 20 */ {8, 8, 0, 0, 0, 0, 0, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0},
    /* 21 */ {0, 2, 0, 0, 0, 0, 0, 6, 0, 9, 6, 0, 2, 2, 2, 0, 0, 0, 6, 6, 0, 0, 0, 0},
    /* 22 */ {8, 0, 0, 0, 0, 0, 0, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0},
    /* 23 */ {},
};

// Reduction actions.
namespace act {
constexpr uint32_t MF = 0x0D06, DF = 0x0D07, EI = 0x0E01, AX = 0x0E02, IX = 0x0E03, UM = 0x0F0D,
                   UD = 0x0F0E, EA = 0x0F0F, PR = 0x0F10, PQ = 0x0F11, RD = 0x0F12, NN = 0x1200,
                   S4 = 0x1202, S2 = 0x1203, S1 = 0x1206, S3 = 0x1207, LA = 0x1229, NS = 0x122A,
                   DM = 0x122B, DD = 0x122C, AS = 0x122D, SH = 0x122E, PM = 0x122F, PD = 0x1230,
                   BR = 0x123B, DN = 0x123C;
}  // namespace act

// The reduction table written as mnemonics, one row per class of the top
// entry, one two-letter cell per class of the entry below it.
constexpr const char* syntab_rows[24] = {
    /* 0 */ ".. PM S1 S2 S2 S1 S1 RD .. AX PQ .. .. .. .. .. .. .. EA UM .. .. .. ..",
    /* 1 */ "LA NS .. S2 .. .. sh RD LA IX DN S2 .. .. .. .. .. .. S2 UM .. LA .. ..",
    /* 2 */ "S2 AS S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 .. S2 S2",
    /* 3 */ ".. BR S2 S2 S2 S2 S2 S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. ..",
    /* 4 */ "sh sh sh sh sh sh sh sh sh S2 sh sh .. .. .. .. .. .. sh sh sh sh sh ..",
    /* 5 */ "sh sh sh sh sh sh sh sh sh sh sh sh .. .. .. .. .. .. sh sh sh sh sh ..",
    /* 6 */ ".. sh S2 S2 sh sh sh S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. ..",
    /* 7 */ ".. sh S2 S2 S2 S2 S2 S2 .. AX PQ S2 .. .. .. .. .. .. EA UM .. .. .. ..",
    /* 8 */ ".. MF S3 S2 S4 S4 S4 RD .. AX PQ .. .. .. .. .. .. .. EA UM .. .. .. ..",
    /* 9 */ ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 10 */ ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 11 */ "PR PR S2 S2 S2 S2 S2 S2 PR S2 S2 S2 .. PR .. .. .. .. S2 PR PR PR .. PR",
    /* 12 */ ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 13 */ ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 14 */ ".. .. .. .. .. .. .. .. .. IX .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 15 */ ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 16 */ ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 17 */ ".. .. .. .. EI .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..",
    /* 18 */ ".. .. S2 S2 S2 S2 S2 S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. ..",
    /* 19 */ ".. .. S2 S2 S2 S2 S2 S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. ..",
    /* 20 */ "UD UD S2 S2 S2 S2 S2 S2 UD S2 S2 S2 .. .. .. .. .. .. S2 .. .. UD .. ..",
    /* 21 */ ".. DM S1 S2 S2 S1 S1 RD .. AX PQ .. .. .. .. .. .. .. EA UM .. .. .. ..",
    /* 22 */ "PD .. S1 S2 S2 S1 S1 PD DF .. S3 .. .. .. .. .. .. .. S4 .. .. DD .. ..",
    /* 23 */ ".. .. .. .. .. .. .. .. .. .. DN .. .. .. .. .. .. .. .. .. .. .. .. ..",
};

constexpr uint32_t action_of(char a, char b) {
  struct m { char a, b; uint32_t code; };
  constexpr m names[] = {
      {'M', 'F', act::MF}, {'D', 'F', act::DF}, {'E', 'I', act::EI}, {'A', 'X', act::AX},
      {'I', 'X', act::IX}, {'U', 'M', act::UM}, {'U', 'D', act::UD}, {'E', 'A', act::EA},
      {'P', 'R', act::PR}, {'P', 'Q', act::PQ}, {'R', 'D', act::RD}, {'.', '.', act::NN},
      {'S', '4', act::S4}, {'S', '2', act::S2}, {'S', '1', act::S1}, {'S', '3', act::S3},
      {'L', 'A', act::LA}, {'N', 'S', act::NS}, {'D', 'M', act::DM}, {'D', 'D', act::DD},
      {'A', 'S', act::AS}, {'s', 'h', act::SH}, {'P', 'M', act::PM}, {'P', 'D', act::PD},
      {'B', 'R', act::BR}, {'D', 'N', act::DN}};
  for (const m& n : names)
    if (n.a == a && n.b == b) return n.code;
  return 0;  // not an action: a flow error when met
}

constexpr std::array<std::array<uint32_t, 24>, 24> make_syntab() {
  std::array<std::array<uint32_t, 24>, 24> t{};
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c) t[r][c] = action_of(syntab_rows[r][3 * c], syntab_rows[r][3 * c + 1]);
  return t;
}
static_assert(make_syntab()[0][1] == act::PM && make_syntab()[22][0] == act::PD && make_syntab()[23][10] == act::DN);
static_assert(make_syntab()[2][21] == act::NN && make_syntab()[2][23] == act::S2);

constexpr std::array<std::array<uint8_t, 32>, 24> make_binding() {
  std::array<std::array<uint8_t, 32>, 24> t{};
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c) t[r][c] = binding_rows[r][c];
  return t;
}

// ---------------------------------------------------------------------------
// Small accessors.

inline uint8_t class_of(int8_t t) { return static_cast<uint8_t>(t) & 0x7f; }
inline uint8_t class_at(const ws* w, uint32_t off) { return *w->at(off) & 0x7f; }
inline uint8_t line_byte(const ws* w, uint32_t pos) { return *w->at(w->cur_line + pos); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Binding strength; classes beyond the table (control entries of operators)
// bind with nothing.
inline uint8_t bind(uint8_t left, uint8_t right) {
  return (left < cls::count && right < 32) ? _binding[left][right] : 0;
}

[[noreturn]] void undefined_name(ws* w) {
  w->et_major = 3;
  w->et_minor = 1;
  error(err::value, w);
}

// Shift, default case: push the register, read the next token.
int shift_default(ws* w) {
  uint32_t entry;
  xpushx(entry, w);
  get_token(w);
  return mode::reduce;
}

// Mode 10.
int shift_token(ws* w) {
  atntrp(w);
  w->attn_count = w->attn_reload;
  w->eval_flags &= static_cast<uint8_t>(~eval_nested_build);
  switch (class_of(w->result.tag)) {
    case cls::start:
      // Nothing lies left of a statement's start: a start that would be
      // shifted closes nothing (a ")" with no "(", say), and reading on
      // would walk into the statement before.
      synter_badline(w);
    case cls::constant: {
      const uint8_t top = class_at(w, w->sp);
      if (top == cls::assign) synter_badline(w);
      if (top == cls::index_list && !(get_qcs(w) & sysv::cs_index_constants) &&
          (w->result.value & 0xff) != tok::chars) {
        w->tok_index -= 1;
        ranker(w);
      }
      xconfx(w);
      return mode::statement_end;
    }
    case cls::resolve:
      if (line_byte(w, w->tok_ptr - 1) == tok::dot) return shift_default(w);
      if (class_at(w, w->sp) == cls::assign) return do_xasgn(w);
      w->this_aux = w->this_class;
      return xnilfn(w);
    case cls::sysvar: {
      if (class_at(w, w->sp) == cls::assign) {
        // The assignment leaves a name with a dot to its left alone (the
        // dot's reducers take it); so it is shifted, as a name is, and
        // not handed back to the assignment for ever.
        if (line_byte(w, w->tok_ptr - 1) == tok::dot) return shift_default(w);
        return do_xasgn(w);
      }
      if (class_at(w, w->sp) != cls::index_list || class_at(w, w->sp + 6) != cls::assign) return xsvref(w);
      // Indexed assignment into a system variable: only ⎕LX with a value,
      // and ⎕FC (given its default first when it has none).
      const uint32_t token = w->result.value & 0xffff;
      if (token == sysv::qlx && sysvar_word(w, sysv::qlx) != 0) return shift_default(w);
      if (token == sysv::qfc) {
        if (sysvar_word(w, sysv::qfc) == 0) set_qfc_default(w);
        return shift_default(w);
      }
      indxer(w);
    }
    case cls::user_monadic_op:
    case cls::user_dyadic_op: {
      const uint8_t below = class_at(w, w->sp + 6);
      if (class_at(w, w->sp) != cls::array ||
          !(below == cls::primitive || below == cls::named_fn || below == cls::derived))
        return shift_default(w);
      // The right operand is set apart in parentheses: the array moves one
      // slot down, a right-parenthesis marker takes its place, the operator
      // goes on top and a synthetic left parenthesis becomes the register.
      const uint32_t old = w->sp;
      uint32_t slot;
      push_fake(slot, w);
      const stack moved = read_entry(w, old);  // read after a possible collection
      write_entry(w, slot, moved);
      if (moved.tag < 0 && moved.value != 0) set_owner(w, moved.value, slot, owner::stack);
      write_entry(w, old, stack{tag::primer, 0, tag::right_paren});
      uint32_t entry;
      xpushx(entry, w);
      w->result = stack{static_cast<int8_t>(cls::lparen), 0, tok::lparen};
      return mode::reduce;
    }
    default:
      return shift_default(w);
  }
}

// Mode 9, both bindings 0 and the register a left parenthesis.
int close_parenthesis(uint8_t next, ws* w) {
  if (next != cls::rparen) {
    do_xbuild_nest(w);
    return mode::reduce;
  }
  const uint32_t marker = w->sp + 6;
  if (*w->at(marker + 2) == 0) synter_badline(w);  // the statement's bottom: an unmatched (
  if (*w->at(marker + 6) != static_cast<uint8_t>(tag::op_control)) {
    if (w->result.tag < 0) noncer_1(w);
    // A value in parentheses is one item to a value beside it: (1 2)(3 4)
    // has two items, where 1 2 3 4 has four.
    const uint32_t inside = popst(w);
    if (w->result.tag < 0 && inside != 0) *w->at(inside) &= static_cast<uint8_t>(~blk::strand_bit);
    w->sp += stack_entry_size;  // the right-parenthesis marker
    return mode::reduce;
  }
  // The parenthesis closes an operand run for an operator.
  const stack top = read_entry(w, w->sp);
  if (top.value == 0) valer(w);
  write_entry(w, marker, top);
  if (top.tag < 0) set_owner(w, top.value, marker, owner::stack);
  w->sp = marker;
  const uint32_t control = rd32(w->at(w->sp + 6 + 2));
  if (rd32(w->at(control + 2)) == continuation_sel_asgn) return sel_asgn_return(w);
  synter_badline(w);
}

// The follow-up of dot notation.
int dot_notation(ws* w) {
  const int m = do_dot_notation(w);
  if (m != mode::reduce) return m;
  if (class_at(w, w->sp) != cls::derived) return mode::reduce;
  if (class_at(w, w->sp + 6) == cls::array && class_at(w, w->sp + 12) == cls::rparen) return mode::reduce;
  // Give the current token back to be read again.
  switch (class_of(w->result.tag)) {
    case 1: case 8: case 13: case 14: case 19: case 20: case 21: case 23:
      w->tok_ptr += 2;
      w->tok_index -= 2;
      break;
    default:
      w->tok_ptr += 1;
      w->tok_index -= 1;
  }
  if (w->result.tag < 0) noncer_1(w);
  popst(w);
  return mode::reduce;
}

// A reduction by the table.
int reduce_by(uint8_t top, uint8_t next, ws* w) {
  const uint32_t a = (top < cls::count && next < cls::count) ? _syntab[top][next] : 0;
  switch (a) {
    case act::PM: return xmnop_common(0, w->sp, w);
    case act::PD: return xdyop_common(0, w->sp + 6, w);
    case act::LA: return do_xlarg(w);
    case act::SH: return mode::shift;
    case act::AS: return do_xasgn(w);
    case act::NS: return do_xnest(w);
    case act::DM: return do_xmn_derfn(w);
    case act::DD: return do_xdy_derfn(w);
    case act::MF: return do_xmnfn(w);
    case act::DF: return do_xdyfn(w);
    case act::EI: return do_xempty_index(w);
    case act::AX: return do_xaxis(w);
    case act::IX: return do_xindex(w);
    case act::UM: return do_xumnop(w);
    case act::UD: return do_xudyop(w);
    case act::EA: return do_xeach(w);
    case act::PR: return do_xprod(w);
    case act::PQ: return do_xprod_res(w);
    case act::RD: return do_xrdce(w);
    case act::BR: return do_xbrnch(w);
    case act::DN: return dot_notation(w);
    case act::NN: noncer_1(w);
    case act::S4: synter(w);
    case act::S2: synter_badline(w);
    case act::S1: synter_noarray(w);
    case act::S3: synter_class(w);
    default: _tmk_flow_error_trap(w);
  }
}

// Mode 9.
int reduce_decision(ws* w) {
  const uint8_t cur = class_of(w->result.tag);
  if (cur == cls::dot) return mode::shift;
  const uint8_t top = class_at(w, w->sp);
  const uint8_t next = class_at(w, w->sp + 6);
  if (top == next) {
    if (cur == cls::user_dyadic_op) return dyop_nasty(w);
    if (next == cls::array) {
      do_xnest(w);
      return mode::reduce;
    }
  }
  const uint8_t held = bind(top, next);
  const uint8_t pull = bind(cur, top);
  if (held > pull) return reduce_by(top, next, w);
  if (held < pull || held != 0) return mode::shift;
  if (cur == cls::lbracket) {
    do_xbuild_index(w);
    return mode::reduce;
  }
  if (cur == cls::lparen) return close_parenthesis(next, w);
  if (top == cls::assign) return reduce_by(cls::assign, next, w);
  if (cur == cls::start) return mode::unassigned;
  if (top == cls::start) synter_badline(w);
  return mode::shift;
}

// Mode 13.
int adopt_line(ws* w) {
  w->stmt_kind = 0;
  w->state |= st::evaluating;
  const uint32_t line = w->next_line;
  if (line == 0) sup_syser(unit, no_line_line, w);
  w->cur_line = line;
  w->next_line = 0;
  *w->at(line) = 0;
  wr32(w->at(line - 4), offsetof(ws, cur_line));
  w->tok_index = 0;
  const uint8_t* p = w->at(line);
  uint32_t length = rd16(p + 18);
  if (length == 65535) {
    length = le32(p + 20);
    w->stmt_kind = p[25];
  } else {
    w->stmt_kind = p[21];
  }
  w->tok_ptr = length + 18;
  w->state |= st::line_in_progress;
  uint32_t slot;
  push_fake(slot, w);
  write_entry(w, slot, _primer);
  return mode::first_token;
}

// Mode 14.
int first_token_of_statement(ws* w) {
  if (w->stmt_kind == tok::elseif || w->stmt_kind == tok::orif) {
    const int16_t index = static_cast<int16_t>(rd16(w->at(w->cur_line + 2)));
    if (index >= 0) {
      uint32_t record;
      if (w->line_no == 0) {
        record = offsetof(ws, local_data);
        *w->at(record) = 254;
      } else {
        record = sc_frame_record(index, w);
      }
      if (rd16(w->at(record)) == 0x30fe && rd32(w->at(record + 8)) != 0) {
        // The clause is already decided: the statement is not evaluated.
        uint32_t p = w->tok_ptr;
        while (line_byte(w, p - 1) != tok::start) p = skipsl(w->cur_line, p, w);
        w->tok_ptr = p - 1;
        w->result = stack{};
        if (w->stmt_kind == tok::elseif) return sc_elseif_redundant(w);
        w->stmt_kind = 0;
        clrstk(w);
        return mode::next_statement;
      }
    }
  }
  w->stmt_kind = 0;
  w->attn_count = w->attn_reload = attn_per_statement;
  get_token(w);
  return mode::statement_end;
}

// Mode 19.
int statement_end_test(ws* w) {
  if (class_of(w->result.tag) != cls::start) return mode::shift;
  if (!is_primer(0, w)) synter_badline(w);
  if (line_byte(w, 1) & line_traced) {
    tchdck(w);
    cdisp(internal_cr, w);
  }
  clrstk(w);
  return mode::next_statement;
}

// Mode 16.
int next_statement(ws* w) {
  uint32_t start, length, line;
  if (eolck(start, length, line, w)) return mode::end_of_line;
  w->tok_ptr = start + length;
  // The primer that clrstk popped is taken again.
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, _primer);
  return mode::first_token;
}

// Modes 0 and 1: a call of the function entry at `fn`.
int call_function(uint32_t fn, bool dyadic, ws* w) {
  atntrp(w);
  w->attn_count = w->attn_reload;
  const int8_t t = static_cast<int8_t>(*w->at(fn));
  if (t == tag::primitive) return dyadic ? xdyop_common(0, fn, w) : xmnop_common(0, fn, w);
  if (t == tag::named_function) {
    w->this_aux = w->this_class;
    return dyadic ? do_xdyfn(w) : do_xmnfn(w);
  }
  return dyadic ? do_xdy_derfn(w) : do_xmn_derfn(w);
}

}  // namespace

// ---------------------------------------------------------------------------

const std::array<uint8_t, 128> _optran = make_optran();
const std::array<uint8_t, 128> _stran = make_stran();
const std::array<std::array<uint8_t, 32>, 24> _binding = make_binding();
const std::array<std::array<uint32_t, 24>, 24> _syntab = make_syntab();

const stack _primer = {tag::primer, 0, 0};

void get_token(ws* w) {
  w->tok_index += 1;
  if (w->result.tag < 0) noncer_1(w);
  const uint8_t* line = w->at(w->cur_line);
  const uint32_t p = w->tok_ptr;
  const uint8_t code = line[p - 1];
  const uint32_t token = uint32_t{line[p - 2]} << 8 | code;
  uint8_t c;
  uint8_t flags = 0;
  if ((code & 1) == 0) {
    w->tok_ptr = p - 2;
    uint32_t kind = 255;
    if (w->this_class != 0) {
      uint32_t value;
      kind = find_current_class_member(static_cast<uint16_t>(token), value, w);
    }
    if (kind < 255) {
      flags = member_flag;
      c = _stran[kind & 0x7f];
    } else {
      c = _stran[sym_kind(w, symbol_entry(token, w)) & 0x7f];
    }
  } else {
    w->tok_ptr = p - 1;
    c = _optran[code >> 1];
  }
  if (c == cls::invalid) {
    w->result = stack{};
    synter_class(w);
  }
  // The register is written as the shift reads it: tag and flags as one
  // halfword, then the value word.
  uint8_t* r = w->at(wsl::result_slot);
  wr16(r, static_cast<uint16_t>(c | flags << 8));
  wr32(r + 2, token);
}

uint8_t xconfx(ws* w) {
  const uint8_t* line = w->at(w->cur_line);
  uint32_t p = w->tok_ptr;
  const uint8_t code = line[p];
  uint32_t count = 0;
  uint64_t size = 0;
  uint8_t type = ty::integer;
  uint16_t rank4 = 4;
  if (code != tok::zilde) {
    count = uint32_t{line[p - 2]} | uint32_t{line[p - 1]} << 8;
    p -= 2;
    if (count == 65535) {
      count = le32(line + p - 4);
      p -= 4;
    }
    if (code == tok::comment) {
      w->tok_ptr = p - count;
      get_token(w);
      return tok::comment;
    }
    switch (code) {
      case tok::booleans: size = 4 * ((uint64_t{count} + 31) / 32); type = ty::boolean; break;
      case tok::floats: size = 8 * uint64_t{count}; type = ty::floating; break;
      case tok::chars: case tok::dq_chars: size = count; type = ty::character; break;
      default: size = 4 * uint64_t{count}; break;
    }
    p -= static_cast<uint32_t>(size);
    if (count == 1) rank4 = 0;
  }
  w->tok_ptr = p;
  const uint64_t length = (size + rank4 + 15) & ~uint64_t{3};
  // The block is owned by the register; a collection here may move the line.
  const uint32_t b = heap_alloc(length, w);
  w->result = stack{tag::owned_array, 0, b};
  uint8_t* blk = w->at(b);
  if (type != ty::character && code != tok::zilde) blk[0] |= blk::strand_bit;
  set_arr_header(w, b, type, rank4);
  uint8_t* data = blk + arr::shape;
  if (rank4) {
    wr32(data, count);
    data += 4;
  }
  const uint8_t* src = w->at(w->cur_line) + p;
  switch (type) {
    case ty::character:
      std::memcpy(data, src, size);
      break;
    case ty::floating:
      for (uint32_t i = 0; i < count; ++i, src += 8, data += 8) {
        const uint64_t bits = uint64_t{be32(src)} << 32 | be32(src + 4);
        std::memcpy(data, &bits, 8);
      }
      break;
    default:
      for (uint64_t i = 0; i < size; i += 4) wr32(data + i, be32(src + i));
  }
  return type;
}

void xpushx(uint32_t& entry, ws* w) {
  const int8_t t = w->result.tag;
  if ((t == tag::named_array || t == tag::named_left) && !(w->result.flags & member_flag) &&
      (sym_kind(w, symbol_entry(w->result.value, w)) & 0x7f) == sym::no_value &&
      line_byte(w, w->tok_ptr - 1) != tok::dot)
    undefined_name(w);
  const uint32_t top = w->sp - stack_entry_size;
  if (static_cast<int64_t>(top) <= static_cast<int64_t>(w->heap_top) + stack_push_margin) {
    // Near the heap: the general push collects or gives WS FULL.
    uint32_t src = wsl::result_slot;
    pushst(src, entry, w);
  } else {
    const uint8_t* r = w->at(wsl::result_slot);
    const uint16_t head = rd16(r);
    const uint32_t value = rd32(r + 2);
    uint8_t* e = w->at(top);
    wr16(e, head);
    wr32(e + 2, value);
    if (t < 0 && value != 0) set_owner(w, value, top, owner::stack);
    w->sp = top;
    entry = top;
  }
  w->result.tag = static_cast<int8_t>(t & 0x7f);
}

uint32_t find_ws_entry(uint32_t entry, ws* w) {
  const stack e = read_entry(w, entry);
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    return e.value;
  }
  const uint16_t token = static_cast<uint16_t>(e.value);
  if (w->this_class != 0) {
    uint32_t value;
    const uint32_t kind = find_current_class_member(token, value, w);
    if (kind < 255) {
      if ((kind & 0x7f) == sym::no_value) undefined_name(w);
      return value;
    }
  }
  const uint32_t s = symbol_entry(token, w);
  if ((sym_kind(w, s) & 0x7f) == sym::no_value) undefined_name(w);
  return sym_value(w, s);
}

uint32_t symbol_entry(uint32_t token, ws* w) {
  const uint64_t e = sym::entry_of_token(token & 0xffff);
  if (e + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count) sup_syser(unit, 2450, w);
  return static_cast<uint32_t>(e);
}

int do_xlarg(ws* w) {
  uint8_t* t = w->at(w->sp);
  *t = static_cast<uint8_t>((*t & 0x80) + cls::left_arg);
  return mode::reduce;
}

int do_syntlp() { return mode::shift; }

void syntax(int m, ws* w) {
  for (;;) {
    switch (m) {
      case mode::reduce: m = reduce_decision(w); break;
      case mode::shift: m = shift_token(w); break;
      case mode::statement_end: m = statement_end_test(w); break;
      case mode::call_result: m = do_xmnopd(w); break;
      case mode::dyadic_call: m = call_function(w->sp + 6, true, w); break;
      case mode::monadic_call: m = call_function(w->sp, false, w); break;
      case mode::dyadic_primitive: m = xdyop_common(0, w->sp + 6, w); break;
      case mode::first_token: m = first_token_of_statement(w); break;
      case mode::next_statement: m = next_statement(w); break;
      case mode::unassigned: m = xrsltp(w); break;
      case mode::end_of_line: m = eol(w); break;
      case mode::new_line: m = adopt_line(w); break;
      case mode::next_fn_line: m = eolfnx(w); break;
      case mode::leave:
        w->state &= static_cast<uint16_t>(~st::evaluating);
        if (w->out_indent != 0) cdisp(internal_cr, w);
        return;
      default: sup_syser(unit, bad_mode_line, w);
    }
  }
}

}  // namespace kova
