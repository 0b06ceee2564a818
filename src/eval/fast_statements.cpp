#include "eval/fast_statements.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/attention.h"
#include "core/byte_order.h"
#include "core/defined_function.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/object_pool.h"
#include "core/primitive_flags.h"
#include "core/symbol_table.h"
#include "core/token_walk.h"
#include "core/values.h"
#include "eval/assignment.h"
#include "eval/layer_calls.h"
#include "eval/control_structures.h"
#include "eval/evaluator.h"
#include "eval/function_call.h"
#include "eval/line_end.h"
#include "eval/state_indicator.h"

namespace kova {

namespace {

// A step of a statement's program: push a name's value or a constant,
// apply a dyadic scalar function to the two values on top (left on top), or
// compress the value below by the one on top.
enum class step : uint8_t { name, constant, apply, compress };

struct op {
  step kind;
  uint8_t type;    // a constant's type
  uint16_t token;  // a name's token, a function's character code
  union {
    int32_t i;
    double d;
    struct {
      uint32_t count;
      uint32_t length;  // of its block
    } k;                // a system call's constant
  };
};

constexpr uint32_t max_bytes = 48;  // tokens kept of a statement
constexpr uint32_t max_ops = 15;
constexpr uint32_t max_depth = 8;   // values waiting at once
constexpr uint32_t slots = 64;
constexpr uint32_t max_image = 256;  // bytes of a system call's arguments

// What a statement is: not yet read, none of the shapes below, name←value,
// →value, a keyword that takes a condition (:If :While :Until) and its
// value, name←F value / name←value F value with a defined F, or a system
// function of constants, its result given to what lies left of it.
enum : uint8_t { empty, plain, assignment, branch, keyword, call, system_call };
// Shapes of the steps that run without their loop.
enum : uint8_t { any_shape, pair_shape, compressed_pair_shape };

struct form {
  uint8_t state = empty;
  uint8_t length = 0;          // bytes from the start code to the statement's end
  uint8_t count = 0;           // steps
  uint16_t target = 0;         // the assigned name's token, or the keyword's token
  uint16_t tokens = 0;         // tokens before the start code, which the evaluator's path counts
  uint16_t fn = 0;             // a call's function token
  uint8_t valence = 0;         // a call's arguments: the right one's steps come first
  uint8_t shape = 0;           // of the steps: any, A f B, or (A f B)/C (C, B, A, f, compress)
  uint8_t right_count = 0;     // a system call's constants of its right argument (its first steps)
  uint16_t right_length = 0, left_length = 0;  // and the blocks of its arguments
  uint8_t bytes[max_bytes + 8];  // a word of room past the last byte
  op ops[max_ops];
  // A system call's arguments as the shifts make them, the right one's block
  // first: each from its length on, its flag byte holding only the open
  // strand's mark.
  uint8_t image[max_image];
};

// A stored line made directly during the current run of a function's
// lines by the line ends: its form's slot, as it was then.
struct known_line {
  uint32_t line = 0, run = 0;
  uint32_t changes = 0;  // the workspace's definition changes then (a collection moves lines)
  uint16_t slot = 0, version = 0;
  // The line its branch last went to in this run, by number and stored.
  int32_t jump_number = 0;
  uint32_t jump_line = 0;
};

struct statement_forms : layer_state {
  static constexpr uint32_t known_lines = 16;
  bool off = false;
  uint32_t run = 1;  // runs of lines so far
  known_line known[known_lines];
  uint16_t version[slots] = {};  // of each slot's form, counted up as it is read anew
  bool skip_next = false;  // the copy of a line just found plain comes next
  uint64_t runs = 0;
  form forms[slots];
};

[[gnu::noinline, gnu::cold]] statement_forms& make_forms(std::unique_ptr<layer_state>& s) {
  s = std::make_unique<statement_forms>();
  return static_cast<statement_forms&>(*s);
}

inline statement_forms& forms_of(ws* w) {
  auto& s = context_of(w).statements;
  return s ? static_cast<statement_forms&>(*s) : make_forms(s);
}

constexpr bool is_comparison(uint32_t c) {
  return c == ch::less || c == ch::not_greater || c == ch::equal || c == ch::not_less || c == ch::greater ||
         c == ch::not_equal;
}

// The functions made here: those the evaluator's scalar pair makes.
bool is_pair_function(uint32_t c) {
  const uint32_t flags = _opflg[c];
  if (!(flags & opf::scalar_dyadic) || !(flags & opf::dyadic)) return false;
  return ((c == ch::plus || c == ch::bar || c == ch::times) && !(flags & (opf::boolean_result | opf::float_result))) ||
         is_comparison(c);
}

// Reads a statement's tokens right to left into a program.
struct reader {
  const uint8_t* line;
  int64_t start;  // the start code
  int64_t p;      // the next token's last byte
  form& f;
  uint32_t tokens = 0;

  bool emit(const op& o) {
    if (f.count == max_ops) return false;
    f.ops[f.count++] = o;
    return true;
  }
  // The code of the next token, 0 at the start code.
  uint8_t peek() const { return p <= start ? 0 : line[p]; }

