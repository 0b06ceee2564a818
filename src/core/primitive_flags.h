// The flag word of a primitive (`_opflg`, also the low bits of a call's
// flags) and the operator bits of a function entry: read by the evaluator
// and by every primitive that looks at how it was called.
#pragma once

#include <array>
#include <cstdint>

#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

// `_opflg` bits (also the low bits of `call_flags`).
namespace opf {
constexpr uint32_t scalar_monadic = 0x01;     // the monadic form is a scalar function
constexpr uint32_t boolean_args = 0x02;       // arguments must be 0 or 1
constexpr uint32_t boolean_result = 0x04;
constexpr uint32_t integer_arith = 0x08;      // integer arguments may give an integer result
constexpr uint32_t float_result = 0x10;       // also added for the float redo
constexpr uint32_t monadic = 0x20;            // a monadic form exists
constexpr uint32_t dyadic = 0x40;             // a dyadic form exists
constexpr uint32_t integer_monadic = 0x80;    // monadic scalar: integer result for float arguments
constexpr uint32_t no_characters = 0x100;     // character arguments are a DOMAIN ERROR
constexpr uint32_t no_left_characters = 0x200;
constexpr uint32_t associative = 0x2000;
constexpr uint32_t first_axis = 0x8000;
constexpr uint32_t scalar_dyadic = 0x10000;   // the dyadic form is a scalar function
constexpr uint32_t simplify = 0x20000;        // nested results of simple scalars become simple
constexpr uint32_t via_derived = 0x40000;     // call flag: reached through a derived function
constexpr uint32_t selective_ok = 0x80000;    // may be applied to a selective-assignment target
constexpr uint32_t right_objects = 0x100000;  // the right argument may hold object references
constexpr uint32_t left_objects = 0x200000;
constexpr uint32_t operator_call = 0x300000;  // call flags of an operator or strand
}  // namespace opf

// Bits of a function entry's flag byte (byte 1): the operator bound to it.
namespace fnb {
constexpr uint8_t outer = 0x80;
constexpr uint8_t each = 0x40;
constexpr uint8_t reduce = 0x20;
}  // namespace fnb

// The flag word of every primitive code (0: no such function), generated
// from the primitive list.
extern const std::array<uint32_t, 128> _opflg;

// Code of the primitive in a stack entry of tag 0 (its token byte is byte 2).
inline uint32_t prim_code_of(const stack& e) { return ((e.value & 0xff) >> 1) & 127; }

}  // namespace kova
