// The checks a loaded image passes before it becomes the active workspace:
// every structure that later code reads without checking (values, token
// lines, state-indicator frames and their records, system variables, the
// object pool and its records) is walked once, so that a damaged image is
// refused instead of crashing the interpreter or ending in a system error.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova::wsfile {

// An array block of `length` bytes at offset `b` of `base`: its shape, its
// data and every item of a nested array, at any depth (walked with a stack
// of its own). `budget` bounds the visits.
bool array_block_sound(const uint8_t* base, uint32_t b, uint32_t length, uint64_t budget);

// The check of a defined function's or operator's header line (a token
// line already checked), given the kind of the name that holds it: its
// names where a call reads them. Set by the function-definition code; no
// header is checked while it is unset.
extern bool (*header_check)(const ws* w, uint32_t header, uint8_t kind);

// The whole image in `s` (placed, its integrity checked): true when sound.
bool image_structures_sound(const ws* s);

}  // namespace kova::wsfile
