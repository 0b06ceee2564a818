// First (monadic ↑) and pick (dyadic ⊃), and the marks they leave for a
// selective assignment that is evaluating its target expression.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void first(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                // ↑R
void pick(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L⊃R

// Marks in the header that first and pick keep for selective assignment.
namespace pickm {
constexpr uint32_t picked_block = offsetof(ws, picked_block);  // i32: block number of what was picked, -1 an element of a simple array
}  // namespace pickm

// Pushes a copy of the item block at byte offset `item` of the right
// argument's block (0: the whole argument) as the result; in squad mode a
// non-simple item comes enclosed.
void first_nest_common(uint32_t item, ws* w);

// The one element of the right argument at the coordinates `index` (one
// per axis, in the index origin): the coordinate selection of pick, which
// squad shares (with the squad bit set, a non-simple item comes enclosed).
// INDEX ERROR for a coordinate out of range.
void pick_common(const int32_t* index, ws* w);

// A pick assignment found its place: the container (offset `container`
// within the target's block) and, for a nested container, the byte offset
// of the selected slot within it, for a simple one the element's index.
// Provided by the evaluator side (selective assignment), reached through
// this hook so that the structural layer does not link upwards.
using pick_store_hook = void (*)(uint32_t container, uint32_t place, ws* w);
void set_pick_store_hook(pick_store_hook h);

}  // namespace kova
