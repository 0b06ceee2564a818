// Symbol table: name words, hash groups, probing past erased names, name
// blocks, release of a token line's names, and the system entries.
#include "core/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clear.h"
#include "core/heap.h"

namespace kova {
namespace {

using bytes = std::vector<uint8_t>;

// Internal codes of a name written with letters and digits ('#' stands for ∆,
// '!' for ⍙, '@' for ⎕).
bytes nm(const std::string& s) {
  bytes out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<uint8_t>(ich::capital_a + (c - 'A')));
    else if (c >= 'a' && c <= 'z') out.push_back(static_cast<uint8_t>(ich::small_a + (c - 'a')));
    else if (c >= '0' && c <= '9') out.push_back(static_cast<uint8_t>(ich::digit_0 + (c - '0')));
    else if (c == '#') out.push_back(ich::delta);
    else if (c == '!') out.push_back(ich::delta_underbar);
    else if (c == '@') out.push_back(ich::quad);
    else ADD_FAILURE() << "no code for " << c;
  }
  return out;
}

struct SymbolTable : ::testing::Test {
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();

  void SetUp() override {
    clear_ws(w);
    w->stack_mark = w->sp;
  }

  void put(const bytes& name) {
    std::memset(w->at(sym::scratch_name), 0, sym::max_name);
    std::memcpy(w->at(sym::scratch_name), name.data(), name.size());
  }
  // Workspace offset of the name's entry, 0 when it is not in the table.
  uint32_t find(const bytes& name) {
    put(name);
    uint32_t entry = 0, offset = 0;
    return symfnd(entry, offset, static_cast<uint32_t>(name.size()), w) == 0 ? wsl::symtab + offset : 0;
  }
  // Enters a new name with one use; returns its entry's workspace offset.
  uint32_t enter(const bytes& name) {
    put(name);
    uint32_t entry = 0, offset = 0;
    EXPECT_EQ(symfnd(entry, offset, static_cast<uint32_t>(name.size()), w), 1);
    EXPECT_NE(entry, 0u);
    uint32_t off = syment(entry, static_cast<uint32_t>(name.size()), w);
    EXPECT_EQ(off, entry - wsl::symtab);
    wr16(w->at(entry + sym::f_uses), 1);
    return entry;
  }
  static uint32_t user_slot(uint32_t i) { return wsl::user_symtab + 16 * i; }

  // Moves the name blocks taken below stack_mark into the heap, as the end
  // of a token line does: the gap up to them becomes one free block, and a
  // collection slides them down.
  void join_name_blocks() {
    if (w->stack_mark == w->sp) return;
    uint32_t gap = w->heap_top;
    uint32_t length = w->stack_mark - gap;
    std::memset(w->at(gap), 0, 12);
    wr32(w->at(gap + 4), length);
    w->heap_top = w->sp + 4;
    mgarb(gap, w);
    force_gcol(w);
    w->stack_mark = w->sp;
  }
};

TEST_F(SymbolTable, NameWordsOfShortNames) {
  struct { std::string name; uint32_t word; } cases[] = {
      {"A", 0x01610000}, {"a", 0x01e10000}, {"AB", 0x02616200}, {"ABC", 0x03616263}, {"Z9", 0x027a3900},
  };
  for (const auto& c : cases) {
    uint32_t e = enter(nm(c.name));
    EXPECT_EQ(sym_name(w, e), c.word) << c.name;
    EXPECT_EQ(sym_length(w, e), c.name.size());
    EXPECT_EQ(sym_kind(w, e), sym::no_value);
    EXPECT_EQ(sym_value(w, e), 0u);
    EXPECT_EQ(find(nm(c.name)), e) << c.name;
  }
}

