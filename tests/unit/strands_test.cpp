// Strands and list assignment through the evaluator: the arrays they build
// (type, shape, items and the layout of the item blocks), the names they
// set, their errors, and what they leave in the workspace.
#include "eval/strands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "eval/assignment.h"
#include "core/integrity.h"
#include "evaluator_support.h"
#include "format/session_output.h"

namespace kova::test {
namespace {

struct S : evaluator_test {
  // The value block of a variable.
  uint32_t value_of(const std::string& name) {
    const uint32_t e = sym::entry_of_token(line().token_of(name));
    EXPECT_EQ(sym_kind(w, e) & 0x7f, sym::variable) << name << " has no value";
    return sym_value(w, e);
  }
  // Makes the block b (held by nothing) the value of a name.
  void set_var(const std::string& name, uint32_t b) {
    const uint32_t e = sym::entry_of_token(line().token_of(name));
    if ((sym_kind(w, e) & 0x7f) == sym::variable) mgarb(sym_value(w, e), w);
    wr32(w->at(e + sym::f_value), b);
    w->at(e)[sym::f_kind] = sym::variable;
    set_owner(w, b, e, owner::symbol);
  }
  // An integer array of the given shape holding 1, 2, 3 ...
  uint32_t iota_array(std::vector<uint32_t> shape) {
    uint64_t n = 1;
    for (uint32_t s : shape) n *= s;
    const uint32_t rank4 = static_cast<uint32_t>(4 * shape.size());
    const uint32_t b = heap_alloc(array_block_length(rank4, 4 * n), w);
    set_arr_header(w, b, ty::integer, static_cast<uint16_t>(rank4));
    for (size_t i = 0; i < shape.size(); ++i) wr32(w->at(b + arr::shape + 4 * i), shape[i]);
    for (uint64_t i = 0; i < n; ++i) wri32(w->at(arr_data(w, b) + 4 * i), static_cast<int32_t>(i + 1));
    return b;
  }

