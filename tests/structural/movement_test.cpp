// The element mover over every pair of types, boolean packing across calls,
// scalar items of nested results, byte copies and the boolean fetcher; and
// the element copy helpers.
#include "structural_fixture.h"

#include "core/errors.h"
#include "structural/element_copy.h"
#include "core/movement.h"

namespace kova::test {
namespace {

// Elements are moved from an array under the right cursor into a reserved result, and the stored
// words are compared with literal values. A mover test calls source to push the argument and open
// the cursor, then target to reserve the block, then movez, which returns 0 while the result still
// has room and 4 once it is full. All of them work through the fixture's w, so a test that loops
// points w at a new workspace on each pass and no cursor or result carries over. The byte copy
// alone needs no workspace.
class movement : public structural_fixture {
 public:
  // The right cursor over a pushed array, and a result of `n` elements.
  void source(const node& n) {
    w->call_flags |= opf::right_objects;
    xopafx(0, &w->right, push(n), w);
  }
  // oprslt returns the address of the length word of the new vector, which is filled in here. The
  // elements start 4 bytes later and stay unset until a mover writes them.
  void target(uint8_t type, uint32_t n) {
    uint8_t* z = oprslt(static_cast<int32_t>(n), 4, type, 0, w);
    wr32(z, n);
  }
};

TEST_F(movement, every_pair_of_types) {
  struct row {
    uint8_t from, to;
    std::vector<double> v;
    std::string want;  // empty: the pair has no kernel
  };
  // Values are held as doubles whatever the type, so characters appear as codes, 97 being a.
  // Moving 5 0 -1 to boolean gives 1 0 1, as any nonzero integer counts as 1. Into a nested result
  // each element becomes a scalar item of its own.
  const row rows[] = {
      {ty::boolean, ty::boolean, {1, 0, 1}, "b 1 0 1"},   {ty::boolean, ty::integer, {1, 0, 1}, "i 1 0 1"},
      {ty::boolean, ty::floating, {1, 0, 1}, "f 1 0 1"},  {ty::boolean, ty::nested, {1, 0}, "([]b 1 []b 0)"},
      {ty::integer, ty::boolean, {5, 0, -1}, "b 1 0 1"},  {ty::integer, ty::integer, {5, 0, -1}, "i 5 0 -1"},
      {ty::integer, ty::floating, {5, -1}, "f 5 -1"},     {ty::integer, ty::nested, {5, 6}, "([]i 5 []i 6)"},
      {ty::floating, ty::boolean, {1, 0}, "b 1 0"},       {ty::floating, ty::integer, {3, -4}, "i 3 -4"},
      {ty::floating, ty::floating, {2.5}, "f 2.5"},       {ty::floating, ty::nested, {2.5}, "([]f 2.5)"},
      {ty::character, ty::character, {97, 98}, "c a b"}, {ty::character, ty::nested, {97}, "([]c a)"},
      {ty::object_ref, ty::integer, {7, 8}, "i 7 8"},    {ty::object_ref, ty::nested, {7}, "([]? 7)"},
      {ty::character, ty::integer, {97}, ""},             {ty::integer, ty::character, {1}, ""},
      {ty::boolean, ty::character, {1}, ""},              {ty::floating, ty::character, {1}, ""},
      {ty::nested, ty::integer, {0}, ""},
  };
  for (const row& r : rows) {
    for (bool single : {false, true}) {
      test_ws t;
      w = t.w;
      node n{r.from, {static_cast<uint32_t>(r.v.size())}, r.v, {}, {}};
      // An empty shape makes the argument a scalar, while count still comes from the row. With 5 6
      // into nested, the scalar 5 has to fill both items.
      if (single) n = {r.from, {}, {r.v[0]}, {}, {}};
      if (r.from == ty::nested) n = nest({ints({1})});
      source(n);
      const uint32_t count = static_cast<uint32_t>(r.v.size());
      target(r.to, count);
      uint32_t work;
      if (r.want.empty()) {
        // A pair with no kernel must throw for the vector and for the scalar alike. Nothing has
        // been moved by then, so the comparison below is skipped.
        EXPECT_THROW(movez(count, work, &w->right, w), system_error) << int(r.from) << "→" << int(r.to);
        continue;
      }
      EXPECT_EQ(movez(count, work, &w->right, w), 4u);
      if (r.to == ty::nested) {
        // The caller closes a nested result: length and heap top.
        const uint32_t b = result_block();
        wr32(w->at(b + 4), w->rslt.bits_word);
        w->heap_top = b + w->rslt.bits_word + 4;
      }
      std::string want = r.want;
      if (single) {
        // The one element, repeated.
        test_ws u;
        ws* keep = w;
        w = u.w;
        // The expected text for a scalar comes from the same kernel run on a vector of count equal
        // elements, in a second workspace. The row's own text would not do, since it lists
        // differing values.
        node rep{r.from, {count}, std::vector<double>(count, r.v[0]), {}, {}};
        source(rep);
        target(r.to, count);
        movez(count, work, &w->right, w);
        if (r.to == ty::nested) {
          const uint32_t b = result_block();
          wr32(w->at(b + 4), w->rslt.bits_word);
          w->heap_top = b + w->rslt.bits_word + 4;
        }
        // The text has to be taken while w still points at the second workspace. After w is put
        // back, result reads the block filled from the scalar.
        want = result();
        w = keep;
      }
      EXPECT_EQ(result(), want) << int(r.from) << "→" << int(r.to) << (single ? " single" : "");
    }
  }
}

TEST_F(movement, boolean_result_filled_in_two_calls) {
  source({ty::boolean, {33}, std::vector<double>(33, 1), {}, {}});
  target(ty::boolean, 33);
  uint32_t work;
  // 33 bits need two words. The first 32 fill one word exactly and leave an element to come, hence
  // 0; the last bit completes the result, hence 4.
  EXPECT_EQ(movez(32, work, &w->right, w), 0u);
  const uint8_t* d = w->at(arr_data(w, result_block()));
  EXPECT_EQ(rd32(d), 0xffffffffu);
  // Junk in the second word shows that the closing call writes the whole word. One element sets
  // only the top bit, and the 31 unused bits must come out zero, giving 0x80000000.
  wr32(w->at(arr_data(w, result_block()) + 4), 0x12345678);  // not yet written
  EXPECT_EQ(movez(1, work, &w->right, w), 4u);
  EXPECT_EQ(rd32(d + 4), 0x80000000u);
}

TEST_F(movement, too_many_elements_is_an_internal_error) {
  source(ints({1, 2, 3}));
  target(ty::integer, 2);
  uint32_t work;
  EXPECT_THROW(movez(3, work, &w->right, w), system_error);
}

TEST_F(movement, float_not_whole_into_integers_is_an_internal_error) {
  source({ty::floating, {1}, {2.5}, {}, {}});
  target(ty::integer, 1);
  uint32_t work;
  EXPECT_THROW(movez(1, work, &w->right, w), system_error);
}

TEST_F(movement, scalar_items_need_the_reserve) {
  test_ws small(min_ws_size + 2048);
  w = small.w;
  source(scalar(ty::integer, 7));
  // This reservation is outside error_of, so the 400 item slots must still fit. The full workspace
  // has to be met inside movez, while it makes a scalar block for the items.
  target(ty::nested, 400);
  uint32_t work;
  EXPECT_EQ(error_of([&] { movez(400, work, &w->right, w); }), err::ws_full);
}

TEST_F(movement, byte_copies) {
  uint8_t buf[8] = {'a', 'b', 0, 0, 0, 0, 0, 0};
  uint8_t* s = buf;
  uint8_t* d = buf + 2;
  // The areas overlap with the target 2 bytes ahead, so a forward copy byte by byte reads back
  // what it has just written and repeats ab. A copy that allowed for overlap, like memmove, would
  // give abab and four zeros. Both pointers are passed by reference and end just past their last
  // byte.
  ldir(6, s, d);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "abababab");
  EXPECT_EQ(s, buf + 6);
  EXPECT_EQ(d, buf + 8);
}

TEST_F(movement, copy_of_the_right_argument) {
  node proto_empty = nest({}, {0});
  proto_empty.prototype = {chars("ab")};
  for (const node& n : {scalar(ty::floating, 2.5), ints({}), chars("xyz"), proto_empty,
                        nest({ints({1, 2}), chars("q")}), node{ty::boolean, {35}, std::vector<double>(35, 1), {}, {}}}) {
    test_ws t;
    w = t.w;
    source(n);
    // The argument is described before the copy is made, so the text cannot depend on what zisb
    // does. zisb is given no cursor and works on the one that source opened.
    const std::string want = describe(w->at(cursor_block(&w->right, w)));
    uint8_t type;
    uint32_t data;
    zisb(type, data, w);
    EXPECT_EQ(result(), want);
    EXPECT_EQ(type, n.type);
  }
}

TEST_F(movement, single_bits_keep_their_neighbours) {
  source({ty::boolean, {40}, {1, 0}, {}, {}});  // bits 0 and 1 set as 1 0, the rest 0
  uint8_t* z = oprslt(64, 4, ty::boolean, 0, w);
  wr32(z, 64);
  // Bit 0 is the top bit of a word. This word starts with only bits 0 and 31 clear and the next
  // with all bits set, so writing at both ends of each word shows whether bits 1 to 30 and 33 to
  // 62 survive.
  wr32(z + 4, 0x7ffffffe);
  wr32(z + 8, 0xffffffff);
  movit_common(0, 0, &w->right, w);   // 1 into bit 0
  movit_common(0, 31, &w->right, w);  // 1 into bit 31
  movit_common(1, 32, &w->right, w);  // 0 into bit 32
  movit_common(1, 63, &w->right, w);  // 0 into bit 63
  // Until now z pointed at the length word; from here it points at the first data word, 4 bytes
  // further on.
  z = w->at(arr_data(w, result_block()));
  EXPECT_EQ(rd32(z), 0xffffffffu);
  EXPECT_EQ(rd32(z + 4), 0x7ffffffeu);
  EXPECT_EQ(get_inc(ty::boolean), 4u);
  EXPECT_EQ(get_inc(ty::progression), 4u);
  EXPECT_EQ(get_inc(ty::wide16), 16u);
}

}  // namespace
}  // namespace kova::test
