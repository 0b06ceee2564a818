// Primitive and function application: the reducers the line evaluator calls
// when a function stands with its argument or arguments on the value stack,
// the primitive flag table `_opflg`, the handler-id tables of the non-scalar
// forms, and the result step (mode 2) that puts a result in the place of
// the call.
//
// A primitive function is identified by a code 0-127 (the position of its
// glyph in the internal character set; the glyphs at 167-175 take their
// position minus 64). Its one-byte token is 2 × code + 1, kept in byte 2 of
// its value-stack entry; `prim_code` holds 4 × code while it runs.
#pragma once

#include <cstdint>

#include "core/primitive_flags.h"
#include "core/workspace.h"

namespace kova {

// Handler ids of `_prims_mixed_dyadic` and `_prims_mixed_monadic`: the
// codes without a handler, and the handlers reached so far.
namespace hid {
constexpr uint32_t no_function = 0x0300;
constexpr uint32_t no_handler = 0x1200;
constexpr uint32_t colon_or_macron = 0x1202;
constexpr uint32_t decode = 0x0F00;  // ⊥
constexpr uint32_t encode = 0x0F01;  // ⊤
constexpr uint32_t iota_monadic = 4117;
constexpr uint32_t rho_monadic = 4118;
constexpr uint32_t ravel = 4119;
constexpr uint32_t rho_dyadic = 4123;
constexpr uint32_t deal = 4125;
// Search and grade.
constexpr uint32_t without = 4115;
constexpr uint32_t index_of = 4122;
constexpr uint32_t membership = 4126;
constexpr uint32_t find = 4129;
constexpr uint32_t gradeu_monadic = 4872;
constexpr uint32_t graded_monadic = 4873;
constexpr uint32_t graded_dyadic = 4878;
constexpr uint32_t gradeu_dyadic = 4879;
// Reordering.
constexpr uint32_t drop = 0x1300;
constexpr uint32_t taked = 0x130B;
constexpr uint32_t rotd = 0x130C;
constexpr uint32_t trans_dyadic = 0x130D;
constexpr uint32_t trans_monadic = 0x1307;
constexpr uint32_t revm = 0x0F13;
}  // namespace hid

extern const uint32_t _prims_mixed_dyadic[128];
extern const uint32_t _prims_mixed_monadic[128];


// The reducers. Each returns the evaluator's next syntax mode (2 after a
// primitive has pushed its result).
uint32_t do_xdyop(ws* w);   // left at sp, primitive at sp+6, right at sp+12
uint32_t do_xmnop(ws* w);   // primitive at sp, argument at sp+6
uint32_t xdyop_common(uint32_t call_flags, uint32_t fn_entry, ws* w);
uint32_t xmnop_common(uint32_t call_flags, uint32_t fn_entry, ws* w);
uint32_t do_xdy_derfn(ws* w);
uint32_t do_xmn_derfn(ws* w);
// Mode 2: the result at sp replaces the call (function, arguments or
// placeholder); returns 13, 9 or the mode of an operator continuation.
uint32_t do_xmnopd(ws* w);
uint32_t x_do_next_opr(ws* w);

}  // namespace kova