TEST_F(SymbolTable, SystemEntriesOfAClearWorkspace) {
  struct { std::string name; uint32_t value; } sysvars[10] = {
      {"@LX", 0}, {"@IO", 1}, {"@PP", 10}, {"@PW", 80}, {"@RL", 0},
      {"@CT", 0}, {"@HT", 0}, {"@FC", 0},  {"@PR", 0},  {"@CS", 0},
  };
  for (uint32_t i = 0; i < 10; ++i) {
    uint32_t e = wsl::symtab + 16 * i;
    EXPECT_EQ(sym_name(w, e), get_sname_as_integer(3, nm(sysvars[i].name).data())) << sysvars[i].name;
    EXPECT_EQ(sym_value(w, e), sysvars[i].value) << sysvars[i].name;
    EXPECT_EQ(sym_kind(w, e), sym::system_variable);
    EXPECT_EQ(sym_length(w, e), 3);
    EXPECT_EQ(sym_uses(w, e), 0);
  }
  EXPECT_EQ(sym_name(w, wsl::symtab + 16), 0x034C696Fu);  // ⎕IO, token 2
  for (uint32_t off = wsl::symtab + 160; off < wsl::user_symtab; ++off) EXPECT_EQ(*w->at(off), 0) << off;
}

TEST_F(SymbolTable, HashGroups) {
  struct { std::string first; uint32_t group; } cases[] = {
      {"A", 0}, {"a", 0}, {"B", 1}, {"z", 25}, {"Z", 25}, {"#", 26}, {"!", 26}, {"@", 26}, {"9", 26},
  };
  for (const auto& c : cases) EXPECT_EQ(sym_hash_group(nm(c.first)[0]), c.group) << c.first;

  // A and a start at the same slot: the second goes to the next one. B
  // starts one step of 38 slots further on, ∆ and ⎕ names at 26 x 38.
  EXPECT_EQ(enter(nm("A")), user_slot(0));
  EXPECT_EQ(enter(nm("a")), user_slot(1));
  EXPECT_EQ(enter(nm("B")), user_slot(38));
  EXPECT_EQ(enter(nm("#X")), user_slot(26 * 38));
  EXPECT_EQ(enter(nm("@XY")), user_slot(26 * 38 + 1));
  EXPECT_EQ(find(nm("A")), user_slot(0));
  EXPECT_EQ(find(nm("a")), user_slot(1));
  EXPECT_EQ(find(nm("b")), 0u);  // case is kept
}

TEST_F(SymbolTable, ErasedNameDoesNotHideLaterNamesOfItsRun) {
  uint32_t a = enter(nm("A"));
  uint32_t mid = enter(nm("a"));
  uint32_t last = enter(nm("AA"));
  ASSERT_EQ(last, user_slot(2));

  wr16(w->at(mid + sym::f_uses), 2);
  clnuse_entry(mid, w);
  EXPECT_EQ(sym_uses(w, mid), 1);
  EXPECT_EQ(find(nm("a")), mid);
  clnuse_entry(mid, w);  // the last use: the entry is cleared
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(*w->at(mid + i), 0);

  EXPECT_EQ(find(nm("A")), a);
  EXPECT_EQ(find(nm("AA")), last);
  // A new name of the group takes the hole.
  EXPECT_EQ(enter(nm("AB")), mid);
}

TEST_F(SymbolTable, FullGroupWrapsToTheFirstUserEntry) {
  // Group 26 runs from slot 988 to the last slot, 1025: 38 entries.
  for (uint32_t i = 0; i < 38; ++i) {
    bytes name = nm("#");
    name.push_back(static_cast<uint8_t>(ich::capital_a + i / 26));
    name.push_back(static_cast<uint8_t>(ich::capital_a + i % 26));
    EXPECT_EQ(enter(name), user_slot(988 + i));
  }
  EXPECT_EQ(enter(nm("#ZZ")), user_slot(0));
  EXPECT_EQ(find(nm("#ZZ")), user_slot(0));
}

