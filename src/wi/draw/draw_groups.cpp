// Drawing groups: every recorded command carries the group that was current when it ran;
// ('group' n) changes the current group, and the three list commands hide groups, show
// them again or delete their commands from the retained list.
#include <algorithm>
#include <new>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {
// Room made beyond what a disable needs.
constexpr int32_t spare_room = 20;
constexpr int integer_wanted = 7;
}  // namespace

bool QwiDraw::IsHiddenGroup(int32_t group) const {
  return std::find(disabledGroups.begin(), disabledGroups.end(), group) != disabledGroups.end();
}

int QwiDraw::DrawGroup(const uint8_t* command, draw_cache&) {
  uint8_t failed = 0;
  const int32_t n = get_nth_arg(1, command, integer_wanted, &failed);
  if (failed || n < 0) return draw::domain;
  currentGroup = n;
  return draw::ok;
}

// Item 1 a vector: its elements; a scalar: items 1, 2 … to the end of the command. Every
// number is read before anything changes. The command has an item 1.
int QwiDraw::ReadGroupList(const uint8_t* command, std::vector<int32_t>& groups) const {
  const uint64_t n = sub_count(command);
  const uint8_t* first = sub_item(command, 1);
  const uint32_t rank = sub_rank4(first) / 4;
  uint8_t failed = 0;
  if (rank == 1) {
    const uint64_t count = sub_count(first);
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t g = get_nth_arg(static_cast<uint32_t>(i), first, integer_wanted, &failed);
      if (failed || g < 0) return draw::domain;
      groups.push_back(g);
    }
    return draw::ok;
  }
  if (rank != 0) return draw::rank;
  for (uint64_t i = 1; i < n; ++i) {
    const int32_t g = get_nth_arg(static_cast<uint32_t>(i), command, integer_wanted, &failed);
    if (failed || g < 0) return draw::domain;
    groups.push_back(g);
  }
  return draw::ok;
}

int QwiDraw::DrawDisableGroup(const uint8_t* command, draw_cache&) {
  // Without a list there is nothing to do.
  if (sub_count(command) < 2) return draw::ok;
  std::vector<int32_t> listed;
  if (const int rc = ReadGroupList(command, listed)) return rc;
  std::vector<int32_t> added;
  for (int32_t g : listed)
    if (!IsHiddenGroup(g)) added.push_back(g);
  const int32_t count = static_cast<int32_t>(disabledGroups.size());
  const int32_t fresh = static_cast<int32_t>(added.size());
  int32_t capacity = disabledCapacity;
  if (capacity == 0)
    capacity = fresh + spare_room;
  else if (capacity < count + fresh)
    capacity += fresh + spare_room;
  try {
    disabledGroups.reserve(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    return draw::no_memory;
  }
  disabledCapacity = capacity;
  disabledGroups.insert(disabledGroups.end(), added.begin(), added.end());
  Refresh();
  return draw::ok;
}

int QwiDraw::DrawEnableGroup(const uint8_t* command, draw_cache&) {
  // Without a list there is nothing to do.
  if (sub_count(command) < 2) return draw::ok;
  std::vector<int32_t> listed;
  if (const int rc = ReadGroupList(command, listed)) return rc;
  if (disabledGroups.empty()) return draw::ok;
  const auto listed_here = [&](int32_t g) { return std::find(listed.begin(), listed.end(), g) != listed.end(); };
  const auto kept = std::remove_if(disabledGroups.begin(), disabledGroups.end(), listed_here);
  if (kept == disabledGroups.end()) return draw::ok;
  disabledGroups.erase(kept, disabledGroups.end());
  if (disabledGroups.empty()) {
    disabledGroups.shrink_to_fit();
    disabledCapacity = 0;
  }
  Refresh();
  return draw::ok;
}

int QwiDraw::DrawDeleteGroup(const uint8_t* command, draw_cache&) {
  // Without a list there is nothing to do.
  if (sub_count(command) < 2) return draw::ok;
  std::vector<int32_t> listed;
  if (const int rc = ReadGroupList(command, listed)) return rc;
  if (listed.empty()) return draw::ok;
  std::erase_if(commands, [&](const draw_record& r) {
    return std::find(listed.begin(), listed.end(), r.group) != listed.end();
  });
  Refresh();
  return draw::ok;
}

}  // namespace kova
