// Test support for the line evaluator: a builder for token lines written by
// hand, a driver that runs a line the way the session's recovery points do,
// and stand-ins for the routines of the neighbouring units (primitive
// application, the error raisers, attention, session output and display).
//
// The stand-ins are weak definitions: once the real routines are linked
// they take precedence. They are deliberately small: + - × on booleans,
// integers and floats, a display that writes the elements separated by one
// blank, raisers that record the error and throw.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/apply.h"
#include "core/errors.h"
#include "core/evaluator.h"
#include "core/heap.h"
#include "core/immediate.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "format/display_simple.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "ws_fixture.h"

namespace kova::test {

// What the session would have shown, in internal codes, and the number of
// attention polls.
inline std::string g_output;
inline long g_polls = 0;
inline long g_interrupt_after = -1;  // raise INTERRUPT at this poll (-1: never)

// Readable form of the captured output.
inline std::string shown() {
  std::string s;
  for (uint8_t c : g_output) {
    if (c == 13) s += '\n';
    else if (c == ch::high_minus) s += "¯";
    else if (c >= ch::capital_a && c <= ch::capital_z) s += static_cast<char>('A' + c - ch::capital_a);
    else if (c >= ch::small_a && c <= ch::small_z) s += static_cast<char>('a' + c - ch::small_a);
    else if (c == ch::diamond) s += "⋄";
    else s += static_cast<char>(c);  // digits, blank and . share their codes
  }
  return s;
}

[[noreturn]] inline void raise_for_test(uint16_t code, uint16_t major, uint16_t minor, ws* w) {
  w->et_major = major;
  w->et_minor = minor;
  w->eval_flags &= static_cast<uint8_t>(~0x0c);
  w->err_code = code;
  throw apl_error{code};
}

}  // namespace kova::test

namespace kova {

// --- error raisers --------------------------------------------------------
[[gnu::weak]] void synter(ws* w) { test::raise_for_test(err::syntax, 2, 4, w); }
[[gnu::weak]] void synter_noarray(ws* w) { test::raise_for_test(err::syntax, 2, 1, w); }
[[gnu::weak]] void synter_badline(ws* w) { test::raise_for_test(err::syntax, 2, 2, w); }
[[gnu::weak]] void synter_class(ws* w) { test::raise_for_test(err::syntax, 2, 3, w); }
[[gnu::weak]] void domner(ws* w) { test::raise_for_test(err::domain, 5, 4, w); }
[[gnu::weak]] void ranker(ws* w) { test::raise_for_test(err::rank, 5, 2, w); }
[[gnu::weak]] void lener(ws* w) { test::raise_for_test(err::length, 5, 3, w); }
[[gnu::weak]] void valer(ws* w) { test::raise_for_test(err::value, 3, 2, w); }
[[gnu::weak]] void indxer(ws* w) { test::raise_for_test(err::index, 5, 5, w); }
[[gnu::weak]] void error(int code, ws* w) {
  test::raise_for_test(static_cast<uint16_t>(code & ~3), w->et_major, w->et_minor, w);
}
[[gnu::weak]] void fnsub(ws*) {}

[[gnu::weak]] void resume_apl(int m, ws*) { throw resume_signal{m}; }

// --- attention and session output ----------------------------------------
[[gnu::weak]] void atntrp(ws* w) {
  if (++test::g_polls == test::g_interrupt_after) {
    w->et_major = 1;
    w->et_minor = 1;
    error(err::interrupt, w);
  }
}
[[gnu::weak]] void cdisp(uint8_t c, ws* w) {
  test::g_output += static_cast<char>(c);
  w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1);
}
[[gnu::weak]] void sup_snd1c(uint8_t c, ws* w) { cdisp(c, w); }
[[gnu::weak]] void sup_lnout(uint32_t n, const uint8_t* text, ws* w) {
  for (uint32_t i = 0; i < n; ++i) cdisp(text[i], w);
}
[[gnu::weak]] int sup_attn(int16_t, ws*) { return 0; }

