// The memory of one interpreter: supervisor area and workspace block.
#include "core/workspace.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/heap_reuse.h"
#include "core/host_links.h"
#include "core/prefault.h"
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
std::unique_ptr<object_hooks> (*make_object_hooks)() = nullptr;

ws_context::ws_context(uint32_t block_size)
    : objects(make_object_hooks ? make_object_hooks() : std::make_unique<object_hooks>()),
      lines(std::make_unique<line_hooks>()),
      channel(std::make_unique<host_channel>()),
      externals(std::make_unique<external_calls>()),
      size_(block_size & ~3u) {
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

void ws_context::carry_from(ws_context& old) {
  std::memcpy(supervisor(), old.supervisor(), sup::size);
  wr32(supervisor() + sup::ws_size, size_);
  lines = std::move(old.lines);
  channel = std::move(old.channel);
  externals = std::move(old.externals);
  component_files = std::move(old.component_files);
  native_files = std::move(old.native_files);
  databases = std::move(old.databases);
  processors = std::move(old.processors);
  packaged_start = old.packaged_start;
  terminal_session = old.terminal_session;
  old.lines = std::make_unique<line_hooks>();
  old.channel = std::make_unique<host_channel>();
  old.externals = std::make_unique<external_calls>();
}

ws_context::~ws_context() {
  prefault_forget(this);
  heap_reuse_forget(block_);
  ::munmap(map_, map_length_);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A small fresh stretch is left to fault page by page as it is written (the
// start of a session touches only a few pages, and must stay as cheap as it
// is). A large one, from 1 MB, is asked for 2 MB pages over its whole 2 MB
// steps and handed to the prefault thread, which makes it present front to
// back while the loop that fills it runs behind, and then goes on over as
// much again beyond it (up to 64 MB, never past the block), so that the
// next large result finds its pages there. The heap never gives pages back,
// so what lies below the high-water offset stays mapped.
void ws_context::map_fresh(uint32_t from, uint32_t to) {
  constexpr uint32_t large = 1u << 20;
  constexpr uint32_t most_ahead = 64u << 20;
  constexpr uintptr_t huge = uintptr_t{2} << 20;
  const uint32_t start = std::max(from, heap_high_);
  heap_high_ = to;
  if (to - start < large) return;
  const uint32_t ahead = static_cast<uint32_t>(std::min<uint64_t>(size_, uint64_t{to} + std::min(to - start, most_ahead)));
  if (ahead <= prepared_) return;
  const uint32_t first = std::max(start, prepared_);
  const size_t page = page_size();
  uint8_t* base = reinterpret_cast<uint8_t*>(block_);
  const auto page_up = [&](uint32_t offset) { return (reinterpret_cast<uintptr_t>(base + offset) + page - 1) & ~(page - 1); };
  const uintptr_t lo = reinterpret_cast<uintptr_t>(base + first) & ~(page - 1);
  const uintptr_t hi = page_up(to);
  // The stretch ahead ends on a 2 MB boundary where the block reaches it,
  // so that its last step is not left to small pages.
  const uintptr_t far = std::max(hi, std::min((reinterpret_cast<uintptr_t>(base + ahead) + huge - 1) & ~(huge - 1), page_up(size_)));
  const uintptr_t huge_lo = (reinterpret_cast<uintptr_t>(base + start) + huge - 1) & ~(huge - 1);
  const uintptr_t huge_hi = far & ~(huge - 1);
  if (huge_hi > huge_lo) ::madvise(reinterpret_cast<void*>(huge_lo), huge_hi - huge_lo, MADV_HUGEPAGE);
  if (prefault(this, reinterpret_cast<void*>(lo), reinterpret_cast<void*>(far))) {
    prepared_ = static_cast<uint32_t>(std::min<uintptr_t>(far - reinterpret_cast<uintptr_t>(base), size_));
    return;
  }
  // No thread: the stretch itself is made present here, in one call where
  // the kernel has it, else one write per page, each keeping the byte it
  // finds.
  if (first >= to) return;
  prepared_ = to;
  if (::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE) == 0) return;
  for (uintptr_t a = lo; a < hi; a += page) {
    volatile uint8_t* q = reinterpret_cast<volatile uint8_t*>(a);
    *q = *q;
  }
}


// The defaults, until the session's own (`session_lines`, session/immediate.h)
// take their place: no system commands, no function definition, no class
// definition lines.
int line_hooks::syscmd(const uint8_t*, uint32_t, ws*) { return 0; }
void line_hooks::dfnent(ws* w) {
  w->defn_flags = 0;
  clrkil(w);
  noncer(w);
}
void line_hooks::dfnhfx(ws* w) { dfnent(w); }
int line_hooks::lbrksv(lex_cursor&, ws*) { return 6; }
int line_hooks::consider_class_defn_line(ws*) { return 4; }

}  // namespace kova
