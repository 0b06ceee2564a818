// The Image object's transforms and pixel reading on a 4000 by 3000 image, each beside
// the same library call made directly on an image list of its own. Each transform starts
// from the same picture (put back outside the timing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "offscreen_main.h"
#include "widgets/controls/application.h"
#include "wi/controls/qwi_controls.h"
#include "wi/image/magick_binding.h"
#include "wi/image/qwi_image.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

// 12 000 000 pixels: 36 MB at three bytes a pixel, 48 MB at four.
constexpr size_t rows = 3000, columns = 4000;

using add_image_fn = decltype(&::MagickAddImage);
using V = std::vector<uint8_t>;

V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
V nest(std::vector<V> items) {
  // The vector's one dimension is its item count.
  const uint32_t n = uint32_t(items.size());
  return qwi::nested_image(items, {n});
}
// One value with an empty shape, so a scalar and not a one-element vector.
V num(double v) { return qwi::floats_image({v}, {}); }

// A System object with one Image of the test picture, and the picture kept aside.
struct image_setup {
  QwiSystem sys{nullptr};
  // Borrowed from `sys`, which must outlive it; null if the child is missing or of another class.
  QwiImage* image = nullptr;
  MagickWand* original = nullptr;
  MagickWand* direct = nullptr;
  add_image_fn add = nullptr;

  image_setup() {
    install_window_controls();
    install_qt_window_widgets();
    install_image_objects();
    sys.QwiNew(qwi::display_to_internal("I").c_str(), "", text("Image").data());
    image = dynamic_cast<QwiImage*>(sys.child(qwi::display_to_internal("I").c_str()));
    // The header gives only the type through `decltype`; the address is looked up in the loaded
    // library by name.
    add = reinterpret_cast<add_image_fn>(find_routine(magick_lib_handle, "MagickAddImage"));
    // A picture with detail everywhere: a gradient of red across, green down, blue mixed.
    std::vector<uint8_t> px(rows * columns * 3);
    for (size_t y = 0; y < rows; ++y)
      for (size_t x = 0; x < columns; ++x) {
        // Three bytes a pixel, row after row: x = 2, y = 1 starts at byte 3 * (4000 + 2) = 12006.
        uint8_t* p = &px[3 * (y * columns + x)];
        // Multiplied before dividing, since x / columns alone would be 0 everywhere: x = 2000
        // gives 127, and the last column gives 254.
        p[0] = uint8_t(x * 255 / columns);
        p[1] = uint8_t(y * 255 / rows);
        // Only the low eight bits are kept, so blue changes from pixel to pixel where red and
        // green change slowly.
        p[2] = uint8_t((x ^ y) & 255);
      }
    original = fnNewMagickWand();
    fnMagickConstituteImage(original, columns, rows, "RGB", CharPixel, px.data());
    direct = fnNewMagickWand();
    // Adding copies the picture, so transforms on either list leave `original` intact for
    // `restore`.
    add(direct, original);
    add(image->image_list(), original);
  }
  // The list holds the original picture again.
  static void restore(MagickWand* wand, MagickWand* original, add_image_fn add) {
    // Removed first, or the list would grow by a picture with each iteration.
    fnMagickRemoveImage(wand);
    add(wand, original);
  }
};

// Built on the first call, which each benchmark makes before its loop, so the set-up is never
// timed; all of them share the one picture.
image_setup& setup() {
  static image_setup s;
  return s;
}

// `argument` is used only through the object and `call` only for the direct case, so the callers
// pass null or an empty vector for the other.
void transform_case(benchmark::State& state, const V& argument, bool through_object,
                    MagickBooleanType (*call)(MagickWand*)) {
  image_setup& s = setup();
  MagickWand* wand = through_object ? s.image->image_list() : s.direct;
  const int32_t id = qwi::find_property_id("transform");
  for (auto _ : state) {
    if (through_object) {
      if (s.image->SetProperty(id, argument.data()) != 0) state.SkipWithError("transform refused");
    } else {
      call(wand);
    }
    state.PauseTiming();
    // A transform changes the list in place: without this the second Scale would start from 2000
    // by 1500, and blurs and rotations would pile up.
    image_setup::restore(wand, s.original, s.add);
    state.ResumeTiming();
  }
}

// `F` must be the routine's exact pointer type, as the cast checks nothing.
template <typename F>
F routine(const char* name) {
  return reinterpret_cast<F>(find_routine(magick_lib_handle, name));
}

void BM_TransformBlur(benchmark::State& state) {
  transform_case(state, nest({text("Blur"), num(2), num(1)}), true, nullptr);
}
void BM_DirectBlur(benchmark::State& state) {
  // The lambda captures nothing, so it converts to the plain function pointer that
  // `transform_case` takes.
  transform_case(state, {}, false, [](MagickWand* w) {
    return routine<decltype(&::MagickBlurImage)>("MagickBlurImage")(w, 2, 1);
  });
}
void BM_TransformScale(benchmark::State& state) {
  // Half of each side, so a quarter of the pixels remain.
  transform_case(state, nest({text("Scale"), num(2000), num(1500)}), true, nullptr);
}
void BM_DirectScale(benchmark::State& state) {
  transform_case(state, {}, false, [](MagickWand* w) {
    return routine<decltype(&::MagickScaleImage)>("MagickScaleImage")(w, 2000, 1500);
  });
}
void BM_TransformRotate(benchmark::State& state) {
  transform_case(state, nest({text("Rotate"), num(30)}), true, nullptr);
}
void BM_DirectRotate(benchmark::State& state) {
  transform_case(state, {}, false, [](MagickWand* w) {
    // Fills the corners that the turned picture leaves bare.
    pixel_colour white(0xFFFFFF);
    return routine<decltype(&::MagickRotateImage)>("MagickRotateImage")(w, white.get(), 30);
  });
}

void BM_BitmapProperty(benchmark::State& state) {
  image_setup& s = setup();
  // Four bytes a pixel and 64 bytes over, allocated once outside the timing.
  std::vector<uint8_t> result(rows * columns * 4 + 64);
  const int32_t id = qwi::find_property_id("bitmap");
  for (auto _ : state) {
    if (s.image->GetProperty(id, result.data(), uint32_t(result.size())) != 0) state.SkipWithError("bitmap refused");
    benchmark::DoNotOptimize(result.data());
  }
}
void BM_DirectExportPixels(benchmark::State& state) {
  image_setup& s = setup();
  std::vector<uint8_t> buffer(rows * columns * 4);
  for (auto _ : state) {
    // Four bytes a pixel, the P being a pad byte; the export only reads, so nothing is put back.
    fnMagickExportImagePixels(s.direct, 0, 0, columns, rows, "RGBP", CharPixel, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
}

// Wall-clock time, as the main thread's processor time would miss work the library does on other
// threads.
BENCHMARK(BM_TransformBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformScale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectScale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformRotate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectRotate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BitmapProperty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectExportPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  // Comes before the application object, because Qt picks its platform when that is constructed.
  kova::bench::use_offscreen_platform();
  LApplication app(argc, argv);
  // Must exist before the benchmarks run, as the first of them creates the System object and its
  // Image.
  kova::quiet_application framework;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
