// The calls that the layers below the evaluator make into it (the slots of
// the system-function dispatch, the error handler, the workspace checks, the
// object hooks): each file that serves some fills them in its install
// function, and the interpreter's start runs them all before anything else.
#pragma once

namespace kova {

// Fills every slot this library serves; each interpreter's start calls it
// (apl), so that nothing of it waits on the order of static initialisation.
void install_eval_hooks();

// One per library built on the evaluator, for its tables of calls (eval/layer_calls.h,
// eval/continuations.h), and the evaluator's own rows of them.
void install_evaluator_layer();
void install_operator_layer();
void install_function_layer();
void install_object_layer();
void install_session_layer();

// One per file that serves a slot.
void install_execute_hooks();           // ⎕ES ⎕ERS ⎕EA ⎕EC ⎕TF, the execute traps
void install_system_variable_hooks();   // system variables read as text, ⎕LX and ⎕FC stored
void install_class_definition_hooks();  // ⎕CR of a class, the object hooks, the object system's names
void install_quad_input_hook();         // evaluated input asked again after an error
void install_try_hook();                // the :Try trap's catch line
void install_quad_si_hook();            // ⎕SI
void install_external_objects_hooks();  // external objects closed and displayed
void install_external_functions_hooks();  // ⎕NA
void install_window_events_hooks();     // ⎕WE
void install_object_hooks();            // ⎕NEW
void install_definition_hooks();        // ⎕FX ⎕EX ⎕OV ⎕1421
void install_shared_release_hooks();    // local shares retracted at a function's exit
void install_saved_header_check();      // a saved function's header checked on load
void install_member_cache_hook();       // the member cache dropped with the image

}  // namespace kova
