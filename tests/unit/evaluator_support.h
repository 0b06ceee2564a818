// Test support for the line evaluator: a builder for token lines written by
// hand, a driver that runs a line the way the session's recovery points do,
// and a front end that keeps the session output. The primitives run through
// the real application code and scalar loops.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "eval/apply.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "session/immediate.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "format/display_simple.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "core/task_io.h"
#include "ws_fixture.h"
#include "eval/eval_hooks.h"

namespace kova::test {

// What the session would have shown, in internal codes, and the number of
// attention polls.
inline std::string g_output;
inline long g_polls = 0;
inline long g_interrupt_after = -1;  // raise INTERRUPT at this poll (-1: never)
inline std::map<long, int> g_requests_at;  // so many requests, seen at that poll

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

// The front end of the tests: keeps what is written to the session and
// answers the attention poll with a request at chosen polls.
struct test_task : task_io {
  void linein(const uint8_t** text, int32_t* length) override {
    *text = nullptr;
    *length = -1;
  }
  int cget() override { return 3; }
  void csend(uint8_t c) override {
    g_output += static_cast<char>(c);
    w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1);
  }
  void msgout(const uint8_t* text, size_t length) override {
    for (size_t i = 0; i < length; ++i) csend(text[i]);
  }
  void ascii_line_send(const uint8_t* text, size_t length) override {
    msgout(text, length);
    csend(13);
  }
  void get_cur_line(const uint8_t** text, size_t* length) override {
    *text = nullptr;
    *length = 0;
  }
  void flush_buffer() override {}
  int check_event_attention() override {
    ++g_polls;
    if (const auto r = g_requests_at.find(g_polls); r != g_requests_at.end()) return r->second;
    return g_polls >= g_interrupt_after && g_interrupt_after > 0 ? 1 : 0;
  }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw task_ended{status}; }
  ws* w = nullptr;
};

// What the session showed, as UTF-8 lines joined by \n, trailing blanks cut.
inline std::string shown_lines() {
  const std::string text = internal_to_utf8(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(g_output.data()), g_output.size()));
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

// The test task runs the interpreter of `ctx`; the session's record and the
// attention script start empty.
inline void bind_test_task(test_task& task, ws_context& ctx) {
  task.w = ctx.block();
  ctx.task = &task;
  g_output.clear();
  g_polls = 0;
  g_interrupt_after = -1;
  g_requests_at.clear();
}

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

  bool long_form = false;  // segments as ⍎ text has them
  uint8_t line_flags = 0x42;

  // Writes the line at heap_top and puts it in next_line.
  void place() {
    std::vector<uint8_t> body;
    for (size_t s = 0; s < segs.size(); ++s) {
      if (long_form) {
        // ⍎ text: the marker 65535, then the length least significant byte first.
        const uint32_t len = static_cast<uint32_t>(segs[s].size() + 7);
        body.push_back(0xff);
        body.push_back(0xff);
        for (int b = 0; b < 32; b += 8) body.push_back(static_cast<uint8_t>(len >> b));
      } else {
        const uint16_t len = static_cast<uint16_t>(segs[s].size() + 3);
        body.push_back(static_cast<uint8_t>(len));
        body.push_back(static_cast<uint8_t>(len >> 8));
      }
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
    p[1] = line_flags;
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
    install_eval_hooks();  // as an interpreter's start does
    g_output.clear();
    g_polls = 0;
    g_interrupt_after = -1;
    g_requests_at.clear();
    task.w = w;
    ctx.task = &task;
  }
  test_task task;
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
