// The image library, loaded by name the first time an Image object is made and never
// linked: its entry points are bound once into one table that serves the whole process
// (main thread only). A library that is missing or lacks one of them leaves the Image
// class unusable and nothing else.
#pragma once

#include <wand/MagickWand.h>

#include <cstdint>
#include <string>

#include "host/library_loader.h"

namespace kova {

// The loaded library, null while it is not loaded.
extern LibraryHandle* magick_lib_handle;

// One variable per bound entry point, `fn` and the library's name, with the library's
// own prototype; valid while `magick_lib_handle` is set.
#define MAGICK_ENTRY(name) extern decltype(&::name) fn##name;
#include "wi/image/magick_entries.def"
#undef MAGICK_ENTRY

// 0 when the library is loaded with every entry point bound (at once when it already
// was); 1 when it is not available: a library that cannot be loaded is said in a message
// box, one that lacks an entry point is let go silently. Each failure tries again next
// time.
int initialise_imagemagick();

// A further entry point of the loaded library by its exact name, or null.
void* find_routine(LibraryHandle* library, const char* name);

// The library's name as the settings give it.
std::string image_library_name();
// The folder of our policy file, which the library reads before its first load (empty
// when it cannot be found).
std::string image_policy_folder();

// A ⎕WI colour (red in bits 0-7, green 8-15, blue 16-23) as the library's colour, made
// and let go around one call.
class pixel_colour {
 public:
  explicit pixel_colour(uint32_t colour);
  ~pixel_colour();
  pixel_colour(const pixel_colour&) = delete;
  pixel_colour& operator=(const pixel_colour&) = delete;
  // Null when the library could not make it.
  PixelWand* get() const { return wand_; }

 private:
  PixelWand* wand_ = nullptr;
};

}  // namespace kova
