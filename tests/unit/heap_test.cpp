// Allocation, freeing and compaction of the workspace heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/integrity.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using heap = test::ws_fixture;

TEST_F(heap, GetspcRoundsToWordsAndOwnsByResultSlot) {
  const struct { uint32_t n, length; } cases[] = {{0, 8}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 16}, {8, 16}, {9, 20}};
  for (const auto& c : cases) {
    const uint32_t top = w->heap_top;
    const uint32_t b = getspc(c.n, w);
    EXPECT_EQ(b, top) << c.n;
    EXPECT_EQ(blk_length(w, b), c.length) << c.n;
    EXPECT_EQ(w->heap_top, top + c.length + 4) << c.n;
    EXPECT_EQ(blk_owner(w, b), wsl::result_slot);
    EXPECT_EQ(rd32(w->at(b)), uint32_t{owner::stack});  // flag byte 2, bytes 1-3 zero
  }
  EXPECT_EQ(blk_length(w, getspc_clean(1, w)), 12u);
  // A block length that is not a whole number of words is rounded up, so
  // the next block still starts on a word boundary.
  const uint32_t b = heap_alloc(46, w);
  EXPECT_EQ(blk_length(w, b), 48u);
  EXPECT_EQ(w->heap_top % 4, 0u);
}

TEST_F(heap, FreeingTheLastBlockLowersHeapTopOtherwiseCountsGarbage) {
  const uint32_t a = getspc(4, w), b = getspc(20, w), c = getspc(8, w);
  mgarb(c, w);  // last: heap_top drops by 16 + 4
  EXPECT_EQ(w->heap_top, c);
  EXPECT_EQ(w->garbage, 0u);
  mgarb(a, w);  // not last: garbage
  EXPECT_EQ(w->heap_top, c);
  EXPECT_EQ(w->garbage, 16u);
  EXPECT_EQ(w->low_free, a);
  mgarb(b, w);  // last again; the free block below it stays
  EXPECT_EQ(w->heap_top, b);
  EXPECT_EQ(w->garbage, 16u);
  EXPECT_EQ(w->low_free, a);
  mgarb(0, w);
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(heap, LowFreeFollowsTheLowestFreedBlock) {
  const uint32_t a = getspc(4, w), b = getspc(4, w);
  getspc(4, w);
  mgarb(b, w);
  EXPECT_EQ(w->low_free, b);
  mgarb(a, w);
  EXPECT_EQ(w->low_free, a);
  EXPECT_EQ(w->garbage, 32u);
}

TEST_F(heap, FreeingWhileDefiningNeverLowersHeapTop) {
  w->state |= st::defining;
  const uint32_t b = getspc(4, w);
  mgarb(b, w);
  EXPECT_EQ(w->heap_top, b + 16);
  EXPECT_EQ(w->garbage, 16u);
  EXPECT_EQ(w->low_free, b);
}

// Blocks in the two tests below are owned by stack entries, as the
// integrity check and the collection want every live block owned.
TEST_F(heap, ATemporaryTakesTheLastFreedBlockOfItsLength) {
  const uint32_t a = heap_alloc(16, w), b = heap_alloc(28, w), c = heap_alloc(16, w);
  own_by_stack(heap_alloc(16, w));
  mgarb(a, w);
  mgarb(b, w);
  mgarb(c, w);
  const uint32_t top = w->heap_top;
  EXPECT_EQ(w->garbage, 20u + 32 + 20);
  // The last one freed of its length, live again and no longer garbage.
  EXPECT_EQ(heap_alloc_reuse(16, w), c);
  EXPECT_EQ(w->heap_top, top);
  EXPECT_EQ(w->garbage, 20u + 32);
  EXPECT_EQ(blk_owner(w, c), wsl::result_slot);
  EXPECT_EQ(rd32(w->at(c)), uint32_t{owner::stack});
  own_by_stack(c);
  EXPECT_EQ(check_integrity(w), 0);
  // No block of the length is listed any more: the top is bumped.
  EXPECT_EQ(heap_alloc_reuse(16, w), top);
  own_by_stack(top);
  EXPECT_EQ(heap_alloc_reuse(28, w), b);
  own_by_stack(b);
  EXPECT_EQ(w->garbage, 20u);
  EXPECT_EQ(w->low_free, a);
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(heap, NoBlockIsTakenAgainAfterACollectionOrWhileDefining) {
  const uint32_t a = heap_alloc(16, w);
  own_by_stack(heap_alloc(16, w));
  mgarb(a, w);
  force_gcol(w);
  EXPECT_EQ(w->garbage, 0u);
  const uint32_t top = w->heap_top;
  EXPECT_EQ(heap_alloc_reuse(16, w), top);
  own_by_stack(top);
  const uint32_t b = heap_alloc(16, w);
  own_by_stack(heap_alloc(16, w));
  mgarb(b, w);
  w->state |= st::defining;
  const uint32_t d = heap_alloc_reuse(16, w);
  EXPECT_NE(d, b);
  own_by_stack(d);
  w->state &= static_cast<uint16_t>(~st::defining);
  // The last garbage taken again leaves none, and no lowest free block.
  EXPECT_EQ(heap_alloc_reuse(16, w), b);
  own_by_stack(b);
  EXPECT_EQ(w->garbage, 0u);
  EXPECT_EQ(w->low_free, 0u);
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(heap, FreeingTwiceIsASystemErrorThatClearsTheWorkspace) {
  const uint32_t a = getspc(4, w);
  getspc(4, w);
  mgarb(a, w);
  testing::internal::CaptureStderr();
  try {
    mgarb(a, w);
    FAIL() << "no system error";
  } catch (const system_error& e) {
    EXPECT_EQ(e.unit, "aplflex");
    EXPECT_EQ(e.line, 5001);
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("SYSTEM ERROR"), std::string::npos);
  EXPECT_NE(report.find("Location: aplflex[5001]"), std::string::npos);
  EXPECT_EQ(w->heap_top, wsl::heap_start);
  EXPECT_EQ(w->garbage, 0u);
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(heap, FreeingSomethingThatIsNotABlockIsASystemError) {
  testing::internal::CaptureStderr();
  for (uint32_t bad : {100u, wsl::heap_start - 4, w->ws_end - 4}) {
    EXPECT_THROW(mgarb(bad, w), system_error) << bad;
  }
  testing::internal::GetCapturedStderr();
}

// After a full collection every slot, whatever its kind, holds its block's
// new offset, owner words still name their slots, and no garbage is left.
TEST_F(heap, ForceGcolRewritesEverySlot) {
  std::vector<uint32_t> junk;
  auto garbage_block = [&](uint32_t n) { junk.push_back(getspc(n, w)); };
  garbage_block(20);
  const uint32_t s = getspc(8, w);
  garbage_block(4);
  const uint32_t attached_below = getspc(12, w);
  const uint32_t y = getspc(12, w);
  garbage_block(40);
  const uint32_t p = getspc(4, w);
  const uint32_t line_below = getspc(16, w);
  garbage_block(8);
  const uint32_t line = getspc(16, w);
  garbage_block(0);
  const uint32_t attached = getspc(8, w);
  const uint32_t last = cap();

  const uint32_t live[] = {s, attached_below, y, p, line_below, line, attached};
  for (uint32_t i = 0; i < 7; ++i) fill(live[i], static_cast<uint8_t>(17 * i));
  const uint32_t stack_entry = own_by_stack(s);
  own_by_symbol(y, 0);
  own_by_word(p, offsetof(ws, dead_man));
  own_by_word(line, offsetof(ws, next_line));
  own_by_word(line_below, offsetof(ws, cur_line));
  attach_to_line(line, attached);
  attach_to_line(line_below, attached_below);
  uint32_t junk_bytes = 0;
  for (uint32_t b : junk) { junk_bytes += blk_length(w, b) + 4; mgarb(b, w); }
  ASSERT_EQ(w->garbage, junk_bytes);
  ASSERT_EQ(check_integrity(w), 0);
  const uint32_t top = w->heap_top;

  force_gcol(w);

  EXPECT_EQ(w->garbage, 0u);
  EXPECT_EQ(w->low_free, 0u);
  EXPECT_EQ(w->heap_top, top - junk_bytes);
  const uint32_t s2 = rd32(w->at(stack_entry + 2));
  const uint32_t y2 = rd32(w->at(entry(0) + 4));
  const uint32_t p2 = w->dead_man, line2 = w->next_line, below2 = w->cur_line;
  const uint32_t attached2 = rd32(w->at(line2 + 8)), attached_below2 = rd32(w->at(below2 + 8));
  const uint32_t moved[] = {s2, attached_below2, y2, p2, below2, line2, attached2};
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_LT(moved[i], live[i]) << i;
    EXPECT_TRUE(filled(moved[i], static_cast<uint8_t>(17 * i), 12)) << i;
  }
  EXPECT_EQ(blk_owner(w, s2), stack_entry);
  EXPECT_EQ(blk_owner(w, y2), entry(0));
  EXPECT_EQ(blk_owner(w, attached2), line2);
  EXPECT_EQ(blk_owner(w, attached_below2), below2);
  EXPECT_EQ(rd32(w->at(blk_owner(w, w->heap_top - 12) + 2)), last - junk_bytes);
  EXPECT_EQ(check_integrity(w), 0);
}

// Sub-blocks listed in a pool object keep owner words that follow the
// object when it moves.
TEST_F(heap, CollectionShiftsTheOwnersOfAPoolObjectsSubBlocks) {
  const uint32_t pool = getspc(48, w);  // 4 slots, one object: left as it is by the collection
  own_by_word(pool, offsetof(ws, obj_pool));
  std::memset(w->at(pool + 8), 0, 48);
  w->at(pool)[8] = 4;
  wr32(w->at(pool + 12), 4);
  wr32(w->at(pool + 16), 2);
  wr32(w->at(pool + 20), 1);
  const uint32_t junk = getspc(8, w);
  const uint32_t obj = getspc(92 - 8, w);  // room for two sub-block words (+76, +88)
  std::memset(w->at(obj + 8), 0, 84);
  wr32(w->at(obj + 16), 3);                // pool slot 3
  wr32(w->at(pool + 40 + 12), obj);
  set_owner(w, obj, 0, owner::instance);
  wri32(w->at(obj + 60), 2);
  const uint32_t sub1 = getspc(4, w), sub2 = getspc(4, w), link = getspc(4, w);
  own_by_word(sub1, obj + 76);
  own_by_word(sub2, obj + 88);
  own_by_word(link, obj + 52);
  cap();
  mgarb(junk, w);
  ASSERT_EQ(check_integrity(w), 0);

  force_gcol(w);

  const uint32_t obj2 = rd32(w->at(pool + 52));
  const uint32_t d = 20;  // the freed block and its owner word
  EXPECT_EQ(obj2, obj - d);
  EXPECT_EQ(rd32(w->at(obj2 + 76)), sub1 - d);
  EXPECT_EQ(blk_owner(w, sub1 - d), obj2 + 76);
  EXPECT_EQ(blk_owner(w, sub2 - d), obj2 + 88);
  EXPECT_EQ(blk_owner(w, link - d), obj2 + 52);
  EXPECT_EQ(check_integrity(w), 0);

  // Freeing the object frees what it lists and what it links.
  const uint32_t top = w->heap_top;
  mgarb(obj2, w);
  EXPECT_EQ(w->garbage, 96u + 16 * 3);
  EXPECT_EQ(w->heap_top, top);
  for (uint32_t b : {obj2, sub1 - d, sub2 - d, link - d}) EXPECT_TRUE(blk_flags(w, b) & blk::free_bit) << b;
}

TEST_F(heap, GcolWaitsForGarbageAboveTheLimit) {
  const uint32_t a = getspc(40, w);
  const uint32_t b = getspc(4, w);
  own_by_word(b, offsetof(ws, dead_man));
  mgarb(a, w);
  w->gc_limit = 52;  // garbage is 52: not above the limit
  gcol(w);
  EXPECT_EQ(w->dead_man, b);
  EXPECT_EQ(w->garbage, 52u);
  w->gc_limit = 51;
  gcol(w);
  EXPECT_EQ(w->dead_man, a);
  EXPECT_EQ(w->garbage, 0u);
  EXPECT_EQ(w->gc_limit, 51u);
}

TEST_F(heap, ARequestThatFitsOnlyAfterCollectionSucceeds) {
  const uint32_t room = w->sp - w->heap_top - wsl::room_margin;  // heap_top + length + 100 < sp
  const uint32_t big = getspc(room / 2, w);
  const uint32_t keep = getspc(0, w);
  own_by_word(keep, offsetof(ws, dead_man));
  mgarb(big, w);
  const uint32_t left = w->sp - w->heap_top - wsl::room_margin;
  const uint32_t b = getspc(left, w);  // needs the freed room
  EXPECT_EQ(w->dead_man, wsl::heap_start);
  EXPECT_EQ(b, wsl::heap_start + 12);
  EXPECT_EQ(w->garbage, 0u);
}

TEST_F(heap, WsFullWhenNothingIsLeftToCollect) {
  const uint32_t message = getspc(8, w);
  own_by_word(message, offsetof(ws, dead_man));
  w->eval_flags = 0x0f;
  w->state |= st::poll_attention;
  w->err_flags = 0xff;
  w->this_aux = 99;
  w->cmd_flags = 0x12;
  w->line_no = 7;
  const uint32_t top = w->heap_top;
  const uint32_t too_much = w->sp - w->heap_top;
  try {
    getspc(too_much, w);
    FAIL() << "no WS FULL";
  } catch (const apl_error& e) {
    EXPECT_EQ(e.code, err::ws_full);
  }
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 3);
  EXPECT_EQ(w->err_code, 4);
  EXPECT_EQ(w->err_event, 1u);
  EXPECT_EQ(w->err_line, 7);
  EXPECT_EQ(w->eval_flags, 0x02);  // the nested-build bit goes too
  EXPECT_FALSE(w->state & st::poll_attention);
  EXPECT_EQ(w->err_flags, 0x7f);
  EXPECT_EQ(w->this_aux, 0u);
  EXPECT_EQ(w->cmd_flags, 0x10);
  EXPECT_EQ(w->dead_man, 0u);                 // the message block is freed
  EXPECT_EQ(w->heap_top, top - 20);
}

TEST_F(heap, RequestsThatWouldWrapAreWsFull) {
  const uint32_t a = getspc(4, w);
  cap();
  mgarb(a, w);  // some garbage, so collection is tried first
  for (uint32_t n : {0xffffffffu, 0xfffffff5u, 0xfffffff4u, 0xfffffff0u - w->heap_top}) {
    const uint32_t top = w->heap_top;
    EXPECT_THROW(getspc(n, w), apl_error) << n;
    EXPECT_THROW(getspc_clean(n, w), apl_error) << n;
    EXPECT_LE(w->heap_top, top);  // collected, perhaps, but nothing allocated
  }
  EXPECT_EQ(w->garbage, 0u);
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  EXPECT_THROW(nest_alloc(uint64_t{1} << 32, w), apl_error);
}

TEST_F(heap, NestedBuildAreaBlocksHaveNoOwnerWordAndNoCollection) {
  const uint32_t junk = getspc(4, w);
  getspc(4, w);
  mgarb(junk, w);
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  const uint32_t start = w->nest_low;
  const uint32_t a = nest_alloc(16, w), b = nest_alloc(8, w);
  EXPECT_EQ(a, start);
  EXPECT_EQ(rd32(w->at(a)), 0u);
  EXPECT_EQ(blk_length(w, a), 16u);
  EXPECT_EQ(b, start + 16);
  EXPECT_EQ(w->nest_low, start + 24);
  // The margin stays free: a block that would reach into it is WS FULL.
  EXPECT_THROW(nest_alloc(w->nest_high - w->nest_low - wsl::room_margin, w), apl_error);
  EXPECT_EQ(w->garbage, 16u);  // not collected
}

// Damage found while collecting is a system error with its own line.
TEST_F(heap, CollectionReportsADamagedHeap) {
  struct fault { const char* what; int line; void (*damage)(ws*, uint32_t, uint32_t); };
  const fault faults[] = {
      {"slot does not hold the block", 5266, [](ws* w, uint32_t, uint32_t live) { w->dead_man = live + 4; }},
      {"owner kind 3", 5257, [](ws* w, uint32_t, uint32_t live) { set_owner(w, live, offsetof(ws, dead_man), 3); }},
      {"instance without a pool", 5251,
       [](ws* w, uint32_t, uint32_t live) { set_owner(w, live, offsetof(ws, dead_man), owner::instance); }},
      {"length past heap_top", 5202, [](ws* w, uint32_t, uint32_t live) { wr32(w->at(live + 4), 4000); }},
      {"garbage count too high", 5311, [](ws* w, uint32_t, uint32_t) { w->garbage += 4; }},
      {"garbage past 2^31 is still collected", 5311, [](ws* w, uint32_t, uint32_t) { w->garbage |= 0x80000000u; }},
      {"slot outside the block", 5266,
       [](ws* w, uint32_t, uint32_t live) { set_owner(w, live, w->ws_end - 2, owner::word); }},
      {"low_free not in the heap", 5311, [](ws* w, uint32_t, uint32_t) { w->low_free = 8; }},
  };
  for (const auto& f : faults) {
    clear_ws(w);
    const uint32_t junk = getspc(4, w), live = getspc(8, w);
    own_by_word(live, offsetof(ws, dead_man));
    cap();
    mgarb(junk, w);
    f.damage(w, junk, live);
    testing::internal::CaptureStderr();
    try {
      force_gcol(w);
      ADD_FAILURE() << f.what << ": no system error";
    } catch (const system_error& e) {
      EXPECT_EQ(e.line, f.line) << f.what;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w->heap_top, wsl::heap_start) << f.what;  // cleared
  }
}

// Freeing a class record hands its contents to the class layer.
struct recording_hooks : object_hooks {
  std::vector<std::string> calls;
  void delete_class_contents(uint32_t, ws*) override { calls.push_back("class"); }
};

TEST_F(heap, FreeingAClassCallsTheClassLayer) {
  auto hooks = std::make_unique<recording_hooks>();
  auto& calls = hooks->calls;
  ctx.objects = std::move(hooks);
  auto block = [&](uint8_t type, uint32_t n = 8) {
    const uint32_t b = getspc(n, w);
    w->at(b)[8] = type;
    return b;
  };
  const uint32_t objects = block(14), nested = block(15), derived = block(2), plain = block(7), small = block(15, 4);
  const uint32_t cls = block(7, 8);
  set_owner(w, cls, 0, owner::pool_class);
  getspc(0, w);
  for (uint32_t b : {objects, nested, derived, plain, small, cls}) mgarb(b, w);
  gcol(w);
  EXPECT_EQ(calls, (std::vector<std::string>{"class"}));
}


// Large freed blocks are taken again whole or in part, and freed blocks next
// to each other become one.
TEST_F(heap, ALargeTemporaryTakesAFreedBlockWholeOrInPart) {
  constexpr uint32_t big = 8192;
  const struct {
    const char* what;
    uint32_t asked;     // block length asked of heap_alloc_reuse
    bool taken;         // the freed block is used
    uint32_t rest;      // length of the free block left after it, 0 for none
  } cases[] = {
      {"the same length", big, true, 0},
      {"shorter, a free block after it", 4096, true, big - 4096 - 4},
      {"the shortest rest a block can have", big - 12, true, 8},
      {"shorter, but no room for a rest", big - 8, false, 0},
      {"longer", big + 4, false, 0},
  };
  for (const auto& c : cases) {
    clear_ws(w);
    const uint32_t a = heap_alloc(big, w);
    cap();
    mgarb(a, w);
    const uint32_t top = w->heap_top;
    const uint32_t b = heap_alloc_reuse(c.asked, w);
    own_by_stack(b);
    EXPECT_EQ(b == a, c.taken) << c.what;
    EXPECT_EQ(w->heap_top, c.taken ? top : top + c.asked + 4) << c.what;
    EXPECT_EQ(blk_length(w, b), c.asked) << c.what;
    if (c.taken && c.rest != 0) {
      const uint32_t rest = a + c.asked + 4;
      EXPECT_TRUE(blk_flags(w, rest) & blk::free_bit) << c.what;
      EXPECT_EQ(blk_length(w, rest), c.rest) << c.what;
    }
    EXPECT_EQ(w->garbage, c.taken ? (c.rest ? c.rest + 4 : 0) : big + 4) << c.what;
    EXPECT_EQ(check_integrity(w), 0) << c.what;
  }
}

TEST_F(heap, FreedNeighboursBecomeOneBlock) {
  // In both orders of freeing: a large block, a small one after it and a
  // large one after that make one free block, which a block of their
  // whole length takes; the small one is no longer taken by itself.
  for (bool forward : {true, false}) {
    clear_ws(w);
    const uint32_t a = heap_alloc(5000, w), s = heap_alloc(16, w), b = heap_alloc(6000, w);
    cap();
    if (forward) {
      mgarb(s, w);
      mgarb(b, w);
      mgarb(a, w);
    } else {
      mgarb(a, w);
      mgarb(s, w);
      mgarb(b, w);
    }
    const uint32_t whole = 5000 + 4 + 16 + 4 + 6000;
    EXPECT_EQ(blk_length(w, a), whole) << forward;
    EXPECT_EQ(w->garbage, whole + 4) << forward;
    EXPECT_EQ(check_integrity(w), 0) << forward;
    const uint32_t top = w->heap_top;
    EXPECT_NE(heap_alloc_reuse(16, w), s) << forward;
    own_by_stack(top);
    EXPECT_EQ(heap_alloc_reuse(whole, w), a) << forward;
    own_by_stack(a);
    EXPECT_EQ(w->garbage, 0u) << forward;
    EXPECT_EQ(w->low_free, 0u) << forward;
    EXPECT_EQ(check_integrity(w), 0) << forward;
  }
}

TEST_F(heap, ASmallBlockMergedIntoALargeOneIsNotTakenAfterTheLargeOneIs) {
  // The small block, freed first, is listed; merged into the large one, it
  // lies inside whatever the large one is taken for, however that is filled.
  clear_ws(w);
  const uint32_t a = heap_alloc(5000, w), s = heap_alloc(16, w);
  own_by_stack(heap_alloc(20, w));
  const uint32_t y = heap_alloc(24, w);  // garbage that stays
  cap();
  mgarb(y, w);
  mgarb(s, w);
  mgarb(a, w);
  const uint32_t whole = 5000 + 4 + 16;
  ASSERT_EQ(blk_length(w, a), whole);
  EXPECT_EQ(heap_alloc_reuse(whole, w), a);
  own_by_stack(a);
  // Data where s was that looks like a free block of its length.
  uint8_t* p = w->at(s);
  p[0] = blk::free_bit;
  wr32(p + 4, 16);
  const uint32_t top = w->heap_top;
  EXPECT_EQ(heap_alloc_reuse(16, w), top);
  own_by_stack(top);
  EXPECT_EQ(check_integrity(w), 0);
}

// Random allocations and frees of small and large blocks, with collections
// now and then, against a model of what is live: after every step the
// heap's chain, its garbage count and lowest free block agree, and every
// live block still holds what was written into it.
TEST_F(heap, ChurnKeepsTheHeapSoundAndTheValuesIntact) {
  test_ws big(64u << 20);
  ws* const v = big.w;
  struct live {
    uint32_t length;
    uint8_t seed;
  };
  std::map<uint32_t, live> by_entry;  // symbol entry index -> block
  std::mt19937 random(12345);
  auto block_of = [&](uint32_t i) { return rd32(v->at(test_ws::entry(i) + 4)); };
  auto fill_value = [&](uint32_t b, uint8_t seed) {
    uint8_t* p = v->at(b);
    p[8] = 11;  // a character array: freeing it releases nothing else
    for (uint32_t k = 9; k < blk_length(v, b); ++k) p[k] = static_cast<uint8_t>(seed * 31 + k);
  };
  auto intact = [&](uint32_t b, const live& l) {
    const uint8_t* p = v->at(b);
    if (blk_length(v, b) != l.length || p[8] != 11) return false;
    for (uint32_t k = 9; k < l.length; ++k)
      if (p[k] != static_cast<uint8_t>(l.seed * 31 + k)) return false;
    return true;
  };
  uint32_t reused = 0, peak = 0;
  constexpr uint32_t entries = 400;
  for (int step = 0; step < 5000; ++step) {
    const uint32_t i = random() % entries;
    if (by_entry.count(i) != 0) {
      const uint32_t b = block_of(i);
      std::memset(v->at(test_ws::entry(i)), 0, 16);
      by_entry.erase(i);
      mgarb(b, v);
    } else {
      const bool large = random() % 3 == 0;
      const uint32_t length = large ? 4096 + 4 * (random() % 8000) : 12 + 4 * (random() % 60);
      const uint32_t top = v->heap_top;
      const uint32_t b = random() % 4 == 0 ? heap_alloc(length, v) : heap_alloc_reuse(length, v);
      if (b < top) ++reused;
      const auto seed = static_cast<uint8_t>(step);
      fill_value(b, seed);
      big.own_by_symbol(b, i, static_cast<uint8_t>(97 + i % 26));
      by_entry[i] = live{length, seed};
    }
    if (random() % 200 == 0) force_gcol(v);
    peak = std::max(peak, v->heap_top);
    ASSERT_EQ(check_integrity(v), 0) << step;
    uint64_t free_bytes = 0;
    for (uint32_t b = heap_first(v); b < v->heap_top; b += blk_length(v, b) + 4) {
      if (!(blk_flags(v, b) & blk::free_bit)) continue;
      ASSERT_NE(v->low_free, 0u) << step;
      ASSERT_GE(b, v->low_free) << step;
      free_bytes += blk_length(v, b) + 4;
    }
    ASSERT_EQ(free_bytes, v->garbage) << step;
    if (step % 50 == 49) {
      for (const auto& [entry, l] : by_entry) ASSERT_TRUE(intact(block_of(entry), l)) << step << " " << entry;
    }
  }
  for (const auto& [entry, l] : by_entry) ASSERT_TRUE(intact(block_of(entry), l)) << entry;
  EXPECT_GT(reused, 100u);
  clear_ws(v);
}

}  // namespace
}  // namespace kova
