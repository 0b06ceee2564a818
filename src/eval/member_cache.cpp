// The member lookup cache (see the header).
#include "eval/member_cache.h"

#include <cstring>

#include "core/clear.h"
#include "eval/eval_hooks.h"

namespace kova {

namespace member_cache_detail {

// Starts at 1 because a zeroed entry has generation 0 and must not match.
std::atomic<uint64_t> generation{1};
thread_local constinit cache local{};

uint32_t record_at(uint32_t number, ws* w) {
  if (number == 0 || w->obj_pool == 0 || number >= static_cast<uint32_t>(object_pool_capacity(w))) return 0;
  const uint32_t rec = word(w, object_slot(w, number));
  // An empty or forwarded slot counts as no object, so `cached_member` misses and the caller has
  // to search.
  if (rec == 0 || (rec & objpool::forwarded) || *w->at(rec + objrec::arch) != objrec::arch_apl) return 0;
  return rec;
}

}  // namespace member_cache_detail

// The cache goes when the image is cleared or replaced.
void install_member_cache_hook() { image_replaced_hook = [](ws* w) { member_cache_drop(w); }; }

void member_cache_store(uint32_t rec, uint16_t token, uint32_t member, uint32_t holder, ws* w) {
  using namespace member_cache_detail;
  if (*w->at(rec + objrec::arch) != objrec::arch_apl) return;
  // Object numbers mean nothing in another workspace, so a change of owner empties the table.
  if (local.owner != w) {
    std::memset(static_cast<void*>(local.e), 0, sizeof local.e);
    local.owner = w;
  }
  const uint32_t number = word(w, rec + objrec::number);
  entry& e = slot_of(number, token);
  e.generation = generation.load(std::memory_order_relaxed);
  e.key = number;
  e.key_serial = word(w, rec + objrec::serial_lo);
  const bool instance = *w->at(rec + objrec::type) == objrec::instance;
  e.key_class = instance ? word(w, rec + objrec::class_word) : 0;
  e.key_own = instance ? word(w, rec + objrec::members) : 0;
  e.token = token;
  e.holder = e.holder_serial = 0;
  // Set before the test below, so that returning for member 0 leaves a complete "not found" entry.
  e.index = none;
  if (member == 0) return;
  // An index from the holder's first member stays right if the record moves; an offset would not.
  const uint32_t i = (member - objrec::member(holder, 0)) / objrec::member_size;
  if (i >= none) {
    // The slot's key is already overwritten, and index 65535 would read as `none`, a false "not
    // found".
    e.generation = 0;  // an index that does not fit is not kept
    return;
  }
  e.holder = word(w, holder + objrec::number);
  e.holder_serial = word(w, holder + objrec::serial_lo);
  e.index = static_cast<uint16_t>(i);
}

// Raising the shared counter makes every thread's entries stale without touching their tables.
void member_cache_drop(ws*) { member_cache_detail::generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace kova
