// The workspace integrity check and its fault codes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/heap.h"
#include "core/integrity.h"
#include "ws_fixture.h"

namespace kova {
namespace {

// A sound workspace with a short and a long name, a value on the stack, a
// function's token line with its attached block, and garbage.
struct sound_ws : test::test_ws {
  sound_ws() {
    // Taken first but released only at the end of the constructor, so no later getspc can reuse
    // its space and the workspace really contains garbage.
    const uint32_t junk = getspc(12, w);
    value = getspc(8, w);
    own_by_symbol(value, 0);
    name_block = getspc(4, w);  // "ABCD": length (4 + 11) rounded down = 12
    uint8_t* e = w->at(entry(1));
    // With a long name the entry's first word holds the offset of the name block. Byte 8 is the
    // entry's kind and byte 9 the length of the name, here 4.
    wr32(e, name_block);
    e[8] = 15;
    e[9] = 4;
    set_owner(w, name_block, entry(1), owner::word);
    const uint8_t abcd[] = {97, 98, 99, 100};
    std::memcpy(w->at(name_block + 8), abcd, 4);
    line = getspc(20, w);
    own_by_symbol(line, 2, 102);
    w->at(entry(2))[8] = 1;  // a monadic function
    const uint32_t attached = getspc(8, w);
    attach_to_line(line, attached);
    // This keeps the place on the stack, not the block: the slot fault below writes at stacked +
    // 2, and another row names it as an owner.
    stacked = own_by_stack(getspc(4, w));
    // The chain fault needs the final block of the heap: a length of 12 written into it carries
    // the walk past heap_top. A block allocated after this line would spoil that case.
    last = cap();
    mgarb(junk, w);
  }
  uint32_t value = 0, name_block = 0, line = 0, stacked = 0, last = 0;
};

// Inheriting the workspace as well lets each test use w and the offsets directly, on a newly built
// instance.
class integrity_check : public ::testing::Test, public sound_ws {};

TEST_F(integrity_check, ClearedAndSoundWorkspacesPass) {
  EXPECT_EQ(check_integrity(w), integrity::sound);
  clear_ws(w);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(integrity_check, EachFaultHasItsCode) {
  struct fault { const char* what; int code; std::function<void(sound_ws&)> damage; };
  auto e = [](sound_ws& t, uint32_t i) { return t.w->at(entry(i)); };
  // Each row breaks one rule and leaves the others intact. The damage receives the workspace as an
  // argument because offsets such as name_block belong to the instance built for that row.
  const fault faults[] = {
      {"name of 31", integrity::name_too_long, [&](auto& t) { e(t, 1)[9] = 31; }},
      {"inline length byte", integrity::short_name_length, [&](auto& t) { e(t, 0)[3] = 2; }},
      {"name block length", integrity::name_block_length, [&](auto& t) { wr32(t.w->at(t.name_block + 4), 16); }},
      {"bytes after a short name", integrity::short_name_tail, [&](auto& t) { e(t, 0)[1] = 98; }},
      {"kind 17", integrity::bad_kind, [&](auto& t) { e(t, 1)[8] = 17; }},
      {"value owned by the stack", integrity::value_owner_kind,
       [&](auto& t) { set_owner(t.w, t.value, t.stacked, owner::stack); }},
      {"value owned by another entry", integrity::value_owner,
       [&](auto& t) { set_owner(t.w, t.value, entry(5), owner::symbol); }},
      {"chain past heap_top", integrity::chain_overrun, [&](auto& t) { wr32(t.w->at(t.last + 4), 12); }},
      {"owner kind 6", integrity::block_owner_kind, [&](auto& t) { set_owner(t.w, t.name_block, entry(1), 6); }},
      {"instance without a pool", integrity::block_owner_kind,
       [&](auto& t) { set_owner(t.w, t.name_block, entry(1), owner::instance); }},
      {"slot holds another offset", integrity::slot_mismatch, [&](auto& t) { wr32(t.w->at(t.stacked + 2), 1); }},
      {"variable holding a token line", integrity::token_line_value, [&](auto& t) { e(t, 2)[8] = 3; }},
      {"garbage miscounted", integrity::garbage_count, [&](auto& t) { t.w->garbage += 4; }},
      {"name block above heap_top", integrity::out_of_range, [&](auto& t) { wr32(e(t, 1), t.w->heap_top + 4); }},
      {"value above heap_top", integrity::out_of_range, [&](auto& t) { wr32(e(t, 0) + 4, t.w->heap_top + 4); }},
      {"slot beyond ws_end", integrity::out_of_range,
       [&](auto& t) { set_owner(t.w, t.name_block, t.w->ws_end - 2, owner::word); }},
      {"symbol table beyond the block", integrity::out_of_range, [&](auto& t) { t.w->sym_count = 0xffff; }},
  };
  for (const auto& f : faults) {
    // A new workspace for each row keeps faults from adding up, and the check before the damage
    // shows that the code comes from the damage alone.
    sound_ws t;
    ASSERT_EQ(check_integrity(t.w), 0);
    f.damage(t);
    EXPECT_EQ(check_integrity(t.w), f.code) << f.what;
  }
}

TEST_F(integrity_check, GarbageIsOnlyComparedWhenLowFreeIsSet) {
  w->low_free = 0;
  // The same miscount of 4 that gives garbage_count in the table above passes here, because
  // low_free is zero.
  w->garbage += 4;
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(integrity_check, AnEmptyEntryWithoutANameIsFreed) {
  uint8_t* e = w->at(entry(7));
  // Kind 15 with a name length of 2, but no name bytes written. The check accepts this entry and
  // repairs it, so check_integrity can write to the workspace it is given.
  e[8] = 15;
  e[9] = 2;
  wr16(e + 10, 3);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_EQ(e[9], 0);
  EXPECT_EQ(e[8], 0);
  EXPECT_EQ(rd16(e + 10), 0);
}

// A damaged image read from outside is checked, never a crash: whatever
// the damage, the check returns a code.
TEST(integrity_damage, RandomDamageGivesACodeNotACrash) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(12345);
  const uint32_t fields[] = {offsetof(ws, heap_top), offsetof(ws, low_free), offsetof(ws, garbage),
                             offsetof(ws, sym_count), offsetof(ws, obj_pool), offsetof(ws, ws_end)};
  for (int round = 0; round < 2000; ++round) {
    sound_ws d;
    if (round % 2) {
      // Odd rounds overwrite a header field, half the time with any 32-bit value and otherwise
      // with one below twice heap_top, which is plausible enough to get past coarse range checks.
      wr32(d.w->at(fields[rng() % 6]), rng() % 2 ? rng() : rng() % (2 * d.w->heap_top));
    } else {
      // Even rounds change up to four single bytes between the start of the symbol table and
      // heap_top, so names, kinds, owners and lengths can all be hit.
      for (int k = 0; k < 4; ++k) d.w->at(wsl::user_symtab + rng() % (d.w->heap_top - wsl::user_symtab))[0] = rng();
    }
    const int code = check_integrity(d.w);
    // Zero is allowed, since the damage may fall on bytes the check does not look at or write back
    // the value already there.
    EXPECT_GE(code, 0);
    EXPECT_LE(code, 15);
  }
}

}  // namespace
}  // namespace kova
