// Value stack: ownership moving with entries, the room check against the
// heap, clearing a statement, and the nested save stack of the cursors.
#include "core/value_stack.h"

#include <gtest/gtest.h>

#include <array>

#include "core/clear.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"

namespace kova {
namespace {

struct ValueStack : ::testing::Test {
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();

  void SetUp() override {
    clear_ws(w);
  }

  // A new block placed in the result slot, as a primitive's result is.
  uint32_t result_block(uint32_t n = 16) {
    uint32_t b = getspc(n, w);
    w->result = stack{tag::owned_array, 0, b};
    return b;
  }
  // Pushes the result slot's value and empties the slot.
  uint32_t push_result_slot() {
    uint32_t src = wsl::result_slot, dst = 0;
    uint32_t e = pushst(src, dst, w);
    w->result = stack{};
    return e;
  }
  uint32_t push_plain(int8_t t, uint32_t value) {
    w->result = stack{t, 0, value};
    return push_result_slot();
  }
  uint8_t kind_of(uint32_t b) { return blk_flags(w, b) & blk::kind_mask; }
};

TEST_F(ValueStack, OwnershipMovesWithTheEntry) {
  const uint32_t bottom = w->sp;
  uint32_t b = result_block();
  uint32_t src = wsl::result_slot, dst = 0;
  uint32_t e = pushst(src, dst, w);
  EXPECT_EQ(e, bottom - 6);
  EXPECT_EQ(dst, e);
  EXPECT_EQ(src, b);  // the source pointer now names the block
  EXPECT_EQ(w->sp, e);
  EXPECT_EQ(blk_owner(w, b), e);
  EXPECT_EQ(kind_of(b), owner::stack);
  EXPECT_EQ(read_entry(w, e).value, b);
  w->result = stack{};

  EXPECT_EQ(popst(w), b);
  EXPECT_EQ(w->sp, bottom);
  EXPECT_EQ(w->result.tag, tag::owned_array);
  EXPECT_EQ(w->result.value, b);
  EXPECT_EQ(blk_owner(w, b), wsl::result_slot);
  EXPECT_EQ(blk_flags(w, b), owner::stack);

  // An entry that owns nothing: popst gives the old sp.
  w->result = stack{};
  uint32_t n = push_plain(tag::named_array, 0x20);
  EXPECT_EQ(popst(w), n);
  EXPECT_EQ(w->result.value, 0x20u);
}

TEST_F(ValueStack, PushedBlockBecomesKindTwoWhateverItsOwnerWas) {
  uint32_t b = result_block();
  set_owner(w, b, wsl::user_symtab, owner::symbol);
  uint32_t e = push_result_slot();
  EXPECT_EQ(kind_of(b), owner::stack);
  EXPECT_EQ(blk_owner(w, b), e);
}

TEST_F(ValueStack, PushMeetingTheHeapIsWsFullWithoutGarbage) {
  w->sp = w->heap_top + 56;  // the next push lands at heap_top + 50
  w->result = stack{tag::named_array, 0, 0x20};
  uint32_t src = wsl::result_slot, dst = 0;
  try {
    pushst(src, dst, w);
    FAIL() << "no WS FULL";
  } catch (const apl_error& e) {
    EXPECT_EQ(e.code, err::ws_full);
  }
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 3);
  EXPECT_EQ(w->sp, w->heap_top + 56);  // nothing was pushed

