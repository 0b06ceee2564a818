// Stand-ins for the parts of the language not built yet (see the header).
#include "eval/pending_reducers.h"

#include "core/errors.h"
#include "core/symbol_table.h"
#include "eval/evaluator.h"
#include "eval/quad_io.h"
#include "eval/system_commands.h"

namespace kova {




}  // namespace kova
