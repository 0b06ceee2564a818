// Temporary double-precision element kernels on the working values.
#include "scalar/interim_kernels.h"

#include <cstring>

#include "scalar/flt80_arith.h"

namespace kova {

void rtoz_double_interim(ws* w) { std::memcpy(w->at(wv::result), w->at(wv::right), 10); }

}  // namespace kova