  bool operand(uint32_t& depth) {
    if (p <= start) return false;
    const uint8_t code = line[p];
    ++tokens;
    if ((code & 1) == 0) {
      if (p - 1 <= start) return false;
      op o{};
      o.kind = step::name;
      o.token = static_cast<uint16_t>(uint32_t{line[p - 1]} << 8 | code);
      p -= 2;
      if (++depth > max_depth) return false;
      return emit(o);
    }
    if (code == tok::booleans || code == tok::integers || code == tok::floats) {
      if (p - 2 <= start) return false;
      const uint32_t n = uint32_t{line[p - 2]} | uint32_t{line[p - 1]} << 8;
      if (n != 1) return false;
      const int64_t bytes = code == tok::floats ? 8 : 4;
      const int64_t data = p - 2 - bytes;
      if (data <= start) return false;
      op o{};
      o.kind = step::constant;
      const uint8_t* d = line + data;
      if (code == tok::floats) {
        const uint64_t bits = uint64_t{rd_be32(d)} << 32 | rd_be32(d + 4);
        std::memcpy(&o.d, &bits, 8);
        o.type = ty::floating;
      } else if (code == tok::integers) {
        o.i = static_cast<int32_t>(rd_be32(d));
        o.type = ty::integer;
      } else {
        o.i = static_cast<int32_t>(rd_be32(d) >> 31);
        o.type = ty::boolean;
      }
      p = data - 1;
      if (++depth > max_depth) return false;
      return emit(o);
    }
    if (code == tok::rparen) {
      --p;
      if (!expression(depth)) return false;
      if (peek() != tok::lparen) return false;
      ++tokens;
      --p;
      return true;
    }
    return false;
  }

  // ←name, the assignment's target.
  bool target() {
    if (peek() != tok::assign) return false;
    --p;
    if (p - 1 <= start || (line[p] & 1) != 0) return false;
    f.target = static_cast<uint16_t>(uint32_t{line[p - 1]} << 8 | line[p]);
    p -= 2;
    tokens += 2;
    return true;
  }

