// Dispersing and listing an overlay whose bytes came from outside (a damaged
// workspace or file may carry one): DOMAIN ERROR or a sound workspace, never
// a crash.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "core/clear.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "functions/fix_definition.h"
#include "fuzz_target.h"

namespace {

constexpr uint32_t block_size = 1u << 18;
// One workspace serves every input: it is made once at start, and each run clears it through
// fresh() before use.
std::unique_ptr<kova::ws_context> active;

kova::ws* fresh(kova::ws_context& c) {
  kova::clear_ws(c.block());
  kova::sup_wr16(c.block(), 2, 80);
  return c.block();
}

// The block of variable V, from its offset 8 on.
std::vector<uint8_t> value_of_v(kova::ws* w) {
  const uint16_t token = kova::test::name_token("V", w);
  const uint32_t b = kova::sym_value(w, kova::sym::entry_of_token(token));
  // A zero value offset means V was given nothing, so the seed line before it failed.
  if (b == 0) FuzzFailure("no overlay was made for the seeds");
  // The block length counts the first 8 bytes, so this copies length minus 8 bytes, the same span
  // the target later fills from its input.
  return std::vector<uint8_t>(w->at(b + 8), w->at(b + kova::blk_length(w, b)));
}

std::vector<std::vector<uint8_t>> Seeds() {
  kova::test::started_context c(block_size);
  kova::ws* w = fresh(c);
  for (const char* line : {"N←(1 2)('AB' (⊂3 4.5)) 7", "C←'TEXT'", "LONGERNAME←⍳5"})
    kova::test::run_session_line(line, w);
  kova::test::define_function(
      "FN", {"R←FN X;I", 1, true, 2, {":For I :In ⍳X", "R←I+LONGERNAME×⎕IO", ":EndFor", "→(X>2)/L", "L:R←⎕TS"}}, w);
  std::vector<std::vector<uint8_t>> seeds;
  // The text is four rows of ten characters, one name to a row padded with blanks: N, C,
  // LONGERNAME and FN.
  kova::test::run_session_line("V←0 ⎕OV 4 10⍴'N         C         LONGERNAMEFN        '", w);
  seeds.push_back(value_of_v(w));
  kova::test::run_session_line("V←0 ⎕OV 'FN'", w);
  seeds.push_back(value_of_v(w));
  return seeds;
}

}  // namespace

const FuzzTarget kFuzzTarget{"overlay", 1 << 14, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kova::install_eval_hooks();
  active = std::make_unique<kova::ws_context>(block_size);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::ws* w = fresh(*active);
  // Both seeds carry FN as a function, so here the name already holds a number when they are
  // dispersed.
  kova::test::run_session_line("FN←3", w);
  // V: an empty integer vector whose block carries the bytes.
  const uint32_t length = static_cast<uint32_t>((8 + size + 3) / 4 * 4);
  kova::test::run_session_line("V←⍳0", w);
  const uint16_t token = kova::test::name_token("V", w);
  const uint32_t e = kova::sym::entry_of_token(token);
  kova::mgarb(kova::sym_value(w, e), w);
  // An empty input gives a length of 8, too short for the header fields written up to offset 15,
  // hence the floor of 16.
  const uint32_t b = kova::getspc(length < 16 ? 16 : length, w);
  uint8_t* p = w->at(b);
  // Clears the padding after the input too, so a run depends on its input alone.
  std::memset(p + 8, 0, kova::blk_length(w, b) - 8);
  std::memcpy(p + 8, data, size);
  // These header fields replace the first eight input bytes, so only bytes from the ninth on reach
  // ⎕OV as given.
  p[8] = kova::ty::integer;
  p[9] = 0;
  kova::wr16(p + 10, 4);
  kova::wr32(p + 12, 0);
  kova::wr32(w->at(e + kova::sym::f_value), b);
  // The entry points to the block and the block names its entry as owner; both must agree.
  kova::set_owner(w, b, e, kova::owner::symbol);
  kova::test::run_session_line("L←3 ⎕OV V", w);
  kova::test::run_session_line("D←2 ⎕OV V", w);
  kova::test::run_session_line("D←1 ⎕OV V", w);
  if (kova::check_integrity(w) != kova::integrity::sound) FuzzFailure("a dispersed overlay left an unsound workspace");
  return 0;
}
