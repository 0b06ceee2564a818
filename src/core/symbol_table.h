// The symbol table: one 16-byte entry per name of the workspace.
//
// The table starts at header offset 1016. Its first 16 entries (tokens 0 to
// 30) hold the system variables; user entries follow from 1272, `sym_count`
// of them. A name token is 2 x the entry's index, so the entry of token t lies
// at 1016 + 8t. Entries never move while a token line refers to them.
//
// Entry layout:
//   +0  u32 name: for 1 to 3 characters the key length<<24 | c1<<16 | c2<<8 | c3
//           (missing characters 0); for a longer name the offset of its name block
//   +4  u32 value: offset of the value's block (0 none); for a ⎕ name 4 x its number
//   +8  u8  kind (see `sym::`), bit 7 while the name is localised
//   +9  u8  name length; 0 marks a free entry
//   +10 u16 use count
//   +12 u32 0 when the entry is made
//
// A name block is a heap block of owner kind 0 whose owner word is the
// entry's offset: flag word 0, length (name length + 11) & ~3, characters.
//
// Lookup hashes on the first character: the start slot of group g is
// g x `sym_hash_step`; probing is linear and wraps, and a free entry does not
// end the search, since erased names leave holes in the probe runs.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "core/symbol_kinds.h"

namespace kova {

// Internal character codes the symbol table and its callers test.
namespace ich {
constexpr uint8_t quad = 76;             // ⎕
constexpr uint8_t delta = 123;           // ∆
constexpr uint8_t delta_underbar = 251;  // ⍙
constexpr uint8_t capital_a = 97;        // A..Z are 97..122
constexpr uint8_t small_a = 225;         // a..z are 225..250
constexpr uint8_t digit_0 = 48;
}  // namespace ich

namespace sym {
constexpr uint32_t entry_size = 16;
constexpr uint32_t system_entries = 16;   // entries 1016..1271
constexpr uint32_t max_name = 30;         // characters kept of a name
constexpr uint32_t hash_groups = 27;      // A..Z and ∆ (small letters and ⍙ fold onto them)
constexpr uint16_t max_uses = 65535;

// Field offsets inside an entry.
constexpr uint32_t f_name = 0;
constexpr uint32_t f_value = 4;
constexpr uint32_t f_kind = 8;
constexpr uint32_t f_length = 9;
constexpr uint32_t f_uses = 10;
constexpr uint32_t f_aux = 12;

// Kinds: core/symbol_kinds.h.
constexpr uint8_t localised = 0x80;

// Scratch fields of the header used while a name is being entered: the name
// (up to 30 characters from 56), and for a ⎕ name its value word and kind.
constexpr uint32_t scratch_name = 56;
constexpr uint32_t scratch_quad_value = 96;
constexpr uint32_t scratch_quad_kind = 100;

// Workspace offset of the entry of name token t.
constexpr uint32_t entry_of_token(uint32_t t) { return wsl::symtab + 8 * t; }
// Name token of the entry at workspace offset e.
constexpr uint16_t token_of_entry(uint32_t e) { return static_cast<uint16_t>((e - wsl::symtab) / 8); }
}  // namespace sym

// Entry field access (e is the entry's workspace offset).
inline uint32_t sym_name(const ws* w, uint32_t e) { return rd32(w->at(e + sym::f_name)); }
inline uint32_t sym_value(const ws* w, uint32_t e) { return rd32(w->at(e + sym::f_value)); }
inline uint8_t sym_kind(const ws* w, uint32_t e) { return *w->at(e + sym::f_kind); }
inline uint8_t sym_length(const ws* w, uint32_t e) { return *w->at(e + sym::f_length); }
inline uint16_t sym_uses(const ws* w, uint32_t e) { return rd16(w->at(e + sym::f_uses)); }

// The inline key of a name of 1 to 3 characters.
uint32_t get_sname_as_integer(uint32_t length, const uint8_t* characters);

// The hash group (0..26) of a name's first character.
uint32_t sym_hash_group(uint8_t first);

// One probe step from the entry at `position` (a workspace offset): notes it
// in `free_entry` when it is the first free entry met, moves to the next entry
// (wrapping from the last user entry to the first) and counts the visit.
// Returns 4 to go on, 0 once all `table_size` entries have been visited.
int symnxt(uint32_t& free_entry, uint32_t& position, uint32_t table_size, uint32_t& visited, const ws* w);

// Looks up the name of `length` characters in the scratch buffer at 56.
// Found: returns 0 and sets `offset` to the entry's offset from 1016 (the
// name token is offset / 8). New: returns 1 and sets `entry` to the workspace
// offset of the first free entry met, or 0 when the table is full.
int symfnd(uint32_t& entry, uint32_t& offset, uint32_t length, ws* w);
// The same for a name anywhere (the scratch buffer is left alone).
int symfnd_text(const uint8_t* name, uint32_t length, uint32_t& entry, uint32_t& offset, const ws* w);

// Makes the free entry at `entry` (a workspace offset) the name in the scratch
// buffer: kind 15, value 0, no uses; a name of more than three characters gets
// a name block from `allocate_long_name_memory`. A ⎕ name takes its value word
// and kind from the scratch fields at 96 and 100. Returns the entry's offset
// from 1016.
uint32_t syment(uint32_t entry, uint32_t length, ws* w);
// The same with a long name's block taken from the heap at once (for the
// system functions that enter names outside a tokenised line); WS FULL
// when there is no room.
uint32_t syment_heap(uint32_t entry, uint32_t length, ws* w);

// Takes a name block of `size` bytes downwards from `stack_mark` (the block
// joins the heap when the token line is ended) and returns its offset.
// WS FULL when it would reach the heap.
uint32_t allocate_long_name_memory(uint32_t size, ws* w);

// Takes one use away from the entry at workspace offset `entry` (clnuse_entry) or
// of name token `token` (clnuse). System variables are not counted down; at
// 0 uses the name block is freed and the entry cleared.
void clnuse_entry(uint32_t entry, ws* w);
void clnuse(uint32_t token, ws* w);

// Gives back the uses of the names of a token line that is being freed: its
// label and every name token of every segment.
void clnlin(uint32_t line, ws* w);

// Frees the token line held in `next_line` and clears `next_line`.
void clrkil(ws* w);

// Writes the system-variable entries of a cleared workspace (1016..1271):
// ⎕LX ⎕IO ⎕PP ⎕PW ⎕RL ⎕CT ⎕HT ⎕FC ⎕PR ⎕CS, kind 5, then six free entries.
void init_system_symbols(ws* w);

}  // namespace kova
