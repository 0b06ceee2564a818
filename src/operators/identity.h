// Identity items: what a reduction over an empty axis gives for each result
// element when it runs through the evaluator (a nested argument, or an
// operand that is not a scalar primitive).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Pushes one identity item for the operand with primitive code `code`, built
// from the prototype of the right argument of the control block K: for a
// scalar primitive the prototype's structure with every number replaced by
// the identity element, for the structural primitives the item of the
// table below. DOMAIN ERROR for an operand without identity (and for
// characters in the prototype of a scalar primitive); SYSTEM LIMIT for a
// prototype nested too deep.
void stack_identity_item(uint32_t K, uint32_t code, ws* w);

// Pushes an empty nested result of the shape given, holding the prototype
// of the right argument of the call in progress.
void empty_nested_result(uint32_t rank4, const uint32_t* shape, ws* w);

}  // namespace kova
