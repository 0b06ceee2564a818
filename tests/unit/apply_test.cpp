// Primitive application: the flag table, the scalar call over simple
// arguments with single-element extension, the float redo after integer
// overflow, the argument errors, and the result step.
#include <gtest/gtest.h>

#include <cstring>

#include "../support/array_builder.h"
#include "eval/apply.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using testing_support::array_value;
using testing_support::error_of;
using testing_support::push_array;
using testing_support::push_primitive;
using testing_support::push_scalar;
using testing_support::push_vector;
using testing_support::read_entry_array;


class apply : public test::ws_fixture {
 public:
  // Stack for a dyadic call: right, then the function, then left on top.
  uint32_t dyadic(uint32_t code, const std::function<void()>& left, const std::function<void()>& right,
                  uint8_t fn_flags = 0) {
    right();
    push_primitive(w, code, fn_flags);
    left();
    return do_xdyop(w);
  }
  uint32_t monadic(uint32_t code, const std::function<void()>& arg, uint16_t axis = 0) {
    arg();
    push_primitive(w, code, 0, axis);
    return do_xmnop(w);
  }
  array_value result() { return read_entry_array(w, w->sp); }
  std::function<void()> ints(std::vector<double> v) { return [this, v] { push_vector(w, ty::integer, v); }; }
  std::function<void()> int_scalar(double v) { return [this, v] { push_scalar(w, ty::integer, v); }; }
  std::function<void()> chars(std::vector<double> v) { return [this, v] { push_vector(w, ty::character, v); }; }
  std::function<void()> shaped(uint8_t type, std::vector<uint32_t> s, std::vector<double> v) {
    return [this, type, s, v] { push_array(w, type, s, v); };
  }
};

TEST_F(apply, scalar_calls_with_integer_results) {
  struct row {
    const char* what;
    uint32_t code;
    std::vector<double> left, right, want;
  };
  const row rows[] = {
      {"1+2", prim::plus, {1}, {2}, {3}},
      {"2×3 4", prim::times, {2}, {3, 4}, {6, 8}},
      {"3 4×2", prim::times, {3, 4}, {2}, {6, 8}},
      {"5 6-1 2", prim::minus, {5, 6}, {1, 2}, {4, 4}},
      {"¯2147483648+0", prim::plus, {-2147483648.0}, {0}, {-2147483648.0}},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    auto push = [&](const std::vector<double>& v) {
      if (v.size() == 1) push_scalar(w, ty::integer, v[0]); else push_vector(w, ty::integer, v);
    };
    push(r.right);
    push_primitive(w, r.code);
    push(r.left);
    EXPECT_EQ(do_xdyop(w), 2u) << r.what;
    const array_value a = result();
    EXPECT_EQ(a.type, ty::integer) << r.what;
    EXPECT_EQ(a.v, r.want) << r.what;
    EXPECT_EQ(a.shape.size(), r.want.size() == 1 && r.left.size() == 1 && r.right.size() == 1 ? 0u : 1u) << r.what;
  }
}

TEST_F(apply, integer_overflow_is_redone_in_float) {
  const uint32_t bottom = w->sp;
  const uint32_t heap = w->heap_top;
  EXPECT_EQ(dyadic(prim::plus, int_scalar(2147483647), int_scalar(1)), 2u);
  array_value a = result();
  EXPECT_EQ(a.type, ty::floating);
  EXPECT_EQ(a.v, std::vector<double>{2147483648.0});
  EXPECT_EQ(w->call_flags & opf::float_result, opf::float_result);
  // The first attempt is gone: only the float result and the three entries
  // of the call are on the stack.
  EXPECT_EQ(w->sp, bottom - 24);
  // The integer result was freed at the heap top: the float result took its place.
  const uint32_t b = read_entry(w, w->sp).value;
  EXPECT_EQ(b, heap + 2 * 20);
}

TEST_F(apply, overflow_late_in_a_vector_restarts_from_the_first_element) {
  EXPECT_EQ(dyadic(prim::times, ints({1, 2, 65536}), ints({3, 4, 65536})), 2u);
  const array_value a = result();
  EXPECT_EQ(a.type, ty::floating);
  EXPECT_EQ(a.v, (std::vector<double>{3, 8, 4294967296.0}));
}

