// The constant tables that choose how a scalar primitive runs over arrays.
//
// Loop-code tables give, for a triple of argument and result types, the loop
// that applies the primitive to whole arrays (0: none, go element by element
// on the working values). Element-op tables give, for each primitive code,
// the operation number on which a loop switches to pick its kernel (0: this
// loop family does not handle the primitive; the loop returns -1 and the
// element-by-element path runs). All tables are indexed as the loops of the
// scalar machinery read them; `prim_code` in the header is 4 × the code, the
// byte offset into the 128-entry tables.
#pragma once

#include <array>
#include <cstdint>

#include "core/primitives.h"

namespace kova {

// Type index of the loop tables: boolean 5 → 0, integer 7 → 1, float 9 → 2,
// character 11 → 3.
constexpr uint32_t loop_type_index(uint8_t type) { return (type - 5u) / 2u; }

// _xdyoptab[z + 4 × l + 16 × r], l, r, z the type indices of the left
// argument, the right argument and the result.
extern const std::array<uint16_t, 64> _xdyoptab;
// _xmnoptab[z + 4 × a] and _xrdoptab[z + 4 × a], a the argument's index.
extern const std::array<uint16_t, 16> _xmnoptab;
extern const std::array<uint16_t, 16> _xrdoptab;

inline uint16_t xdy_loop_code(uint8_t left, uint8_t right, uint8_t result) {
  return _xdyoptab[loop_type_index(result) + 4 * loop_type_index(left) + 16 * loop_type_index(right)];
}
inline uint16_t xmn_loop_code(uint8_t arg, uint8_t result) {
  return _xmnoptab[loop_type_index(result) + 4 * loop_type_index(arg)];
}
inline uint16_t xrd_loop_code(uint8_t arg, uint8_t result) {
  return _xrdoptab[loop_type_index(result) + 4 * loop_type_index(arg)];
}

// Loop codes (names: the right argument's type letter, then the left's,
// then the result's; b boolean, i integer, f float, c character, x any).
// 0 in a loop table: no loop, go element by element.
namespace loop {
constexpr uint16_t xdybbb = 2050, xdybbi = 2051, xdyibi = 2052, xdyiii = 2053, xdyfalse = 2054,
                   xdyccb = 2055, xdybii = 2056, xdyiib = 2057, xdybib = 2094, xdyxxb = 2096,
                   xdyibb = 2098, xdyiif = 2100, xdyiff = 2101, xdyfif = 2103, xdyfff = 2104,
                   xdybbf = 2105, xdybif = 2106, xdybff = 2107, xdyibf = 2108, xdyfbf = 2109;
constexpr uint16_t xmnbb = 2058, xmnbi = 2059, xmnxb = 2060, xmnii = 2061, xmnbf = 2089,
                   xmnif = 2090, xmnfi = 2091, xmnff = 2092;
constexpr uint16_t xrdbi = 2112, xrdii = 2113, xrdif = 2114, xrdff = 2115, xrdbb = 2116;
}  // namespace loop

// Element-op tables, 128 entries each, indexed by primitive code and
// generated from the primitive list: a scalar primitive's element-op code
// (eop::none where the table has no operation for it), 0 for every other
// code; the two slow tables hold a filler there instead, the answer of the
// code's dyadic form when it has no handler (hid::nonce, hid::synter) and
// hid::no_function otherwise. The scalar paths never read the fillers.
extern const std::array<uint32_t, 128> _prims_scalar_monadic_i_i;
extern const std::array<uint32_t, 128> _prims_scalar_monadic_f_f;
extern const std::array<uint32_t, 128> _prims_scalar_dyadic_i_ii;
extern const std::array<uint32_t, 128> _prims_scalar_dyadic_f_ff;
extern const std::array<uint32_t, 128> _prims_scalar_dyadic_b_bb;
extern const std::array<uint32_t, 128> _prims_scalar_relational_integer;
extern const std::array<uint32_t, 128> _prims_scalar_dyadic_i_ff;
extern const std::array<uint32_t, 128> _prims_superopt_i_ii;
extern const std::array<uint32_t, 128> _prims_superopt_b_ii;
extern const std::array<uint32_t, 128> _prims_superopt_f_ff;
extern const std::array<uint32_t, 128> _prims_scalar_dyadic_slow;
extern const std::array<uint32_t, 128> _prims_scalar_monadic_slow;

// Table entry for primitive code `code` (0-127) read through `prim_code`.
inline uint32_t op_entry(const std::array<uint32_t, 128>& table, uint32_t prim_code) {
  return table[(prim_code >> 2) & 127];
}

}  // namespace kova
