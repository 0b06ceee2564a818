// Element copy helpers.
#include "structural/element_copy.h"

#include <cstring>

#include "core/cursors.h"
#include "core/values.h"
#include "core/movement.h"

namespace kova {

// Copies array elements into the result that the workspace's cursors describe, either the whole
// right argument or one element at a time. zisb allocates through create_similar, copies the
// shape, then hands each index to movit_common, which finds its target through w->rslt and so
// needs the result to exist already. Item words of a nested array are copied unchanged, so
// create_similar has to bring over the item blocks they refer to.
uint32_t get_inc(uint8_t type) {
  switch (type) {
    case ty::character: return 1;
    case ty::wide16: return 16;
    case ty::floating: return 8;
    default: return 4;
  }
}

uint8_t* create_similar(int32_t count, uint32_t rank4, uint8_t type, ws* w) {
  if (type != ty::nested) return oprslt(count, rank4, type, 0, w);
  const uint32_t items = w->right.bits_word;
  // Everything from bits_word to the block's end is item blocks; that length is requested as extra
  // room behind the new item table.
  const uint32_t extra = blk_length(w, cursor_block(&w->right, w)) - items;
  uint8_t* shape = oprslt(count, rank4, type, extra, w);
  uint8_t* from = w->at(cursor_block(&w->right, w) + items);
  uint8_t* to = w->at(cursor_block(&w->rslt, w) + w->rslt.bits_word);
  xldir(extra, from, to);
  return shape;
}

void movit_common(uint32_t from, uint32_t to, argctl* c, ws* w) {
  const uint8_t* s = w->at(cursor_block(c, w) + c->first_off);
  uint8_t* d = w->at(cursor_block(&w->rslt, w) + arr::shape + arr_rank4(w, cursor_block(&w->rslt, w)));
  switch (c->type) {
    case ty::boolean: {
      const uint32_t bit = (rd32(s + 4 * (from / 32)) >> (31 - from % 32)) & 1;
      uint8_t* word = d + 4 * (to / 32);
      const uint32_t mask = 0x80000000u >> (to % 32);
      // Only the target bit changes, so neighbours already stored survive: to = 33 selects word 1
      // and mask 0x40000000.
      wr32(word, bit ? (rd32(word) | mask) : (rd32(word) & ~mask));
      return;
    }
    case ty::character: d[to] = s[from]; return;
    case ty::integer: case ty::object_ref: case ty::nested: std::memcpy(d + 4 * uint64_t{to}, s + 4 * uint64_t{from}, 4); return;
    default: {
      const uint64_t size = get_inc(c->type);  // floats, and the 16-byte type whole
      std::memcpy(d + size * to, s + size * from, size);
      return;
    }
  }
}

uint32_t zisb(uint8_t& type, uint32_t& data, ws* w) {
  const uint32_t b = cursor_block(&w->right, w);
  const uint32_t rank4 = arr_rank4(w, b);
  const uint32_t count = w->right.count;
  type = w->right.type;
  uint8_t* shape = create_similar(static_cast<int32_t>(count), rank4, type, w);
  uint8_t* from = w->at(cursor_block(&w->right, w) + arr::shape);
  ldir(rank4, from, shape);
  data = arr::shape + rank4;
  if (rank4 != 0 && count == 0) return rank4;
  for (uint32_t i = 0; i < count; ++i) movit_common(i, i, &w->right, w);
  return rank4;
}

}  // namespace kova