  // A readable form of an array: type letter, the shape, the elements;
  // items of a nested array between < and >, separated by |.
  std::string describe(uint32_t b) {
    const uint8_t t = arr_type(w, b);
    std::string s;
    switch (t) {
      case ty::boolean: s = "b"; break;
      case ty::integer: s = "i"; break;
      case ty::floating: s = "f"; break;
      case ty::character: s = "c"; break;
      case ty::nested: s = "n"; break;
      default: s = "?" + std::to_string(t);
    }
    for (uint32_t a = 0; a < arr_rank(w, b); ++a) s += (a ? "," : "") + std::to_string(arr_shape(w, b, a));
    s += t == ty::nested ? "<" : ":";
    const uint8_t* d = w->at(arr_data(w, b));
    const uint64_t n = arr_count(w, b);
    for (uint64_t i = 0; i < n; ++i) {
      char buf[32];
      switch (t) {
        case ty::boolean: s += (i ? " " : "") + std::to_string((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1); break;
        case ty::integer: s += (i ? " " : "") + std::to_string(rdi32(d + 4 * i)); break;
        case ty::floating:
          std::snprintf(buf, sizeof buf, "%g", rdf64(d + 8 * i));
          s += (i ? " " : "") + std::string(buf);
          break;
        case ty::character: {
          const uint8_t c = d[i];
          if (c >= ch::capital_a && c <= ch::capital_z) s += static_cast<char>('A' + c - ch::capital_a);
          else if (c >= ch::small_a && c <= ch::small_z) s += static_cast<char>('a' + c - ch::small_a);
          else s += static_cast<char>(c);
          break;
        }
        case ty::nested: s += (i ? "|" : "") + describe(b + rd32(d + 4 * i)); break;
      }
    }
    return t == ty::nested ? s + ">" : s;
  }

  // Checks the layout of a nested block: every item lies inside the block,
  // one after another after the offset table, with flag word 0 and (for a
  // simple scalar) the length the strand gives it; the items fill the
  // block exactly.
  void check_layout(uint32_t b) {
    if (arr_type(w, b) != ty::nested) return;
    const uint64_t n = arr_count(w, b);
    uint32_t expect = arr_data(w, b) - b + static_cast<uint32_t>(4 * n);
    for (uint64_t i = 0; i < n; ++i) {
      const uint32_t off = rd32(w->at(arr_data(w, b) + 4 * i));
      ASSERT_EQ(off, expect) << "item " << i;
      const uint32_t item = b + off;
      EXPECT_EQ(rd32(w->at(item)), 0u) << "flag word of item " << i;
      const uint8_t t = arr_type(w, item);
      if (arr_rank4(w, item) == 0 && t != ty::nested) {
        EXPECT_EQ(blk_length(w, item), t == ty::floating ? 20u : 16u) << "item " << i;
      }
      check_layout(item);
      expect += blk_length(w, item);
    }
    EXPECT_EQ(blk_length(w, b), (expect + 3) & ~3u);
  }

  // Runs Z←<the line built by `body`> and describes Z.
  template <class F>
  std::string strand(F body) {
    auto l = line();
    l.name("Z").op(tok::assign);
    body(l);
    EXPECT_EQ(run(l), "");
    const uint32_t z = value_of("Z");
    check_layout(z);
    EXPECT_EQ(check_integrity(w), integrity::sound);
    return describe(z);
  }

  void assign_ints(const std::string& name, std::vector<int32_t> v) {
    auto l = line();
    l.name(name).op(tok::assign).ints(v);
    run(l);
  }
};

TEST_F(S, StrandsOfConstantsAndNames) {
  assign_ints("A", {5});
  assign_ints("V", {1, 2});
  assign_ints("W", {3, 4});
  struct { std::function<void(line_builder&)> body; const char* shows; } cases[] = {
      // Numbers to the left of a simple scalar or numeric strand extend it.
      {[](line_builder& l) { l.ints({1, 2, 3}).name("A"); }, "i4:1 2 3 5"},
      {[](line_builder& l) { l.name("A").name("A").name("A"); }, "i3:5 5 5"},
      {[](line_builder& l) { l.ints({1}).floats({2.5}); }, "f2:1 2.5"},
      {[](line_builder& l) { l.bools({1, 0}).ints({7}); }, "i3:1 0 7"},
      {[](line_builder& l) { l.bools({1, 0}).bools({1}); }, "b3:1 0 1"},
      {[](line_builder& l) { l.chars("a").chars("b"); }, "c2:ab"},
      // A vector that is not an open strand is one item.
      {[](line_builder& l) { l.chars("abc").name("A"); }, "n2<c3:abc|i:5>"},
      {[](line_builder& l) { l.chars("ab").chars("cd"); }, "n2<c2:ab|c2:cd>"},
      {[](line_builder& l) { l.chars("ab").chars("c"); }, "n2<c2:ab|c:c>"},
      {[](line_builder& l) { l.name("V").name("W"); }, "n2<i2:1 2|i2:3 4>"},
      {[](line_builder& l) { l.name("V").ints({9}); }, "n2<i2:1 2|i:9>"},
      {[](line_builder& l) { l.name("A").name("V"); }, "n2<i:5|i2:1 2>"},
      {[](line_builder& l) { l.zilde().ints({1}); }, "n2<i0:|i:1>"},
      // Parentheses make one item of a numeric vector.
      {[](line_builder& l) { l.ints({1}).op(tok::lparen).ints({2, 3}).op(tok::rparen); }, "n2<i:1|i2:2 3>"},
      {[](line_builder& l) {
         l.op(tok::lparen).ints({1, 2}).op(tok::rparen).op(tok::lparen).ints({3, 4}).op(tok::rparen);
       }, "n2<i2:1 2|i2:3 4>"},
      {[](line_builder& l) { l.ints({1, 2}).op(tok::lparen).ints({3, 4}).op(tok::rparen); }, "n3<i:1|i:2|i2:3 4>"},
      {[](line_builder& l) { l.op(tok::lparen).ints({1, 2}).op(tok::rparen).ints({3, 4}); }, "n3<i2:1 2|i:3|i:4>"},
      {[](line_builder& l) { l.ints({1}).op(tok::lparen).ints({2, 3}).op(tok::rparen).ints({4}); }, "n3<i:1|i2:2 3|i:4>"},
      {[](line_builder& l) { l.ints({1, 2}).op(tok::lparen).ints({3, 4}).op(tok::rparen).ints({5}); },
       "n4<i:1|i:2|i2:3 4|i:5>"},
      // Mixed strands: numbers and characters as items.
      {[](line_builder& l) { l.ints({1}).chars("a"); }, "n2<i:1|c:a>"},
      {[](line_builder& l) { l.ints({1}).chars("a").ints({2}); }, "n3<i:1|c:a|i:2>"},
      {[](line_builder& l) { l.ints({1, 2}).chars("a"); }, "n3<i:1|i:2|c:a>"},
      {[](line_builder& l) { l.bools({1, 0}).floats({1.5, 2.5}).chars("xy"); }, "n5<b:1|b:0|f:1.5|f:2.5|c2:xy>"},
      // Nested items are copied whole, however deep.
      {[](line_builder& l) {
         l.ints({0}).op(tok::lparen).ints({1}).op(tok::lparen).name("V").name("W").op(tok::rparen).op(tok::rparen);
       }, "n2<i:0|n2<i:1|n2<i2:1 2|i2:3 4>>>"},
  };
  for (auto& c : cases) EXPECT_EQ(strand(c.body), c.shows);
}

TEST_F(S, ExplodedBooleansAreWholeWordsAndLongBooleanStrandsKeepEveryBit) {
  auto a = line();
  a.name("Z").op(tok::assign).bools({0, 1}).op(tok::lparen).ints({2}).op(tok::rparen).chars("ab");
  run(a);
  const uint32_t z = value_of("Z");
  ASSERT_EQ(describe(z), "n4<b:0|b:1|i:2|c2:ab>");
  const uint32_t second = z + rd32(w->at(arr_data(w, z) + 4));
  EXPECT_EQ(rd32(w->at(second + 12)), 0x80000000u);
  // 40 bits then 33 more (two constants side by side): the words meet in
  // the middle of a word.
  std::vector<int> left(40), right(33);
  for (int i = 0; i < 40; ++i) left[i] = i % 3 == 0;
  for (int i = 0; i < 33; ++i) right[i] = i % 5 == 1;
  std::string expect = "b73:";
  for (int i = 0; i < 73; ++i) expect += (i ? " " : "") + std::to_string(i < 40 ? left[i] : right[i - 40]);
  EXPECT_EQ(strand([&](line_builder& l) { l.bools(left).bools(right); }), expect);
}

TEST_F(S, ANamesValueIsNeverAnOpenStrand) {
  // V's block came from a constant and kept nothing of its strand mark
  // that counts: V extends nothing and is extended by nothing.
  assign_ints("V", {1, 2});
  EXPECT_EQ(strand([](line_builder& l) { l.name("V").ints({3}); }), "n2<i2:1 2|i:3>");
  EXPECT_EQ(strand([](line_builder& l) { l.ints({0}).name("V"); }), "n2<i:0|i2:1 2>");
  // The result of a strand is not an open strand once it is a name's value.
  auto a = line();
  a.name("N").op(tok::assign).ints({1}).op(tok::lparen).ints({2, 3}).op(tok::rparen);
  run(a);
  EXPECT_EQ(strand([](line_builder& l) { l.ints({0}).name("N"); }), "n2<i:0|n2<i:1|i2:2 3>>");
  EXPECT_EQ(strand([](line_builder& l) { l.ints({7, 8}).name("N"); }), "n3<i:7|i:8|n2<i:1|i2:2 3>>");
}

TEST_F(S, StrandResultsAreDisplayedAndLeaveNothingBehind) {
  force_gcol(w);
  const uint32_t heap = w->heap_top;
  auto a = line();
  a.ints({1, 2, 3}).floats({0.5});
  EXPECT_EQ(run(a), "1 2 3 0.5\n");
  // A strand built just before an error: ÷0 inside it is DOMAIN ERROR.
  auto b = line();
  b.op(tok::of(prim::divide)).ints({0}).op(tok::lparen).ints({2, 3}).op(tok::rparen);
  b.place();
  EXPECT_EQ(run_line(w), err::domain);
  EXPECT_EQ(w->et_major, 5);
  EXPECT_EQ(w->et_minor, 4);
  EXPECT_EQ(w->sp, w->ws_end - 4);
  force_gcol(w);
  EXPECT_EQ(w->heap_top, heap);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(S, NoRoomForAStrandIsWsFullAndTheWorkspaceStaysSound) {
  set_var("BIG", iota_array({20000}));
  force_gcol(w);
  const uint32_t heap = w->heap_top;
  auto a = line();
  a.name("BIG").name("BIG").name("BIG");
  run(a, err::ws_full);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  force_gcol(w);
  EXPECT_EQ(w->heap_top, heap);
  EXPECT_EQ(arr_count(w, value_of("BIG")), 20000u);
}

TEST_F(S, StrandsAndListAssignmentFollowTheirValuesThroughACollection) {
  // Garbage below V and W, and little room above them: building the strand
  // (and, with more room, copying its items for the names) has to collect,
  // which moves every block it reads.
  for (const uint32_t room : {6000u, 12000u}) {
    force_gcol(w);
    const uint32_t value_bytes = 2 * (array_block_length(4, 4000) + 4);
    const uint32_t garbage = ((w->sp - w->heap_top) - value_bytes - room) & ~3u;
    const uint32_t g = heap_alloc(garbage, w);
    set_var("V", iota_array({1000}));
    set_var("W", iota_array({1000}));
    mgarb(g, w);
    const uint32_t v_before = value_of("V");
    auto a = line();
    if (room == 6000) {
      a.name("Z").op(tok::assign).name("V").name("W");
    } else {
      a.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).name("V").name("W");
    }
    EXPECT_EQ(run(a), "");
    EXPECT_NE(value_of("V"), v_before) << "no collection happened";
    EXPECT_EQ(check_integrity(w), integrity::sound);
    const std::string thousand = describe(value_of("V"));
    ASSERT_EQ(thousand.substr(0, 10), "i1000:1 2 ");
    if (room == 6000) {
      EXPECT_EQ(describe(value_of("Z")), "n2<" + thousand + "|" + thousand + ">");
      check_layout(value_of("Z"));
    } else {
      EXPECT_EQ(describe(value_of("A")), thousand);
      EXPECT_EQ(describe(value_of("B")), thousand);
    }
  }
}

TEST_F(S, ListAssignment) {
  auto a = line();
  a.op(tok::lparen).name("A").name("B").name("C").op(tok::rparen).op(tok::assign).ints({1, 2, 3});
  EXPECT_EQ(run(a), "");
  EXPECT_EQ(describe(value_of("A")), "i:1");
  EXPECT_EQ(describe(value_of("B")), "i:2");
  EXPECT_EQ(describe(value_of("C")), "i:3");
  // A single element goes to every name; the items of a nested value go
  // one to each name.
  auto b = line();
  b.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).ints({5});
  run(b);
  EXPECT_EQ(describe(value_of("A")), "i:5");
  EXPECT_EQ(describe(value_of("B")), "i:5");
  auto c = line();
  c.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign)
      .op(tok::lparen).ints({1, 2}).op(tok::rparen).op(tok::lparen).chars("xyz").op(tok::rparen);
  run(c);
  EXPECT_EQ(describe(value_of("A")), "i2:1 2");
  EXPECT_EQ(describe(value_of("B")), "c3:xyz");
  auto d = line();
  d.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).bools({0, 1});
  run(d);
  EXPECT_EQ(describe(value_of("A")), "b:0");
  EXPECT_EQ(describe(value_of("B")), "b:1");
  // One name in parentheses takes the whole value.
  auto e = line();
  e.op(tok::lparen).name("A").op(tok::rparen).op(tok::assign).ints({1, 2, 3});
  EXPECT_EQ(run(e), "");
  EXPECT_EQ(describe(value_of("A")), "i3:1 2 3");
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(S, ListAssignmentFromNamesThatItAssigns) {
  // A swap: the strand B A is built before either name changes.
  assign_ints("A", {1});
  assign_ints("B", {2});
  auto a = line();
  a.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).name("B").name("A");
  run(a);
  EXPECT_EQ(describe(value_of("A")), "i:2");
  EXPECT_EQ(describe(value_of("B")), "i:1");
  // The value is the name A itself: it keeps its old value for B.
  assign_ints("A", {7, 8});
  auto b = line();
  b.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).name("A");
  run(b);
  EXPECT_EQ(describe(value_of("A")), "i:7");
  EXPECT_EQ(describe(value_of("B")), "i:8");
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(S, TheValueOfAListAssignmentGoesOnUndisplayed) {
  auto a = line();
  a.name("X").op(tok::assign).op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).ints({1, 2});
  EXPECT_EQ(run(a), "");
  EXPECT_EQ(describe(value_of("X")), "i2:1 2");
  EXPECT_EQ(describe(value_of("A")), "i:1");
  auto b = line();
  b.ints({10}).op(tok::of(prim::plus)).op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).ints({1, 2});
  EXPECT_EQ(run(b), "11 12\n");
}

