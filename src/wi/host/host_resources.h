// Component 18 of the host channel: the resources of the current resource
// file, "KOVA Resources" beside the settings file, read when first needed
// and written back after each change. A resource is named by its type (four
// characters as a 32-bit number, the first in the high byte) and its id.
#pragma once

#include <cstdint>
#include <string>

namespace kova {

// Read code 1: the resource's bytes as characters (88 when there is none).
int mac_r1000_resource(int32_t code, int32_t type, int32_t id, uint8_t* result, uint32_t space);
// Write code 1 replaces the resource with the value's characters, code 2
// appends them to it (68 when it does not exist).
int mac_w1000_resource(int32_t code, int32_t type, int32_t id, const uint8_t* value);

// The current resource file's path; tests put theirs in its place.
std::string& current_resource_file();

}  // namespace kova
