// Helpers of the system commands that the core calls.
#pragma once

#include "core/workspace.h"

namespace kova {

// Turns the free area between the heap top and the name blocks made since the
// line was started into free space and collects it, so that new name blocks
// join the heap.
void fxnms(ws* w);

}  // namespace kova
