/*
 * Picks out the functions and methods of a workspace that a search covers, scans one text for its
 * matches, and records the matches so that their positions follow later edits. The walk and the
 * scan both work through callbacks: one hands over each function, the other asks for the next
 * match and passes it on, so neither holds any state between calls. The state is in search_hits, a
 * growing array in which every record has a current and a saved position. The remaining functions
 * cut the results into list items, a count caption and a window title.
 */
#include "ide/tools/workspace_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/byte_order.h"
#include "session/front_end_access.h"
#include "eval/function_call.h"
#include "host/charset.h"
#include "ide/shell/shell_popup.h"

namespace kova::ide {

namespace {

// Only the low seven bits of a symbol's type tell its kind, so the eighth is dropped before kinds
// are compared.
constexpr int kKindMask = 0x7F;
constexpr int kClassKind = 16;
constexpr int kMemberProperty = 2;
constexpr size_t kMatchesTextLimit = 80;
constexpr size_t kTitleTextLimit = 49;

bool is_function_kind(int kind) { return (kind >= 0 && kind <= 2) || (kind >= 11 && kind <= 14); }

std::string display_text(const uint8_t* text, size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = char(fontout(text[i]));
  return out;
}

std::string symbol_label(apl_task& task, symbol_ref symbol) {
  std::vector<uint8_t> name;
  task.GetSymbolName(symbol, name);
  return display_text(name.data(), name.size());
}

}  // namespace

// --- The records -------------------------------------------------------------------------

bool search_hits::reset() {
  // Releasing first leaves count and capacity at 0 if the allocation fails, a state from which add
  // can still start over.
  release();
  hits_.reset(new (std::nothrow) search_hit[size_t(initial_capacity)]());
  if (!hits_) return false;
  capacity_ = initial_capacity;
  return true;
}

bool search_hits::add(symbol_ref symbol, symbol_ref class_symbol, int32_t position) {
  if (count_ == capacity_) {
    const int32_t larger = capacity_ == 0 ? initial_capacity : capacity_ * 2;
    std::unique_ptr<search_hit[]> grown(new (std::nothrow) search_hit[size_t(larger)]());
    // The larger array stays apart until the records are copied, so a failed allocation leaves the
    // old ones intact and the count unchanged.
    if (!grown) return false;
    if (count_ > 0) std::copy(hits_.get(), hits_.get() + count_, grown.get());
    hits_ = std::move(grown);
    capacity_ = larger;
  }
  search_hit& h = hits_[size_t(count_++)];
  h.symbol = symbol;
  h.class_symbol = class_symbol;
  // The saved position starts equal to the current one, so restoring before any keep gives back
  // the place where the match was found.
  h.position = h.saved_position = position;
  h.changed = h.saved_changed = 0;
  return true;
}

void search_hits::release() {
  hits_.reset();
  count_ = capacity_ = 0;
}

void search_hits::keep_positions() {
  for (int32_t i = 0; i < count_; ++i) {
    hits_[size_t(i)].saved_position = hits_[size_t(i)].position;
    hits_[size_t(i)].saved_changed = hits_[size_t(i)].changed;
  }
}

void search_hits::restore_positions() {
  for (int32_t i = 0; i < count_; ++i) {
    hits_[size_t(i)].position = hits_[size_t(i)].saved_position;
    hits_[size_t(i)].changed = hits_[size_t(i)].saved_changed;
  }
}

// With a pattern of 3 and a record at 10, a change that starts at 14 leaves it alone. An insertion
// of 2 at 10 has its end at 10, so the record is not marked but moves to 12. Replacing [8, 11)
// marks it and puts it at 8.
bool search_hits::follow_change(symbol_ref symbol, symbol_ref class_symbol, int start, int end, int delta,
                                int pattern_length) {
  bool marked = false;
  for (int32_t i = 0; i < count_; ++i) {
    search_hit& h = hits_[size_t(i)];
    // Methods of the same name in two classes share one symbol, which is looked up by member name
    // alone; the class symbol tells them apart.
    if (symbol != 0 && (h.symbol != symbol || h.class_symbol != class_symbol)) continue;
    if (start > h.position + pattern_length) continue;  // the change lies beyond it
    if (h.position < end) {
      h.changed = 1;
      h.position = start;
      marked = true;
    } else {
      h.position += delta;
    }
  }
  return marked;
}

// --- The functions searched ------------------------------------------------------------------

walk_end walk_searchable_functions(apl_task& task, const std::function<bool(const searchable_function&)>& visit) {
  task.OpenSymbolTable();
  for (symbol_ref symbol = task.GetNextSymbol(); symbol != 0; symbol = task.GetNextSymbol()) {
    const int kind = task.GetSymbolType(symbol) & kKindMask;
    if (is_function_kind(kind)) {
      if (task.GetFunctionFlags(symbol) & fnh::locked_bit) continue;
      if (!visit({symbol_label(task, symbol), symbol, 0})) return walk_end::stopped;
      continue;
    }
    if (kind != kClassKind) continue;
    const std::string class_name = symbol_label(task, symbol);
    const array_ref list = task.GetClassMemberList(symbol);
    const uint8_t* bytes = list ? task.ArrayBytes(list) : nullptr;
    if (!bytes) continue;
    // The list lives in the workspace's free space: copied before the task is asked again.
    std::vector<uint8_t> copy;
    try {
      // The word at offset 4 is the list's whole size in bytes, counted from its start.
      copy.assign(bytes, bytes + rd32(bytes + 4));
    } catch (const std::bad_alloc&) {
      return walk_end::no_memory;
    }
    const uint32_t rows = member_table_rows(copy.data());
    for (uint32_t r = 0; r < rows; ++r) {
      const std::string defined_in = member_table_text(copy.data(), r, 1);
      // The first row defined by another class ends the loop, which relies on a class's own
      // members standing first in its list.
      if (display_text(reinterpret_cast<const uint8_t*>(defined_in.data()), defined_in.size()) != class_name) break;
      if (member_table_kind(copy.data(), r) == kMemberProperty) continue;
      const std::string raw = member_table_text(copy.data(), r, 0);
      const std::string member = display_text(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
      const std::string full = class_name + "." + member;
      name_information info;
      if (task.GetNameInformation(full.c_str(), &info) == 0 && (info.flags & fnh::external_bit)) continue;
      const symbol_ref member_symbol = task.FindSymbol(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
      if (!visit({full, member_symbol, symbol})) return walk_end::stopped;
    }
  }
  return walk_end::done;
}

bool scan_text(int text_length, const std::function<int(int from, int* length)>& find,
               const std::function<void(int position)>& found) {
  int from = 0;
  // The end of the text is searched too: a pattern that matches emptily everywhere in 3 characters
  // is found at 0, 1, 2 and 3.
  while (from <= text_length) {
    int length = 0;
    const int at = find(from, &length);
    if (at == -2) return false;
    if (at < 0) return true;
    found(at);
    // An empty match is stepped over, or it would be found again and again.
    from = at + std::max(length, 1);
  }
  return true;
}

// --- Texts -------------------------------------------------------------------------------------

std::string hit_item_text(const std::string& label, int line, const std::string& line_text) {
  char head[item_text_max + 1];
  std::snprintf(head, sizeof head, "%s [%d] ", label.c_str(), line);
  std::string item = head;
  item += line_text;
  if (item.size() > item_text_max) item.resize(item_text_max);
  return item;
}

std::string item_function_name(const std::string& item) {
  // With neither character present both finds give npos, and the whole item is returned.
  return item.substr(0, std::min(item.find(' '), item.find('[')));
}

std::string matches_caption(int count, const std::string& search_text) {
  char out[search_text_max + 32];
  if (search_text.size() <= kMatchesTextLimit)
    std::snprintf(out, sizeof out, "%d matches: \"%s\"", count, search_text.c_str());
  else
    std::snprintf(out, sizeof out, "%d matches", count);
  return out;
}

bool results_title(const std::string& search_text, std::string& title) {
  if (search_text.size() > kTitleTextLimit) return false;
  // Without the cast, a signed char of 128 or above would be negative and pass as plain.
  const bool plain = std::all_of(search_text.begin(), search_text.end(), [](char c) { return uint8_t(c) < 128; });
  title = plain ? "Search results: " + search_text : "Search results";
  return true;
}

}  // namespace kova::ide