TEST_F(S, ListAssignmentErrors) {
  set_var("M", iota_array({2, 2}));
  struct { std::function<void(line_builder&)> body; int code; uint16_t et_major, et_minor; } cases[] = {
      {[](line_builder& l) { l.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).ints({1, 2, 3}); },
       err::length, 5, 3},
      {[](line_builder& l) { l.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).zilde(); },
       err::length, 5, 3},
      {[](line_builder& l) { l.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).name("M"); },
       err::rank, 5, 2},
      {[](line_builder& l) { l.op(tok::lparen).op(tok::rparen).op(tok::assign).ints({1}); }, err::syntax, 2, 2},
      {[](line_builder& l) { l.op(tok::lparen).name("A").ints({1}).op(tok::rparen).op(tok::assign).ints({1, 2}); },
       err::syntax, 2, 3},
      {[](line_builder& l) { l.op(tok::lparen).op(tok::each).name("A").op(tok::rparen).op(tok::assign).ints({1}); },
       err::nonce, 2, 4},
      // A function in the list: a selective assignment, of one name only.
      {[](line_builder& l) {
         l.op(tok::lparen).ints({1}).op(tok::of(prim::drop)).name("A").name("B").op(tok::rparen).op(tok::assign).ints({1, 2});
       }, err::domain, 5, 4},
      {[](line_builder& l) { l.op(tok::lparen).name("Q").name("B").op(tok::rparen).op(tok::assign).name("Q"); },
       err::value, 3, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto l = line();
    c.body(l);
    run(l, c.code);
    EXPECT_EQ(w->et_major, c.et_major);
    EXPECT_EQ(w->et_minor, c.et_minor);
    EXPECT_EQ(check_integrity(w), integrity::sound);
  }
}

