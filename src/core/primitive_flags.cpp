/*
 * Fills the flag table by constant initialization, so static initializers elsewhere can already
 * read it.
 */
#include "core/primitive_flags.h"

namespace kova {

constinit const std::array<uint32_t, 128> _opflg = primitive_table(0, [](const primitive_row& r) { return r.flags; });

}  // namespace kova
