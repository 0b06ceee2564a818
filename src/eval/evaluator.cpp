// The line evaluator: classification tables, the reduction table and the
// mode loop.
#include "eval/evaluator.h"
#include "eval/fast_statements.h"

#include <array>
#include <cstring>
#include <cstdio>

#include "eval/continuations.h"
#include "eval/apply.h"
#include "eval/assignment.h"
#include "eval/error_handler.h"
#include "core/attention.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "eval/line_end.h"
#include "eval/axis_operator.h"
#include "eval/branch.h"
#include "eval/control_structures.h"
#include "eval/layer_calls.h"
#include "eval/function_call.h"
#include "eval/index_list.h"
#include "eval/operator_framework.h"
#include "eval/selective_assignment.h"
#include "eval/system_variables.h"
#include "eval/user_operators.h"
#include "core/runtime_helpers.h"
#include "eval/strands.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "core/object_pool.h"
#include "format/session_output.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";
constexpr int bad_mode_line = 2448;
constexpr int no_line_line = 2449;

constexpr uint16_t attn_per_statement = 1024;
constexpr uint8_t internal_cr = 13;

// ---------------------------------------------------------------------------
// Tables.

// Class of every one-byte token: the keywords are control tokens, the
// tokens of the list have their own class, and every other code (the
// primitives among them) is of the primitive class.
constexpr std::array<uint8_t, 128> make_optran() {
  std::array<uint8_t, 128> t{};
  for (uint32_t k = 0; k < keyword_count; ++k) t[tok::of(keyword_code(k)) / 2] = cls::control;
#define KOVA_TOKEN(name, code, syntax) t[tok::name / 2] = cls::syntax;
#include "core/primitives.def"
  return t;
}

// Class of a name token by the kind of its symbol.
constexpr std::array<uint8_t, 128> make_stran() {
  std::array<uint8_t, 128> t{};
#define KOVA_SYMBOL_KIND(name, kind, syntax) t[sym::name] = cls::syntax;
#include "core/symbol_kinds.def"
  return t;
}

// A row of a table indexed [class][class]: the class of the row, then one
// cell per class of the column, in class order:
//   primitive array assign control rbracket rparen semicolon slash named_fn
//   index_list bound_dot dot constant resolve sysvar start lparen lbracket
//   each user_monadic_op user_dyadic_op derived left_arg reserved
struct class_row {
  uint8_t row;
  const char* cells;
};

