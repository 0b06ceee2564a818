// ⎕WI and ⎕EV over the host channel.
#include "sysfn/window_requests.h"

#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/host_links.h"
#include "core/task_io.h"
#include "core/values.h"
#include "host/case_tables.h"
#include "host/charset_codes.h"
#include "sysfn/host_results.h"

namespace kova {

namespace {

// Requests of component 21.
constexpr int32_t name_object = 1;
constexpr int32_t name_member = 2;
constexpr int32_t member_values = 3;
// Read requests of component 15.
constexpr int32_t current_record = 8;

constexpr uint32_t ev_collect = 1001; // ⎕EV collects first below this much free space

uint32_t align4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

template <size_t N>
bool is_word(const uint8_t* item, const char (&word)[N]) {
  constexpr size_t n = N - 1;
  if (sub_type(item) != ty::character || sub_rank4(item) != 4 || sub_count(item) != n) return false;
  const uint8_t* t = sub_data(item);
  for (size_t i = 0; i < n; ++i)
    if (apl_lowercase_table[t[i]] != static_cast<uint8_t>(ch::small_a + (word[i] - 'a'))) return false;
  return true;
}

bool nested_vector(const uint8_t* item, uint64_t at_least) {
  return sub_type(item) == ty::nested && sub_rank4(item) == 4 && sub_count(item) >= at_least;
}

// One item of the values list: an item of the argument as it is, or the
// nested vector of an item's own items from the second on.
struct piece {
  const uint8_t* item;
  bool rest = false;
  uint32_t size() const {
    if (!rest) return align4(sub_length(item));
    uint64_t n = 16 + 4 * (sub_count(item) - 1);
    for (uint64_t i = 1; i < sub_count(item); ++i) n += align4(sub_length(sub_item(item, i)));
    return align4(n);
  }
};

// The head of a nested vector image of `count` items and `length` bytes.
void nested_head(uint8_t* at, size_t count, uint32_t length) {
  wr32(at, 0);
  wr32(at + 4, length);
  at[arr::type] = ty::nested;
  at[arr::type + 1] = 0;
  wr16(at + arr::rank4, 4);
  wr32(at + arr::shape, static_cast<uint32_t>(count));
}

// A nested vector image at `at` of the items of `item` from the second
// on; returns its length.
uint32_t write_rest(uint8_t* at, const uint8_t* item) {
  const uint64_t count = sub_count(item) - 1;
  uint32_t offset = static_cast<uint32_t>(16 + 4 * count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* x = sub_item(item, i + 1);
    wr32(at + 16 + 4 * i, offset);
    std::memcpy(at + offset, x, sub_length(x));
    offset += align4(sub_length(x));
  }
  nested_head(at, count, offset);
  return offset;
}

// What a ⎕WI call sends: the member name and its parameter, then (for a
// nested argument) the values with theirs.
struct wi_request {
  const uint8_t* member = nullptr;  // the property or method name: an image
  int32_t count = 0;                // parameter of request 2
  const uint8_t* single = nullptr;  // the one value sent as it is
  std::vector<piece> list;          // else the values list built from pieces
  int32_t parameter = 0;            // parameter of request 3
  bool values = false;              // request 3 follows
};

// Reads the right argument; every argument error is raised here, before
// any request.
wi_request plan(uint32_t right, ws* w) {
  wi_request r;
  const uint8_t* arg = w->at(right);
  const uint8_t type = arr_type(w, right);
  if (type == ty::character) {
    r.member = arg;
    return r;
  }
  if (type != ty::nested) domner(w);
  if (arr_rank(w, right) != 1) ranker(w);
  const uint64_t n = arr_count(w, right);
  if (n < 2) lener(w);
  r.values = true;
  r.member = sub_item(arg, 0);
  r.count = static_cast<int32_t>(n);
  const bool set = is_word(r.member, "set");
  const bool create = is_word(r.member, "new") || is_word(r.member, "create");
  // The property and value pairs from item `from` on.
  auto pairs = [&](uint64_t from) {
    for (uint64_t i = from; i < n; ++i) {
      const uint8_t* pair = sub_item(arg, i);
      if (!nested_vector(pair, 2)) domner(w);
      r.list.push_back({sub_item(pair, 0)});
      if (sub_count(pair) == 2) r.list.push_back({sub_item(pair, 1)});
      else r.list.push_back({pair, true});
    }
    r.parameter = -1;
  };
  if (set) {
    pairs(1);
  } else if (n == 2) {
    r.single = sub_item(arg, 1);
    r.parameter = 1;
  } else if (create) {
    r.list.push_back({sub_item(arg, 1)});
    pairs(2);
  } else {
    for (uint64_t i = 1; i < n; ++i) r.list.push_back({sub_item(arg, i)});
    r.parameter = static_cast<int32_t>(n - 1);
  }
  return r;
}

// Builds the values list as a scratch image above the heap (WS FULL when it
// does not fit) and returns it.
const uint8_t* build_list(const std::vector<piece>& list, ws* w) {
  uint64_t total = 16 + 4 * uint64_t{list.size()};
  for (const piece& p : list) total += p.size();
  if (total > answer_space(w)) xwsfll(w);
  uint8_t* at = w->at(w->heap_top);
  uint32_t offset = 16 + 4 * static_cast<uint32_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    wr32(at + 16 + 4 * i, offset);
    const piece& p = list[i];
    if (p.rest) {
      offset += align4(write_rest(at + offset, p.item));
    } else {
      std::memcpy(at + offset, p.item, sub_length(p.item));
      offset += align4(sub_length(p.item));
    }
  }
  nested_head(at, list.size(), offset);
  return at;
}

void check(int32_t code, ws* w) {
  if (code != 0) channel_error(code, w);
}

// Reads the answer; one that did not fit (4 with the size it needs) is
// asked for again once the workspace has been collected and holds that
// much (read 3 finds the value a method kept aside still there).
void read_answer(int32_t request, int32_t parameter, ws* w) {
  uint32_t space = answer_space(w);
  int32_t code = channel_read(hostch::properties, request, parameter, space, w);
  if (code == 4) {
    task_io* t = task_of(w);
    const uint32_t needed = t ? t->qwi_size_needed() : 0;
    if (needed != 0) {
      gcol(w);
      space = answer_space(w);
      if (space <= needed) xwsfll(w);
      code = channel_read(hostch::properties, request, parameter, space, w);
    }
  }
  check(code, w);
  sfwi_fixup(space, w);
}

void run(const wi_request& r, ws* w) {
  check(channel_write(hostch::properties, name_member, r.count, 0, r.member, w), w);
  if (!r.values) {
    read_answer(name_member, 0, w);
    return;
  }
  const uint8_t* values = r.single ? r.single : build_list(r.list, w);
  check(channel_write(hostch::properties, member_values, r.parameter, 0, values, w), w);
  read_answer(member_values, r.parameter, w);
}

}  // namespace

void sfwi_monadic(uint32_t right, ws* w) { run(plan(right, w), w); }

void sfwi_dyadic(uint32_t left, uint32_t right, ws* w) {
  gcol(w);
  // The collection may have moved the arguments: the cursors know where.
  if (const uint32_t l = cursor_block(&w->left, w)) left = l;
  if (const uint32_t r = cursor_block(&w->right, w)) right = r;
  const wi_request r = plan(right, w);
  check(channel_write(hostch::properties, name_object, 0, 0, w->at(left), w), w);
  run(r, w);
}

void sfev(ws* w) {
  if (free_space(w) < ev_collect) gcol(w);
  const uint32_t space = answer_space(w);
  if (channel_read(hostch::events, current_record, 0, space, w) != 0) domner(w);
  sfwi_fixup(space, w);
}

}  // namespace kova