TEST_F(SymbolTable, FullTableGivesNoFreeEntry) {
  w->sym_count = 3;
  w->sym_hash_step = 1;
  enter(nm("A"));
  enter(nm("B"));
  enter(nm("C"));
  put(nm("D"));
  uint32_t entry = 99, offset = 0;
  EXPECT_EQ(symfnd(entry, offset, 1, w), 1);
  EXPECT_EQ(entry, 0u);
  EXPECT_EQ(find(nm("C")), user_slot(2));
}

TEST_F(SymbolTable, LongNamesLiveInNameBlocks) {
  const uint32_t mark = w->stack_mark;
  uint32_t e = enter(nm("ABCD"));
  uint32_t b = sym_name(w, e);
  EXPECT_EQ(b, mark - 12);  // taken downward from stack_mark
  EXPECT_EQ(w->stack_mark, mark - 16);
  EXPECT_EQ(blk_owner(w, b), e);
  EXPECT_EQ(rd32(w->at(b)), 0u);
  EXPECT_EQ(blk_length(w, b), 12u);
  EXPECT_EQ(std::memcmp(w->at(b + 8), nm("ABCD").data(), 4), 0);
  EXPECT_EQ(sym_length(w, e), 4);

  const std::string thirty = "Abcdefghijklmnopqrstuvwxyz0123";
  uint32_t e30 = enter(nm(thirty));
  EXPECT_EQ(blk_length(w, sym_name(w, e30)), 40u);

  join_name_blocks();
  uint32_t moved = sym_name(w, e);
  EXPECT_LT(moved, w->heap_top);
  EXPECT_EQ(blk_owner(w, moved), e);
  EXPECT_EQ(find(nm("ABCD")), e);
  EXPECT_EQ(find(nm(thirty)), e30);
  EXPECT_EQ(find(nm("ABCE")), 0u);  // same length, other characters
  EXPECT_EQ(find(nm("ABC")), 0u);

  // The last use frees the name block with the entry (taken first, it is
  // the last block of the heap now).
  const uint32_t top = w->heap_top;
  clnuse_entry(e, w);
  EXPECT_EQ(find(nm("ABCD")), 0u);
  EXPECT_EQ(blk_flags(w, moved) & blk::free_bit, blk::free_bit);
  EXPECT_EQ(w->heap_top, top - 16);
  clnuse_entry(e30, w);
  EXPECT_EQ(w->heap_top, wsl::heap_start);
  EXPECT_EQ(w->garbage, 0u);
}

TEST_F(SymbolTable, QuadNameTakesItsValueAndKindFromTheScratchFields) {
  put(nm("@NL"));
  wr32(w->at(sym::scratch_quad_value), 4 * 57);
  *w->at(sym::scratch_quad_kind) = sym::quad_function;
  uint32_t entry = 0, offset = 0;
  ASSERT_EQ(symfnd(entry, offset, 3, w), 1);
  syment(entry, 3, w);
  EXPECT_EQ(sym_value(w, entry), 4u * 57);
  EXPECT_EQ(sym_kind(w, entry), sym::quad_function);
}

// A token line: label, a short segment and a long one, with constants whose
// data hold bytes that would read as name tokens if they were not skipped.
struct TokenLine : SymbolTable {
  static void name_token(bytes& t, uint32_t entry) {
    uint16_t token = sym::token_of_entry(entry);
    t.push_back(static_cast<uint8_t>(token >> 8));
    t.push_back(static_cast<uint8_t>(token));
  }
  static void segment(bytes& line, const bytes& tokens, bool long_form) {
    if (long_form) {
      uint32_t len = static_cast<uint32_t>(tokens.size()) + 7;
      line.insert(line.end(), {0xff, 0xff, uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24), 1});
    } else {
      uint16_t len = static_cast<uint16_t>(tokens.size() + 3);
      line.insert(line.end(), {uint8_t(len), uint8_t(len >> 8), 1});
    }
    line.insert(line.end(), tokens.begin(), tokens.end());
  }
  // Allocates the line in the heap and returns its offset.
  uint32_t store(const bytes& segments, uint16_t label) {
    uint32_t n = static_cast<uint32_t>(10 + segments.size() + 2);
    uint32_t b = getspc(n, w);
    std::memset(w->at(b + 8), 0, n);
    *w->at(b + 1) = 0x42;
    wr16(w->at(b + 16), label);
    std::memcpy(w->at(b + 18), segments.data(), segments.size());
    w->next_line = b;
    set_owner(w, b, offsetof(ws, next_line), owner::word);
    return b;
  }
};

