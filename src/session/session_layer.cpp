// The session's part of the evaluator's tables.
#include "eval/eval_hooks.h"
#include "eval/layer_calls.h"
#include "session/external_functions.h"

namespace kova {

void install_session_layer() { session_layer = {.run_external = run_external}; }

}  // namespace kova
