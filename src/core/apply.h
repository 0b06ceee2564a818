// Primitive and function application: the reducers the line evaluator calls
// when a function stands with its argument or arguments on the value stack,
// the primitive flag table `_opflg`, the handler-id tables of the non-scalar
// forms, and the result step (mode 2) that puts a result in the place of
// the call.
//
// A primitive function is identified by its primitive code (primitives.h);
// its one-byte token is kept in byte 2 of its value-stack entry, and
// `prim_code` holds 4 × code while it runs.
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

// The flag word of every primitive code (0: no such function), and the
// handler ids of the non-scalar forms (hid::scalar for a scalar form,
// hid::no_function for no form of that valence), generated from the
// primitive list.
extern const std::array<uint32_t, 128> _opflg;
extern const std::array<uint32_t, 128> _prims_mixed_dyadic;
extern const std::array<uint32_t, 128> _prims_mixed_monadic;

// Code of the primitive in a stack entry of tag 0 (its token byte is byte 2).
inline uint32_t prim_code_of(const stack& e) { return ((e.value & 0xff) >> 1) & 127; }

// The reducers. Each returns the evaluator's next syntax mode (2 after a
// primitive has pushed its result).
uint32_t do_xdyop(ws* w);   // left at sp, primitive at sp+6, right at sp+12
uint32_t do_xmnop(ws* w);   // primitive at sp, argument at sp+6
uint32_t xdyop_common(uint32_t call_flags, uint32_t fn_entry, ws* w);
uint32_t xmnop_common(uint32_t call_flags, uint32_t fn_entry, ws* w);
// The scalar call: conformability, result allocation and the scalar loops,
// redone with a float result after an integer overflow; through pervasion
// when an argument is nested. Returns mode 2.
uint32_t scalar_call(bool dyadic, ws* w);
uint32_t do_xdy_derfn(ws* w);
uint32_t do_xmn_derfn(ws* w);
// Mode 2: the result at sp replaces the call (function, arguments or
// placeholder); returns 13, 9 or the mode of an operator continuation.
uint32_t do_xmnopd(ws* w);
uint32_t x_do_next_opr(ws* w);

}  // namespace kova
