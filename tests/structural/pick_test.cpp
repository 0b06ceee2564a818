// The coordinate selection that pick shares with squad: one element or item
// at the given coordinates, a non-simple item enclosed in squad mode, and
// the squad bit given back; and the block numbers pick and first record.
#include "structural_fixture.h"

#include "core/errors.h"
#include "structural/pick.h"

namespace kova::test {
namespace {

constexpr uint32_t right_shoe = 88;
constexpr uint32_t up_arrow = 89;

class pick_select : public structural_fixture {
 public:
  // The right argument under the right cursor, as squad has it.
  void over(const node& right) {
    push(right);
    w->call_flags = _opflg[right_shoe];
    xopafx(mask_right, &w->right, w->sp, w);
  }
};

node matrix_of_pairs() {
  return nest({ints({1, 2}), ints({3, 4}), ints({5, 6}), ints({7, 8})}, {2, 2});
}

TEST_F(pick_select, coordinates) {
  struct row {
    const char* what;
    node right;
    std::vector<int32_t> at;
    bool squad;
    std::string want;
    uint16_t error;
  };
  const row rows[] = {
      {"item [2;1]", matrix_of_pairs(), {2, 1}, false, "i 5 6", 0},
      {"item [2;1], squad mode", matrix_of_pairs(), {2, 1}, true, "[](i 5 6)", 0},
      {"scalar item, squad mode", nest({scalar(ty::integer, 1), chars("ab")}), {1}, true, "[]i 1", 0},
      {"element of a simple matrix", {ty::integer, {2, 3}, {1, 2, 3, 4, 5, 6}, {}, {}}, {2, 3}, true, "[]i 6", 0},
      {"row out of range", matrix_of_pairs(), {3, 1}, false, "", err::index},
      {"origin 1: 0 is out of range", matrix_of_pairs(), {0, 1}, false, "", err::index},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    over(r.right);
    if (r.squad) w->eval_flags |= evb::squad;
    EXPECT_EQ(error_of([&] { pick_common(r.at.data(), w); }), r.error) << r.what;
    if (r.error != 0) continue;
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_FALSE(w->eval_flags & evb::squad) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

// The number in the first word of the item block that pick or first
// returns (a selective-assignment model keeps block numbers there), -1 for
// an element of a simple array.
TEST_F(pick_select, picked_block_numbers) {
  const node x = nest({ints({1, 2}), nest({ints({3}), chars("ab")})});
  auto numbered = [&](uint32_t entry) {
    // Items 1 and 2 numbered 1 and 4, the items of item 2 numbered 5 and 6.
    const uint32_t b = read_entry(w, entry).value;
    const uint8_t* p = w->at(b);
    const uint32_t first = rd32(p + 16), second = rd32(p + 20);
    wri32(w->at(b + first), 1);
    wri32(w->at(b + second), 4);
    const uint32_t inner = b + second;
    wri32(w->at(inner + rd32(w->at(inner + 16))), 5);
    wri32(w->at(inner + rd32(w->at(inner + 20))), 6);
  };
  auto picked = [&] { return rdi32(w->at(pickm::picked_block)); };
  {
    test_ws t;
    w = t.w;
    push(x);
    numbered(w->sp);
    w->call_flags = _opflg[up_arrow];
    w->left.type = 0;
    xopafx(mask_right, &w->right, w->sp, w);
    uint32_t placeholder;
    push_fake(placeholder, w);
    first(w->at(cursor_block(&w->right, w) + 8), push_primitive(w, up_arrow), _opflg[up_arrow], w);
    EXPECT_EQ(picked(), 1);
    EXPECT_TRUE(w->exec_flags & exb::pick_first);
  }
  const struct {
    node left;
    int32_t want;
  } paths[] = {
      {ints({2}), 4},
      {ints({2, 2}), 6},
      {ints({1, 2}), -1},
  };
  for (const auto& p : paths) {
    test_ws t;
    w = t.w;
    push(x);
    numbered(w->sp);
    const uint32_t fn = push_primitive(w, right_shoe);
    push(p.left);
    w->call_flags = _opflg[right_shoe];
    xopafx(mask_left, &w->left, w->sp, w);
    xopafx(mask_right, &w->right, w->sp + 12, w);
    pick(w->at(cursor_block(&w->left, w) + 8), w->at(cursor_block(&w->right, w) + 8), fn, _opflg[right_shoe], w);
    EXPECT_EQ(picked(), p.want);
  }
}

}  // namespace
}  // namespace kova::test
