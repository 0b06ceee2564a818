// The fuzz targets' leak checker still reports a leak made inside the Qt GUI library: the
// picture target passes over only the one known leak (picture_leaks.cpp, done here too),
// not the whole library. This program leaks an image whose memory Qt allocated and exits;
// its test wants the leak checker's report.
// Without a leak checker (the plain build) there is nothing to show: status 77, skipped.
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "fuzz_target.h"
#include "picture_leaks.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOVA_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVA_LEAK_CHECKER 1
#endif
#endif

const FuzzTarget kFuzzTarget{"leak_probe", 16, nullptr};

int main() {
#ifndef KOVA_LEAK_CHECKER
  std::puts("no leak checker in this build");
  return 77;
#else
  StartOffscreenApplication();
  LoadFirstFontPastTheLeakChecker();
  // The image's own record lives in memory of ours, let go of without the image: what Qt
  // allocated for it (its data and pixels) is left with nothing pointing at it.
  void* place = std::malloc(sizeof(QImage));
  auto* image = new (place) QImage(64, 64, QImage::Format_ARGB32);
  image->fill(0);
  std::free(place);
  std::puts("leaked a picture's memory");
  return 0;
#endif
}
