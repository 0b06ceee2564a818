// The classes' and objects' part of the evaluator's tables, and the routines that take
// their frames up again.
#include "eval/continuations.h"
#include "eval/eval_hooks.h"
#include "eval/layer_calls.h"
#include "objects/class_definition.h"
#include "objects/classes.h"
#include "objects/dot_notation.h"
#include "objects/objects.h"
#include "objects/window_events.h"

namespace kova {

// Puts class and object routines into two evaluator tables: one for members, dot notation and
// class definitions, the other for resuming a suspended frame.
void install_object_layer() {
  // The whole table is replaced, so an entry set earlier and not listed here is lost.
  object_layer = {
      .find_current_class_member = find_current_class_member,
      .assign_current_class_member = assign_current_class_member,
      .current_members_ready = current_members_ready,
      .current_member_record = current_member_record,
      .find_class_member = find_class_member,
      .internal_class_member = internal_class_member,
      .dot_notation = do_dot_notation,
      .execute_array_of_methods = execute_array_of_methods,
      .open_class_definition = open_class_definition,
      .close_class_definition = close_class_definition,
      .adopt_class_method = adopt_class_method,
      .class_def_from_symidx = class_def_from_symidx,
      .set_class_method = set_class_method,
      .constructor_editing_slot = constructor_editing_slot,
  };
  // Runs when an event handler ends: its value is dropped and the wait loop starts again on the
  // same frame.
  continuation_layer.window_wait = sfwe_return;
  continuation_layer.array_method = array_method_return;
  // Discards the constructor's value, leaving the reference held in the frame as the result of
  // ⎕NEW.
  continuation_layer.constructor = constructor_return;
}

}  // namespace kova
