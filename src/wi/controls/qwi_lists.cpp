// The List and Edit objects of ⎕WI (see the header).
#include "wi/controls/qwi_lists.h"

#include <algorithm>
#include <cstring>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "wi/controls/qwi_shapes.h"

namespace kova {

using namespace qwi;

namespace {

// Property numbers. ValidForClass uses them as indexes into props, and GetProperty and SetProperty
// switch on them, so the same constant has to serve in all three.
constexpr int32_t text_id = 0;
constexpr int32_t value_id = 2;
constexpr int32_t selection_id = 7;
constexpr int32_t caption_id = 8;
constexpr int32_t list_id = 11;
constexpr int32_t border_id = 12;
constexpr int32_t style_id = 13;
constexpr int32_t colour_id = 14;
constexpr int32_t font_id = 21;
constexpr int32_t limit_id = 26;
constexpr int32_t seltext_id = 63;
constexpr int32_t canundo_id = 77;
constexpr int32_t firstvisible_id = 165;
constexpr int32_t clear_id = 265;
constexpr int32_t copy_id = 268;
constexpr int32_t cut_id = 269;
constexpr int32_t paste_id = 274;
constexpr int32_t undo_id = 299;
// Event numbers: indexes into events in ValidForClass, and what the handlers pass to
// CheckUserEvent.
constexpr int32_t on_limit = 22;
constexpr int32_t on_change = 23;
// Class numbers, used both as the object's class_id_ and as its slot in QwiSystem::makers; the two
// uses have to agree.
constexpr int32_t list_class = 6;
constexpr int32_t edit_class = 7;

constexpr uint8_t cr = 13, lf = 10;
// The longest list item in characters. set_list cuts a longer one without an error, so a row of
// 1500 keeps its first 1023.
constexpr size_t item_most = 1023;
constexpr int32_t black = 0;
constexpr int32_t white = 0xFFFFFF;

// The framework's scroll-bar styles.
constexpr int32_t bar_horizontal = 1, bar_vertical = 2;

// List style bits.
constexpr int32_t list_multi_bit = 1;
// The reverse of the whole_rows state: the bit is set when whole_rows is 0.
constexpr int32_t list_partial_rows_bit = 2;
constexpr int32_t vertical_bar_bit = 16;
constexpr int32_t horizontal_bar_bit = 64;
// The reverse of the hide_bars state, and reported only when the list has a bar at all.
constexpr int32_t list_bars_shown_bit = 128;

// Edit style bits.
constexpr int32_t edit_alignment_mask = 3;
// With both low bits set, set_style leaves the alignment as it was.
constexpr int32_t edit_alignment_kept = 3;
// Not a state of its own: set_style wants it beside edit_wrap_bit before it turns wrapping on, and
// get_style reports it when the field wraps or takes Return.
constexpr int32_t edit_returns_bit = 4;
constexpr int32_t edit_wrap_bit = 32;
constexpr int32_t edit_selection_shown_bit = 1024;
constexpr int32_t edit_read_only_bit = 4096;
constexpr int32_t edit_want_returns_bit = 8192;
constexpr int32_t edit_want_tabs_bit = 131072;
constexpr int32_t edit_bars_shown_bit = 262144;
// The text control's alignment codes by the style's value mod 4.
constexpr int32_t align_left = -2, align_centre = 1, align_right = -1;

// Picks the two bar bits out of a style and ignores the rest: 80 (16 + 64) gives 3, both bars, and
// 16 gives 2, vertical.
int32_t bars_of_style(int32_t v) {
  return ((v & vertical_bar_bit) ? bar_vertical : 0) | ((v & horizontal_bar_bit) ? bar_horizontal : 0);
}

// The way back from bars_of_style: 3 gives 80, 0 gives 0.
int32_t style_of_bars(int32_t bars) {
  return ((bars & bar_vertical) ? vertical_bar_bit : 0) | ((bars & bar_horizontal) ? horizontal_bar_bit : 0);
}

// A result that does not fit: the task learns the size it needs.
int too_small(apl_task* task, uint64_t needed) {
  // Without a task there is nowhere to note the size, and the caller gets just the error code.
  if (task) {
    task->size_needed_ = static_cast<uint32_t>(needed);
    task->more_data_ = true;
  }
  return qerr::ws_full;
}

// The header of an array image of `type` and `shape` with `data` bytes after it.
uint64_t image_bytes(size_t rank, uint64_t data) { return (arr::shape + 4 * rank + data + 3) & ~uint64_t{3}; }

// Writes the header, shape and padding and answers where the data goes; the caller fills in
// exactly `data` bytes. It checks no space itself, so compare image_bytes for the same rank and
// data with the space first. The total is rounded up to a multiple of 4.
uint8_t* start_image(uint8_t* result, uint8_t type, std::initializer_list<uint32_t> shape, uint64_t data) {
  const uint64_t total = image_bytes(shape.size(), data);
  // Clears the header before the fields are written, so header bytes not set below are zero.
  std::memset(result, 0, arr::shape + 4 * shape.size());
  wr32(result + 4, static_cast<uint32_t>(total));
  result[arr::type] = type;
  // The field holds four times the rank, 8 for a matrix, which is why the readers here divide
  // sub_rank4 by 4.
  wr16(result + arr::rank4, static_cast<uint16_t>(4 * shape.size()));
  uint32_t k = 0;
  for (uint32_t s : shape) wr32(result + arr::shape + 4 * k++, s);
  uint8_t* data_at = result + arr::shape + 4 * shape.size();
  // The padding after the data is zero.
  std::memset(data_at + data, 0, total - (arr::shape + 4 * shape.size()) - data);
  return data_at;
}

// A character value's text (rank 0 or 1, or a one-row matrix; other rows:
// RANK ERROR; anything else: DOMAIN ERROR), into the display font; carriage
// returns stay as they are.
int edit_text_of(const uint8_t* value, std::string& out) {
  if (sub_type(value) != ty::character) return qerr::domain;
  const uint32_t rank = sub_rank4(value) / 4;
  if (rank > 2) return qerr::domain;
  if (rank == 2 && rd32(value + arr::shape) != 1) return qerr::rank;
  const uint64_t n = sub_count(value);
  const uint8_t* t = sub_data(value);
  // The output is first touched here, after the checks, so a refused value leaves the caller's
  // string alone.
  out.resize(n);
  for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<char>(t[i] == cr ? cr : fontout(t[i]));
  return 0;
}

// A display text to APL: line feeds left out, the rest into the internal set.
int deliver_edit_text(const std::string& display, uint8_t* result, uint32_t space, apl_task* task) {
  // The text is built before the size test because its length is known only once the line feeds
  // are gone: "ab", CR, LF, "cd" is 6 characters here and 5 in the result.
  std::string t;
  t.reserve(display.size());
  for (char c : display)
    if (static_cast<uint8_t>(c) != lf) t.push_back(static_cast<char>(fontin(static_cast<uint8_t>(c))));
  const uint64_t needed = image_bytes(1, t.size());
  if (needed > space) return too_small(task, needed);
  uint8_t* d = start_image(result, ty::character, {static_cast<uint32_t>(t.size())}, t.size());
  std::memcpy(d, t.data(), t.size());
  return 0;
}

}  // namespace

// --- Lists ---------------------------------------------------------------------------------

QwiListBox::QwiListBox(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  class_id_ = list_class;
  make_widget(qwi_widget_kind::list);
  // Comes after make_widget so that the widget, if one was made, gets the border as well as the
  // field.
  set_state(qwi_state::control_border, 1, &border_);
}

// Adds the list's own entries to those ValidAtThisLevel marks; entries are only switched on here,
// never off.
void QwiListBox::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {value_id, list_id, border_id, style_id, font_id, firstvisible_id}) props[id] = true;
  events[on_change] = true;
}

