// The memory of one interpreter: supervisor area and workspace block.
#include "core/workspace.h"

#include <cstdlib>
#include <new>

#include "core/errors.h"
#include "core/symbol_table.h"

namespace kova {

namespace {
// Bytes in front of the supervisor area: the context pointer, and padding
// that puts the block base on a 16-byte boundary.
constexpr size_t prefix = 20;
static_assert((prefix + sup::size) % 16 == 0);
}  // namespace

ws_context::ws_context(uint32_t block_size)
    : objects(std::make_unique<object_hooks>()), lines(std::make_unique<line_hooks>()), size_(block_size & ~3u) {
  size_t total = (prefix + sup::size + size_ + 15) & ~size_t{15};
  memory_ = static_cast<uint8_t*>(std::aligned_alloc(16, total));
  if (!memory_) throw std::bad_alloc();
  std::memset(memory_, 0, total);
  ws_context* self = this;
  std::memcpy(memory_, &self, sizeof self);
  block_ = reinterpret_cast<ws*>(memory_ + prefix + sup::size);
  wr32(supervisor() + sup::ws_size, size_);
}

ws_context::~ws_context() { std::free(memory_); }

ws_context& context_of(ws* w) {
  ws_context* c;
  std::memcpy(&c, reinterpret_cast<uint8_t*>(w) - sup::size - prefix, sizeof c);
  return *c;
}

// Until the system commands, function definition and classes are built.
int line_hooks::syscmd(const uint8_t*, uint32_t, ws*) { return 0; }
void line_hooks::dfnent(ws* w) {
  w->defn_flags = 0;
  clrkil(w);
  noncer_1(w);
}
void line_hooks::dfnhfx(ws* w) { dfnent(w); }
int line_hooks::lbrksv(lex_cursor&, ws*) { return 6; }
int line_hooks::consider_class_defn_line(ws*) { return 4; }

}  // namespace kova
