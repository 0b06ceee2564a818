// The Image object's transforms: a name, and the numbers after it, choose one of the
// image library's operations, looked up by its name at the moment of the call and called
// through its own prototype.
#include <strings.h>

#include <cstdint>
#include <cstdio>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "wi/image/qwi_image.h"

namespace kova {

using namespace qwi;

namespace {

constexpr uint32_t transform_name_max = 199;
constexpr int not_in_library = 44;
constexpr int most_numbers = 4;

// How a transform takes what follows its name.
enum class form {
  none,     // the name alone, as a simple text
  one,      // ('Name' a)
  two,      // ('Name' a b)
  three,    // ('Name' a b c)
  colour,   // ('Name' colour): a threshold colour
  rotate,   // ('Rotate' degrees ...): with the background colour
  shear,    // ('Shear' x y ...): with the background colour
  roll,     // ('Roll' x y): integers
  scale,    // ('Scale' columns rows ...): integers
  crop,     // ('Crop' width height x y): integers
  unsharp,  // ('UnsharpMask' a b c d)
};

using caller = MagickBooleanType (*)(void* fn, MagickWand* wand, const double* a, PixelWand* colour);

struct transform_row {
  const char* name;  // as the library spells it between "Magick" and "Image"
  form kind;
  caller call;
};

// Numbers taken as integers are truncated toward zero.
template <typename T>
T whole(double d) {
  return static_cast<T>(static_cast<int64_t>(d));
}

// Three of the names stand among the library's older calls; they are looked up by name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define FN(N) reinterpret_cast<decltype(&::Magick##N##Image)>(fn)
#define NONE(N) \
  {#N, form::none, [](void* fn, MagickWand* w, const double*, PixelWand*) { return FN(N)(w); }}
#define ONE(N) \
  {#N, form::one, [](void* fn, MagickWand* w, const double* a, PixelWand*) { return FN(N)(w, a[0]); }}
#define TWO(N) \
  {#N, form::two, [](void* fn, MagickWand* w, const double* a, PixelWand*) { return FN(N)(w, a[0], a[1]); }}
#define THREE(N) \
  {#N, form::three, [](void* fn, MagickWand* w, const double* a, PixelWand*) { return FN(N)(w, a[0], a[1], a[2]); }}
#define COLOUR(N) \
  {#N, form::colour, [](void* fn, MagickWand* w, const double*, PixelWand* c) { return FN(N)(w, c); }}

const transform_row transforms[] = {
    NONE(Despeckle), NONE(Enhance), NONE(Equalize), NONE(Flip), NONE(Flop), NONE(Magnify), NONE(Minify),
    NONE(Normalize),
    ONE(Implode), ONE(MedianFilter), ONE(Edge), ONE(Gamma), ONE(OilPaint), ONE(RadialBlur), ONE(ReduceNoise),
    ONE(Spread), ONE(Swirl), ONE(Threshold), ONE(Solarize),
    TWO(Blur), TWO(Charcoal), TWO(Emboss), TWO(GaussianBlur), TWO(Sharpen), TWO(Wave),
    THREE(MotionBlur), THREE(Level),
    COLOUR(BlackThreshold), COLOUR(WhiteThreshold),
    {"Rotate", form::rotate,
     [](void* fn, MagickWand* w, const double* a, PixelWand* c) { return FN(Rotate)(w, c, a[0]); }},
    {"Shear", form::shear,
     [](void* fn, MagickWand* w, const double* a, PixelWand* c) { return FN(Shear)(w, c, a[0], a[1]); }},
    {"Roll", form::roll,
     [](void* fn, MagickWand* w, const double* a, PixelWand*) {
       return FN(Roll)(w, whole<ssize_t>(a[0]), whole<ssize_t>(a[1]));
     }},
    {"Scale", form::scale,
     [](void* fn, MagickWand* w, const double* a, PixelWand*) {
       return FN(Scale)(w, whole<size_t>(a[0]), whole<size_t>(a[1]));
     }},
    {"Crop", form::crop,
     [](void* fn, MagickWand* w, const double* a, PixelWand*) {
       return FN(Crop)(w, whole<size_t>(a[0]), whole<size_t>(a[1]), whole<ssize_t>(a[2]), whole<ssize_t>(a[3]));
     }},
    {"UnsharpMask", form::unsharp,
     [](void* fn, MagickWand* w, const double* a, PixelWand*) { return FN(UnsharpMask)(w, a[0], a[1], a[2], a[3]); }},
};

#pragma GCC diagnostic pop
#undef FN
#undef NONE
#undef ONE
#undef TWO
#undef THREE
#undef COLOUR

// The row of that form whose name is `name` in any case, or null.
const transform_row* find(const char* name, form kind) {
  for (const transform_row& row : transforms)
    if (row.kind == kind && ::strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

// The form the name and the count of items (the name's included) choose, or null.
const transform_row* choose(const char* name, uint64_t items) {
  if (items == 2)
    if (const transform_row* row = find(name, form::colour)) return row;
  if (const transform_row* row = find(name, form::rotate)) return row;
  if (const transform_row* row = find(name, form::shear)) return row;
  if (items == 3)
    if (const transform_row* row = find(name, form::roll)) return row;
  if (const transform_row* row = find(name, form::scale)) return row;
  if (items == 5)
    if (const transform_row* row = find(name, form::crop)) return row;
  switch (items) {
    case 2: return find(name, form::one);
    case 3: return find(name, form::two);
    case 4: return find(name, form::three);
    case 5: return find(name, form::unsharp);
    default: return nullptr;
  }
}

// How many numbers a form reads after the name.
int numbers_of(form kind) {
  switch (kind) {
    case form::none: return 0;
    case form::one:
    case form::colour:
    case form::rotate: return 1;
    case form::two:
    case form::shear:
    case form::roll:
    case form::scale: return 2;
    case form::three: return 3;
    case form::crop:
    case form::unsharp: return 4;
  }
  return 0;
}

bool needs_background(form kind) { return kind == form::rotate || kind == form::shear; }

}  // namespace

int QwiImage::DoTransform(const uint8_t* argument) {
  char given[transform_name_max + 1];
  const transform_row* row = nullptr;
  double numbers[most_numbers] = {0, 0, 0, 0};
  if (sub_type(argument) == ty::character && sub_rank4(argument) == 4) {
    if (const int rc = get_translated_text(argument, given, transform_name_max)) return rc;
    row = find(given, form::none);
    if (!row) return qerr::domain;
  } else {
    if (sub_type(argument) != ty::nested || sub_rank4(argument) != 4) return qerr::domain;
    const uint64_t items = sub_count(argument);
    if (items == 0) return qerr::domain;
    if (const int rc = get_translated_text(sub_item(argument, 0), given, transform_name_max)) return rc;
    row = choose(given, items);
    if (!row) return qerr::domain;
    uint8_t failed = 0;
    for (int k = 0; k < numbers_of(row->kind); ++k) numbers[k] = get_nth_float(uint32_t(k + 1), argument, &failed);
    if (failed) return qerr::domain;
  }
  char symbol[transform_name_max + 16];
  std::snprintf(symbol, sizeof symbol, "Magick%sImage", row->name);
  void* fn = find_routine(magick_lib_handle, symbol);
  if (!fn) return not_in_library;
  MagickBooleanType done = MagickFalse;
  if (row->kind == form::colour || needs_background(row->kind)) {
    const uint32_t colour = row->kind == form::colour ? uint32_t(whole<int64_t>(numbers[0])) : background_colour();
    pixel_colour c(colour);
    if (!c.get()) return qerr::no_memory;
    done = row->call(fn, image_list(), numbers, c.get());
  } else {
    done = row->call(fn, image_list(), numbers, nullptr);
  }
  // A refusal of the library is the program's error, and the image stays as it was.
  if (!done) return qerr::domain;
  changed = true;
  return 0;
}

}  // namespace kova