void QwiListBox::OnChangeHandler() { CheckUserEvent(on_change); }

// While there is a widget its answer counts, not the kept field: the user can scroll or select in
// the widget without the field being updated.
int32_t QwiListBox::state(qwi_state which, int32_t kept) { return widget_ ? gui_->state(widget_, which) : kept; }

// Writes the field in either case and the widget when there is one, so reading through state()
// gives the right source both with and without a widget.
void QwiListBox::set_state(qwi_state which, int32_t value, int32_t* kept) {
  *kept = value;
  if (widget_) gui_->set_state(widget_, which, value);
}

// With a widget the items live there alone, since set_list does not fill items_ then;
// items_.size() would be wrong.
int32_t QwiListBox::count() {
  return widget_ ? gui_->item_count(widget_) : static_cast<int32_t>(items_.size());
}

// Item i counts from 0 and must be below count(): the kept selected_ is indexed without a range
// check. In single selection the item is compared with the one selected index.
bool QwiListBox::selected(int32_t i) {
  if (widget_) {
    if (state(qwi_state::multi_select, multi_)) return gui_->item_selected(widget_, i);
    return gui_->state(widget_, qwi_state::item_index) == i;
  }
  return multi_ ? selected_[size_t(i)] != 0 : single_ == i;
}

// Without a widget, switching off an item in single selection matters only if it is the selected
// one: with single_ at 3, switching off 5 keeps 3, and switching off 3 gives -1. As in selected(),
// i must be in range.
void QwiListBox::select(int32_t i, bool on) {
  if (widget_) {
    gui_->select_item(widget_, i, on);
    return;
  }
  if (multi_) selected_[size_t(i)] = on ? 1 : 0;
  else single_ = on ? i : (single_ == i ? -1 : single_);
}

