// The memory of one interpreter: supervisor area and workspace block.
#include "core/workspace.h"

#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/symbol_table.h"

namespace kova {

namespace {
// Bytes in front of the supervisor area: the context pointer, and padding
// that puts the block base on a 16-byte boundary.
constexpr size_t prefix = context_prefix;
static_assert((prefix + sup::size) % 16 == 0);

size_t page_size() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}
}  // namespace

// The memory is an anonymous mapping: the kernel hands out zeroed pages as
// they are first touched, so a large block costs no more to set up than a
// small one, and pages the heap and the value stack never reach stay
// untouched. An inaccessible page on either side turns a run past either
// end into a fault at the place it happens.
ws_context::ws_context(uint32_t block_size)
    : objects(std::make_unique<object_hooks>()), lines(std::make_unique<line_hooks>()), size_(block_size & ~3u) {
  if (size_ > max_ws_size) throw std::length_error("workspace block larger than its offsets can reach");
  const size_t page = page_size();
  const size_t used = prefix + sup::size + size_;
  const size_t pages = (used + page - 1) & ~(page - 1);
  map_length_ = pages + 2 * page;
  void* m = ::mmap(nullptr, map_length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  map_ = static_cast<uint8_t*>(m);
  if (::mprotect(map_ + page, pages, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(map_, map_length_);
    throw std::bad_alloc();
  }
  // The block ends as close below the upper guard page as the alignment of
  // its base allows (less than 16 bytes short of it).
  memory_ = map_ + page + ((pages - used) & ~size_t{15});
  ws_context* self = this;
  std::memcpy(memory_, &self, sizeof self);
  block_ = reinterpret_cast<ws*>(memory_ + prefix + sup::size);
  wr32(supervisor() + sup::ws_size, size_);
}

ws_context::~ws_context() { ::munmap(map_, map_length_); }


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
