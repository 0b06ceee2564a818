// Calls into the layer of external object architectures (see the header).
#include "core/external_object_hooks.h"

namespace kova {

external_object_calls external_objects_layer;

}  // namespace kova