// Answers a character matrix with one row for each item, padded with blanks to the longest: "ab"
// and "abcd" give 2 rows of 4. A list without items gives 0 by 0, while one with a single empty
// item gives 1 by 0.
int QwiListBox::get_list(uint8_t* result, uint32_t space) {
  std::vector<std::string> fetched;
  // A pointer saves copying the kept items; `fetched` is declared outside the branch below so that
  // it outlives the pointer's use.
  const std::vector<std::string>* items = &items_;
  if (widget_) {
    gui_->items(widget_, &fetched);
    items = &fetched;
  }
  if (items->empty()) {
    const uint64_t needed = image_bytes(2, 0);
    if (needed > space) return too_small(task_, needed);
    start_image(result, ty::character, {0, 0}, 0);
    return 0;
  }
  size_t columns = 0;
  for (const std::string& s : *items) columns = std::max(columns, s.size());
  const uint64_t rows = items->size();
  const uint64_t needed = image_bytes(2, rows * columns);
  if (needed > space) return too_small(task_, needed);
  uint8_t* d = start_image(result, ty::character, {static_cast<uint32_t>(rows), static_cast<uint32_t>(columns)},
                           rows * columns);
  // The padding has to be in the internal set like the rest of the row, so the blank is translated
  // too.
  const uint8_t blank = fontin(' ');
  for (const std::string& s : *items) {
    size_t k = 0;
    for (; k < s.size(); ++k) d[k] = fontin(static_cast<uint8_t>(s[k]));
    for (; k < columns; ++k) d[k] = blank;
    d += columns;
  }
  return 0;
}

// Takes a matrix, a row for each item with its trailing blanks kept, or a vector or scalar split
// at carriage returns. The new list is built in full before the old one is replaced, so an error
// leaves the old one in place.
int QwiListBox::set_list(const uint8_t* value) {
  if (sub_type(value) != ty::character) return qerr::domain;
  const uint32_t rank = sub_rank4(value) / 4;
  if (rank > 2) return qerr::domain;
  const uint8_t* t = sub_data(value);
  std::vector<std::string> items;
  // Cuts the item to item_most and translates it into the display font.
  auto add = [&](const uint8_t* from, size_t n) {
    std::string s(std::min(n, item_most), 0);
    for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<char>(fontout(from[k]));
    items.push_back(std::move(s));
  };
  if (rank == 2) {
    const uint32_t rows = rd32(value + arr::shape), columns = rd32(value + arr::shape + 4);
    items.reserve(rows);
    // The offset is worked out in 64 bits so that rows times columns cannot wrap at 32.
    for (uint32_t r = 0; r < rows; ++r) add(t + uint64_t{r} * columns, columns);
  } else {
    const uint64_t n = sub_count(value);
    // An empty vector means no items; without this test the last add below would make one empty
    // item of it.
    if (n > 0) {
      uint64_t from = 0;
      for (uint64_t i = 0; i < n; ++i)
        if (t[i] == cr) {
          add(t + from, i - from);
          from = i + 1;
        }
      // The piece after the last carriage return is an item even when empty: "a", CR gives two
      // items, "a" and "".
      add(t + from, n - from);
    }
  }
  if (widget_) {
    gui_->set_items(widget_, items);
    return 0;
  }
  items_ = std::move(items);
  // selected_ must keep the same length as items_, because selected() and select() index it by
  // item. New items start with nothing selected.
  selected_.assign(items_.size(), 0);
  single_ = -1;
  return 0;
}

