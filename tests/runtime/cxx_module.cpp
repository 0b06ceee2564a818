// A C++ library loaded at run time, as Qt and the database drivers are: exceptions cross
// between its frames and its caller's. Its frames hold objects to be destroyed on the way.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

int gCleanups = 0;

struct Cleanup {
  std::string name;
  ~Cleanup() { ++gCleanups; }
};

}  // namespace

extern "C" {

// -n for n ≤ 0; a std::runtime_error out of the library for n > 0.
__attribute__((visibility("default"))) int32_t cxx_module_throws(int32_t n) {
  Cleanup c{"throws"};
  if (n > 0) throw std::runtime_error("thrown in the library: " + std::to_string(n));
  return -n;
}

// Calls back; whatever the call-back throws goes on through this frame, as an event loop's
// handler's exception does. Counts what passed.
__attribute__((visibility("default"))) int32_t cxx_module_calls_back(void (*callback)(), int32_t* passed) {
  Cleanup c{"calls back"};
  try {
    callback();
  } catch (...) {
    ++*passed;
    throw;
  }
  return 0;
}

// The caller's exception caught here: 1 when it was a std::exception.
__attribute__((visibility("default"))) int32_t cxx_module_catches(void (*callback)()) {
  try {
    callback();
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}

__attribute__((visibility("default"))) int32_t cxx_module_cleanups() { return gCleanups; }

// Thirteen doubles by value, more than the registers hold: the sum of k×x[k], k from 1.
__attribute__((visibility("default"))) double cxx_module_weighted13(double x1, double x2, double x3, double x4,
                                                                    double x5, double x6, double x7, double x8,
                                                                    double x9, double x10, double x11, double x12,
                                                                    double x13) {
  const double x[13] = {x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12, x13};
  double s = 0;
  for (int k = 0; k < 13; ++k) s += (k + 1) * x[k];
  return s;
}
}
