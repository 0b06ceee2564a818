// A cleared workspace for the core's unit tests, and ways to give a heap
// block each kind of owner.
#pragma once

#include <gtest/gtest.h>

#include "core/clear.h"
#include "core/heap.h"
#include "core/workspace.h"

namespace kova::test {

// A workspace of its own, cleared.
struct test_ws {
  explicit test_ws(uint32_t size = 256 * 1024) : ctx(size), w(ctx.block()) { clear_ws(w); }

  // Offset of user symbol entry i.
  static uint32_t entry(uint32_t i) { return wsl::user_symtab + 16 * i; }

  // Block b becomes the value of a one-letter variable in user entry i.
  void own_by_symbol(uint32_t b, uint32_t i, uint8_t letter = 97) {
    uint8_t* e = w->at(entry(i));
    wr32(e, (1u << 24) | (uint32_t{letter} << 16));
    wr32(e + 4, b);
    e[8] = 3;   // variable
    e[9] = 1;   // name length
    wr16(e + 10, 1);
    set_owner(w, b, entry(i), owner::symbol);
  }
  // Block b is held by a new value-stack entry; returns the entry's offset.
  uint32_t own_by_stack(uint32_t b) {
    w->sp -= 6;
    uint8_t* e = w->at(w->sp);
    e[0] = 0x81;
    e[1] = 0;
    wr32(e + 2, b);
    set_owner(w, b, w->sp, owner::stack);
    return w->sp;
  }
  // A live block at the heap top (held by a stack entry), so that the
  // blocks below it are not the last one.
  uint32_t cap() { const uint32_t b = getspc(0, w); own_by_stack(b); return b; }
  // Block b is referred to by the word at `word`.
  void own_by_word(uint32_t b, uint32_t word) {
    wr32(w->at(word), b);
    set_owner(w, b, word, owner::word);
  }
  // Block `line` becomes a token line with block `attached` hanging from it.
  void attach_to_line(uint32_t line, uint32_t attached) {
    w->at(line)[1] = blk::token_line_bit;
    wr32(w->at(line + 8), attached);
    set_owner(w, attached, line, owner::block);
  }
  // Fill the content of block b (after its 8-byte header) with a pattern.
  void fill(uint32_t b, uint8_t seed) {
    for (uint32_t i = 8; i < blk_length(w, b); ++i) w->at(b)[i] = static_cast<uint8_t>(seed + i);
  }
  bool filled(uint32_t b, uint8_t seed, uint32_t from = 8) {
    for (uint32_t i = from; i < blk_length(w, b); ++i)
      if (w->at(b)[i] != static_cast<uint8_t>(seed + i)) return false;
    return true;
  }

  ws_context ctx;
  ws* w;
};

class ws_fixture : public ::testing::Test, public test_ws {};

}  // namespace kova::test
