// The tables of calls into the libraries built on the evaluator (see the header): empty
// until the interpreter's start fills them.
#include "eval/layer_calls.h"

#include "eval/continuations.h"
#include "eval/eval_hooks.h"
#include "eval/selective_assignment.h"

namespace kova {

operator_calls operator_layer{};
function_calls function_layer{};
object_calls object_layer{};
session_calls session_layer{};

void install_evaluator_layer() { continuation_layer.enlist = make_enlist_return; }

}  // namespace kova
