// Pervasion: a scalar primitive applied to nested arguments item by item,
// recursively, until simple items meet; and a dyadic scalar primitive with
// an axis (1 2+[1]M).
//
// A nested result is built as one heap block. The caller allocates the
// top-level result (a nested array with an empty item table) at the heap
// top and opens the build area right behind it: while `evb::nested_build`
// is set, result allocation places each item block at `nest_low` (no owner
// word) and the walkers save the argument cursors downwards from
// `nest_high`. Closing the area moves the heap top past the items, which so
// become part of the top-level block.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Recursion budget of one nested walk: the top-level argument and every
// nested level under it take one step each.
constexpr uint16_t nest_depth_start = 100;

// Opens the build area behind the latest result at the heap top and sets
// the recursion budget; closes it (the items join the result's block).
void open_nested_build(ws* w);
void close_nested_build(ws* w);

// Fills the items of the nested result that `rslt` walks (count in its
// `count`) from `left` and `right` (dyadic) or `right` alone (monadic),
// building each item in the build area; sets the result block's length and
// returns its offset. A float redo after an integer overflow holds for the
// item that overflowed only.
uint32_t xdy_nest_nest(ws* w);
uint32_t xmn_nest_nest(uint32_t mask, ws* w);

// Writes at `p` the zero prototype of the block `source`: its structure,
// with every simple part replaced by boolean zeros of the part's shape.
// `p` advances; returns the room left of `room` (WS FULL when it runs out).
uint32_t zero_prototype(uint32_t room, uint32_t& p, uint32_t source, ws* w);

// Appends the whole block of the cursor's array as the next item of the
// nested result being built: its offset goes in the result's item table at
// `next` of `rslt`, the block is copied at `bits_word` of `rslt` (flag word
// cleared). Returns the new `bits_word`.
uint32_t enclose_copy(argctl* c, ws* w);

// The scalar call over arguments of which one at least is nested: the
// result is built by pervasion and, for the primitives that ask for it,
// made simple when all its items are simple scalars. Returns mode 2.
uint32_t nested_scalar_call(bool dyadic, ws* w);

// The scalar call: conformability, result allocation and the scalar loops,
// redone with a float result after an integer overflow; through pervasion
// when an argument is nested. Returns mode 2.
uint32_t scalar_call(bool dyadic, ws* w);

// A dyadic scalar primitive with an axis. `kind` and `axis` come from
// `lam_axis`: kind 0 a single axis (origin 0), -1 a list held in the
// derived function `derived`, 1 a fractional axis. `fn_entry` is the
// function's entry. Returns mode 2.
uint32_t scalax(int32_t kind, uint32_t axis, uint32_t derived, uint32_t fn_entry, ws* w);

}  // namespace kova