TEST_F(S, ListAssignmentFreesTheOldValues) {
  auto a = line();
  a.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).ints({1}).op(tok::lparen).ints({2, 3}).op(tok::rparen);
  run(a);
  force_gcol(w);
  const uint32_t heap = w->heap_top;
  for (int i = 0; i < 3; ++i) {
    auto b = line();
    b.op(tok::lparen).name("A").name("B").op(tok::rparen).op(tok::assign).ints({4}).op(tok::lparen).ints({5, 6}).op(tok::rparen);
    run(b);
  }
  force_gcol(w);
  EXPECT_EQ(w->heap_top, heap);
  EXPECT_EQ(describe(value_of("B")), "i2:5 6");
}

TEST_F(S, AnAssignmentInsideALineHandsTheOldValueToAWaitingReference) {
  assign_ints("A", {1});
  auto a = line();
  a.op(tok::lparen).name("A").op(tok::assign).ints({5}).op(tok::rparen).op(tok::of(prim::plus)).name("A");
  EXPECT_EQ(run(a), "6\n");
  EXPECT_EQ(describe(value_of("A")), "i:5");
  // A←A changes neither the value nor the use count: the count moves as
  // it does for a line that only reads A twice.
  const uint32_t e = sym::entry_of_token(line().token_of("A"));
  const uint32_t before = sym_value(w, e);
  auto b = line();
  b.name("A").op(tok::assign).name("A");
  auto c = line();
  c.name("A").name("A");
  uint16_t uses = sym_uses(w, e);
  run(b);
  const int after_self = sym_uses(w, e) - uses;
  EXPECT_EQ(sym_value(w, e), before);
  uses = sym_uses(w, e);
  EXPECT_EQ(run(c), "5 5\n");
  EXPECT_EQ(sym_uses(w, e) - uses, after_self);
}

