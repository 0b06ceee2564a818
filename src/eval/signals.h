// ⎕ES and ⎕ERS: an APL program signals an error of its own, by event type
// (⎕ES, with or without a message) or by error number (⎕ERS). Inside a
// function the error is signalled in the line that called it.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void quades_monadic(uint32_t right, ws* w);
void quades_dyadic(uint32_t left, uint32_t right, ws* w);
void qers_monadic(uint32_t right, ws* w);
void qers_dyadic(uint32_t left, uint32_t right, ws* w);

}  // namespace kova