TEST_F(TokenLine, FreeingALineGivesBackTheUsesOfItsNames) {
  uint32_t L = enter(nm("L")), X = enter(nm("X")), Y = enter(nm("Y")), Z = enter(nm("Z"));
  uint32_t W = enter(nm("W"));
  uint32_t LONG = enter(nm("LONGNAME"));
  wr16(w->at(W + sym::f_uses), 2);
  join_name_blocks();
  bytes wbytes;
  name_token(wbytes, W);
  const uint32_t io = wsl::symtab + 16;

  bytes s1;  // X←⎕IO+'..' ⍝ ..   (texts and comment carry W's token bytes)
  name_token(s1, X);
  s1.push_back(183);
  name_token(s1, io);
  s1.push_back(91);
  s1.insert(s1.end(), wbytes.begin(), wbytes.end());
  s1.insert(s1.end(), {2, 0, 11});
  s1.insert(s1.end(), {0, 0, 1});
  s1.insert(s1.end(), wbytes.begin(), wbytes.end());
  s1.insert(s1.end(), {5, 0, 3});
  bytes s2;  // Y Z 1 (1 2 stored with the long count) W LONGNAME
  name_token(s2, Y);
  name_token(s2, Z);
  s2.insert(s2.end(), {0x80, 0, wbytes[0], wbytes[1], 1, 0, 5});
  s2.insert(s2.end(), {0, 0, 0, 1, 0, 0, wbytes[0], wbytes[1], 2, 0, 0, 0, 0xff, 0xff, 7});
  name_token(s2, W);
  name_token(s2, LONG);
  s2.push_back(21);
  bytes segs;
  segment(segs, s1, false);
  segment(segs, {}, false);
  segment(segs, s2, true);
  uint32_t line = store(segs, sym::token_of_entry(L));

  const uint32_t long_block = sym_name(w, LONG);
  clrkil(w);  // frees the line through the heap, which releases its names
  EXPECT_EQ(w->next_line, 0u);
  EXPECT_EQ(blk_flags(w, line) & blk::free_bit, blk::free_bit);
  for (uint32_t e : {L, X, Y, Z, LONG}) EXPECT_EQ(sym_length(w, e), 0) << e;
  EXPECT_EQ(blk_flags(w, long_block) & blk::free_bit, blk::free_bit);
  EXPECT_EQ(sym_uses(w, W), 1);
  EXPECT_EQ(sym_name(w, io), 0x034C696Fu);
  EXPECT_EQ(sym_value(w, io), 1u);
  // The next mention of a released name enters it anew.
  EXPECT_EQ(find(nm("X")), 0u);
  EXPECT_EQ(enter(nm("X")), X);
}

TEST_F(TokenLine, DamagedLineDoesNotLeadTheWalkAstray) {
  uint32_t X = enter(nm("X"));
  bytes s;
  name_token(s, X);
  s.insert(s.end(), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 7});  // count far beyond the line
  name_token(s, X);
  bytes segs;
  segment(segs, s, false);
  segs[0] = 0xf0;  // segment length beyond the block
  uint32_t line = store(segs, 0);
  clnlin(line, w);
  EXPECT_EQ(sym_uses(w, X), 1);

  segs[0] = static_cast<uint8_t>(s.size() + 3);
  line = store(segs, 0);
  clnlin(line, w);  // the walk gives back the last X and stops at the bad count
  EXPECT_EQ(sym_length(w, X), 0);
}

}  // namespace
}  // namespace kova