// Answers an integer vector of item numbers from 1, in list order and empty when nothing is
// selected: with items 0 and 2 selected in a multiple selection the result is 1 3.
int QwiListBox::get_value(uint8_t* result, uint32_t space) {
  std::vector<int32_t> v;
  const int32_t n = count();
  if (state(qwi_state::multi_select, multi_)) {
    for (int32_t i = 0; i < n; ++i)
      if (selected(i)) v.push_back(i + 1);
  } else {
    const int32_t at = widget_ ? gui_->state(widget_, qwi_state::item_index) : single_;
    // An index of -1 or past the last item gives the empty vector, not the number of an item that
    // does not exist.
    if (at >= 0 && at < n) v.push_back(at + 1);
  }
  const uint64_t needed = image_bytes(1, 4 * uint64_t{v.size()});
  if (needed > space) return too_small(task_, needed);
  uint8_t* d = start_image(result, ty::integer, {static_cast<uint32_t>(v.size())}, 4 * uint64_t{v.size()});
  for (size_t i = 0; i < v.size(); ++i) wr32(d + 4 * i, static_cast<uint32_t>(v[i]));
  return 0;
}

// Replaces the selection by the item numbers given, counted from 1. Numbers that name no item are
// passed over without an error; a value that cannot be read as numbers returns its error before
// anything is changed.
int QwiListBox::set_value(const uint8_t* value) {
  const uint64_t given = sub_count(value);
  // At least one element, so that data() points at real storage for an empty value too.
  std::vector<double> f(std::max<uint64_t>(given, 1));
  uint32_t k = 0;
  if (const int rc = read_number_list(value, f.data(), static_cast<uint32_t>(given), &k)) return rc;
  const int32_t n = count();
  if (state(qwi_state::multi_select, multi_)) {
    // Everything is switched off first, so the value replaces the selection and does not add to
    // it; an empty value leaves nothing selected.
    for (int32_t i = 0; i < n; ++i) select(i, false);
    for (uint32_t j = 0; j < k; ++j) {
      const double v = f[j];
      // -1 selects every item and ends the loop, so the numbers after it are not looked at.
      if (v == -1) {
        for (int32_t i = 0; i < n; ++i) select(i, true);
        break;
      }
      // With 3 items, the value 1 4 2.5 selects item 1 alone. The range tests stand before the
      // cast so that a huge number is never converted to int32_t.
      if (v >= 1 && v <= n && v == static_cast<int32_t>(v)) select(static_cast<int32_t>(v) - 1, true);
    }
  } else if (k == 0) {
    // An empty value takes the single selection away.
    if (widget_) gui_->set_state(widget_, qwi_state::item_index, -1);
    else single_ = -1;
  } else if (k == 1 && f[0] >= 1 && f[0] <= n && f[0] == static_cast<int32_t>(f[0])) {
    // Reached with exactly one whole number in range. Two numbers, a fraction or a number outside
    // the list leave the single selection as it was, and the call still succeeds.
    const int32_t at = static_cast<int32_t>(f[0]) - 1;
    if (widget_) gui_->set_state(widget_, qwi_state::item_index, at);
    else single_ = at;
  }
  if (widget_) gui_->repaint(widget_);
  return 0;
}

// Builds the style from the current states: a multiple selection with partial rows and a vertical
// bar that always shows gives 1 + 2 + 16 + 128 = 147.
int32_t QwiListBox::get_style() {
  const int32_t bars = state(qwi_state::scroll_bars, bars_);
  int32_t v = state(qwi_state::multi_select, multi_) ? list_multi_bit : 0;
  if (!state(qwi_state::whole_rows, whole_rows_)) v |= list_partial_rows_bit;
  v |= style_of_bars(bars);
  // Without a bar the bit is left out, so a style set to 128 reads back as 0.
  if (bars != 0 && !state(qwi_state::hide_bars, hide_bars_)) v |= list_bars_shown_bit;
  return v;
}

