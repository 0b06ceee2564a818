// Loading shared libraries by name (see the header).
#include "host/library_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <new>
#include <string>

#include "host/settings.h"

namespace kova {

bool is_short_library_name(const char* name) {
  // strlen needs a name that is not null; host_load_library checks that first.
  const size_t n = std::strlen(name);
  return n <= 23 && std::strchr(name, ':') == nullptr && std::strchr(name, '/') == nullptr;
}

LibraryHandle* host_load_library(const char* name) {
  if (name == nullptr || *name == 0) return nullptr;
  // The record is allocated before anything is opened, so running out of memory cannot leave a
  // library open without an owner.
  auto* record = new (std::nothrow) LibraryHandle{};
  if (record == nullptr) return nullptr;
  // RTLD_NOW resolves undefined symbols during the load, so a missing one fails here and not at a
  // later call into the library.
  void* h = ::dlopen(name, RTLD_NOW);
  if (h == nullptr && is_short_library_name(name)) {
    const std::string path = get_apl_path("lib", name) + ".so";
    h = ::dlopen(path.c_str(), RTLD_NOW);
  }
  if (h == nullptr) {
    delete record;
    return nullptr;
  }
  record->kind = library_kind::dynamic;
  record->handle = h;
  return record;
}

void* host_find_routine(const LibraryHandle* handle, const char* symbol) {
  if (handle == nullptr || symbol == nullptr || handle->kind != library_kind::dynamic) return nullptr;
  return ::dlsym(handle->handle, symbol);
}

int host_unload_library(LibraryHandle* handle) {
  if (handle == nullptr) return 0;
  // Addresses obtained through host_find_routine must not be used after this, as the library may
  // be unmapped.
  if (handle->kind == library_kind::dynamic && handle->handle != nullptr) ::dlclose(handle->handle);
  delete handle;
  return 0;
}

}  // namespace kova