// --- display: elements separated by one blank ----------------------------
[[gnu::weak]] void display_array(int32_t*, int32_t*, int32_t*, uint32_t* value, ws* w) {
  const uint32_t b = *value;
  const uint8_t type = arr_type(w, b);
  const uint64_t n = arr_count(w, b);
  const uint8_t* d = w->at(arr_data(w, b));
  auto put = [w](const std::string& s) {
    for (char c : s) cdisp(c == '-' ? ch::high_minus : c == 'e' ? ch::E : static_cast<uint8_t>(c), w);
  };
  for (uint64_t i = 0; i < n; ++i) {
    if (i && type != ty::character) cdisp(32, w);
    switch (type) {
      case ty::boolean: put(std::to_string((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1)); break;
      case ty::integer: put(std::to_string(rdi32(d + 4 * i))); break;
      case ty::floating: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", rdf64(d + 8 * i));
        put(buf);
        break;
      }
      case ty::character: cdisp(d[i], w); break;
      default: put("?");
    }
  }
  if (!(w->err_flags & 0x80)) cdisp(13, w);
}

// --- primitive application: + - × ----------------------------------------
namespace test {

struct operand {
  std::vector<double> v;
  bool integral = true;
  uint32_t rank4 = 0;
  std::vector<uint32_t> shape;
};

inline operand read_operand(uint32_t entry, ws* w) {
  const uint32_t b = find_ws_entry(entry, w);
  operand o;
  const uint8_t type = arr_type(w, b);
  o.rank4 = arr_rank4(w, b);
  for (uint32_t a = 0; a < o.rank4 / 4; ++a) o.shape.push_back(arr_shape(w, b, a));
  const uint64_t n = arr_count(w, b);
  const uint8_t* d = w->at(arr_data(w, b));
  for (uint64_t i = 0; i < n; ++i) {
    switch (type) {
      case ty::boolean: o.v.push_back((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1); break;
      case ty::integer: o.v.push_back(rdi32(d + 4 * i)); break;
      case ty::floating: o.v.push_back(rdf64(d + 8 * i)); o.integral = false; break;
      default: domner(w);
    }
  }
  return o;
}

// Pushes the result array of shape `like` with elements r.
inline void push_result(const operand& like, const std::vector<double>& r, bool integral, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(r.size()), like.rank4, integral ? ty::integer : ty::floating, 0, w);
  for (uint32_t s : like.shape) {
    wr32(p, s);
    p += 4;
  }
  for (double x : r) {
    if (integral) {
      wri32(p, static_cast<int32_t>(x));
      p += 4;
    } else {
      wrf64(p, x);
      p += 8;
    }
  }
}

inline uint8_t code_of(uint32_t fn, ws* w) { return w->at(fn)[2] >> 1; }

}  // namespace test

[[gnu::weak]] int xdyop_common(uint32_t, uint32_t fn, ws* w) {
  w->tok_index -= 1;
  const uint8_t code = test::code_of(fn, w);
  if (code != ch::plus && code != ch::bar && code != ch::times) synter_class(w);
  const test::operand l = test::read_operand(w->sp, w);
  const test::operand r = test::read_operand(w->sp + 12, w);
  const bool lone = l.v.size() == 1 && l.rank4 == 0, rone = r.v.size() == 1 && r.rank4 == 0;
  if (!lone && !rone) {
    if (l.rank4 != r.rank4) ranker(w);
    if (l.shape != r.shape) lener(w);
  }
  const test::operand& like = rone && !lone ? l : r;
  std::vector<double> out(like.v.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const double a = l.v[lone ? 0 : i], b = r.v[rone ? 0 : i];
    out[i] = code == ch::plus ? a + b : code == ch::bar ? a - b : a * b;
  }
  test::push_result(like, out, l.integral && r.integral, w);
  return mode::call_result;
}

