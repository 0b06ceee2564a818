// Loading shared libraries by name while the interpreter runs: auxiliary
// processors, the targets of external calls, database drivers and the
// libraries of external object architectures all open through here.
#pragma once

#include <cstdint>

namespace kova {

// What host_load_library hands back; owned by the caller until it passes it
// to host_unload_library.
struct LibraryHandle {
  uint32_t kind = 0;  // library_kind
  void* handle = nullptr;
};

namespace library_kind {
constexpr uint32_t dynamic = 1;  // a dlopen handle
}

// The name as given to the dynamic loader first; then a short name (at most
// 23 characters, no ':' or '/') as "<program folder>/lib/<name>.so".
// Null when neither opens.
LibraryHandle* host_load_library(const char* name);

// The address of the exported `symbol`, or null.
void* host_find_routine(const LibraryHandle* handle, const char* symbol);

// Closes the library and frees the record; null is accepted. Returns 0.
int host_unload_library(LibraryHandle* handle);

// Whether `name` takes the program's own library folder: at most 23
// characters, with no ':' and no '/'.
bool is_short_library_name(const char* name);

}  // namespace kova