  // value (function value)…, rightmost first.
  bool expression(uint32_t& depth) {
    if (!operand(depth)) return false;
    for (;;) {
      const uint8_t code = peek();
      if ((code & 1) == 0 || tokwalk::is_constant_code(code) || code == tok::start) return true;
      const uint32_t c = (code >> 1) & 127;
      if (code == tok::slash) {
        // B/V, the compress of the branch idiom →(C)/L.
        ++tokens;
        --p;
        if (!operand(depth)) return false;
        op o{};
        o.kind = step::compress;
        if (!emit(o)) return false;
        --depth;
        continue;
      }
      if (_optran[c] != cls::primitive || !is_pair_function(c)) return true;
      ++tokens;
      --p;
      if (!operand(depth)) return false;
      op o{};
      o.kind = step::apply;
      o.token = static_cast<uint16_t>(c);
      if (!emit(o)) return false;
      --depth;
    }
  }
};

// A constant token of text or numbers whose last byte is at `p` of the
// line `l`, read into `o` (the code's place from `start`, the code and the
// count); `p` moves to the token before it.
bool read_constant(const uint8_t* l, int64_t start, int64_t& p, op& o) {
  const uint8_t code = l[p];
  if (code != tok::chars && code != tok::dq_chars && code != tok::booleans && code != tok::integers &&
      code != tok::floats)
    return false;
  if (p - 2 <= start) return false;
  const uint32_t n = rd_le16(l + p - 2);
  if (n == tokwalk::long_segment) return false;
  const int64_t next = p - 2 - static_cast<int64_t>(tokwalk::constant_data_bytes(code, n)) - 1;
  if (next < start) return false;
  o = op{};
  o.kind = step::constant;
  o.type = code;
  o.token = static_cast<uint16_t>(p - start);
  o.k.count = n;
  o.k.length = static_cast<uint32_t>(constant_block_of(code, n).length);
  p = next;
  return true;
}

// An argument of constants side by side, rightmost first, from `p`: one
// constant, or texts of other than one character each, which the strand
// makes the items of a nested vector. False where it is neither.
bool read_constants(const uint8_t* l, int64_t start, int64_t& p, form& f, uint8_t& n) {
  n = 0;
  while (p > start && tokwalk::is_constant_code(l[p])) {
    if (f.count == max_ops || !read_constant(l, start, p, f.ops[f.count])) return false;
    ++f.count;
    ++n;
  }
  if (n < 2) return true;
  for (uint32_t i = f.count - n; i < f.count; ++i) {
    const op& o = f.ops[i];
    if ((o.type != tok::chars && o.type != tok::dq_chars) || o.k.count == 1) return false;
  }
  return true;
}

// The block of the argument of the `n` constants from step `first` of `f`
// at `b` (zeroed), from the statement at `statement`: one constant's, or the
// nested vector of the strand of texts, its items leftmost first (the steps
// are rightmost first), each a copy of its constant's block with a flag
// word of 0 behind the table of their places, and open.
void write_argument(const form& f, uint32_t first, uint32_t n, const uint8_t* statement, uint8_t* b) {
  auto constant = [&](const op& o, uint8_t* at) {
    const constant_block c = constant_block_of(o.type, o.k.count);
    wr32(at + 4, o.k.length);
    fill_constant_block(at, o.type, c, o.k.count, statement + o.token - 2 - c.size);
  };
  if (n == 1) {
    constant(f.ops[first], b);
    return;
  }
  uint32_t at = 16 + 4 * n;
  for (uint32_t k = 0; k < n; ++k) {
    const op& o = f.ops[first + n - 1 - k];
    wr32(b + 16 + 4 * k, at);
    constant(o, b + at);
    at += o.k.length;
  }
  b[0] = blk::strand_bit;
  wr32(b + 4, at);
  b[arr::type] = ty::nested;
  wr16(b + arr::rank4, 4);
  wr32(b + arr::shape, n);
}

// [anything ←] [constants] F constants, with F a name: a call of a system
// function whose arguments are constants. Its steps are the constants (the
// right argument's first), `fn` the name, `target` the place of the start
// code or the ← from `start`. False, with `f` as it was, for any other.
bool read_system_call(const uint8_t* l, int64_t start, int64_t end, form& f) {
  form q = f;
  int64_t p = end - 1;
  uint8_t right = 0, left = 0;
  if (!read_constants(l, start, p, q, right) || right == 0) return false;
  if (p - 1 <= start || (l[p] & 1) != 0) return false;
  q.fn = static_cast<uint16_t>(uint32_t{l[p - 1]} << 8 | l[p]);
  p -= 2;
  if (!read_constants(l, start, p, q, left)) return false;
  if (p != start && l[p] != tok::assign) return false;
  q.target = static_cast<uint16_t>(p - start);
  q.right_count = right;
  // The blocks: one constant's, or the strand's table of places and items.
  auto length = [&](uint32_t first, uint32_t n) {
    if (n == 1) return q.ops[first].k.length;
    uint32_t bytes = 16 + 4 * n;
    for (uint32_t i = first; i < first + n; ++i) bytes += q.ops[i].k.length;
    return bytes;
  };
  const uint32_t right_length = length(0, right), left_length = left != 0 ? length(right, left) : 0;
  if (right_length + left_length > max_image) return false;
  q.right_length = static_cast<uint16_t>(right_length);
  q.left_length = static_cast<uint16_t>(left_length);
  std::memset(q.image, 0, right_length + left_length);
  write_argument(q, 0, right, l + start, q.image);
  if (left != 0) write_argument(q, right, left, l + start, q.image + right_length);
  q.valence = left != 0 ? 2 : 1;
  q.tokens = static_cast<uint16_t>(right + left + 1);
  q.state = system_call;
  f = q;
  return true;
}

// Reads the statement of `length` bytes from the start code at `start` of
// the line `l` into `f`.
void read_scalar_form(const uint8_t* l, uint32_t start, uint32_t length, form& f) {
  const uint32_t end = start + length;
  reader r{l, start, static_cast<int64_t>(end) - 1, f};
  uint32_t depth = 0;
  if (!r.expression(depth) || depth != 1) return;
  uint8_t code = r.peek();
  uint8_t state;
  if (code != 0 && (code & 1) == 0 && r.p - 1 > start) {
    // F value, or value F value: a name, its left argument if any, and ←name.
    f.fn = static_cast<uint16_t>(uint32_t{l[r.p - 1]} << 8 | code);
    r.p -= 2;
    ++r.tokens;
    f.valence = 1;
    if (r.peek() != tok::assign) {
      if (!r.operand(depth) || depth != 2) return;
      f.valence = 2;
    }
    if (!r.target()) return;
    state = call;
  } else if (code == tok::assign) {
    if (!r.target()) return;
    state = assignment;
  } else if (code == tok::branch) {
    --r.p;
    ++r.tokens;
    state = branch;
  } else if (code == sck::k_if || code == sck::k_while || code == sck::k_until) {
    if (_optran[code >> 1] != cls::control) return;
    --r.p;
    ++r.tokens;
    f.target = static_cast<uint16_t>(uint32_t{l[r.p]} << 8 | code);
    state = keyword;
  } else {
    return;
  }
  if (r.p != start) return;
  // A value of the compress is a vector: only a branch takes it.
  if (state != branch)
    for (uint32_t i = 0; i < f.count; ++i)
      if (f.ops[i].kind == step::compress) return;
  f.tokens = static_cast<uint16_t>(r.tokens);
  f.state = state;
  auto value_step = [&](uint32_t i) { return f.ops[i].kind == step::name || f.ops[i].kind == step::constant; };
  if (f.count == 3 && value_step(0) && value_step(1) && f.ops[2].kind == step::apply) f.shape = pair_shape;
  if (f.count == 5 && value_step(0) && value_step(1) && value_step(2) && f.ops[3].kind == step::apply &&
      f.ops[4].kind == step::compress)
    f.shape = compressed_pair_shape;
}

[[gnu::noinline]] void read_form(const uint8_t* l, uint32_t start, uint32_t length, form& f) {
  f = form{};
  f.state = plain;
  f.length = static_cast<uint8_t>(length);
  std::memcpy(f.bytes, l + start, length);
  if (l[start] != tokwalk::segment_start) return;
  read_scalar_form(l, start, length, f);
  if (f.state != plain) return;
  f.count = 0;
  f.shape = any_shape;
  read_system_call(l, start, start + length, f);
}

struct value {
  uint8_t type;
  int8_t count;  // -1 a scalar; 0 or 1 the items of a vector that compress made
  int32_t i;
  double d;
};

// The value of the array block at `p` when it is a simple numeric scalar.
inline bool read_scalar(const uint8_t* p, value& v) {
  if (rd16(p + arr::rank4) != 0) return false;
  v.type = p[arr::type];
  v.count = -1;
  switch (v.type) {
    case ty::integer: v.i = rdi32(p + arr::shape); return true;
    case ty::boolean: v.i = static_cast<int32_t>(rd32(p + arr::shape) >> 31); return true;
    case ty::floating: v.d = rdf64(p + arr::shape); return true;
    default: return false;
  }
}

// The value of the current object's member record `m` (in a method) when
// it is a property holding a simple numeric scalar.
[[gnu::noinline]] bool read_member(ws* w, uint32_t m, value& v) {
  const uint8_t kind = *w->at(m + objrec::m_kind) & 0x7f;
  if (kind != sym::variable && kind != sym::variable_4) return false;
  const uint32_t b = rd32(w->at(m + objrec::m_value));
  return b != 0 && read_scalar(w->at(b), v);
}

inline bool read_name(ws* w, uint16_t token, value& v) {
  // Inside a method a name is the current object's member first (the
  // statement has made sure the table of its names describes it).
  if (w->this_class != 0) [[unlikely]] {
    bool own;
    uint8_t flags;
    if (const uint32_t m = object_layer.current_member_record(token, own, flags, w)) return read_member(w, m, v);
  }
  const uint64_t e = sym::entry_of_token(token);
  if (e + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count) return false;
  const uint8_t* entry = w->at(static_cast<uint32_t>(e));
  const uint8_t kind = entry[sym::f_kind] & 0x7f;
  if (kind != sym::variable && kind != sym::variable_4) return false;
  const uint32_t b = rd32(entry + sym::f_value);
  if (b == 0) return false;
  return read_scalar(w->at(b), v);
}

inline double as_double(const value& v) { return v.type == ty::floating ? v.d : v.i; }

// The scalar pair's result of `a c b`, false where it leaves the pair to the loops.
inline bool apply(uint32_t c, const value& a, const value& b, value& z) {
  if ((a.count & b.count) >= 0) return false;  // either is a compressed vector
  z.count = -1;
  if (a.type != ty::floating && b.type != ty::floating) [[likely]] {
    const int64_t x = a.i, y = b.i;
    int64_t r;
    switch (c) {
      case ch::plus: r = x + y; break;
      case ch::bar: r = x - y; break;
      case ch::times: r = x * y; break;
      case ch::less: r = x < y; goto compared;
      case ch::not_greater: r = x <= y; goto compared;
      case ch::equal: r = x == y; goto compared;
      case ch::not_less: r = x >= y; goto compared;
      case ch::greater: r = x > y; goto compared;
      default: r = x != y; goto compared;
    }
    if (r < INT32_MIN || r > INT32_MAX) return false;
    z.type = ty::integer;
    z.i = static_cast<int32_t>(r);
    return true;
  compared:
    z.type = ty::boolean;
    z.i = static_cast<int32_t>(r);
    return true;
  }
  if (is_comparison(c)) return false;
  const double x = as_double(a), y = as_double(b);
  double r = c == ch::plus ? x + y : c == ch::bar ? x - y : x * y;
  if (!std::isfinite(r)) return false;
  z.type = ty::floating;
  z.d = r + 0.0;  // -0 is +0
  return true;
}

// B/V of two scalars, B 0 or 1 and not a float: compress gives V's one item or none.
inline bool compress(const value& b, value& v) {
  if (b.count >= 0 || v.count >= 0 || b.type == ty::floating || (b.i != 0 && b.i != 1)) return false;
  v.count = static_cast<int8_t>(b.i);
  return true;
}

inline void write_scalar(uint8_t* data, const value& v) {
  if (v.type == ty::floating) wrf64(data, v.d);
  else if (v.type == ty::integer) wri32(data, v.i);
  else wr32(data, v.i ? 0x80000000u : 0u);
}

// A new scalar block holding `v`, owned by the result slot until its caller
// links it; the caller has made sure it fits.
inline uint32_t scalar_block(ws* w, const value& v) {
  const uint32_t z = heap_alloc_reuse(array_block_length(0, data_size(v.type, 1)), w);
  set_arr_header(w, z, v.type, 0);
  write_scalar(w->at(z + arr::shape), v);
  return z;
}

// Writes `v` into the block at `p` that a name or property holds as its own,
// when the block has the shape and type of the new value (`length` bytes)
// and was made by a function (no strand mark): the new value then lies
// where the old one did.
inline bool write_in_place(uint8_t* p, uint64_t length, const value& v) {
  if ((p[0] & blk::strand_bit) || rd32(p + 4) != length || p[arr::type] != v.type || rd16(p + arr::rank4) != 0)
    return false;
  write_scalar(p + arr::shape, v);
  return true;
}

// Gives the current object's own property `own` (a member record) the value
// `v`, as the assignment by its bare name does; false, with nothing
// changed, where that would collect or fail.
[[gnu::noinline]] bool assign_member(ws* w, uint32_t own, const value& v) {
  const uint8_t kind = *w->at(own + objrec::m_kind);
  if (kind != mkind::property && kind != mkind::no_value) return false;
  const uint32_t vw = own + objrec::m_value;
  const uint32_t old = rd32(w->at(vw));
  const uint64_t length = array_block_length(0, data_size(v.type, 1));
  if (old != 0 && kind == mkind::property && write_in_place(w->at(old), length, v)) return true;
  if (!heap_fits(w, length)) return false;
  const uint32_t b = scalar_block(w, v);
  wr32(w->at(vw), b);
  set_owner(w, b, vw, owner::word);
  *w->at(own + objrec::m_kind) = mkind::property;
  if (old != 0) mgarb(old, w);
  return true;
}

// Gives the name `token` the value `v`, as an assignment of the scalar
// pair's result block does; false, with nothing changed, where that would
// collect or fail, or the name is not a variable or without value.
[[gnu::always_inline]] inline bool assign(ws* w, uint16_t token, const value& v) {
  if (v.count >= 0) return false;
  if (w->this_class != 0) [[unlikely]] {
    // Inside a method a name is the current object's member first: its own
    // property, neither read-only nor class-wide, takes the value; any other
    // member is left to the evaluator.
    bool own;
    uint8_t flags;
    if (const uint32_t m = object_layer.current_member_record(token, own, flags, w))
      return own && !(flags & (mattr::read_only | mattr::class_wide)) && assign_member(w, m, v);
  }
  const uint64_t e64 = sym::entry_of_token(token);
  if (e64 + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count) return false;
  const uint32_t e = static_cast<uint32_t>(e64);
  uint8_t* entry = w->at(e);
  const uint8_t kind = entry[sym::f_kind];
  const uint8_t k = kind & 0x7f;
  if (k != sym::variable && k != sym::no_value) return false;
  const uint64_t length = array_block_length(0, data_size(v.type, 1));
  if (k == sym::variable) {
    const uint32_t old = rd32(entry + sym::f_value);
    if (old != 0 && write_in_place(w->at(old), length, v)) return true;
  }
  if (!heap_fits(w, length)) return false;
  const uint32_t z = scalar_block(w, v);
  entry = w->at(e);
  const bool localised = kind & sym::localised;
  if (k == sym::variable) {
    const uint16_t uses = sym_uses(w, e);
    if (!localised && uses > 0) wr16(entry + sym::f_uses, static_cast<uint16_t>(uses - 1));
    const uint32_t old = sym_value(w, e);
    wr32(entry + sym::f_value, 0);
    entry[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
    mgarb(old, w);
  }
  set_variable_block(e, kind, z, w);
  return true;
}

}  // namespace

void set_fast_statements(ws* w, bool on) { forms_of(w).off = !on; }
uint64_t fast_statement_runs(ws* w) { return forms_of(w).runs; }

namespace {

// Whether the `n` bytes at `kept` (room for a word past them) are those at
// `line`, a word at a time; the line's bytes are read at most up to the
// word after its own, which lies inside the workspace.
inline bool same_bytes(const uint8_t* kept, const uint8_t* line, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, kept + i, 8);
    std::memcpy(&b, line + i, 8);
    if (a != b) return false;
  }
  if (i == n) return true;
  uint64_t a, b;
  std::memcpy(&a, kept + i, 8);
  std::memcpy(&b, line + i, 8);
  return ((a ^ b) & ((uint64_t{1} << 8 * (n - i)) - 1)) == 0;
}

// Whether the line `l` of `size` bytes is one statement alone, of `length`
// bytes from its start code, short enough to be kept.
inline bool one_statement_line(const uint8_t* l, uint32_t size, uint32_t& length) {
  constexpr uint32_t seg = tokwalk::first_segment;
  if (seg + 3 > size) return false;
  const uint16_t len = rd_le16(l + seg);
  if (len == 0 || len == tokwalk::long_segment || uint64_t{seg} + len + 2 > size || rd_le16(l + seg + len) != 0)
    return false;
  length = len - 2u;
  return length <= max_bytes && length >= 4;
}

// The form of the statement of `length` bytes from the start code at
// `start` of the line `l`, read when it is not the one kept; `i` is its slot.
inline form& form_of(statement_forms& s, const uint8_t* l, uint32_t start, uint32_t length, uint32_t& i) {
  i = ((rd32(l + start + length - 4) ^ length << 24) * 0x9E3779B1u) >> 26 & (slots - 1);
  form& f = s.forms[i];
  if (f.state == empty || f.length != length || !same_bytes(f.bytes, l + start, length)) [[unlikely]] {
    read_form(l, start, length, f);
    ++s.version[i];
  }
  return f;
}

inline form& form_of(statement_forms& s, const uint8_t* l, uint32_t start, uint32_t length) {
  uint32_t i;
  return form_of(s, l, start, length, i);
}

// The arguments of a function made in place of its call: the names of its
// header stand for the values.
struct binding {
  uint16_t right = 0, left = 0;
  value r{}, l{};
};

// Runs the steps of `f`, leaving their values in `vals` (one, or two for a
// call: its right argument first); false, with nothing changed, where a
// name or a result is not one made here.
template <bool bound>
inline bool load(const op& o, const binding* b, value& v, ws* w) {
  if (o.kind == step::constant) {
    v.type = o.type;
    v.count = -1;
    if (o.type == ty::floating) v.d = o.d;
    else v.i = o.i;
    return true;
  }
  if (bound && (o.token == b->right || (b->left != 0 && o.token == b->left))) {
    v = o.token == b->right ? b->r : b->l;
    return true;
  }
  return read_name(w, o.token, v);
}

template <bool bound>
[[gnu::always_inline]] inline bool evaluate(const form& f, const binding* b, value* vals, ws* w) {
  // The most common shapes, a function of two names or constants, and that
  // compressing a third, without the steps' loop.
  if (f.shape == pair_shape) {
    value a;
    return load<bound>(f.ops[0], b, vals[0], w) && load<bound>(f.ops[1], b, a, w) &&
           apply(f.ops[2].token, a, vals[0], vals[0]);
  }
  if (f.shape == compressed_pair_shape) {
    // C/(A f B): C first, then B and A.
    value x, y, c;
    return load<bound>(f.ops[0], b, vals[0], w) && load<bound>(f.ops[1], b, y, w) && load<bound>(f.ops[2], b, x, w) &&
           apply(f.ops[3].token, x, y, c) && compress(c, vals[0]);
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < f.count; ++i) {
    const op& o = f.ops[i];
    switch (o.kind) {
      case step::name:
      case step::constant:
        if (!load<bound>(o, b, vals[n], w)) return false;
        ++n;
        break;
      case step::apply:
        if (!apply(o.token, vals[n - 1], vals[n - 2], vals[n - 2])) return false;
        --n;
        break;
      case step::compress:
        if (!compress(vals[n - 1], vals[n - 2])) return false;
        --n;
        break;
    }
  }
  return true;
}

// The value of the defined function `fn` of the arguments in `vals` (right
// first), made from its line, when the function is one whose call nothing
// can tell from that: a result, `valence` arguments, no other local name,
// no label or control structure, one line that is one assignment of its
// result made here, neither stopped nor traced, and room for the frame the
// call would make. False, with nothing changed, for any other.
[[gnu::noinline]] bool inline_call(statement_forms& s, uint16_t fn, uint8_t valence, const value* vals, value& z, ws* w) {
  if ((w->input_kind & inb::single_step) || w->this_class != 0) return false;
  const uint64_t e = sym::entry_of_token(fn);
  if (e + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count) return false;
  const uint8_t* entry = w->at(static_cast<uint32_t>(e));
  if ((entry[sym::f_kind] & 0x7f) != valence || rd16(entry + sym::f_uses) == sym::max_uses) return false;
  const uint32_t header = rd32(entry + sym::f_value);
  if (header == 0) return false;
  const uint8_t* h = w->at(header);
  const uint16_t args = rd16(h + fnh::args);
  if ((h[fnh::flags] & fnh::external_bit) || (args & 0xff) != valence || !(args & fnh::has_result) ||
      rd16(h + fnh::locals) != 0 || static_cast<int16_t>(rd16(h + fnh::depth)) >= 0)
    return false;
  const uint32_t names = fnh::names + 3 + 2u * valence + 2;
  if (names > blk_length(w, header)) return false;
  binding b;
  const uint16_t result = rd_be16(h + fnh::names);
  if (valence == 1) {
    b.right = rd_be16(h + fnh::names + 5);
  } else {
    b.left = rd_be16(h + fnh::names + 3);
    b.right = rd_be16(h + fnh::names + 7);
    b.l = vals[1];
  }
  b.r = vals[0];
  if (result == b.right || result == b.left || b.left == b.right) return false;
  const uint32_t line = rd32(h + fnh::first_line);
  if (line == 0) return false;
  const uint8_t* l = w->at(line);
  uint32_t length;
  if (rd32(l + 8) != 0 || (l[1] & (dfn::stop_mark | dfn::trace_mark)) || rd16(l + fnh::label) != 0 ||
      !one_statement_line(l, blk_length(w, line), length))
    return false;
  const form& f = form_of(s, l, tokwalk::first_segment + 2, length);
  if (f.state != assignment || f.target != result) return false;
  // The frame the call makes: its records for the result and arguments,
  // which the room test of the call asks for.
  constexpr uint64_t frame = 16 + 100 + 12 * 4 + 92;
  if (!heap_fits(w, frame + 256)) return false;
  value v[max_depth];
  for (uint32_t i = 0; i < f.count; ++i)
    if (f.ops[i].kind == step::name && f.ops[i].token == result) return false;
  if (!evaluate<true>(f, &b, v, w)) return false;
  z = v[0];
  return true;
}

// Runs the statement of form `f` from the start code at `start` of the line
// `l`. On a line the evaluator runs (`whole` false) the statement's primer
// is on the stack; a whole stored line (`whole` true) runs without a copy,
// a stack or the evaluator, and may only assign or branch. Returns the
// evaluator's next mode (for a whole line: end of line), or -1 with
// nothing changed.
template <bool whole>
[[gnu::always_inline]] inline int run_form(statement_forms& s, const form& f, const uint8_t* l, uint32_t start,
                                           uint32_t line, ws* w) {
  // Inside a method a statement of one name or constant is left to the
  // evaluator (an assignment of a name to itself is its own case there).
  if (w->this_class != 0 && (f.count < 3 || !object_layer.current_members_ready(w))) return -1;
  // The poll of the statement's first shift (a whole line has just had its
  // own): an interrupt finds nothing changed. (When the evaluator's path
  // takes the statement after all, its own poll finds no new request.)
  if (!whole) atntrp(w);
  w->attn_count = w->attn_reload;
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
  value vals[max_depth];
  if (!evaluate<false>(f, nullptr, vals, w)) return -1;
  const value& v = vals[0];
  int m;
  switch (f.state) {
    case assignment:
      if (!assign(w, f.target, v)) return -1;
      m = whole ? mode::end_of_line : mode::statement_end;
      break;
    case call: {
      value z;
      if (!inline_call(s, f.fn, f.valence, vals, z, w) || !assign(w, f.target, z)) return -1;
      m = whole ? mode::end_of_line : mode::statement_end;
      break;
    }
    case branch: {
      if (v.count == 0) {
        // An empty value: on to the next statement.
        if (!whole) clrstk(w);
        m = whole ? mode::end_of_line : mode::next_statement;
        break;
      }
      // A line number: the branch to another line of a function that runs
      // from the state indicator (a branch to its own line starts it again,
      // which the evaluator's path does).
      if (v.type == ty::floating || (w->state & st::quad_input) || w->line_no < 0 || si_empty(w) || v.i == w->line_no)
        return -1;
      if (!whole) clrstk(w);
      w->line_no = v.i - 1;
      m = mode::end_of_line;
      break;
    }
    default: {
      if (v.count >= 0) return -1;
      if (whole) {
        // :While with a true condition goes on to its next line; the
        // evaluator's path takes any other.
        if ((f.target & 0xff) != sck::k_while || v.type == ty::floating || v.i != 1 || !sc_while_true(line, w))
          return -1;
        m = mode::end_of_line;
        break;
      }
      // The keyword and its value go on the stack as the evaluator's shift
      // leaves them, and the evaluator takes the keyword from there.
      const uint64_t length = array_block_length(0, data_size(v.type, 1));
      if (!(uint64_t{w->heap_top} + length + 4 + 2 * stack_entry_size + stack_push_margin + wsl::room_margin < w->sp))
        return -1;
      const uint32_t z = scalar_block(w, v);
      w->sp -= stack_entry_size;
      write_entry(w, w->sp, stack{tag::owned_array, 0, z});
      set_owner(w, z, w->sp, owner::stack);
      w->sp -= stack_entry_size;
      write_entry(w, w->sp, stack{static_cast<int8_t>(cls::control), 0, f.target});
      m = mode::reduce;
      break;
    }
  }
  // The register is the statement's start token, as the evaluator's last
  // read leaves it; a whole line has ended, as its copy's end of line
  // leaves the state (a single interrupt request waits for that end).
  if (whole) {
    w->tok_index = 0;
    w->stmt_kind = 0;
    w->state &= static_cast<uint16_t>(~st::line_in_progress);
  }
  w->tok_index += f.tokens + 1u;
  w->tok_ptr = start;
  uint8_t* r = w->at(wsl::result_slot);
  wr16(r, cls::start);
  wr32(r + 2, uint32_t{l[start - 1]} << 8 | tok::start);
  ++s.runs;
  return m;
}

// Makes the argument of `count` steps whose image lies at `image`, a block
// of `length` bytes, and pushes it as the shifts leave it, with the entry's
// tag `tag`; the room for it has been found.
inline void push_argument(uint32_t count, const uint8_t* image, uint32_t length, int8_t tag, ws* w) {
  // A strand's block is made as a result is, never taken again.
  const uint32_t b = count == 1 ? heap_alloc_reuse(length, w) : heap_alloc(length, w);
  uint8_t* p = w->at(b);
  p[0] |= image[0];
  std::memcpy(p + 8, image + 8, length - 8);
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, stack{tag, 0, b});
  set_owner(w, b, w->sp, owner::stack);
}

