// The flag word of a primitive (`_opflg`, also the low bits of a call's
// flags) and the operator bits of a function entry: read by the evaluator
// and by every primitive that looks at how it was called.
#pragma once

#include <array>
#include <cstdint>

#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

// `_opflg` bits are `opf::` (core/workspace.h): the low bits of `call_flags`.

// The flag word of every primitive code (0: no such function), generated
// from the primitive list.
extern const std::array<uint32_t, 128> _opflg;

// Code of the primitive in a stack entry of tag 0 (its token byte is byte 2).
inline uint32_t prim_code_of(const stack& e) { return ((e.value & 0xff) >> 1) & 127; }

}  // namespace kova