TEST_F(S, SplittingAnOperandOffAStrandNeedsAnOpenStrandOfSeveralItems) {
  const uint32_t bottom = w->sp;
  own_by_stack(iota_array({2}));  // the value below the strand
  const uint32_t v = iota_array({3});
  own_by_stack(v);
  EXPECT_EQ(dyop_nasty(w), mode::shift);  // not marked
  *w->at(v) |= blk::strand_bit;
  // The first item goes to the operator waiting for its left operand, read
  // next from the result slot; the rest joins the value below.
  EXPECT_EQ(dyop_nasty(w), mode::reduce);
  EXPECT_EQ(w->result.tag, tag::bound_operator);
  mgarb(w->result.value, w);
  w->result = stack{};
  mgarb(read_entry(w, w->sp).value, w);
  w->sp = bottom;
  const uint32_t s = iota_array({});
  *w->at(s) |= blk::strand_bit;
  own_by_stack(s);
  EXPECT_EQ(dyop_nasty(w), mode::shift);  // a scalar
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::named_array, 0, 0});
  EXPECT_EQ(dyop_nasty(w), mode::shift);  // a name
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::owned_array, 0, 0});
  EXPECT_THROW(dyop_nasty(w), apl_error);  // VALUE ERROR
  EXPECT_EQ(w->err_code, err::value);
}

}  // namespace
}  // namespace kova::test