  w->sp += 1;  // one byte more room and the push goes through
  EXPECT_EQ(pushst(src, dst, w), w->heap_top + 51);
}

TEST_F(ValueStack, PushMeetingTheHeapCollectsAndFollowsTheMovedBlock) {
  uint32_t dead = getspc(100, w);
  uint32_t b = result_block(20);
  wr32(w->at(b + 8), 0x12345678);
  mgarb(dead, w);
  ASSERT_EQ(w->garbage, 112u);
  const uint32_t top_before = w->heap_top;
  w->sp = top_before + 50;

  uint32_t e = push_result_slot();
  EXPECT_EQ(w->garbage, 0u);
  EXPECT_EQ(w->heap_top, top_before - 112);
  EXPECT_EQ(read_entry(w, e).value, dead);  // the block slid into the freed space
  EXPECT_EQ(blk_owner(w, dead), e);
  EXPECT_EQ(rd32(w->at(dead + 8)), 0x12345678u);
}

TEST_F(ValueStack, PopWithTheResultSlotStillOwningIsNonceError) {
  uint32_t b = result_block();
  push_result_slot();
  result_block();
  const uint32_t sp = w->sp;
  try {
    popst(w);
    FAIL() << "no NONCE ERROR";
  } catch (const apl_error& e) {
    EXPECT_EQ(e.code, err::nonce);
  }
  EXPECT_EQ(w->et_major, 2);
  EXPECT_EQ(w->et_minor, 4);
  EXPECT_EQ(w->sp, sp);
  EXPECT_EQ(blk_owner(w, b), sp);  // the stacked block is still the entry's
}

TEST_F(ValueStack, PopOfAnEmptyStackIsASystemError) {
  EXPECT_THROW(popst(w), system_error);
  EXPECT_EQ(w->sp, w->ws_end - 4);  // cleared, the session goes on
}

TEST_F(ValueStack, ClearingAStatementStopsAtItsPrimer) {
  uint32_t below = result_block();
  uint32_t below_entry = push_result_slot();
  push_plain(tag::primer, 0);
  const uint32_t after_primer = w->sp;

  uint32_t owned = result_block();
  push_result_slot();
  push_plain(tag::primer, tag::right_paren);  // a parenthesis marker is not the primer
  // A symbol created by the statement and used by nothing else (AB).
  std::memcpy(w->at(sym::scratch_name), "\x61\x62", 2);
  uint32_t entry = 0, offset = 0;
  ASSERT_EQ(symfnd(entry, offset, 2, w), 1);
  syment(entry, 2, w);
  push_plain(tag::symbol_ref, sym::token_of_entry(entry));
  // A symbol that something else uses keeps its count (AC).
  std::memcpy(w->at(sym::scratch_name), "\x61\x63", 2);
  ASSERT_EQ(symfnd(entry, offset, 2, w), 1);
  const uint32_t kept = entry;
  syment(kept, 2, w);
  wr16(w->at(kept + sym::f_uses), 1);
  push_plain(tag::symbol_ref, sym::token_of_entry(kept));
  push_plain(tag::symbol_ref, 2);  // ⎕IO: never counted down
  uint32_t in_slot = result_block();

  clrstk(w);
  EXPECT_EQ(w->sp, after_primer + 6);
  EXPECT_EQ(read_entry(w, below_entry).value, below);
  EXPECT_EQ(blk_owner(w, below), below_entry);
  EXPECT_EQ(blk_flags(w, below) & blk::free_bit, 0);
  EXPECT_EQ(blk_flags(w, owned) & blk::free_bit, blk::free_bit);
  EXPECT_EQ(blk_flags(w, in_slot) & blk::free_bit, blk::free_bit);
  EXPECT_EQ(w->heap_top, in_slot);  // freed last; the block below it stays garbage
  EXPECT_EQ(w->garbage, blk_length(w, owned) + 4);
  EXPECT_EQ(w->result.tag, 0);
  EXPECT_EQ(w->result.flags, 0);
  EXPECT_EQ(sym_length(w, wsl::user_symtab), 0);  // AB left no trace
  EXPECT_EQ(rd32(w->at(wsl::user_symtab)), 0u);
  EXPECT_EQ(sym_uses(w, kept), 1);
  EXPECT_EQ(sym_kind(w, wsl::symtab + 16), sym::system_variable);
  EXPECT_EQ(sym_uses(w, wsl::symtab + 16), 0);
}

TEST_F(ValueStack, ClearingAStackWithoutAPrimerStopsAtTheBottom) {
  uint32_t b = result_block();
  push_result_slot();
  clrstk(w);
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(blk_flags(w, b) & blk::free_bit, blk::free_bit);
}

struct NestedSave : ValueStack {
  // The three cursors, and the left and right base words.
  static constexpr uint32_t cursors_at = offsetof(ws, left), bases_at = offsetof(ws, left_base);
  std::array<uint8_t, 132> cursors{};
  std::array<uint8_t, 8> bases{};

  void SetUp() override {
    ValueStack::SetUp();
    w->eval_flags |= 0x01;
    w->nest_low = w->heap_top - 4;
    w->nest_high = w->sp;
    fill(1);
  }
  void fill(uint8_t seed) {
    for (uint32_t i = 0; i < 132; ++i) *w->at(cursors_at + i) = static_cast<uint8_t>(seed + 7 * i);
    for (uint32_t i = 0; i < 8; ++i) *w->at(bases_at + i) = static_cast<uint8_t>(seed + 100 + i);
  }
  void snapshot() {
    std::memcpy(cursors.data(), w->at(cursors_at), 132);
    std::memcpy(bases.data(), w->at(bases_at), 8);
  }
};

TEST_F(NestedSave, CursorsComeBackExactly) {
  snapshot();
  const uint32_t top = w->nest_high;
  push_result(w);
  push_right(w);
  push_left(w);
  EXPECT_EQ(w->nest_high, top - 42 - 46 - 46);
  fill(50);

  uint32_t new_top = 0;
  EXPECT_EQ(pop_left(&new_top, w), 42u);
  EXPECT_EQ(new_top, top - 42 - 46);
  pop_right(w);
  pop_result(w);
  EXPECT_EQ(w->nest_high, top);
  EXPECT_EQ(std::memcmp(w->at(bases_at), bases.data(), 8), 0);
  for (uint32_t i = 0; i < 132; ++i) {
    uint32_t off = cursors_at + i;
    bool saved = i % 44 < 42;  // the last two bytes of each cursor are not saved
    if (saved) EXPECT_EQ(*w->at(off), cursors[i]) << off;
    else EXPECT_EQ(*w->at(off), static_cast<uint8_t>(50 + 7 * i)) << off;
  }
}

TEST_F(NestedSave, SaveMeetingTheBuildAreaIsWsFull) {
  w->nest_low = w->nest_high - 46;  // a cursor would end exactly on nest_low
  EXPECT_THROW(push_left(w), apl_error);
  EXPECT_EQ(w->err_code, err::ws_full);
  w->nest_low = w->nest_high - 47;
  push_left(w);
  EXPECT_EQ(w->nest_high, w->nest_low + 1);
}

TEST_F(NestedSave, UnpairedPopIsASystemError) {
  push_result(w);
  pop_result(w);
  EXPECT_THROW(pop_result(w), system_error);  // nothing left on the save stack

  clear_ws(w);  // an area that was never opened
  EXPECT_THROW(pop_left(nullptr, w), system_error);
  EXPECT_EQ(w->heap_top, wsl::heap_start);

  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  push_nest(4, "\1\2\3\4", w);
  EXPECT_THROW(pop_right(w), system_error);  // pops more than was pushed
}

}  // namespace
}  // namespace kova
