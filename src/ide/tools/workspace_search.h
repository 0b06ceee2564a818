// The workspace search without its window: which of the workspace's functions are
// searched and under what name, the scan of one text for every occurrence, the records
// of the occurrences (a doubling array whose positions follow the edits of the function
// shown), and the texts of the list items, the count label and the title.
//
// Records hold symbol ids as the task gives them, never pointers into the workspace;
// whatever is learnt through an id is asked of the task, which answers nothing for an id
// that is no slot of its symbol table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "task/apl_task.h"

namespace kova::ide {

// One occurrence.
struct search_hit {
  symbol_ref symbol = 0;        // the function, or the entry of a method's member name
  symbol_ref class_symbol = 0;  // the class of a method; 0 for a workspace function
  int32_t position = 0;         // in the function's text as now shown
  int32_t saved_position = 0;   // as of the last load or save
  uint8_t changed = 0;          // the text at the occurrence has been edited or replaced
  uint8_t saved_changed = 0;
};

// The records in list order: 100 at the start of a search, doubled whenever full.
class search_hits {
 public:
  static constexpr int32_t initial_capacity = 100;

  // Empty with room for 100; false when that cannot be had.
  bool reset();
  // Appends one; false when a full array cannot be doubled.
  bool add(symbol_ref symbol, symbol_ref class_symbol, int32_t position);
  void release();

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  search_hit& operator[](int32_t i) { return hits_[size_t(i)]; }
  const search_hit& operator[](int32_t i) const { return hits_[size_t(i)]; }

  // Saved fields take the current ones (after a fix), or give them back (changes dropped).
  void keep_positions();
  void restore_positions();

  // A change of the shown function's text: [start, end) of the old text was replaced and
  // the text grew by `delta`. The records of that function (all of them when `symbol`
  // is 0) that the change touches are marked changed and move to its start; those after
  // it move by `delta`. True when a record was marked.
  bool follow_change(symbol_ref symbol, symbol_ref class_symbol, int start, int end, int delta,
                     int pattern_length);

 private:
  std::unique_ptr<search_hit[]> hits_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// A function to search: its name as listed (a method as class, full stop, member; display
// encoding), its symbol and its class's (0 for none).
struct searchable_function {
  std::string label;
  symbol_ref symbol = 0;
  symbol_ref class_symbol = 0;
};

enum class walk_end { done, stopped, no_memory };

// Every unlocked function and operator of the task's workspace and every method of every
// class under the class that defines it (external methods and properties left out), in
// symbol-table order. `visit` answers false to stop the walk. A class's member list is
// copied before the next call to the task.
walk_end walk_searchable_functions(apl_task& task, const std::function<bool(const searchable_function&)>& visit);

// Every occurrence in a text of `text_length` characters: `find(from, &length)` answers the
// next match's position from `from` (-1 none, -2 a failure the engine has reported);
// `found(position)` takes each one. The scan goes on after the match, or one character on
// after an empty one. False after a failure.
bool scan_text(int text_length, const std::function<int(int from, int* length)>& find,
               const std::function<void(int position)>& found);

constexpr size_t search_text_max = 511;
constexpr size_t item_text_max = 511;

// "%s [%d] " with the label and the line number, then the line's text: at most 511 in all.
std::string hit_item_text(const std::string& label, int line, const std::string& line_text);
// The item's function name: its text up to the first blank or "[".
std::string item_function_name(const std::string& item);
// `%d matches: "%s"` for a search text of at most 80 characters, else "%d matches".
std::string matches_caption(int count, const std::string& search_text);
// The window's title for a search text of at most 49 characters: "Search results: %s", or
// "Search results" when any character is 128 or above; false (title unchanged) otherwise.
bool results_title(const std::string& search_text, std::string& title);

}  // namespace kova::ide
