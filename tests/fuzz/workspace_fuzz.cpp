// The workspace loader, over images of this machine, of the other byte order
// and of the older 24-bit layout: any bytes are refused (the active workspace
// then as it was) or loaded into a sound workspace that can then be used
// without a crash or a system error: every variable shown, every function
// and operator listed, the latent expression and every niladic function run for a few hundred
// attention polls, the object pool collected and every class's instances
// listed, the state indicator shown and the workspace cleared. One image
// holds a definition open in the ∇ editor.
#include <memory>
#include <string>
#include <vector>

#include "../support/foreign_images.h"
#include "../support/function_fixture.h"
#include "commands/workspace_file.h"
#include "core/clear.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/task_io.h"
#include "eval/error_handler.h"
#include "session/immediate.h"
#include "fuzz_target.h"
#include "host/charset.h"
#include "eval/eval_hooks.h"

namespace {

constexpr uint32_t block_size = 1u << 17;
constexpr long polls_per_function = 400;
std::unique_ptr<kova::ws_context> active;

// The session of the target: no input, output dropped, and an interrupt
// once the current budget of attention polls is spent.
struct budget_task : kova::task_io {
  long polls = 0, limit = 0;
  // Input asked for: the session ends, as at the end of piped input.
  void linein(const uint8_t**, int32_t*) override { throw kova::task_ended{0}; }
  int cget() override { return 3; }
  void csend(uint8_t) override {}
  void msgout(const uint8_t*, size_t) override {}
  void ascii_line_send(const uint8_t*, size_t) override {}
  void get_cur_line(const uint8_t** text, size_t* length) override {
    *text = nullptr;
    *length = 0;
  }
  void flush_buffer() override {}
  // An interrupt (two requests at once) each time the budget is spent: the
  // report of one may poll again before the line ends.
  int check_event_attention() override {
    if (limit <= 0 || ++polls <= limit) return 0;
    polls = 0;
    return 2;
  }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw kova::task_ended{status}; }
};
budget_task task;

kova::ws* fresh(kova::ws_context& c) {
  kova::install_eval_hooks();  // as an interpreter's start does
  kova::clear_ws(c.block());
  kova::sup_wr16(c.block(), 2, 80);
  kova::sup_attn(1, c.block());
  return c.block();
}

std::vector<uint8_t> image_of(kova::ws* w) {
  const uint32_t end = kova::pkws(w);
  std::vector<uint8_t> b(w->at(0), w->at(end));
  kova::unpkws(w);
  b[0] = 700 & 0xff;
  b[1] = 700 >> 8;
  b[2] = b[3] = w->obj_pool != 0 ? '3' : '2';
  return b;
}

[[noreturn]] void system_error_met(const kova::system_error& e) {
  FuzzFailure(("SYSTEM ERROR " + e.unit + "[" + std::to_string(e.line) + "]").c_str());
}

// One session line; a system error is a broken promise. False when the
// line asked for input, which ends the session and the use of its workspace.
bool line(const std::string& utf8, kova::ws* w, long polls = 0) {
  task.polls = 0;
  task.limit = polls;
  bool going = true;
  try {
    kova::test::run_session_line(utf8, w);
  } catch (const kova::system_error& e) {
    system_error_met(e);
  } catch (const kova::task_ended&) {
    going = false;
  }
  task.limit = 0;
  // What a line leaves behind is as sound as what was loaded.
  if (const int fault = going ? kova::check_integrity(w) : kova::integrity::sound)
    FuzzFailure(("the workspace is not sound (" + std::to_string(fault) + ") after " + utf8).c_str());
  return going;
}

std::vector<std::vector<uint8_t>> Seeds() {
  kova::ws_context c(block_size);
  c.lines = std::make_unique<kova::session_lines>();  // ⎕FX reads class lines as the session does
  c.task = &task;
  kova::ws* w = fresh(c);
  std::vector<std::vector<uint8_t>> seeds{image_of(w)};
  for (const char* text : {"B←1 0 1 1 0 1 0 0 1 1 1 0 1 0 1 0 1 1 1 0 0 0 1 0 1 1 1 0 1 0 1 0 1 1",
                           "I←2 3⍴¯7 0 12345 4 5 6", "F←1.5 ¯2.25 1E300", "C←'HELLO'",
                           "N←(1 2)('AB' (⊂3 4.5)) (0⍴⊂'') 7", "P←⍳10", "⎕LX←'C'",
                           "⎕FX 'R←G X' 'R←X+1' ':If R>3' 'R←R×2' ':EndIf'",
                           "⎕FX 'R←T' 'R←0' ':For I :In ⍳5' 'R←R+I' ':EndFor' 'L:R←G R'"})
    line(text, w);
  seeds.push_back(image_of(w));
  // The same images as the other byte order and the older 24-bit layout write them.
  for (size_t i = 0; i < 2; ++i) {
    seeds.push_back(kova::test::foreign::other_byte_order(seeds[i]));
    seeds.push_back(kova::test::foreign::old_24_bit(seeds.back()));
  }
  // Refused for their state indicator (the writer converts no stack).
  auto suspended = seeds[1];
  suspended[332] = 1;
  seeds.push_back(kova::test::foreign::other_byte_order(suspended));
  auto old_suspended = seeds[5];
  old_suspended[559] = 1;
  seeds.push_back(old_suspended);
  // A suspended function with local names.
  kova::test::define_function("FOO", {"FOO;⎕IO;Y", 0, false, 2, {"⎕IO←0 ⋄ Y←5 ⋄ 1÷0", "Y←6"}}, w);
  line("FOO", w);
  seeds.push_back(image_of(w));
  // A class with members and instances, one of them named twice, one held in a nested array.
  for (const char* text : {"⎕FX 'Circle {' 'Radius←1' 'Next' '∇R←Area' 'R←Radius×2' '∇' '}'",
                           "⎕FX 'Square : Circle {' 'Side←2' '}'", "A←⎕NEW 'Circle'", "A.Radius←5", "B←A",
                           "S←⎕NEW 'Square'", "A.Next←S", "V←(A 'X')(1 2)", "K←Circle"})
    line(text, w);
  seeds.push_back(image_of(w));
  // A definition open in the ∇ editor, which the lines that follow extend.
  for (const char* text : {"∇R←H X", "R←X×2"}) line(text, w);
  seeds.push_back(image_of(w));
  line("∇", w);
  return seeds;
}

