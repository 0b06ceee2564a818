// Function definition's part of the evaluator's tables.
#include "eval/eval_hooks.h"
#include "eval/layer_calls.h"
#include "functions/definition_mode.h"
#include "functions/function_header.h"
#include "functions/transfer_form.h"
#include "sysfn/system_names.h"

namespace kova {

// Connects function definition to the evaluator by filling function_layer with its three routines
// and sending dyadic ⎕TF to sftf_dyadic; evaluator code calls through these tables.
void install_function_layer() {
  function_layer = {
      .end_definition = dfnend,
      .read_header_names = read_header_names,
      .transfer_form_resume = sftf2_resume,
  };
  sf_evaluator.quadtf_dyadic = sftf_dyadic;
}

}  // namespace kova
