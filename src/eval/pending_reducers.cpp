// Stand-ins for the parts of the language not built yet (see the header).
#include "eval/pending_reducers.h"

#include "core/errors.h"
#include "core/symbol_table.h"
#include "eval/evaluator.h"
#include "eval/quad_io.h"
#include "eval/system_commands.h"

namespace kova {

int do_dot_notation(ws* w) { noncer_1(w); }

// No classes exist yet: nothing is a member of the current class.
uint32_t find_current_class_member(uint16_t, uint32_t& value, ws*) {
  value = 0;
  return 255;
}



}  // namespace kova
