// Copying whole arguments and single elements into a result through the
// argument cursors, element addresses and element sizes.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The result becomes a copy of the right argument (type, shape, elements,
// item blocks). `type` receives the type and `data` the result's data
// offset within its block. Returns the right argument's rank × 4.
uint32_t zisb(uint8_t& type, uint32_t& data, ws* w);
// `oprslt`; for a nested result the right argument's item blocks are copied
// behind the new item table, so that item words copied from the right
// argument name valid blocks. Returns the address of the result's shape.
uint8_t* create_similar(int32_t count, uint32_t rank4, uint8_t type, ws* w);
// Element `from` of the cursor's array becomes element `to` of the result.
void movit_common(uint32_t from, uint32_t to, argctl* c, ws* w);
// Address of element `index` of the cursor's array (for booleans, of the
// word that holds it).
// Element size in bytes: 1 character, 16 type 13, 8 float, 4 every other
// type (for booleans the step between words).
uint32_t get_inc(uint8_t type);

}  // namespace kova