// Runs the shifts of a system call of constants, form `f`, from the start
// code at `start` of the line `l`: its arguments and the function go on the
// stack as the evaluator's shifts and strands leave them, the register holds
// the token left of the left argument, and the evaluator's reduction makes
// the call. -1, with nothing changed, where the name is not a system
// function or the workspace has no room to spare.
int run_system_call(statement_forms& s, const form& f, const uint8_t* l, uint32_t start, ws* w) {
  if (w->this_class != 0) return -1;
  const uint64_t e = sym::entry_of_token(f.fn);
  if (e + sym::entry_size > wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count) return -1;
  if ((*w->at(static_cast<uint32_t>(e) + sym::f_kind) & 0x7f) != sym::quad_function) return -1;
  constexpr uint64_t slack = 64;
  if (!(uint64_t{w->heap_top} + f.right_length + f.left_length + 8 + 3 * stack_entry_size + stack_push_margin +
            wsl::room_margin + slack <
        w->sp))
    return -1;
  // The first read, of the last constant, and the poll of the shift after
  // it: an interrupt there finds the count and the register as the
  // evaluator's first poll of the statement finds them.
  get_token(w);
  atntrp(w);
  w->attn_count = w->attn_reload;
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
  const uint32_t left = f.count - f.right_count;
  push_argument(f.right_count, f.image, f.right_length, tag::owned_array, w);
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, stack{tag::named_function, 0, f.fn});
  if (left != 0) push_argument(left, f.image + f.right_length, f.left_length, tag::owned_left, w);
  // A strand leaves the call flags of its join.
  if (f.right_count > 1 || left > 1) w->call_flags = opf::operator_call;
  // The register: the start code or the ←, as the last read leaves it.
  const uint32_t last = start + f.target;
  uint8_t* reg = w->at(wsl::result_slot);
  wr16(reg, f.target == 0 ? cls::start : cls::assign);
  wr32(reg + 2, uint32_t{l[last - 1]} << 8 | l[last]);
  w->tok_ptr = last;
  w->tok_index += f.tokens;
  ++s.runs;
  return mode::reduce;
}

