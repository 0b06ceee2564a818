// A fuzz target: one function that takes any bytes and checks what the reader under test
// does with them. The same target links with libFuzzer (clang) or with our own seeded
// mutation driver (fuzz_driver.cpp), which CTest runs for a few seconds.
//
// A target reports a broken promise by crashing (FuzzFailure): both drivers then keep the
// input that did it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// What the driver needs to know of a target: its name, the longest input worth making for
// it, and the inputs it starts from (those of the platform tests).
struct FuzzTarget {
  const char* name;
  size_t maxLength;
  std::vector<std::vector<uint8_t>> (*seeds)();
};
extern const FuzzTarget kFuzzTarget;

// A QApplication on the offscreen platform, made once: drawing, fonts and windows need it.
void StartOffscreenApplication();

// Prints what went wrong and aborts.
[[noreturn]] void FuzzFailure(const char* what);
