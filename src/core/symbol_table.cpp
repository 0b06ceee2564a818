// Symbol table: lookup, entry, release of uses, and the system entries.
#include "core/symbol_table.h"

#include <algorithm>

#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/token_walk.h"

namespace kova {

namespace {

constexpr uint32_t user_entry(uint32_t i) { return wsl::user_symtab + sym::entry_size * i; }

// One past the last user entry.
uint32_t table_end(const ws* w) { return user_entry(w->sym_count); }

}  // namespace

uint32_t get_sname_as_integer(uint32_t length, const uint8_t* characters) {
  uint32_t key = length << 24;
  for (uint32_t i = 0; i < 3 && i < length; ++i) key |= static_cast<uint32_t>(characters[i]) << (16 - 8 * i);
  return key;
}

uint32_t sym_hash_group(uint8_t first) {
  uint8_t c = first & 0x7f;
  if (c >= ich::capital_a && c <= ich::delta) return c - ich::capital_a;
  return sym::hash_groups - 1;
}

int symnxt(uint32_t& free_entry, uint32_t& position, uint32_t table_size, uint32_t& visited, const ws* w) {
  if (free_entry == 0 && sym_length(w, position) == 0) free_entry = position;
  position += sym::entry_size;
  if (position >= user_entry(table_size)) position = wsl::user_symtab;
  return ++visited < table_size ? 4 : 0;
}

int symfnd(uint32_t& entry, uint32_t& offset, uint32_t length, ws* w) {
  return symfnd_text(w->at(sym::scratch_name), length, entry, offset, w);
}

int symfnd_text(const uint8_t* name, uint32_t length, uint32_t& entry, uint32_t& offset, const ws* w) {
  length = std::min(length, sym::max_name);
  entry = 0;
  const uint32_t size = w->sym_count;
  if (length == 0 || size == 0) return 1;
  const uint32_t key = get_sname_as_integer(length, name);
  const uint32_t ws_end = w->ws_end;

  uint32_t position = user_entry(sym_hash_group(name[0]) * w->sym_hash_step % size);
  uint32_t visited = 0;
  uint32_t free_entry = 0;
  do {
    // The length byte is compared for short names too: in a block of more
    // than 16 MB a name-block offset could equal a short key.
    if (sym_length(w, position) == length) {
      uint32_t word = sym_name(w, position);
      bool match;
      if (length <= 3) {
        match = word == key;
      } else {
        match = static_cast<uint64_t>(word) + 8 + length <= ws_end && word >= heap_first(w) &&
                std::equal(name, name + length, w->at(word + 8));
      }
      if (match) {
        offset = position - wsl::symtab;
        return 0;
      }
    }
  } while (symnxt(free_entry, position, size, visited, w));
  entry = free_entry;
  return 1;
}

uint32_t allocate_long_name_memory(uint32_t size, ws* w) {
  uint64_t need = static_cast<uint64_t>(w->heap_top) + size + 4;
  if (w->stack_mark < need) xwsfll(w);
  w->stack_mark -= size;
  uint32_t block = w->stack_mark;
  w->stack_mark -= 4;
  return block;
}

namespace {
// Fills the free entry with the name in the scratch buffer; a long name's
// block comes from `name_block`.
template <typename NameBlock>
uint32_t enter_name(uint32_t entry, uint32_t length, NameBlock name_block, ws* w) {
  length = std::min(length, sym::max_name);
  uint32_t value = 0;
  uint8_t kind = sym::no_value;
  if (*w->at(sym::scratch_name) == ich::quad) {
    value = rd32(w->at(sym::scratch_quad_value));
    kind = *w->at(sym::scratch_quad_kind);
  }
  uint32_t word;
  if (length <= 3) {
    word = get_sname_as_integer(length, w->at(sym::scratch_name));
  } else {
    uint32_t size = (length + 11) & ~3u;
    word = name_block(size);
    uint8_t* b = w->at(word);
    wr32(b - 4, entry);  // owner: the entry's name word (kind 0)
    wr32(b, 0);
    wr32(b + 4, size);
    std::memset(b + 8, 0, size - 8);
    std::memcpy(b + 8, w->at(sym::scratch_name), length);
  }
  uint8_t* e = w->at(entry);
  wr32(e + sym::f_name, word);
  wr32(e + sym::f_value, value);
  e[sym::f_kind] = kind;
  e[sym::f_length] = static_cast<uint8_t>(length);
  wr16(e + sym::f_uses, 0);
  wr32(e + sym::f_aux, 0);
  return entry - wsl::symtab;
}
}  // namespace

uint32_t syment(uint32_t entry, uint32_t length, ws* w) {
  return enter_name(entry, length, [w](uint32_t size) { return allocate_long_name_memory(size, w); }, w);
}

uint32_t syment_heap(uint32_t entry, uint32_t length, ws* w) {
  return enter_name(entry, length, [w](uint32_t size) { return heap_alloc(size, w); }, w);
}

void clnuse_entry(uint32_t entry, ws* w) {
  uint8_t* e = w->at(entry);
  uint8_t length = e[sym::f_length];
  if (length == 0) return;  // free already: nothing holds a use
  if ((e[sym::f_kind] & ~sym::localised) == sym::system_variable) return;
  uint16_t uses = rd16(e + sym::f_uses);
  if (uses > 1) {
    wr16(e + sym::f_uses, static_cast<uint16_t>(uses - 1));
    return;
  }
  // The last use (or a count already at 0) goes: the entry is cleared.
  if (length > 3) mgarb(rd32(e + sym::f_name), w);
  std::memset(w->at(entry), 0, sym::entry_size);
}

void clnuse(uint32_t token, ws* w) {
  uint64_t e = wsl::symtab + 8ull * token;
  if ((token & 1) != 0 || e + sym::entry_size > table_end(w)) return;  // not a name token of this table
  clnuse_entry(static_cast<uint32_t>(e), w);
}

void clnlin(uint32_t line, ws* w) {
  const uint64_t end = static_cast<uint64_t>(line) + blk_length(w, line);
  if (end > w->ws_end) return;
  const uint8_t* p = w->at(line);
  uint16_t label = rd16(p + tokwalk::label);
  if (label != 0) clnuse(label, w);
  // Releasing a use frees at most a name block: the line stays where it is.
  tokwalk::line_names(p, end - line, [&](uint32_t i) { clnuse(static_cast<uint32_t>(p[i]) << 8 | p[i + 1], w); });
}

void clrkil(ws* w) {
  uint32_t line = w->next_line;
  w->next_line = 0;
  mgarb(line, w);
}

void init_system_symbols(ws* w) {
  // Internal codes of the second and third characters of each name.
  struct sysvar {
    uint8_t c2, c3;
    uint32_t value;
  };
  static constexpr sysvar clrsym[10] = {
      {108, 120, 0},   // ⎕LX
      {105, 111, 1},   // ⎕IO
      {112, 112, 10},  // ⎕PP
      {112, 119, 80},  // ⎕PW
      {114, 108, 0},   // ⎕RL
      {99, 116, 0},    // ⎕CT
      {104, 116, 0},   // ⎕HT
      {102, 99, 0},    // ⎕FC
      {112, 114, 0},   // ⎕PR
      {99, 115, 0},    // ⎕CS
  };
  std::memset(w->at(wsl::symtab), 0, sym::system_entries * sym::entry_size);
  for (uint32_t i = 0; i < 10; ++i) {
    uint8_t* e = w->at(wsl::symtab + sym::entry_size * i);
    const uint8_t name[3] = {ich::quad, clrsym[i].c2, clrsym[i].c3};
    wr32(e + sym::f_name, get_sname_as_integer(3, name));
    wr32(e + sym::f_value, clrsym[i].value);
    e[sym::f_kind] = sym::system_variable;
    e[sym::f_length] = 3;
  }
}

}  // namespace kova