// Runs the whole stored line `line` of form `f`: as run_fast_line answers.
[[gnu::always_inline]] inline int run_whole_line(statement_forms& s, const form& f, uint32_t line, ws* w) {
  const int32_t number = w->line_no;
  if (run_form<true>(s, f, w->at(line), tokwalk::first_segment + 2, line, w) < 0) return 0;
  return w->line_no == number ? 1 : 2;
}

}  // namespace

int run_fast_statement(ws* w) {
  if ((w->state & st::immediate) || w->result.tag < 0) return -1;
  const uint32_t line = w->cur_line;
  const uint8_t* l = w->at(line);
  if (l[1] & dfn::trace_mark) return -1;
  statement_forms& s = forms_of(w);
  if (s.off) return -1;
  if (s.skip_next) {
    // The line was found plain without its copy. (Should another line come
    // first, that line's statement only takes the evaluator's path.)
    s.skip_next = false;
    return -1;
  }
  // The statement's segment, found along the line's segments: its bytes
  // from the start code decide its form.
  const uint32_t end = w->tok_ptr;
  const uint32_t size = blk_length(w, line);
  uint32_t seg = tokwalk::first_segment;
  for (;;) {
    if (seg + 3 > size) return -1;
    const uint16_t len = rd_le16(l + seg);
    if (len == 0 || len == tokwalk::long_segment) return -1;
    if (seg + len >= end) {
      if (seg + len != end) return -1;
      break;
    }
    seg += len;
  }
  const uint32_t start = seg + 2;
  const uint32_t length = end - start;
  if (length > max_bytes || length < 4) return -1;
  const form& f = form_of(s, l, start, length);
  if (f.state == plain) return -1;
  if (f.state == system_call) return run_system_call(s, f, l, start, w);
  return run_form<false>(s, f, l, start, 0, w);
}

