// Building index lists from the value stack.
#include "eval/index_list.h"

#include <cstring>

#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/symbol_table.h"
#include "structural/indexing.h"

namespace kova {

namespace {

constexpr int8_t tag_rbracket = 4;
// The inline key of the name ⎕SS (length 3; the case bits of its letters
// masked off).
constexpr uint32_t quad_ss_key = 3u << 24 | uint32_t{ich::quad} << 16 | 115u << 8 | 115u;

inline uint8_t class_of(int8_t t) { return static_cast<uint8_t>(t) & 0x7f; }

bool is_marker(const stack& e, int8_t marker) {
  if (e.tag != marker) return false;
  return marker != tag::primer || (e.value & 0xff) != 0;
}

bool is_value(const stack& e) {
  const uint8_t c = class_of(e.tag);
  return c == cls::array || c == cls::left_arg;
}

// The block a value entry denotes.
uint32_t value_block(uint32_t at, ws* w) {
  const stack e = read_entry(w, at);
  if (e.tag < 0) {
    if (e.value == 0) valer(w);
    return e.value;
  }
  return find_ws_entry(at, w);
}

// The offset of the next stack entry, or SYNTAX ERROR past the bottom.
uint32_t next_entry(uint32_t at, ws* w) {
  const uint64_t next = uint64_t{at} + stack_entry_size;
  if (next + stack_entry_size > uint64_t{w->ws_end} - 4) synter_badline(w);
  return static_cast<uint32_t>(next);
}

// The class of the token to the left of the one just read.
uint8_t class_to_the_left(ws* w) {
  const uint8_t code = *w->at(w->cur_line + w->tok_ptr - 1);
  if (!(code & 1)) return cls::invalid;  // a name
  return _optran[code >> 1];
}

}  // namespace

uint32_t bndx(int8_t marker, ws* w) {
  // First pass: the positions and the room their copies take.
  uint64_t room = 0;
  uint32_t separators = 0;
  uint32_t at = w->sp;
  for (;; at = next_entry(at, w)) {
    const stack e = read_entry(w, at);
    if (is_marker(e, marker)) break;
    if (e.tag == tag::primer && (e.value & 0xff) == 0) synter_badline(w);
    if (is_value(e))
      room += blk_length(w, value_block(at, w));
    else if (class_of(e.tag) == cls::semicolon)
      separators += 1;
    else
      synter_badline(w);
  }
  const uint32_t marker_at = at;
  const uint32_t top = w->sp;
  const uint32_t positions = separators + 1;
  if (room > 0x7fffffff) xwsfll(w);
  uint8_t* shape = oprslt_clean(static_cast<int32_t>(positions), 4, ty::nested, static_cast<uint32_t>(room), w);
  wr32(shape, positions);
  const uint32_t list = read_entry(w, w->sp).value;
  const uint32_t table = arr_data(w, list);
  std::memset(w->at(table), 0, 4 * positions);
  // Second pass, from the top (the leftmost position): copy the values.
  uint32_t pos = table + 4 * positions - list;
  uint32_t item = 0;
  uint32_t elided = 0;
  for (at = top;;) {
    const stack e = read_entry(w, at);
    if (item >= positions) synter_badline(w);
    if (is_marker(e, marker) || class_of(e.tag) == cls::semicolon) {
      // Nothing between two separators, or a bracket and a separator.
      elided = 1;
      ++item;
      if (is_marker(e, marker)) break;
      at = next_entry(at, w);
      continue;
    }
    const uint32_t b = value_block(at, w);
    const uint32_t length = blk_length(w, b);
    std::memcpy(w->at(list + pos), w->at(b), length);
    wr32(w->at(list + pos), 0);
    wr32(w->at(table + 4 * item), pos);
    pos += length;
    ++item;
    if (e.tag < 0) mgarb(b, w);
    at = next_entry(at, w);
    const stack after = read_entry(w, at);
    if (is_marker(after, marker)) break;
    if (class_of(after.tag) == cls::semicolon) {
      at = next_entry(at, w);
      // A separator just before the marker leaves the last position elided.
      if (is_marker(read_entry(w, at), marker)) {
        if (item >= positions) synter_badline(w);
        elided = 1;
        break;
      }
    }
  }
  // The list takes the marker's place; the entries above it are gone.
  write_entry(w, marker_at, stack{tag::owned_array, 0, list});
  set_owner(w, list, marker_at, owner::stack);
  w->sp = marker_at;
  return elided;
}

int do_xbuild_index(ws* w) {
  bndx(tag_rbracket, w);
  *w->at(w->sp) = static_cast<uint8_t>(tag_index_list);
  const uint8_t left = class_to_the_left(w);
  if (left == cls::primitive || left == cls::slash)
    popst(w);  // an axis: the list becomes the current token
  else
    get_token(w);
  return mode::reduce;
}

int do_xempty_index(ws* w) {
  w->sp += stack_entry_size;  // the opening bracket
  bndx(tag_rbracket, w);
  *w->at(w->sp) = static_cast<uint8_t>(tag_index_list);
  const uint8_t c = class_of(w->result.tag);
  if (c == cls::primitive || c == cls::slash || c == cls::derived) axis_error(w);
  return mode::reduce;
}

int do_xindex(ws* w) {
  w->eval_flags &= static_cast<uint8_t>(~evb::squad);
  return xindex_common(w);
}

int do_xbuild_nest(ws* w) {
  if (bndx(tag::primer, w) != 0) synter_badline(w);  // (A;;B) has no empty items
  *w->at(w->sp) = static_cast<uint8_t>(tag_index_list);
  // Only ⎕SS takes such a list, or another list takes it as an item.
  const uint8_t* line = w->at(w->cur_line);
  const uint8_t code = line[w->tok_ptr - 1];
  bool accepted;
  if (code & 1) {
    accepted = code == tok::semicolon;
  } else {
    const uint32_t token = uint32_t{line[w->tok_ptr - 2]} << 8 | code;
    const uint32_t e = sym::entry_of_token(token);
    accepted = e + sym::entry_size <= wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count &&
               (sym_name(w, e) & ~0x8080u) == quad_ss_key;
  }
  if (!accepted) synter_badline(w);
  popst(w);
  return mode::reduce;
}

}  // namespace kova