// Sets all four states from the one number, so a bit left out turns its setting to the other
// value; bits without a meaning here are dropped.
void QwiListBox::set_style(int32_t v) {
  const bool multi = (v & list_multi_bit) != 0;
  // The old kind must be read before multi_select is written below, or no change would ever be
  // seen. Setting the same kind again keeps the kept selection.
  if (multi != (state(qwi_state::multi_select, multi_) != 0)) {
    // The selection starts again in the other kind.
    selected_.assign(items_.size(), 0);
    single_ = -1;
  }
  set_state(qwi_state::multi_select, multi ? 1 : 0, &multi_);
  set_state(qwi_state::whole_rows, (v & list_partial_rows_bit) ? 0 : 1, &whole_rows_);
  set_state(qwi_state::scroll_bars, bars_of_style(v), &bars_);
  set_state(qwi_state::hide_bars, (v & list_bars_shown_bit) ? 0 : 1, &hide_bars_);
}

int QwiListBox::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case list_id: return get_list(result, space);
    case value_id: return get_value(result, space);
    case border_id:
      return deliver(result, space, ints_image({state(qwi_state::control_border, border_) != 0 ? 1 : 0}, {}));
    case style_id: return deliver(result, space, ints_image({get_style()}, {}));
    // The state counts from 0 and the property from 1: with the first item at the top the answer
    // is 1.
    case firstvisible_id: return deliver(result, space, ints_image({state(qwi_state::top_index, top_) + 1}, {}));
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiListBox::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case list_id: return set_list(value);
    case value_id: return set_value(value);
    case border_id:
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      set_state(qwi_state::control_border, v, &border_);
      return 0;
    case style_id:
      if (get_one_integer(value, &v) != 0) return qerr::domain;
      set_style(v);
      return 0;
    case firstvisible_id:
      if (get_one_integer(value, &v) != 0) return qerr::domain;
      // Back from the property's count to the state's: 1 becomes index 0.
      set_state(qwi_state::top_index, v - 1, &top_);
      return 0;
    case colour_id: {
      int32_t fore = 0, back = 0;
      // -2 stands for the default colour, and for a list that is black on white, filled in here
      // before the colours are passed on.
      if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
      push_colours(fore == -2 ? black : fore, back == -2 ? white : back);
      return 0;
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Edit fields -----------------------------------------------------------------------------

QwiEdit::QwiEdit(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  class_id_ = edit_class;
  // Made before the states below are set, because set_state reaches a widget only once it exists.
  make_widget(qwi_widget_kind::edit);
  // No wrapping, Return and Tab for the window, no bars.
  set_state(qwi_state::word_wrap, 0, &word_wrap_);
  set_state(qwi_state::want_returns, 0, &want_returns_);
  set_state(qwi_state::want_tabs, 0, &want_tabs_);
  set_state(qwi_state::scroll_bars, 0, &bars_);
}

// The commands clear, copy, cut, paste and undo are entered as properties because they are run by
// reading them, in GetProperty.
void QwiEdit::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {text_id, selection_id, border_id, style_id, font_id, limit_id, seltext_id, canundo_id, clear_id,
                     copy_id, cut_id, paste_id, undo_id})
    props[id] = true;
  events[on_limit] = true;
  events[on_change] = true;
}

// Raises onChange once for each time the modified flag is found set; a call with the flag clear
// does nothing.
void QwiEdit::EditChangeHandler() {
  if (!state(qwi_state::modified, modified_)) return;
  // Cleared before the event is raised, so that a change made while the event runs sets the flag
  // afresh and is not wiped afterwards.
  set_state(qwi_state::modified, 0, &modified_);
  CheckUserEvent(on_change);
}

void QwiEdit::OnLimitHandler() { CheckUserEvent(on_limit); }

// The same rule as in the list: the widget's answer while there is one, otherwise the kept field.
int32_t QwiEdit::state(qwi_state which, int32_t kept) { return widget_ ? gui_->state(widget_, which) : kept; }

void QwiEdit::set_state(qwi_state which, int32_t value, int32_t* kept) {
  *kept = value;
  if (widget_) gui_->set_state(widget_, which, value);
}

