// The shared steps of the operators on a control block over a call: the
// items handed to the operand one call at a time, the prototypes and the
// function that runs on empty arguments.
#include <gtest/gtest.h>

#include "../support/array_builder.h"
#include "core/cursors.h"
#include "core/heap.h"
#include "core/primitive_flags.h"
#include "eval/operator_framework.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

using testing_support::push_primitive;
using testing_support::push_vector;
using testing_support::read_entry_array;

class framework : public evaluator_test {
 public:
  // The stack of a monadic call of f¨ over an array pushed by `arg`, with
  // the control block on top; returns K.
  template <class Arg>
  uint32_t call_of(uint32_t code, Arg arg) {
    bottom = w->sp;
    arg();
    const uint32_t right = w->sp;
    push_primitive(w, code);
    uint32_t entry;
    build_derived(entry, 0, w);
    w->at(entry)[1] = fnb::each;
    uint32_t placeholder;
    push_fake(placeholder, w);
    xopafx(0, &w->right, right, w);
    return stack_opctl(0, 1, w);
  }
  void release() {
    while (w->sp < bottom) {
      const stack e = read_entry(w, w->sp);
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
      w->sp += 6;
    }
  }
  uint32_t bottom = 0;
};

TEST_F(framework, items_come_one_call_at_a_time) {
  std::vector<double> bits(35);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = i % 3 == 0;
  uint32_t K = call_of(ch::plus, [&] { push_vector(w, ty::boolean, bits); });
  for (size_t i = 0; i < bits.size(); ++i) {
    get_next_right(K, w);
    const auto a = read_entry_array(w, w->sp);
    EXPECT_EQ(a.type, ty::boolean);
    EXPECT_TRUE(a.shape.empty());
    EXPECT_EQ(a.v, std::vector<double>{bits[i]}) << i;
  }
  release();
  K = call_of(ch::plus, [&] { push_vector(w, ty::floating, {1.5, -2, 3}); });
  for (double x : {1.5, -2.0, 3.0}) {
    get_next_right(K, w);
    EXPECT_EQ(read_entry_array(w, w->sp).v, std::vector<double>{x});
  }
  release();
}

TEST_F(framework, prototypes_of_simple_arguments) {
  uint32_t K = call_of(ch::plus, [&] { push_vector(w, ty::integer, {5, 6}); });
  get_right_proto(K, w);
  auto a = read_entry_array(w, w->sp);
  EXPECT_EQ(a.type, ty::boolean);
  EXPECT_EQ(a.v, std::vector<double>{0});
  release();
  K = call_of(ch::plus, [&] { push_vector(w, ty::character, {97}); });
  get_right_proto(K, w);
  a = read_entry_array(w, w->sp);
  EXPECT_EQ(a.type, ty::character);
  EXPECT_EQ(a.v, std::vector<double>{ch::blank});
  release();
}

// Scalar primitives run as the zero function, ⌹ as ⍉, the others as
// themselves.
TEST_F(framework, the_fill_function) {
  struct row {
    uint32_t code, bit, token;
  };
  const row rows[] = {
      {ch::plus, opf::scalar_dyadic, 2 * ch::blank + 1},
      {ch::plus, opf::scalar_monadic, 2 * ch::blank + 1},
      {ch::rho, opf::scalar_dyadic, 2 * ch::rho + 1},
      {ch::quad_divide, opf::scalar_monadic, 2 * ch::circle_slope + 1},
      {ch::comma, opf::scalar_monadic, 2 * ch::comma + 1},
  };
  for (const row& r : rows) {
    const uint32_t K = call_of(r.code, [&] { push_vector(w, ty::integer, {1}); });
    EXPECT_EQ(stack_fill_fn(K, r.bit, w), 0u);
    const stack e = read_entry(w, w->sp);
    EXPECT_EQ(e.tag, tag::primitive);
    EXPECT_EQ(e.value & 0xff, r.token) << r.code;
    release();
  }
}

}  // namespace
}  // namespace kova::test