std::vector<uint8_t> snapshot(kova::ws* w) {
  std::vector<uint8_t> s(w->at(0), w->at(w->heap_top));
  s.insert(s.end(), w->at(w->sp), w->at(w->ws_end));
  return s;
}

// The names of the workspace and their kinds, read before any of them is used.
struct name {
  std::string text;
  uint8_t kind;
};
std::vector<name> names_of(kova::ws* w) {
  std::vector<name> out;
  for (uint32_t i = 0; i < w->sym_count; ++i) {
    const uint32_t e = kova::wsl::user_symtab + kova::sym::entry_size * i;
    const uint8_t* p = w->at(e);
    const uint32_t n = p[kova::sym::f_length];
    if (n == 0 || n > kova::sym::max_name) continue;
    std::vector<uint8_t> text(n);
    const uint32_t word = kova::rd32(p);
    if (n <= 3) {
      for (uint32_t k = 0; k < n; ++k) text[k] = static_cast<uint8_t>(word >> (16 - 8 * k));
    } else {
      if (uint64_t{word} + 8 + n > w->heap_top) continue;
      std::copy_n(w->at(word + 8), n, text.begin());
    }
    out.push_back({kova::internal_to_utf8(std::span<const uint8_t>(text.data(), text.size())),
                   static_cast<uint8_t>(p[kova::sym::f_kind] & 0x7f)});
  }
  return out;
}

// What a session does with a workspace it has just loaded.
bool use_names(kova::ws* w) {
  for (const char* command : {")SI", ")FNS", ")VARS"})
    if (!line(command, w)) return false;
  if (!line("⍎⎕LX", w, polls_per_function)) return false;
  for (const name& n : names_of(w)) {
    const bool function = n.kind <= kova::sym::dyadic_fn || (n.kind >= 11 && n.kind <= 14);
    if ((n.kind == kova::sym::variable || n.kind == kova::sym::class_kind) && !line(n.text, w)) return false;
    if (function && !line("⎕CR '" + n.text + "'", w)) return false;
    if (n.kind == kova::sym::niladic_fn && !line(n.text, w, polls_per_function)) return false;
    if (n.kind == kova::sym::class_kind && !line("⎕INSTANCES '" + n.text + "'", w)) return false;
  }
  return true;
}

void use(kova::ws* w) {
  if (!use_names(w)) return;
  try {
    // The pool's collection walks every record and renumbers them; then
    // what )CLEAR does: the state indicator cleared level by level, and
    // the workspace with its objects.
    kova::force_gcol(w);
    kova::siclr(w);
    kova::clear_and_announce(w);
  } catch (const kova::system_error& e) {
    system_error_met(e);
  } catch (const kova::apl_error&) {
  }
}

}  // namespace

const FuzzTarget kFuzzTarget{"workspace", 1 << 16, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  active = std::make_unique<kova::ws_context>(block_size);
  active->lines = std::make_unique<kova::session_lines>();
  active->task = &task;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!active) LLVMFuzzerInitialize(nullptr, nullptr);
  kova::ws* w = fresh(*active);
  line("Z←'ACTIVE' 1 2", w);
  const std::vector<uint8_t> before = snapshot(w);
  std::vector<uint8_t> image(data, data + size);
  const kova::wsfile::status s = kova::wsfile::load_image(image, w);
  if (s == kova::wsfile::status::ok) {
    if (kova::check_integrity(w) != kova::integrity::sound) FuzzFailure("a loaded image is not sound");
    use(w);
  } else if (snapshot(w) != before) {
    FuzzFailure("a refused image changed the active workspace");
  }
  return 0;
}
