// Calls from below into the layer of external object architectures (the
// interface libraries of eval/external_objects.*), which sets them when an
// interpreter starts; until then they do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/workspace.h"

namespace kova {

struct external_object_calls {
  // Every live external object is disconnected and every interface closed:
  // the workspace is about to be replaced by a load, or the task ends.
  void (*close_interfaces)(ws*) = nullptr;
  // The display of external object `number`: the name of its architecture
  // and, with `ask_library`, the class text its library gives (internal
  // characters). 1 when the architecture has no interface loaded, 2 when
  // the library gave no class text, 0 done.
  int (*object_text)(uint32_t number, bool ask_library, std::string& architecture, std::string& class_text,
                     ws*) = nullptr;
};
extern external_object_calls external_objects_layer;

inline void close_external_interfaces_of(ws* w) {
  if (external_objects_layer.close_interfaces) external_objects_layer.close_interfaces(w);
}

}  // namespace kova