TEST_F(apply, monadic_minus_and_empty_arguments) {
  EXPECT_EQ(monadic(prim::minus, int_scalar(3)), 2u);
  array_value a = result();
  EXPECT_EQ(a.type, ty::integer);
  EXPECT_TRUE(a.shape.empty());
  EXPECT_EQ(a.v, std::vector<double>{-3});
  // The placeholder gives the dyadic layout: result, placeholder, function, argument.
  EXPECT_EQ(read_entry(w, w->sp + 6).tag, 0);
  EXPECT_EQ(read_entry(w, w->sp + 6).value, 0u);

  test::test_ws t;
  w = t.w;
  EXPECT_EQ(monadic(prim::minus, ints({})), 2u);
  a = result();
  EXPECT_EQ(a.shape, std::vector<uint32_t>{0});
  EXPECT_EQ(a.type, ty::integer);
  // An empty character argument of an arithmetic function is no error.
  test::test_ws t2;
  w = t2.w;
  EXPECT_EQ(dyadic(prim::plus, chars({}), ints({})), 2u);
  a = result();
  EXPECT_EQ(a.shape, std::vector<uint32_t>{0});
  EXPECT_EQ(a.type, ty::floating);  // a character argument makes the type float
}

TEST_F(apply, single_elements_extend_and_give_the_shape) {
  // A one-element matrix against a vector: the vector's shape.
  EXPECT_EQ(dyadic(prim::plus, shaped(ty::integer, {1, 1}, {5}), ints({1, 2, 3})), 2u);
  array_value a = result();
  EXPECT_EQ(a.shape, std::vector<uint32_t>{3});
  EXPECT_EQ(a.v, (std::vector<double>{6, 7, 8}));
  // Two one-element arrays: the higher rank, the left on a tie.
  test::test_ws t;
  w = t.w;
  dyadic(prim::plus, shaped(ty::integer, {1, 1}, {5}), shaped(ty::integer, {1, 1, 1}, {6}));
  EXPECT_EQ(result().shape, (std::vector<uint32_t>{1, 1, 1}));
  test::test_ws t2;
  w = t2.w;
  dyadic(prim::plus, shaped(ty::integer, {1, 1}, {5}), ints({6}));
  EXPECT_EQ(result().shape, (std::vector<uint32_t>{1, 1}));
  // A boolean single element is read once and extended.
  test::test_ws t3;
  w = t3.w;
  dyadic(prim::plus, shaped(ty::boolean, {}, {1}), ints({1, 2, 3}));
  EXPECT_EQ(result().v, (std::vector<double>{2, 3, 4}));
}

TEST_F(apply, argument_errors) {
  EXPECT_EQ(error_of([&] { dyadic(prim::plus, ints({1, 2}), ints({3, 4, 5})); }), err::length);
  EXPECT_EQ(w->et_major * 10 + w->et_minor, 53);
  {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(prim::plus, shaped(ty::integer, {1, 2}, {3, 3}), ints({1, 2})); }), err::rank);
  }
  {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(prim::plus, chars({97}), int_scalar(1)); }), err::domain);
  }
  {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(prim::plus, int_scalar(1), chars({97})); }), err::domain);
  }
  {
    // = admits characters: the cursors accept them.
    test::test_ws t;
    w = t.w;
    chars({97})();
    push_primitive(w, prim::equal);
    int_scalar(1)();
    EXPECT_NO_THROW(xopafx(mask_left, &w->left, w->sp, w));
  }
}

TEST_F(apply, function_errors) {
  struct row {
    const char* what;
    std::function<void(apply&)> run;
    uint16_t code;
  };
  const row rows[] = {
      {"no such function", [](apply& a) { a.dyadic(3, a.int_scalar(1), a.int_scalar(2)); }, err::syntax},
      {"dyadic ⍎", [](apply& a) { a.dyadic(prim::execute, a.int_scalar(1), a.int_scalar(2)); }, err::valence},
      {"monadic <", [](apply& a) { a.monadic(prim::less, a.int_scalar(1)); }, err::valence},
      {"monadic | with an axis", [](apply& a) { a.monadic(prim::stile, a.int_scalar(1), 1); }, err::axis},
      {"monadic outer product", [](apply& a) {
         a.int_scalar(1)();
         push_primitive(a.w, prim::plus, fnb::outer);
         do_xmnop(a.w);
       }, err::valence},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { r.run(*this); }), r.code) << r.what;
  }
}

