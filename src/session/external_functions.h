// External functions: ⎕NA defines a function of a host library as an
// ordinary-looking defined function marked external (0x20 in its header's
// flag byte) whose one body line is a comment holding the descriptor; a call
// of it goes to the external-call layer (core/host_links.h).
//
// The descriptor, as far as the definition reads it: an optional result
// type and a blank, library|function, then after a blank the argument types.
// A blank before the vertical bar gives the function a result; anything
// after the library-and-function word makes it monadic, else niladic. (The
// full grammar belongs to the external-call layer.)
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

// ⎕NA 'descriptor': the function is named by the word after the first
// vertical bar. 'name' ⎕NA 'descriptor': by the left argument. The result
// is a 0 by 0 character matrix. Every argument error (DOMAIN ERROR, RANK
// ERROR; a name or descriptor of 512 characters or more) is raised before
// the name's old object is erased.
void sfna_monadic(uint32_t right, ws* w);
void sfna_dyadic(uint32_t left, uint32_t right, ws* w);

// The call of an external function, from the defined-function call: the
// stack has the call's layout (left argument or a null entry at sp, the
// function at sp + 6, right argument or a null entry at sp + 12), `valence`
// is the call's, `token` the function's symbol and `header` its header.
// The result (or the entry of no value) takes the call's place; returns the
// evaluator's next mode. DOMAIN ERROR when the function's first line holds
// no descriptor; the layer's error codes are raised as they come.
int run_external(int valence, uint16_t token, uint32_t header, ws* w);

// The descriptor of the external function whose header is `header`: the
// text of the comment that ends its first line (internal characters);
// empty when there is none.
std::vector<uint8_t> descriptor_of(uint32_t header, const ws* w);

}  // namespace kova
