// Loading the windows' module (see the header).
#include "app/gui_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "session/host_devices.h"
#include "host/host_paths.h"
#include "task/window_objects.h"

namespace kova::gui_host {

namespace {

enum class module_state { not_tried, loaded, failed };
module_state state = module_state::not_tried;
kova_gui_run_fn run_loop = nullptr;

// The module's path: the program's "lib" folder, else beside the program.
std::string module_path() {
  const std::string in_lib = get_apl_path("lib", gui_module_file);
  if (::access(in_lib.c_str(), F_OK) == 0) return in_lib;
  const std::string beside = get_executable_directory() + gui_module_file;
  if (::access(beside.c_str(), F_OK) == 0) return beside;
  return in_lib;
}

bool fail(const std::string& why) {
  std::fprintf(stderr, "kova: windows cannot be shown: %s\n", why.c_str());
  state = module_state::failed;
  return false;
}

bool load() {
  const std::string path = module_path();
  if (::access(path.c_str(), F_OK) != 0) return fail("the windows' module " + path + " is missing");
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail("the windows' module does not load: " + std::string(why ? why : path));
  }
  auto open = reinterpret_cast<kova_gui_open_fn>(::dlsym(handle, "kova_gui_open"));
  auto run = reinterpret_cast<kova_gui_run_fn>(::dlsym(handle, "kova_gui_run"));
  if (!open || !run) return fail(path + " is not the windows' module");
  char message[512] = {};
  if (open(message, sizeof message) != 0) return fail(message);
  run_loop = run;
  state = module_state::loaded;
  return true;
}

// The window-object system's request for the windows: the module loads
// once; when it cannot, the message is given once and every request that
// needs windows answers NONCE ERROR.
int make_windows() {
  if (state == module_state::not_tried) load();
  return state == module_state::loaded ? 0 : err::nonce;
}

}  // namespace

void install() {
  make_main_side = &make_windows;
  // The host channel's window devices load the module the same way.
  set_windowing_loader([] { return make_windows() == 0; });
}

bool hosted() { return state == module_state::loaded; }

void run(const gui_loop& loop) {
  if (run_loop) run_loop(&loop);
}

}  // namespace kova::gui_host
