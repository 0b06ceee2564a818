// The object hooks of an interpreter with classes.
#pragma once

namespace kova {

// Every interpreter made from now on calls into classes through its hooks.
// Done when this layer is linked in.
void install_class_hooks();

}  // namespace kova