int run_fast_line(uint32_t line, ws* w) {
  if ((w->state & st::immediate) || w->result.tag < 0) return 0;
  const uint8_t* l = w->at(line);
  if (l[1] & (dfn::trace_mark | dfn::stop_mark)) return 0;
  statement_forms& s = forms_of(w);
  if (s.off) return 0;
  uint32_t length;
  if (!one_statement_line(l, blk_length(w, line), length)) return 0;
  constexpr uint32_t start = tokwalk::first_segment + 2;
  uint32_t i;
  const form& f = form_of(s, l, start, length, i);
  if (f.state == plain) {
    s.skip_next = true;
    return 0;
  }
  // A system call runs on the evaluator's copy of the line.
  if (f.state == system_call) return 0;
  s.known[(line >> 3) % statement_forms::known_lines] = known_line{line, s.run, context_of(w).definition_changes,
                                                                        static_cast<uint16_t>(i), s.version[i]};
  return run_whole_line(s, f, line, w);
}

void begin_line_run(ws* w) { ++forms_of(w).run; }

namespace {

inline known_line* known_in_run(statement_forms& s, uint32_t line) {
  known_line& k = s.known[(line >> 3) % statement_forms::known_lines];
  return k.line == line && k.run == s.run ? &k : nullptr;
}

// run_known_lines from its first line, which is known in this run as `k`.
[[gnu::noinline]] known_run run_known_chain(statement_forms& s, const known_line* k, uint32_t line, ws* w) {
  for (;;) {
    if (s.version[k->slot] != k->version || k->changes != context_of(w).definition_changes ||
        (w->state & st::immediate) || w->result.tag < 0) [[unlikely]]
      return {-1, line};
    const int made = run_whole_line(s, s.forms[k->slot], line, w);
    // The next line: after this one, or where its branch went before in
    // this run (the line was known since, so no line has changed or moved).
    uint32_t next;
    int answer = made;
    if (made == 1) {
      next = dfn_next(w, line);
    } else if (made == 2 && k->jump_number == w->line_no + 1) {
      next = k->jump_line;
      answer = 3;
    } else {
      return {made, line};
    }
    // The line end's own steps before the next line, where they are the
    // plain ones; any other is left to the line end.
    if (next == 0 || w->check_ws || !line_runs_plainly(w, next)) return {answer, answer == 3 ? next : line};
    w->line_no += 1;
    atntrp(w);
    line = next;
    k = known_in_run(s, line);
    if (k == nullptr) return {-1, line};
  }
}

}  // namespace