[[gnu::weak]] int xmnop_common(uint32_t, uint32_t fn, ws* w) {
  w->tok_index -= 1;
  const uint8_t code = test::code_of(fn, w);
  if (code != ch::plus && code != ch::bar && code != ch::times) synter_class(w);
  const test::operand a = test::read_operand(w->sp + 6, w);
  uint32_t slot;
  push_fake(slot, w);
  std::vector<double> out;
  for (double x : a.v) out.push_back(code == ch::plus ? x : code == ch::bar ? -x : (x > 0) - (x < 0));
  test::push_result(a, out, a.integral || code == ch::times, w);
  return mode::call_result;
}

[[gnu::weak]] int do_xmnopd(ws* w) {
  const uint32_t sp = w->sp;
  stack r = read_entry(w, sp);
  r.flags &= static_cast<uint8_t>(~0x08);
  const uint32_t a = sp + 18;
  const stack old = read_entry(w, a);
  for (uint32_t off : {sp + 12, sp + 6, a}) {
    const stack e = read_entry(w, off);
    if (e.tag < 0) mgarb(e.value, w);
  }
  write_entry(w, a, stack{r.tag, static_cast<uint8_t>((old.flags & 0x02) | r.flags), r.value});
  if (r.tag < 0 && r.value != 0) set_owner(w, r.value, a, owner::stack);
  w->sp = a;
  w->tok_index += 1;
  if (static_cast<int8_t>(*w->at(a + 6)) == tag::op_control) return x_do_next_opr(w);
  return mode::reduce;
}

[[gnu::weak]] int do_xdy_derfn(ws* w) { noncer_1(w); }
[[gnu::weak]] int do_xmn_derfn(ws* w) { noncer_1(w); }
[[gnu::weak]] int x_do_next_opr(ws* w) { noncer_1(w); }

}  // namespace kova

namespace kova::test {

// Token codes used in the tests (2c + 1 of the symbol's internal code c).
namespace tc {
constexpr uint8_t plus = 2 * ch::plus + 1;    // 91
constexpr uint8_t minus = 2 * ch::bar + 1;    // 191
constexpr uint8_t times = 2 * ch::times + 1;  // 123
constexpr uint8_t assign = 183;
constexpr uint8_t lparen = 117;
constexpr uint8_t rparen = 69;
constexpr uint8_t semicolon = 121;
constexpr uint8_t branch = 187;
constexpr uint8_t match_not = 209;  // ≢: no meaning
constexpr uint8_t divide = 87;      // ÷: not among the stand-in primitives
}  // namespace tc

// A token line written by hand: tokens in the order of the text, segments
// separated by `diamond()`.
struct line_builder {
  explicit line_builder(ws* w) : w(w) { segs.emplace_back(); }

  line_builder& ints(std::vector<int32_t> v) {
    for (int32_t x : v) be32(static_cast<uint32_t>(x));
    return count(v.size(), tok::integers);
  }
  line_builder& bools(std::vector<int> v) {
    for (size_t i = 0; i < v.size(); i += 32) {
      uint32_t word = 0;
      for (size_t j = i; j < v.size() && j < i + 32; ++j)
        if (v[j]) word |= 0x80000000u >> (j - i);
      be32(word);
    }
    return count(v.size(), tok::booleans);
  }
  line_builder& floats(std::vector<double> v) {
    for (double x : v) {
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      be32(static_cast<uint32_t>(bits >> 32));
      be32(static_cast<uint32_t>(bits));
    }
    return count(v.size(), tok::floats);
  }
  line_builder& chars(const std::string& s) {
    for (char c : s) seg().push_back(internal(c));
    return count(s.size(), tok::chars);
  }
  line_builder& comment(const std::string& s) {
    seg().push_back(0);
    seg().push_back(0);
    seg().push_back(1);
    for (char c : s) seg().push_back(internal(c));
    return count(3 + s.size(), tok::comment);
  }
  line_builder& zilde() { return op(tok::zilde); }
  line_builder& op(uint8_t code) {
    seg().push_back(code);
    return *this;
  }
  // A name of capital letters, entered in the symbol table with one use.
  line_builder& name(const std::string& n) {
    const uint16_t t = token_of(n);
    seg().push_back(static_cast<uint8_t>(t >> 8));
    seg().push_back(static_cast<uint8_t>(t));
    return *this;
  }
  line_builder& diamond() {
    segs.emplace_back();
    return *this;
  }

