// The image library's binding (see the header).
#include "wi/image/magick_binding.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "host/host_paths.h"
#include "host/settings.h"
#include "widgets/controls/application.h"

namespace kova {

LibraryHandle* magick_lib_handle = nullptr;

#define MAGICK_ENTRY(name) decltype(&::name) fn##name = nullptr;
#include "wi/image/magick_entries.def"
#undef MAGICK_ENTRY

namespace {

constexpr char default_library[] = "libMagickWand-6.Q16.so.6";
constexpr char load_failed[] =
    "Could not load the ImageMagick library (%s) - check ImageMagick is properly installed";
constexpr char error_title[] = "KOVA Error";
constexpr int message_flags = 65;  // OK and Cancel, a stop icon
constexpr char policy_file[] = "share/kova/magick/policy.xml";
// How far above the program's root the policy is looked for (a program run from a build
// tree's subfolder).
constexpr int policy_levels_up = 4;

bool is_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void clear_entries() {
#define MAGICK_ENTRY(name) fn##name = nullptr;
#include "wi/image/magick_entries.def"
#undef MAGICK_ENTRY
}

// Every entry point is looked up, also after one is missing: true when all were found.
bool bind_entries(LibraryHandle* library) {
  bool all = true;
#define MAGICK_ENTRY(name)                                                             \
  fn##name = reinterpret_cast<decltype(&::name)>(host_find_routine(library, #name)); \
  all = all && fn##name != nullptr;
#include "wi/image/magick_entries.def"
#undef MAGICK_ENTRY
  return all;
}

}  // namespace

std::string image_library_name() {
  const std::string& named = settings().image_library;
  return named.empty() ? std::string(default_library) : named;
}

std::string image_policy_folder() {
  std::string root = program_root();
  for (int up = 0; up <= policy_levels_up && !root.empty(); ++up) {
    if (is_file(root + policy_file)) {
      const std::string path = root + policy_file;
      return path.substr(0, path.rfind('/'));
    }
    // One folder up: "/a/b/" to "/a/".
    if (root.size() < 2) break;
    const size_t slash = root.rfind('/', root.size() - 2);
    if (slash == std::string::npos) break;
    root.resize(slash + 1);
  }
  return {};
}

int initialise_imagemagick() {
  if (magick_lib_handle) return 0;
  // The library reads its configuration when it first starts: ours comes first.
  const std::string policy = image_policy_folder();
  if (!policy.empty()) ::setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
  const std::string name = image_library_name();
  magick_lib_handle = host_load_library(name.c_str());
  if (!magick_lib_handle) {
    char text[512];
    std::snprintf(text, sizeof text, load_failed, name.c_str());
    TApplication::MessageBox(text, error_title, message_flags);
    return 1;
  }
  if (!bind_entries(magick_lib_handle)) {
    host_unload_library(magick_lib_handle);
    magick_lib_handle = nullptr;
    clear_entries();
    return 1;
  }
  return 0;
}

void* find_routine(LibraryHandle* library, const char* name) {
  return library ? host_find_routine(library, name) : nullptr;
}

pixel_colour::pixel_colour(uint32_t colour) {
  wand_ = fnNewPixelWand();
  if (!wand_) return;
  fnPixelSetBlue(wand_, double((colour >> 16) & 0xFF) / 255.0);
  fnPixelSetGreen(wand_, double((colour >> 8) & 0xFF) / 255.0);
  fnPixelSetRed(wand_, double(colour & 0xFF) / 255.0);
}

pixel_colour::~pixel_colour() {
  if (wand_) fnDestroyPixelWand(wand_);
}

}  // namespace kova
