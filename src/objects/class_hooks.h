// The object hooks of an interpreter with classes.
#pragma once

#include <memory>

#include "core/workspace.h"

namespace kova {

// Every interpreter made from now on calls into classes through its hooks.
// Done at each interpreter's start (install_eval_hooks).
void install_class_hooks();

// Where the interpreter of `w` keeps the interfaces of external object
// architectures (eval/external_objects.*): with its object hooks, outside
// the image. Null when its hooks are not these.
std::unique_ptr<layer_state>* external_objects_slot(ws* w);

}  // namespace kova
