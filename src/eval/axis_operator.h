// The axis operator: a bracket after a function (f[K], +/[1], ,[0.5]) is
// reduced with the function entry above it. A single axis is carried in
// bytes 4 and 5 of the function's stack entry; several axes, or an axis on a
// derived function, give a derived function that holds the function and its
// axis list (core/axis.h reads them back).
#pragma once

#include "core/workspace.h"

namespace kova {

// Reducer: the function entry at sp, the index list at sp + 6. Returns 9.
int do_xaxis(ws* w);

}  // namespace kova
