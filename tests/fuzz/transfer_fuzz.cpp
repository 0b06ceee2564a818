// The transfer-file reader of )IN with its restricted reader of the objects' texts: any
// bytes are read without a crash, the workspace stays sound, nothing in the file is ever
// run, and the session is never left in definition mode.
#include <memory>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "commands/transfer_file.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "session/immediate.h"
#include "session/transfer_commands.h"
#include "fuzz_target.h"
#include "host/charset.h"
#include "core/symbol_table.h"
#include "sysfn/name_scan.h"
#include "eval/eval_hooks.h"

namespace {

constexpr uint32_t block_size = 1u << 18;
std::unique_ptr<kova::ws_context> active;

std::vector<uint8_t> records(const std::vector<std::string>& forms) {
  std::vector<uint8_t> file;
  for (const auto& f : forms) {
    const auto t = kova::utf8_to_internal(f).text;
    kova::append_transfer_records(file, t.data(), t.size());
  }
  return file;
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<uint8_t> ebcdic(80, 0x40);
  ebcdic[0] = 0xE7;
  const uint8_t nx[] = {0xD5, 0xE7, 0x40, 0xF0, 0x40, 0xF5};
  std::copy(std::begin(nx), std::end(nx), ebcdic.begin() + 1);
  return {
      records({"N⎕IO 0 1", "NX 2 2 3 1 2 3 4 5 6", "CY 1 5 HELLO", "NF 1 3 1.5 ¯2.25 1E300"}),
      records({"AN←(1 2) (⊂'AB') (2 2⍴(3) ('CD') (0⍴0) (⊂⊂'E'))", "AM←2 3⍴'ABCDEF'", "AE←0⍴0"}),
      records({"FG ⎕FX 'Z←G R' 'Z←R+1'", "FH 2 2 5 Z←H  Z←42 ", "FSIDE ⎕FX 'SIDE' 'RAN←1'"}),
      records({"AX←SIDE", "AX←⍎'SIDE'", "CZ 1 " + std::string(200, '7') + " " + std::string(200, 'Q')}),
      ebcdic,
  };
}

kova::ws* fresh(kova::ws_context& c) {
  kova::install_eval_hooks();  // as an interpreter's start does
  kova::clear_ws(c.block());
  kova::sup_wr16(c.block(), 2, 80);
  return c.block();
}

}  // namespace

const FuzzTarget kFuzzTarget{"transfer", 1 << 14, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  active = std::make_unique<kova::ws_context>(block_size);
  active->lines = std::make_unique<kova::session_lines>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::ws* w = fresh(*active);
  // A function that would leave a trace if anything in the file ran it.
  // What would be disturbed if anything in the file ran: a function that
  // clears the workspace, and a variable that only a command could remove.
  kova::test::define_function("SIDE", {"SIDE", 0, false, 0, {"⎕EX 'KEEP'"}}, w);
  kova::test::run_session_line("KEEP←1", w);
  const int r = kova::in_objects(data, size, nullptr, w);
  if (r != 0 && r != 12) FuzzFailure("an unexpected answer");
  if (w->state & kova::st::defining) FuzzFailure("left in definition mode");
  if (kova::check_integrity(w) != kova::integrity::sound) FuzzFailure("the workspace is not sound");
  const auto keep = kova::utf8_to_internal("KEEP").text;
  uint32_t slot = 0, entry = 0;
  int found = 0;
  if (kova::sffn(keep.data(), 4, slot, found, entry, w) != kova::scan::found ||
      (kova::sym_kind(w, entry) & 0x7f) == kova::sym::no_value)
    FuzzFailure("something in the file ran");
  return 0;
}
