// Best-fit allocation from the free queue and release with merging.
#include "files/cf_free_space.h"

#include <utility>

#include "core/errors.h"
#include "files/cf_access.h"
#include "files/cf_recovery.h"

namespace kova {
namespace cf {

void queue_remove(free_queue& q, uint32_t i) {
  // An index at or past the count leaves the queue unchanged, so the decrement below cannot take
  // an empty queue under zero.
  if (i >= q.count) return;
  for (uint32_t j = i + 1; j < q.count; ++j) q.e[j - 1] = q.e[j];
  --q.count;
}

uint32_t queue_take(free_queue& q, uint32_t n) {
  uint32_t best = q.count;
  // The value q.count stands for "none found yet". Lengths 5, 3, 3 and n = 2 choose index 2,
  // because <= lets a later equal extent win.
  for (uint32_t i = 0; i < q.count; ++i)
    if (q.e[i].length >= n && (best == q.count || q.e[i].length <= q.e[best].length)) best = i;
  if (best == q.count) return 0;
  free_extent& e = q.e[best];
  uint32_t first = e.first;
  // An exact fit removes the entry, so no extent of length 0 stays behind. Otherwise (100, 8) with
  // n = 3 returns 100 and leaves (103, 5).
  if (e.length == n) {
    queue_remove(q, best);
  } else {
    e.first += n;
    e.length -= n;
  }
  return first;
}

void queue_give(free_queue& q, uint32_t first, uint32_t length) {
  // The scan restarts after a merge because the grown extent may touch an entry already passed.
  // Giving (10, 5) to a queue of (20, 5), (15, 5) first absorbs the second entry, then the first.
  // It ends because each merge removes an entry.
  for (bool merged = true; merged && q.count > 0;) {
    merged = false;
    for (uint32_t i = 0; i < q.count; ++i) {
      const free_extent e = q.e[i];
      if (first + length == e.first) {
        length += e.length;
      } else if (e.first + e.length == first) {
        first = e.first;
        length += e.length;
      } else {
        continue;
      }
      queue_remove(q, i);
      merged = true;
      break;
    }
  }
  if (q.count < queue_entries) {
    q.e[q.count++] = {first, length};
    return;
  }
  // Full: the shortest of the 63 extents is lost, the longer drift forward.
  free_extent hand{first, length};
  for (uint32_t i = queue_entries; i-- > 0;)
    if (hand.length > q.e[i].length) std::swap(hand, q.e[i]);
}

}  // namespace cf

uint32_t fgtspc(file_state& fs, uint32_t n) {
  uint32_t first = cf::queue_take(fs.queue(), n);
  if (first == 0) fercm(fs, 72, fs.w);
  return first;
}

void ffrspc(file_state& fs, uint32_t first, uint32_t length) { cf::queue_give(fs.queue(), first, length); }

}  // namespace kova