// Builds the style from the current states: left-aligned and wrapping, with a vertical bar that
// hides and a selection that hides, it is 4 + 32 + 16 = 52.
int32_t QwiEdit::get_style() {
  const int32_t align = state(qwi_state::alignment, alignment_);
  const bool wrap = state(qwi_state::word_wrap, word_wrap_) != 0;
  const bool returns = state(qwi_state::want_returns, want_returns_) != 0;
  const int32_t bars = state(qwi_state::scroll_bars, bars_);
  // An alignment code other than centre and right reads as 0, left.
  int32_t v = align == align_centre ? 1 : align == align_right ? 2 : 0;
  // The number read can differ from the number set: 8192 alone reads back as 8196, and 4 alone as
  // 0.
  if (wrap || returns) v |= edit_returns_bit;
  if (wrap) v |= edit_wrap_bit;
  v |= style_of_bars(bars);
  if (!state(qwi_state::hide_selection, hide_selection_)) v |= edit_selection_shown_bit;
  if (state(qwi_state::read_only, read_only_)) v |= edit_read_only_bit;
  if (returns) v |= edit_want_returns_bit;
  if (state(qwi_state::want_tabs, want_tabs_)) v |= edit_want_tabs_bit;
  if (bars != 0 && !state(qwi_state::hide_bars, hide_bars_)) v |= edit_bars_shown_bit;
  return v;
}

// Sets every state from the one number, apart from the alignment when its two bits are both set.
void QwiEdit::set_style(int32_t v) {
  switch (v & edit_alignment_mask) {
    case 0: set_state(qwi_state::alignment, align_left, &alignment_); break;
    case 1: set_state(qwi_state::alignment, align_centre, &alignment_); break;
    case 2: set_state(qwi_state::alignment, align_right, &alignment_); break;
    default: break;  // edit_alignment_kept
  }
  // Wrapping needs both bits: 36 (4 + 32) wraps, 32 alone does not.
  const bool wrap = (v & edit_returns_bit) && (v & edit_wrap_bit);
  set_state(qwi_state::word_wrap, wrap ? 1 : 0, &word_wrap_);
  set_state(qwi_state::scroll_bars, bars_of_style(v), &bars_);
  set_state(qwi_state::hide_selection, (v & edit_selection_shown_bit) ? 0 : 1, &hide_selection_);
  set_state(qwi_state::read_only, (v & edit_read_only_bit) ? 1 : 0, &read_only_);
  set_state(qwi_state::want_returns, (v & edit_want_returns_bit) ? 1 : 0, &want_returns_);
  set_state(qwi_state::want_tabs, (v & edit_want_tabs_bit) ? 1 : 0, &want_tabs_);
  set_state(qwi_state::hide_bars, (v & edit_bars_shown_bit) ? 0 : 1, &hide_bars_);
}