known_run run_known_lines(uint32_t line, ws* w) {
  statement_forms& s = forms_of(w);
  const known_line* k = known_in_run(s, line);
  return k == nullptr ? known_run{-1, line} : run_known_chain(s, k, line, w);
}

void keep_jump(uint32_t from, int32_t number, uint32_t to, ws* w) {
  if (known_line* k = known_in_run(forms_of(w), from)) {
    k->jump_number = number;
    k->jump_line = to;
  }
}

bool run_fast_each_item(ws* w) {
  statement_forms& s = forms_of(w);
  if (s.off || w->this_class != 0) return false;
  // The operand, and the item as its own scalar block.
  const stack fn = read_entry(w, w->sp);
  const stack item = read_entry(w, w->sp + stack_entry_size);
  if (fn.tag != tag::named_function || item.tag >= 0 || item.value == 0) return false;
  value v;
  if (!read_scalar(w->at(item.value), v)) return false;
  // The call's poll, with the stack as the call has it.
  atntrp(w);
  w->attn_count = w->attn_reload;
  value z;
  if (!inline_call(s, static_cast<uint16_t>(fn.value), 1, &v, z, w)) return false;
  const uint64_t length = array_block_length(0, data_size(z.type, 1));
  if (!heap_fits(w, length)) return false;
  const uint32_t b = scalar_block(w, z);
  mgarb(read_entry(w, w->sp + stack_entry_size).value, w);
  // The result takes the argument's place, the operand's entry goes: the
  // stack as the call's result step leaves it.
  w->sp += stack_entry_size;
  write_entry(w, w->sp, stack{tag::owned_array, 0, b});
  set_owner(w, b, w->sp, owner::stack);
  w->this_aux = 0;
  ++s.runs;
  return true;
}

}  // namespace kova
