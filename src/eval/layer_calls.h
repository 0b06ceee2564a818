// The calls the evaluator makes into the libraries built on it: the operators, the
// definition of functions, classes and objects, the session. Each table is filled by the
// install function of the library that serves it (eval/eval_hooks.h), which the
// interpreter's start calls before anything runs; until then every slot is empty.
#pragma once

#include <cstdint>

#include "core/defined_function.h"
#include "core/workspace.h"

namespace kova {

// Each, outer product, reduce and inner product (src/operators/): the derived function
// applied, and the evaluator's handlers that bind ¨ and ∘. to their operands.
struct operator_calls {
  uint32_t (*each_monadic)(ws* w);
  uint32_t (*each_dyadic)(ws* w);
  uint32_t (*outer_product)(uint32_t derived, uint32_t operand, ws* w);
  uint32_t (*reduce)(uint32_t derived, uint32_t operand, ws* w);
  uint32_t (*nwise_reduce)(uint32_t derived, uint32_t operand, ws* w);
  uint32_t (*inner_product)(uint32_t derived, ws* w);
  int (*bind_each)(ws* w);
  int (*bind_outer_product)(ws* w);
  int (*outer_product_result)(ws* w);
};
extern operator_calls operator_layer;

// Function definition (src/functions/): a definition in progress ended, a header's
// names read, the transfer form's reader taken up again after a line it executed.
struct function_calls {
  int (*end_definition)(ws* w);
  uint32_t (*read_header_names)(const ws* w, uint32_t hdr, header_names& out);
  int (*transfer_form_resume)(ws* w);
};
extern function_calls function_layer;

// Classes and objects (src/objects/): members of the running object's class, the dot,
// a method of every object of an array; and the calls function definition makes into
// class definitions.
struct object_calls {
  uint32_t (*find_current_class_member)(uint16_t token, uint32_t& value, ws* w);
  void (*assign_current_class_member)(uint16_t token, uint16_t holder, uint32_t value, ws* w);
  bool (*current_members_ready)(ws* w);
  uint32_t (*current_member_record)(uint16_t token, bool& own, uint8_t& class_flags, ws* w);
  uint32_t (*find_class_member)(uint16_t token, uint8_t& kind, uint32_t number, uint8_t& flags, ws* w);
  uint32_t (*internal_class_member)(uint16_t token, uint32_t number, uint8_t& kind, uint8_t& flags, ws* w);
  int (*dot_notation)(ws* w);
  uint32_t (*execute_array_of_methods)(uint32_t derfn, uint32_t fn_entry, bool dyadic, ws* w);
  uint16_t (*open_class_definition)(ws* w);
  void (*close_class_definition)(ws* w, bool failed);
  void (*adopt_class_method)(ws* w);
  uint32_t (*class_def_from_symidx)(uint32_t symbol_offset, ws* w);
  int (*set_class_method)(uint32_t record, uint16_t token, uint32_t value, uint8_t kind, ws* w);
  uint32_t (*constructor_editing_slot)(ws* w);
};
extern object_calls object_layer;

// The session (src/session/): a call of a function that ⎕NA defined.
struct session_calls {
  int (*run_external)(int valence, uint16_t token, uint32_t header, ws* w);
};
extern session_calls session_layer;

}  // namespace kova