TEST_F(apply, value_and_syntax_errors_of_arguments) {
  // An owned entry without a block; a name without value; no value at all.
  push_scalar(w, ty::integer, 1);
  push_primitive(w, prim::plus);
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::owned_array, 0, 0});
  EXPECT_EQ(error_of([&] { do_xdyop(w); }), err::value);
  EXPECT_EQ(w->et_minor, 2);

  test::test_ws t;
  w = t.w;
  push_scalar(w, ty::integer, 1);
  push_primitive(w, prim::plus);
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::named_array, 0, 200});  // an unused symbol entry
  *w->at(wsl::symtab + 8 * 200 + 8) = 15;
  EXPECT_EQ(error_of([&] { do_xdyop(w); }), err::value);
  EXPECT_EQ(w->et_major * 10 + w->et_minor, 31);

  test::test_ws t2;
  w = t2.w;
  push_scalar(w, ty::integer, 1);
  push_primitive(w, prim::plus);
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::primer, 0, 0});
  EXPECT_EQ(error_of([&] { do_xdyop(w); }), err::syntax);
  EXPECT_EQ(w->et_minor, 1);
}

TEST_F(apply, result_step_puts_the_result_in_place_of_the_call) {
  const uint32_t right = push_scalar(w, ty::integer, 2);
  push_primitive(w, prim::plus);
  push_scalar(w, ty::integer, 1);
  const uint32_t tok = w->tok_index;
  ASSERT_EQ(do_xdyop(w), 2u);
  EXPECT_EQ(w->tok_index, tok - 1);
  EXPECT_EQ(do_xmnopd(w), 9u);
  EXPECT_EQ(w->sp, right);
  EXPECT_EQ(w->tok_index, tok);
  const stack e = read_entry(w, right);
  EXPECT_EQ(e.tag, tag::owned_array);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(blk_owner(w, e.value), right);
  EXPECT_EQ(read_entry_array(w, right).v, std::vector<double>{3});
  // The argument blocks were freed: only the result remains in the heap.
  EXPECT_EQ(w->heap_top, e.value + blk_length(w, e.value) + 4);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// A derived function holding a primitive operand (an axis in word 34 when
// `axis` is not 0), owned by a new stack entry.
uint32_t push_derived(ws* w, uint32_t code, uint32_t axis, uint8_t type = ty::derived_fn) {
  const uint32_t d = getspc(32, w);
  std::memset(w->at(d + 8), 0, 32);
  *w->at(d + 8) = type;
  write_entry(w, d + 18, stack{0, 0, 2 * code + 1});
  wr32(w->at(d + 34), axis);
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::derived_function, 0, d});
  set_owner(w, d, w->sp, owner::stack);
  return w->sp;
}

class derived : public test::ws_fixture {};

TEST_F(derived, a_primitive_operand_runs_as_the_primitive) {
  push_scalar(w, ty::integer, 2);
  push_derived(w, prim::plus, 0);
  push_scalar(w, ty::integer, 1);
  EXPECT_EQ(do_xdy_derfn(w), 2u);
  EXPECT_EQ(read_entry_array(w, w->sp).v, std::vector<double>{3});
  EXPECT_EQ(w->call_flags & opf::via_derived, opf::via_derived);

  test::test_ws t;
  w = t.w;
  push_scalar(w, ty::integer, 3);
  push_derived(w, prim::minus, 0);
  EXPECT_EQ(do_xmn_derfn(w), 2u);
  EXPECT_EQ(read_entry_array(w, w->sp).v, std::vector<double>{-3});
}

TEST_F(derived, an_axis_list_applies_or_it_is_not_a_derived_function) {
  // 1 +[1] 2 with the axis in the derived function's list: no axis of a scalar.
  push_scalar(w, ty::integer, 2);
  const uint32_t e = push_derived(w, prim::plus, 24);
  const uint32_t d = read_entry(w, e).value;
  wr32(w->at(d + 24), 1);
  wr32(w->at(d + 28), 1);
  push_scalar(w, ty::integer, 1);
  EXPECT_EQ(error_of([&] { do_xdy_derfn(w); }), err::axis);

  test::test_ws t;
  w = t.w;
  push_scalar(w, ty::integer, 2);
  push_derived(w, prim::plus, 0, ty::integer);
  push_scalar(w, ty::integer, 1);
  EXPECT_EQ(error_of([&] { do_xdy_derfn(w); }), err::syntax);
  EXPECT_EQ(w->et_minor, 3);
}

}  // namespace
}  // namespace kova