int QwiEdit::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case text_id:
    case caption_id:
    case seltext_id: {
      // The text and the caption are the same thing here, the whole text; seltext is the selected
      // part.
      const bool sel = id == seltext_id;
      if (widget_) return deliver_edit_text(gui_->text(widget_, sel), result, space, task_);
      if (!sel) return deliver_edit_text(text_, result, space, task_);
      // substr throws when the start lies past the end, so it is held to the text's length; a
      // length that runs too far is cut by substr itself.
      const size_t at = std::min<size_t>(size_t(sel_start_), text_.size());
      return deliver_edit_text(text_.substr(at, size_t(sel_length_)), result, space, task_);
    }
    case selection_id:
      // The kept pair doubles as the buffer for the widget's answer, so one return serves both
      // cases.
      if (widget_) gui_->selection(widget_, &sel_start_, &sel_length_);
      return deliver(result, space, ints_image({sel_start_, sel_length_}, {2}));
    case border_id:
      return deliver(result, space, ints_image({state(qwi_state::control_border, border_) != 0 ? 1 : 0}, {}));
    case style_id: return deliver(result, space, ints_image({get_style()}, {}));
    case limit_id: return deliver(result, space, ints_image({state(qwi_state::max_length, max_length_)}, {}));
    // Without a widget there is no undo, and the answer is 0.
    case canundo_id: return deliver(result, space, ints_image({widget_ && gui_->can_undo(widget_) ? 1 : 0}, {}));
    case clear_id:
    case copy_id:
    case cut_id:
    case paste_id:
    case undo_id:
      if (widget_) {
        // The last arm can stand for undo without a test, since the case labels let no other id
        // through.
        const qwi_edit c = id == clear_id    ? qwi_edit::clear
                           : id == copy_id   ? qwi_edit::copy
                           : id == cut_id    ? qwi_edit::cut
                           : id == paste_id  ? qwi_edit::paste
                                             : qwi_edit::undo;
        gui_->edit(widget_, c);
      } else if (id == clear_id || id == cut_id) {
        // Without a widget clear and cut both just delete the selection, and copy, paste and undo
        // do nothing. "abcdef" with selection 2 3 becomes "abf" with selection 2 0.
        const size_t at = std::min<size_t>(size_t(sel_start_), text_.size());
        text_.erase(at, size_t(sel_length_));
        sel_length_ = 0;
      }
      // Each command answers an empty 0 by 0 array, whether or not it changed something.
      return deliver(result, space, ints_image({}, {0, 0}));
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiEdit::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case text_id:
    case caption_id:
    case seltext_id: {
      std::string t;
      // Converted before anything is stored, so a value of the wrong type or shape leaves the text
      // and the selection as they were.
      if (const int rc = edit_text_of(value, t)) return rc;
      const bool sel = id == seltext_id;
      if (widget_) {
        gui_->set_text(widget_, t, sel);
      } else if (!sel) {
        text_ = std::move(t);
        // The old selection could lie past the end of the new text, so it goes back to an empty
        // one at the start.
        sel_start_ = sel_length_ = 0;
      } else {
        // Replaces the selection, or inserts when its length is 0: "abcdef" with selection 2 3 and
        // the new text "XY" gives "abXYf". The start stays at 2, in front of the inserted text.
        const size_t at = std::min<size_t>(size_t(sel_start_), text_.size());
        text_.replace(at, size_t(sel_length_), t);
        sel_length_ = 0;
      }
      return 0;
    }
    case selection_id: {
      // Starts as zeros so that a single number means a start with length 0.
      double f[2] = {0, 0};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, 2, &n)) return rc;
      if (n < 1) return qerr::domain;
      int32_t start = static_cast<int32_t>(f[0]);
      int32_t length = static_cast<int32_t>(f[1]);
      // A negative length counts by its size and does not select backwards: 4 and -2 gives start
      // 4, length 2.
      length = length < 0 ? -length : length;
      if (widget_) {
        gui_->set_selection(widget_, start, length);
      } else {
        // Keeps the pair inside the text, the start first because the length is limited by what
        // follows it: in a text of 6 characters, 4 10 becomes 4 2.
        sel_start_ = std::clamp<int32_t>(start, 0, static_cast<int32_t>(text_.size()));
        sel_length_ = std::min<int32_t>(length, static_cast<int32_t>(text_.size()) - sel_start_);
      }
      return 0;
    }
    case border_id:
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      set_state(qwi_state::control_border, v, &border_);
      return 0;
    case style_id:
      if (get_one_integer(value, &v) != 0) return qerr::domain;
      set_style(v);
      return 0;
    case limit_id:
      if (get_one_integer(value, &v) != 0) return qerr::domain;
      set_state(qwi_state::max_length, v, &max_length_);
      return 0;
    case colour_id: {
      int32_t fore = 0, back = 0;
      if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
      // As in the list, -2 becomes black for the text and white for the background.
      push_colours(fore == -2 ? black : fore, back == -2 ? white : back);
      return 0;
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- The makers --------------------------------------------------------------------------------

namespace {

// The makers share the signature that the table in QwiSystem asks for; the last argument is not
// used here. The new object passes to the caller.
QwiObj* make_list(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiListBox(task, name, parent);
}
QwiObj* make_edit(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiEdit(task, name, parent);
}

}  // namespace

// Has to run before the System object looks up a maker for these two classes. Running it again
// just writes the same entries.
void install_list_controls() {
  QwiSystem::makers[list_class] = make_list;
  QwiSystem::makers[edit_class] = make_edit;
}

}  // namespace kova
