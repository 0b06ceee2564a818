// The workspace loader, over images of this machine, of the other byte order
// and of the older 24-bit layout: any bytes are refused (the active workspace
// then as it was) or loaded into a sound workspace; never a crash.
#include <memory>
#include <string>
#include <vector>

#include "../support/foreign_images.h"
#include "../support/function_fixture.h"
#include "commands/workspace_file.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "fuzz_target.h"

namespace {

constexpr uint32_t block_size = 1u << 17;
std::unique_ptr<kova::ws_context> active;

kova::ws* fresh(kova::ws_context& c) {
  kova::clear_ws(c.block());
  kova::sup_wr16(c.block(), 2, 80);
  return c.block();
}

std::vector<uint8_t> image_of(kova::ws* w) {
  const uint32_t end = kova::pkws(w);
  std::vector<uint8_t> b(w->at(0), w->at(end));
  kova::unpkws(w);
  b[0] = 700 & 0xff;
  b[1] = 700 >> 8;
  b[2] = b[3] = '2';
  return b;
}

std::vector<std::vector<uint8_t>> Seeds() {
  kova::ws_context c(block_size);
  kova::ws* w = fresh(c);
  std::vector<std::vector<uint8_t>> seeds{image_of(w)};
  for (const char* line : {"B←1 0 1 1 0 1 0 0 1 1 1 0 1 0 1 0 1 1 1 0 0 0 1 0 1 1 1 0 1 0 1 0 1 1",
                           "I←2 3⍴¯7 0 12345 4 5 6", "F←1.5 ¯2.25 1E300", "C←'HELLO'",
                           "N←(1 2)('AB' (⊂3 4.5)) (0⍴⊂'') 7", "P←⍳10"})
    kova::test::run_session_line(line, w);
  seeds.push_back(image_of(w));
  // The same images as the other byte order and the older 24-bit layout write them.
  for (size_t i = 0; i < 2; ++i) {
    seeds.push_back(kova::test::foreign::other_byte_order(seeds[i]));
    seeds.push_back(kova::test::foreign::old_24_bit(seeds.back()));
  }
  kova::test::define_function("FOO", {"FOO;⎕IO;Y", 0, false, 2, {"⎕IO←0 ⋄ Y←5 ⋄ 1÷0", "Y←6"}}, w);
  kova::test::run_session_line("FOO", w);
  seeds.push_back(image_of(w));
  // Refused for their state indicator (the writer converts no stack).
  auto suspended = seeds[1];
  suspended[332] = 1;
  seeds.push_back(kova::test::foreign::other_byte_order(suspended));
  auto old_suspended = seeds[5];
  old_suspended[559] = 1;
  seeds.push_back(old_suspended);
  return seeds;
}

std::vector<uint8_t> snapshot(kova::ws* w) {
  std::vector<uint8_t> s(w->at(0), w->at(w->heap_top));
  s.insert(s.end(), w->at(w->sp), w->at(w->ws_end));
  return s;
}

}  // namespace

const FuzzTarget kFuzzTarget{"workspace", 1 << 16, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  active = std::make_unique<kova::ws_context>(block_size);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::ws* w = fresh(*active);
  kova::test::run_session_line("Z←'ACTIVE' 1 2", w);
  const std::vector<uint8_t> before = snapshot(w);
  std::vector<uint8_t> image(data, data + size);
  const kova::wsfile::status s = kova::wsfile::load_image(image, w);
  if (s == kova::wsfile::status::ok) {
    if (kova::check_integrity(w) != kova::integrity::sound) FuzzFailure("a loaded image is not sound");
  } else if (snapshot(w) != before) {
    FuzzFailure("a refused image changed the active workspace");
  }
  return 0;
}
