// The primitive flag table and the handler-id tables by their properties:
// the forms that the flag word allows are exactly the forms with a handler
// id, scalar ids go with the scalar bits, and every function of the list is
// reached in each valence it has (and refused in the others).
#include <gtest/gtest.h>

#include <string>

#include "../support/array_builder.h"
#include "core/errors.h"
#include "eval/apply.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using testing_support::push_primitive;
using testing_support::push_vector;

// The ids a form without a function of its own may hold: none, or the
// answer of a glyph without a handler.
bool no_form(uint32_t id) { return id == hid::no_function || id == hid::nonce || id == hid::synter; }

TEST(primitive_table, handler_ids_follow_the_flag_words) {
  for (uint32_t c = 0; c < 128; ++c) {
    const uint32_t flags = _opflg[c];
    const uint32_t mon = _prims_mixed_monadic[c];
    const uint32_t dy = _prims_mixed_dyadic[c];
    // Bit 0x01 also stands on the dyadic-only comparisons, which have no
    // monadic form.
    const bool scalar_mon = (flags & opf::scalar_monadic) && (flags & opf::monadic);
    if (flags & opf::monadic) {
      EXPECT_NE(mon, hid::no_function) << c;
      EXPECT_EQ(mon == hid::scalar, scalar_mon) << c;
    } else {
      EXPECT_TRUE(no_form(mon)) << c;
    }
    if (flags & opf::dyadic) {
      EXPECT_NE(dy, hid::no_function) << c;
      EXPECT_EQ(dy == hid::scalar, (flags & opf::scalar_dyadic) != 0) << c;
    } else {
      EXPECT_TRUE(no_form(dy)) << c;
    }
    if (flags == 0) {
      EXPECT_EQ(mon, dy) << c;
    }
  }
}

// The error of one call of code c on small integer vectors (0: none).
int call_error(uint32_t c, bool dyadic) {
  test::test_ws t;
  ws* w = t.w;
  try {
    push_vector(w, ty::integer, {1, 2});
    push_primitive(w, c);
    if (dyadic) {
      push_vector(w, ty::integer, {1, 2});
      do_xdyop(w);
    } else {
      do_xmnop(w);
    }
  } catch (const apl_error& e) {
    return e.code;
  } catch (const system_error&) {
    return -1;
  }
  return 0;
}

TEST(primitive_table, every_function_reaches_a_handler_of_its_valence) {
  for (uint32_t c = 0; c < 128; ++c) {
    const uint32_t flags = _opflg[c];
    const primitive_row* row = primitive_row_of(c);
    const std::string what = std::to_string(c) + " " + (row ? row->text : "");
    for (const bool dyadic : {false, true}) {
      const int e = call_error(c, dyadic);
      EXPECT_NE(e, -1) << what << (dyadic ? " dyadic" : " monadic") << ": an impossible handler id";
      if (flags == 0) {
        EXPECT_EQ(e, err::syntax) << what;
      } else if (!(flags & (dyadic ? opf::dyadic : opf::monadic))) {
        EXPECT_EQ(e, err::valence) << what << (dyadic ? " dyadic" : " monadic");
      } else {
        // The handler runs (or is still to come: NONCE ERROR); it may refuse
        // these arguments, but the call gets there.
        EXPECT_NE(e, err::syntax) << what << (dyadic ? " dyadic" : " monadic");
        EXPECT_NE(e, err::valence) << what << (dyadic ? " dyadic" : " monadic");
      }
    }
  }
}

}  // namespace
}  // namespace kova