// Binding strengths, one digit a cell ([left class][right class]).
constexpr class_row binding_rows[cls::count] = {
    {cls::primitive,       "0 2 0 0 0 0 0 6 0 9 6 0 2 2 2 0 0 0 6 6 0 0 0 0"},
    {cls::array,           "4 6 0 1 0 0 0 6 4 9 7 0 6 6 6 0 0 0 6 6 0 4 0 0"},
    {cls::assign,          "0 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::control,         "0 2 0 0 0 0 0 6 0 9 6 0 2 2 2 0 0 0 6 6 0 0 0 0"},
    {cls::rbracket,        "5 5 5 0 0 0 0 8 9 9 9 0 9 9 9 0 0 0 9 9 0 5 0 0"},
    {cls::rparen,          "9 9 0 9 0 0 0 9 9 9 9 0 9 9 9 0 0 0 9 9 0 9 0 0"},
    {cls::semicolon,       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::slash,           "0 0 0 0 0 0 0 0 0 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::named_fn,        "0 2 0 0 0 0 0 6 0 9 6 0 2 2 2 0 0 0 6 6 0 0 0 0"},
    {cls::index_list,      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::bound_dot,       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::dot,             "8 8 0 0 0 0 0 0 8 9 0 0 0 8 0 0 0 0 0 0 0 8 0 8"},
    {cls::constant,        "4 6 0 4 0 0 0 6 4 9 6 0 6 6 6 0 0 0 6 6 0 4 0 0"},
    {cls::resolve,         "4 6 0 4 0 0 0 6 4 9 6 0 6 6 6 0 0 0 6 6 0 4 0 0"},
    {cls::sysvar,          "4 6 0 4 0 0 0 6 4 9 6 0 6 6 6 0 0 0 6 6 0 4 0 0"},
    {cls::start,           "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::lparen,          "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::lbracket,        "0 0 0 0 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::each,            "0 0 0 0 0 0 0 0 0 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::user_monadic_op, "0 0 0 0 0 0 0 0 0 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {cls::user_dyadic_op,  "8 8 0 0 0 0 0 0 8 9 0 0 0 0 0 0 0 0 0 0 0 8 0 0"},
    {cls::derived,         "0 2 0 0 0 0 0 6 0 9 6 0 2 2 2 0 0 0 6 6 0 0 0 0"},
    {cls::left_arg,        "8 0 0 0 0 0 0 0 8 9 0 0 0 0 0 0 0 0 0 0 0 8 0 0"},
    {cls::reserved,        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
};

// The reduction table written as two-letter mnemonics ([class of the top
// entry][class of the entry below it]).
constexpr class_row syntab_rows[cls::count] = {
    {cls::primitive,       ".. PM S1 S2 S2 S1 S1 RD .. AX PQ .. .. .. .. .. .. .. EA UM .. .. .. .."},
    {cls::array,           "LA NS .. S2 .. .. sh RD LA IX DN S2 .. .. .. .. .. .. S2 UM .. LA .. .."},
    {cls::assign,          "S2 AS S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 S2 .. S2 S2"},
    {cls::control,         ".. BR S2 S2 S2 S2 S2 S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. .."},
    {cls::rbracket,        "sh sh sh sh sh sh sh sh sh S2 sh sh .. .. .. .. .. .. sh sh sh sh sh .."},
    {cls::rparen,          "sh sh sh sh sh sh sh sh sh sh sh sh .. .. .. .. .. .. sh sh sh sh sh .."},
    {cls::semicolon,       ".. sh S2 S2 sh sh sh S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. .."},
    {cls::slash,           ".. sh S2 S2 S2 S2 S2 S2 .. AX PQ S2 .. .. .. .. .. .. EA UM .. .. .. .."},
    {cls::named_fn,        ".. MF S3 S2 S4 S4 S4 RD .. AX PQ .. .. .. .. .. .. .. EA UM .. .. .. .."},
    {cls::index_list,      ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::bound_dot,       ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::dot,             "PR PR S2 S2 S2 S2 S2 S2 PR S2 S2 S2 .. PR .. .. .. .. S2 PR PR PR .. PR"},
    {cls::constant,        ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::resolve,         ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::sysvar,          ".. .. .. .. .. .. .. .. .. IX .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::start,           ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::lparen,          ".. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::lbracket,        ".. .. .. .. EI .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .. .."},
    {cls::each,            ".. .. S2 S2 S2 S2 S2 S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. .."},
    {cls::user_monadic_op, ".. .. S2 S2 S2 S2 S2 S2 .. S2 S2 S2 .. .. .. .. .. .. S2 .. .. .. .. .."},
    {cls::user_dyadic_op,  "UD UD S2 S2 S2 S2 S2 S2 UD S2 S2 S2 .. .. .. .. .. .. S2 .. .. UD .. .."},
    {cls::derived,         ".. DM S1 S2 S2 S1 S1 RD .. AX PQ .. .. .. .. .. .. .. EA UM .. .. .. .."},
    {cls::left_arg,        "PD .. S1 S2 S2 S1 S1 PD DF .. S3 .. .. .. .. .. .. .. S4 .. .. DD .. .."},
    {cls::reserved,        ".. .. .. .. .. .. .. .. .. .. DN .. .. .. .. .. .. .. .. .. .. .. .. .."},
};

constexpr bool rows_in_class_order(const class_row (&rows)[cls::count]) {
  for (uint32_t r = 0; r < cls::count; ++r)
    if (rows[r].row != r) return false;
  return true;
}
static_assert(rows_in_class_order(binding_rows) && rows_in_class_order(syntab_rows));

// The reduction an action mnemonic stands for.
constexpr uint32_t action_of(char a, char b) {
  struct m { char a, b; uint32_t code; };
  constexpr m names[] = {
      {'M', 'F', hid::do_xmnfn},        {'D', 'F', hid::do_xdyfn},      {'E', 'I', hid::do_xempty_index},
      {'A', 'X', hid::do_xaxis},        {'I', 'X', hid::do_xindex},     {'U', 'M', hid::do_xumnop},
      {'U', 'D', hid::do_xudyop},       {'E', 'A', hid::do_xeach},      {'P', 'R', hid::do_xprod},
      {'P', 'Q', hid::do_xprod_res},    {'R', 'D', hid::do_xrdce},      {'.', '.', hid::nonce},
      {'S', '4', hid::synter},          {'S', '2', hid::synter_badline}, {'S', '1', hid::synter_noarray},
      {'S', '3', hid::synter_class},    {'L', 'A', hid::do_xlarg},      {'N', 'S', hid::do_xnest},
      {'D', 'M', hid::do_xmn_derfn},    {'D', 'D', hid::do_xdy_derfn},  {'A', 'S', hid::do_xasgn},
      {'s', 'h', hid::do_syntlp},       {'P', 'M', hid::xmnop_common},  {'P', 'D', hid::xdyop_common},
      {'B', 'R', hid::do_xbrnch},       {'D', 'N', hid::do_dot_notation}};
  for (const m& n : names)
    if (n.a == a && n.b == b) return n.code;
  return 0;  // not an action: a flow error when met
}

constexpr std::array<std::array<uint32_t, 24>, 24> make_syntab() {
  std::array<std::array<uint32_t, 24>, 24> t{};
  for (uint32_t r = 0; r < cls::count; ++r)
    for (uint32_t c = 0; c < cls::count; ++c) t[r][c] = action_of(syntab_rows[r].cells[3 * c], syntab_rows[r].cells[3 * c + 1]);
  return t;
}
static_assert(make_syntab()[cls::primitive][cls::array] == hid::xmnop_common &&
              make_syntab()[cls::left_arg][cls::primitive] == hid::xdyop_common &&
              make_syntab()[cls::reserved][cls::bound_dot] == hid::do_dot_notation);
static_assert(make_syntab()[cls::assign][cls::derived] == hid::nonce &&
              make_syntab()[cls::assign][cls::reserved] == hid::synter_badline);

constexpr std::array<std::array<uint8_t, 32>, 24> make_binding() {
  std::array<std::array<uint8_t, 32>, 24> t{};
  for (uint32_t r = 0; r < cls::count; ++r)
    for (uint32_t c = 0; c < cls::count; ++c) t[r][c] = static_cast<uint8_t>(binding_rows[r].cells[2 * c] - '0');
  return t;
}

// ---------------------------------------------------------------------------
// Small accessors.

inline uint8_t class_of(int8_t t) { return static_cast<uint8_t>(t) & 0x7f; }
inline uint8_t class_at(const ws* w, uint32_t off) { return *w->at(off) & 0x7f; }
inline uint8_t line_byte(const ws* w, uint32_t pos) { return *w->at(w->cur_line + pos); }

// Binding strengths over every class a tag's low seven bits can give: the
// classes beyond the table (control entries of operators) bind with nothing.
struct full_binding {
  uint8_t cell[128][128];
};
constexpr full_binding make_full_binding() {
  full_binding t{};
  for (uint32_t r = 0; r < cls::count; ++r)
    for (uint32_t c = 0; c < cls::count; ++c) t.cell[r][c] = static_cast<uint8_t>(binding_rows[r].cells[2 * c] - '0');
  return t;
}
constexpr full_binding binding_by_class = make_full_binding();

// Binding strength of two classes (each below 128).
inline uint8_t bind(uint8_t left, uint8_t right) { return binding_by_class.cell[left & 0x7f][right & 0x7f]; }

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
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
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
    if (w->result.tag < 0) noncer(w);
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
  if (rd32(w->at(control + 2)) == opk::selective_assignment) return sel_asgn_return(w);
  synter_badline(w);
}

}  // namespace

void give_token_back(ws* w) {
  switch (class_of(w->result.tag)) {
    case cls::array: case cls::named_fn: case cls::resolve: case cls::sysvar: case cls::user_monadic_op:
    case cls::user_dyadic_op: case cls::derived: case cls::reserved:  // the classes of name tokens
      w->tok_ptr += 2;
      w->tok_index -= 2;
      break;
    default:
      w->tok_ptr += 1;
      w->tok_index -= 1;
  }
  if (w->result.tag < 0) noncer(w);
}

namespace {

// The follow-up of dot notation.
int dot_notation(ws* w) {
  const int m = object_layer.dot_notation(w);
  if (m != mode::reduce) return m;
  if (class_at(w, w->sp) != cls::derived) return mode::reduce;
  if (class_at(w, w->sp + 6) == cls::array && class_at(w, w->sp + 12) == cls::rparen) return mode::reduce;
  give_token_back(w);
  popst(w);
  return mode::reduce;
}

// A reduction by the table.
int reduce_by(uint8_t top, uint8_t next, ws* w) {
  const uint32_t a = (top < cls::count && next < cls::count) ? _syntab[top][next] : 0;
  switch (a) {
    case hid::xmnop_common: return do_xmnop(w);
    case hid::xdyop_common: return do_xdyop(w);
    case hid::do_xlarg: return do_xlarg(w);
    case hid::do_syntlp: return do_syntlp();
    case hid::do_xasgn: return do_xasgn(w);
    case hid::do_xnest: return do_xnest(w);
    case hid::do_xmn_derfn: return do_xmn_derfn(w);
    case hid::do_xdy_derfn: return do_xdy_derfn(w);
    case hid::do_xmnfn: return do_xmnfn(w);
    case hid::do_xdyfn: return do_xdyfn(w);
    case hid::do_xempty_index: return do_xempty_index(w);
    case hid::do_xaxis: return do_xaxis(w);
    case hid::do_xindex: return do_xindex(w);
    case hid::do_xumnop: return do_xumnop(w);
    case hid::do_xudyop: return do_xudyop(w);
    case hid::do_xeach: return operator_layer.bind_each(w);
    case hid::do_xprod: return operator_layer.bind_outer_product(w);
    case hid::do_xprod_res: return operator_layer.outer_product_result(w);
    case hid::do_xrdce: return do_xrdce(w);
    case hid::do_xbrnch: return do_xbrnch(w);
    case hid::do_dot_notation: return dot_notation(w);
    case hid::nonce: noncer(w);
    case hid::synter: synter(w);
    case hid::synter_badline: synter_badline(w);
    case hid::synter_noarray: synter_noarray(w);
    case hid::synter_class: synter_class(w);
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
    length = rd_le32(p + 20);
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
  if (const int m = run_fast_statement(w); m >= 0) return m;
  get_token(w);
  return mode::statement_end;
}

// Mode 19.
int statement_end_test(ws* w) {
  if (class_of(w->result.tag) != cls::start) return mode::shift;
  if (!is_primer(0, w)) synter_badline(w);
  if (line_byte(w, 1) & dfn::trace_mark) {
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

namespace {

// The kind of `token` as a member of the current class, 255 when it is
// none. Out of line, as are the other steps below that take the address of
// a local: the common paths then keep everything in registers.
[[gnu::noinline]] uint32_t member_kind(uint16_t token, ws* w) {
  uint32_t value;
  return object_layer.find_current_class_member(token, value, w);
}

// The push of the register when it comes near the heap: the general push
// collects or gives WS FULL.
[[gnu::noinline]] uint32_t push_register_near_heap(ws* w) {
  uint32_t src = wsl::result_slot, entry;
  pushst(src, entry, w);
  return entry;
}

// The value of the current object's member `token`, or `found` false.
[[gnu::noinline]] uint32_t member_value(uint16_t token, bool& found, ws* w) {
  uint32_t value;
  const uint32_t kind = object_layer.find_current_class_member(token, value, w);
  found = kind < 255;
  if (found && (kind & 0x7f) == sym::no_value) undefined_name(w);
  return value;
}

}  // namespace

void get_token(ws* w) {
  w->tok_index += 1;
  if (w->result.tag < 0) noncer(w);
  const uint8_t* line = w->at(w->cur_line);
  const uint32_t p = w->tok_ptr;
  const uint8_t code = line[p - 1];
  const uint32_t token = uint32_t{line[p - 2]} << 8 | code;
  uint8_t c;
  uint8_t flags = 0;
  if ((code & 1) == 0) {
    w->tok_ptr = p - 2;
    const uint32_t kind = w->this_class != 0 ? member_kind(static_cast<uint16_t>(token), w) : 255;
    if (kind < 255) {
      flags = seb::member;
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

void fill_constant_block(uint8_t* blk, uint8_t code, const constant_block& c, uint32_t count, const uint8_t* src) {
  if (c.type != ty::character && code != tok::zilde) blk[0] |= blk::strand_bit;
  blk[arr::type] = c.type;
  blk[arr::type + 1] = 0;
  wr16(blk + arr::rank4, c.rank4);
  uint8_t* data = blk + arr::shape;
  if (c.rank4) {
    wr32(data, count);
    data += 4;
  }
  switch (c.type) {
    case ty::character:
      std::memcpy(data, src, c.size);
      break;
    case ty::floating:
      for (uint32_t i = 0; i < count; ++i, src += 8, data += 8) {
        const uint64_t bits = uint64_t{rd_be32(src)} << 32 | rd_be32(src + 4);
        std::memcpy(data, &bits, 8);
      }
      break;
    default:
      for (uint64_t i = 0; i < c.size; i += 4) wr32(data + i, rd_be32(src + i));
  }
}

uint8_t xconfx(ws* w) {
  const uint8_t* line = w->at(w->cur_line);
  uint32_t p = w->tok_ptr;
  const uint8_t code = line[p];
  uint32_t count = 0;
  if (code != tok::zilde) {
    count = uint32_t{line[p - 2]} | uint32_t{line[p - 1]} << 8;
    p -= 2;
    if (count == 65535) {
      count = rd_le32(line + p - 4);
      p -= 4;
    }
    if (code == tok::comment) {
      w->tok_ptr = p - count;
      get_token(w);
      return tok::comment;
    }
  }
  const constant_block c = constant_block_of(code, count);
  p -= static_cast<uint32_t>(c.size);
  w->tok_ptr = p;
  // The block is owned by the register; a collection here may move the line.
  const uint32_t b = heap_alloc_reuse(c.length, w);
  w->result = stack{tag::owned_array, 0, b};
  fill_constant_block(w->at(b), code, c, count, w->at(w->cur_line) + p);
  return c.type;
}

namespace {

// A property of the current object goes on the stack as a copy of its
// value: the record that holds it may move while the value is in use.
[[gnu::noinline, gnu::cold]] void push_member_copy(uint32_t entry, ws* w) {
  const uint32_t value = find_ws_entry(entry, w);
  const uint64_t length = blk_length(w, value);
  const uint32_t collections = context_of(w).collections;
  const uint32_t b = heap_alloc_reuse(length, w);
  // Only a collection moves the value.
  const uint32_t from = context_of(w).collections == collections ? value : find_ws_entry(entry, w);
  std::memcpy(w->at(b + 8), w->at(from + 8), length - 8);
  *w->at(b) &= static_cast<uint8_t>(~blk::strand_bit);
  const uint8_t keep = static_cast<uint8_t>(*w->at(entry + 1) & ~seb::member);
  write_entry(w, entry, stack{tag::owned_array, keep, b});
  set_owner(w, b, entry, owner::stack);
  const uint8_t type = arr_type(w, b);
  if (type == ty::object_ref || type == ty::nested) inc_array_reference_counts(b, w);
}

// A name of an array in the register, not a member: VALUE ERROR when it has
// no value (unless a dot follows it).
inline void check_named_value(ws* w) {
  if ((sym_kind(w, symbol_entry(w->result.value, w)) & 0x7f) == sym::no_value &&
      line_byte(w, w->tok_ptr - 1) != tok::dot)
    undefined_name(w);
}

}  // namespace

void xpushx(uint32_t& entry, ws* w) {
  const int8_t t = w->result.tag;
  const uint8_t flags = w->result.flags;
  if ((t == tag::named_array || t == tag::named_left) && !(flags & seb::member)) check_named_value(w);
  const uint32_t top = w->sp - stack_entry_size;
  if (static_cast<int64_t>(top) <= static_cast<int64_t>(w->heap_top) + stack_push_margin) [[unlikely]] {
    entry = push_register_near_heap(w);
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
  if (t == tag::named_array && (flags & seb::member) && line_byte(w, w->tok_ptr - 1) != tok::dot) [[unlikely]]
    push_member_copy(entry, w);
}

uint32_t find_ws_entry(uint32_t entry, ws* w) {
  const stack e = read_entry(w, entry);
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    return e.value;
  }
  const uint16_t token = static_cast<uint16_t>(e.value);
  if (w->this_class != 0) {
    bool found;
    const uint32_t value = member_value(token, found, w);
    if (found) return value;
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
      case mode::dyadic_primitive: m = do_xdyop(w); break;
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

void run_line(int m, ws* w) {
  while (m != mode::leave) {
    try {
      syntax(m, w);
      return;
    } catch (const resume_signal& r) {
      m = r.mode;
    } catch (const apl_error& e) {
      m = handle_error(e, w);
    }
  }
}

}  // namespace kova
