// Requests over the host channel (logical unit 1000, core/host_links.h) and
// the adoption of the arrays that the host links write above the heap: the
// services of ⎕WI, ⎕WE, ⎕EV and the external functions of ⎕NA.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "sysfn/system_names.h"

namespace kova {

// The system functions of the host links that the evaluator's library
// serves: ⎕WE, whose wait runs handler expressions, and ⎕NA, which fixes a
// function. It fills these in as it starts; the dispatch rows call them.
struct sf_host_link_handlers {
  sf_monadic_handler quadwe_monadic = nullptr;
  sf_dyadic_handler quadwe_dyadic = nullptr;
  sf_monadic_handler quadna_monadic = nullptr;
  sf_dyadic_handler quadna_dyadic = nullptr;
};
extern sf_host_link_handlers sf_host_links;

// The free bytes between the heap top and the value stack.
uint32_t free_space(const ws* w);
// The room an answer may take: the free space less 100 bytes; WS FULL when
// no more than 99 bytes are free.
uint32_t answer_space(ws* w);

// Whether the `space` bytes at `block` hold one sound array image: its
// length word fits the space, and its shape, data and items lie inside it
// as the workspace loader requires of a variable's value; a derived
// function, at any depth, is no value, nor, unless `references` (the
// window-object and object layers hand out references), an object
// reference (a number that means nothing in this workspace).
bool host_array_sound(const uint8_t* block, uint32_t space, bool references = true);

// A host link has written its answer at the heap top, in at most `space`
// bytes: checked (DOMAIN ERROR when it is no sound array), it becomes the
// value of a new value-stack entry, which owns it, and the heap top moves
// past it.
void adopt_host_result(uint32_t space, ws* w, bool references = true);
// The same, and a nested result whose items are all scalars of one kind
// (characters, object references, or numbers) becomes the simple vector of
// that kind, numbers taking the widest of their types.
void sfwi_fixup(uint32_t space, ws* w);

// One request of the host channel (logical unit 1000). A write sends the
// array image at `value` (a block of the workspace, an item inside one, or
// a scratch image above the heap); a read leaves its answer at the heap top
// in at most `space` bytes, not yet adopted. Each returns 0, or the error
// code the channel gave.
int32_t channel_write(int32_t component, int32_t request, int32_t a, int32_t b, const uint8_t* value, ws* w);
int32_t channel_read(int32_t component, int32_t request, int32_t a, uint32_t space, ws* w);

// A failed channel call's code as an interpreter error: 4 WS FULL, 12
// DOMAIN ERROR, 16 RANK ERROR, 20 LENGTH ERROR; any other code with ⎕ET 0 1.
[[noreturn]] void channel_error(int32_t code, ws* w);

}  // namespace kova
