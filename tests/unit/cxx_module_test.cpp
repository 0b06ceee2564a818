// Exceptions between a program and a C++ library it loads: out of the library into the
// program, from the program through the library's frames and back, and caught in the
// library. With a private copy of the C++ runtime in the program each of them aborts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

struct program_error {
  int code;
};

void throw_program_error() { throw program_error{42}; }
void throw_std_error() { throw std::logic_error("thrown in the program"); }

class cxx_module : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(KOVA_CXX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  template <typename F>
  F entry(const char* name) {
    void* p = dlsym(handle_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  void* handle_ = nullptr;
};

TEST_F(cxx_module, exceptions_cross_in_both_directions) {
  auto throws = entry<int32_t (*)(int32_t)>("cxx_module_throws");
  auto calls_back = entry<int32_t (*)(void (*)(), int32_t*)>("cxx_module_calls_back");
  auto catches = entry<int32_t (*)(void (*)())>("cxx_module_catches");
  auto cleanups = entry<int32_t (*)()>("cxx_module_cleanups");
  ASSERT_TRUE(throws && calls_back && catches && cleanups);

  EXPECT_EQ(throws(-3), 3);
  // Out of the library into the program.
  try {
    throws(7);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "thrown in the library: 7");
  }
  // The program's own exception through the library's frames, seen there and rethrown.
  int32_t passed = 0;
  try {
    calls_back(throw_program_error, &passed);
    ADD_FAILURE() << "no exception";
  } catch (const program_error& e) {
    EXPECT_EQ(e.code, 42);
  }
  EXPECT_EQ(passed, 1);
  // The program's exception caught in the library.
  EXPECT_EQ(catches(throw_std_error), 1);
  // Every frame left on the way destroyed its objects: one call returned, two threw.
  EXPECT_EQ(cleanups(), 3);
}

}  // namespace