  // The symbol token of a name (entering it when new).
  uint16_t token_of(const std::string& n) {
    for (size_t i = 0; i < n.size(); ++i) w->at(sym::scratch_name)[i] = internal(n[i]);
    uint32_t entry = 0, offset = 0;
    if (symfnd(entry, offset, static_cast<uint32_t>(n.size()), w) != 0) {
      offset = syment(entry, static_cast<uint32_t>(n.size()), w);
    }
    const uint32_t e = wsl::symtab + offset;
    wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) + 1));
    return static_cast<uint16_t>(offset / 8);
  }

  // Writes the line at heap_top and puts it in next_line.
  void place() {
    std::vector<uint8_t> body;
    for (size_t s = 0; s < segs.size(); ++s) {
      const uint16_t len = static_cast<uint16_t>(segs[s].size() + 3);
      body.push_back(static_cast<uint8_t>(len));
      body.push_back(static_cast<uint8_t>(len >> 8));
      body.push_back(tok::start);
      body.insert(body.end(), segs[s].begin(), segs[s].end());
    }
    body.push_back(0);
    body.push_back(0);
    const uint64_t length = (18 + body.size() + 3) & ~uint64_t{3};
    const uint32_t b = heap_alloc(length, w);
    uint8_t* p = w->at(b);
    set_owner(w, b, offsetof(ws, next_line), owner::word);
    p[0] = 0;
    p[1] = 0x42;
    std::memset(p + 8, 0, 10);
    std::memcpy(p + 18, body.data(), body.size());
    w->next_line = b;
  }

  static uint8_t internal(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(ch::capital_a + (c - 'A'));
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(ch::small_a + (c - 'a'));
    return static_cast<uint8_t>(c);
  }

 private:
  std::vector<uint8_t>& seg() { return segs.back(); }
  void be32(uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) seg().push_back(static_cast<uint8_t>(x >> s));
  }
  line_builder& count(size_t n, uint8_t code) {
    if (n >= 65535) {
      for (int s = 0; s < 32; s += 8) seg().push_back(static_cast<uint8_t>(n >> s));
      n = 65535;
    }
    seg().push_back(static_cast<uint8_t>(n));
    seg().push_back(static_cast<uint8_t>(n >> 8));
    seg().push_back(code);
    return *this;
  }

  ws* w;
  std::vector<std::vector<uint8_t>> segs;
};

// Runs the line in next_line as the session does: the evaluator under the
// execution recovery point, re-entered on a resume; an error abandons the
// line (its block and the value stack are released). Returns the error code
// (0 for none).
inline int run_line(ws* w) {
  int m = mode::new_line;
  for (;;) {
    try {
      syntax(m, w);
      return 0;
    } catch (const resume_signal& r) {
      m = r.mode;
    } catch (const apl_error& e) {
      const uint32_t line = w->cur_line;
      w->cur_line = 0;
      mgarb(line, w);
      while (w->sp < w->ws_end - 4) clrstk(w);
      w->state = static_cast<uint16_t>((w->state & ~(st::evaluating | st::line_in_progress)) | st::immediate);
      return e.code;
    }
  }
}

struct evaluator_test : ws_fixture {
  void SetUp() override {
    g_output.clear();
    g_polls = 0;
    g_interrupt_after = -1;
  }
  line_builder line() { return line_builder(w); }
  // Runs a built line; returns what it showed.
  std::string run(line_builder& b, int expect_error = 0) {
    g_output.clear();
    b.place();
    EXPECT_EQ(run_line(w), expect_error);
    EXPECT_EQ(w->sp, w->ws_end - 4) << "value stack not back at its bottom";
    EXPECT_GE(w->result.tag, 0) << "register still owns a block";
    EXPECT_EQ(w->cur_line, 0u);
    return shown();
  }
};

}  // namespace kova::test
