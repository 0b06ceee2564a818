// Progress, Spinner and Scroll (see the header).
#include "wi/controls/qwi_range.h"

#include <algorithm>

#include "core/frame.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

// These are the property ids that the switches of the three classes test, and the same numbers
// index the props table in ValidForClass.
constexpr int32_t where_id = 1;
constexpr int32_t value_id = 2;
constexpr int32_t size_id = 3;
constexpr int32_t extent_id = 4;
constexpr int32_t style_id = 13;
constexpr int32_t colour_id = 14;
constexpr int32_t range_id = 79;
constexpr int32_t increment_id = 85;
constexpr int32_t wrap_id = 94;
constexpr int32_t stepit_id = 316;
constexpr int32_t on_change = ev::change;

// The limits that an empty range value brings back, for Progress and Spinner alike; they match the
// starting values of min_ and max_.
constexpr int32_t default_minimum = 0;
constexpr int32_t default_maximum = 100;
constexpr int32_t first_style_bit = 1;
constexpr int32_t second_style_bit = 2;
// Tested in a Scroll's style: when this bit is clear the bar stands upright.
constexpr int32_t horizontal_bit = 1;

// The upper limit is tested last, so with lo above hi the answer is hi: pinned(5, 10, 3) goes to
// 10 and then to 3. std::clamp would have no defined result there.
int32_t pinned(int64_t v, int32_t lo, int32_t hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<int32_t>(v);
}

// Brings a 64-bit sum back to 32 bits by stopping at the ends instead of wrapping: 2147483640 plus
// 10 gives 2147483647.
int32_t within32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// --- The shared part -----------------------------------------------------------------------

int32_t QwiRangeBase::get(qwi_state which, int32_t own) const {
  return widget_ ? gui_->state(widget_, which) : own;
}

// Unlike the position and the limits, a number set through here is kept in the object's own field
// even when a widget has it too.
void QwiRangeBase::put(qwi_state which, int32_t v, int32_t* own) {
  *own = v;
  if (widget_) gui_->set_state(widget_, which, v);
}

// With a widget the value goes to it as it is and position_ keeps its old number, so read the
// value through position() and not from the field.
void QwiRangeBase::set_position(int32_t v) {
  if (widget_) {
    gui_->set_state(widget_, qwi_state::range_position, v);
    return;
  }
  // Without a widget the object does the limiting: 150 in a range of 0 to 100 is kept as 100.
  position_ = pinned(v, min_, max_);
}

void QwiRangeBase::set_minimum(int32_t v) {
  if (widget_) {
    gui_->set_state(widget_, qwi_state::range_min, v);
    return;
  }
  min_ = v;
  // A raised minimum takes the value along: with the value at 5 in 0 to 100, a minimum of 20 makes
  // it 20.
  if (position_ < min_) position_ = pinned(min_, min_, max_);
}

void QwiRangeBase::set_maximum(int32_t v) {
  if (widget_) {
    gui_->set_state(widget_, qwi_state::range_max, v);
    return;
  }
  max_ = v;
  // The mirror case: with the value at 80, a maximum of 50 brings it down to 50.
  if (position_ > max_) position_ = pinned(max_, min_, max_);
}

// On success n holds how many integers were given, and 0 is a valid answer that callers treat as a
// case of its own. After an error out may be partly filled, so callers return the code before
// using it.
int QwiRangeBase::read_ints(const uint8_t* value, int32_t* out, uint32_t most, uint32_t* n) {
  *n = 0;
  if (sub_type(value) != ty::nested) return get_n_integers(value, out, most, n);
  if (sub_rank4(value) > 2 * 4) return qerr::rank;  // the rank is kept times 4
  const uint64_t count = sub_count(value);
  // The count is checked before the loop because out has room for just `most` integers.
  if (count > most) return qerr::length;
  for (uint64_t i = 0; i < count; ++i)
    if (get_one_integer(sub_item(value, i), out + i) != 0) return qerr::domain;
  *n = static_cast<uint32_t>(count);
  return 0;
}

// --- Progress ------------------------------------------------------------------------------

QwiProgressBar::QwiProgressBar(apl_task* task, const std::string& name, QwiObj* parent)
    : QwiRangeBase(task, parent) {
  name_ = name;
  fontless_ = true;
  make_widget(qwi_widget_kind::progress);
}

void QwiProgressBar::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {value_id, style_id, range_id, increment_id, stepit_id}) props[id] = true;
}

// The sum is made in 64 bits so that a large step cannot overflow. Without a widget the range then
// limits it: 95 plus 10 becomes 105 and is kept as 100.
void QwiProgressBar::step_by(int32_t n) { set_position(within32(int64_t(position()) + n)); }

int QwiProgressBar::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case value_id:
      // The order is value, maximum, step, minimum, the same as SetProperty takes; a new bar
      // without a widget reads 0 100 10 0.
      return deliver(result, space, ints_image({position(), maximum(), get(qwi_state::range_step, step_), minimum()}, {4}));
    case style_id: return deliver(result, space, ints_image({get(qwi_state::range_style, style_)}, {}));
    case range_id: return deliver(result, space, ints_image({minimum(), maximum()}, {2}));
    case increment_id: return deliver(result, space, ints_image({get(qwi_state::range_step, step_)}, {}));
    // Reading this property acts: it moves the bar by the current step and answers with an empty 0
    // by 0 matrix.
    case stepit_id:
      step_by(get(qwi_state::range_step, step_));
      return deliver(result, space, ints_image({}, {0, 0}));
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiProgressBar::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v[4] = {0, 0, 0, 0};
  uint32_t n = 0;
  switch (id) {
    case value_id:
      // One to four integers set that many of value, maximum, step and minimum. The ones left out
      // keep their numbers, and an empty list changes nothing.
      if (const int rc = read_ints(value, v, 4, &n)) return rc;
      if (n > 0) set_position(v[0]);
      if (n > 1) set_maximum(v[1]);
      if (n > 2) put(qwi_state::range_step, v[2], &step_);
      if (n > 3) set_minimum(v[3]);
      return 0;
    case style_id:
      if (get_one_integer(value, v) != 0) return qerr::domain;
      // Other bits are dropped, so a style of 7 is kept as 3.
      put(qwi_state::range_style, v[0] & (first_style_bit | second_style_bit), &style_);
      return 0;
    case range_id:
      if (const int rc = read_ints(value, v, 2, &n)) return rc;
      if (n == 0) {
        v[0] = default_minimum;
        v[1] = default_maximum;
      } else if (n == 1) {
        // A single number is the end of the range away from zero: 50 gives 0 to 50, and ¯20 gives
        // ¯20 to 0. The maximum must be worked out first, since the next line overwrites v[0].
        v[1] = v[0] > 0 ? v[0] : 0;
        v[0] = v[0] > 0 ? 0 : v[0];
      }
      set_minimum(v[0]);
      set_maximum(v[1]);
      return 0;
    case increment_id:
      if (get_one_integer(value, v) != 0) return qerr::domain;
      put(qwi_state::range_step, v[0], &step_);
      return 0;
    // Setting it moves by the number given and leaves the stored step alone; a negative number
    // moves back.
    case stepit_id:
      if (get_one_integer(value, v) != 0) return qerr::domain;
      step_by(v[0]);
      return 0;
    case colour_id: {
      // Read for its errors; the bar keeps the colours of the system.
      int32_t fore = 0, back = 0;
      return get_colour_values(value, &fore, &back);
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Spinner -------------------------------------------------------------------------------

QwiSpinner::QwiSpinner(apl_task* task, const std::string& name, QwiObj* parent) : QwiRangeBase(task, parent) {
  name_ = name;
  fontless_ = true;
  make_widget(qwi_widget_kind::spinner);
}

void QwiSpinner::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {value_id, style_id, range_id, increment_id, wrap_id}) props[id] = true;
  events[on_change] = true;
}

void QwiSpinner::UpDownClick() { CheckUserEvent(on_change); }

int QwiSpinner::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case value_id: return deliver(result, space, ints_image({position()}, {}));
    case style_id:
      // The flag is kept the other way round from the property: a stored 0 reads as 1.
      return deliver(result, space, ints_image({get(qwi_state::range_style, style_flag_) == 0 ? 1 : 0}, {}));
    case range_id: return deliver(result, space, ints_image({minimum(), maximum()}, {2}));
    case increment_id: return deliver(result, space, ints_image({get(qwi_state::range_step, increment_)}, {}));
    case wrap_id: return deliver(result, space, ints_image({get(qwi_state::range_wrap, wrap_)}, {}));
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiSpinner::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v[2] = {0, 0};
  uint32_t n = 0;
  switch (id) {
    case value_id:
      if (get_one_integer(value, v) != 0) return qerr::domain;
      set_position(v[0]);
      return 0;
    case style_id:
      if (get_one_boolean(value, v) != 0) return qerr::domain;
      // Turns the boolean round again, so that what was set is what GetProperty reads.
      put(qwi_state::range_style, v[0] != 0 ? 0 : 1, &style_flag_);
      return 0;
    case range_id:
      if (const int rc = read_ints(value, v, 2, &n)) return rc;
      // A Spinner takes both limits or none; one number alone is refused, where Progress would
      // complete the range with 0.
      if (n == 1) return qerr::domain;
      if (n == 0) {
        v[0] = default_minimum;
        v[1] = default_maximum;
      }
      set_minimum(v[0]);
      set_maximum(v[1]);
      return 0;
    case increment_id:
      if (get_one_integer(value, v) != 0) return qerr::domain;
      put(qwi_state::range_step, v[0], &increment_);
      return 0;
    case wrap_id:
      if (get_one_boolean(value, v) != 0) return qerr::domain;
      put(qwi_state::range_wrap, v[0], &wrap_);
      return 0;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Scroll --------------------------------------------------------------------------------

QwiScrollBar::QwiScrollBar(apl_task* task, const std::string& name, QwiObj* parent) : QwiRangeBase(task, parent) {
  name_ = name;
  fontless_ = true;
  make_widget(qwi_widget_kind::scroll);
  // Starts out horizontal. As style_ is still ¯1, a later change of place or size may turn the
  // bar.
  orient(false);
}

void QwiScrollBar::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {value_id, style_id}) props[id] = true;
  events[on_change] = true;
}

void QwiScrollBar::OnChangeHandler() { CheckUserEvent(on_change); }

void QwiScrollBar::orient(bool upright) { put(qwi_state::range_vertical, upright ? 1 : 0, &vertical_); }

int QwiScrollBar::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case value_id:
      // The fifth number is a constant 0; SetProperty accepts a fifth number but makes no use of
      // it.
      return deliver(result, space,
                     ints_image({position(), maximum(), get(qwi_state::range_page_step, page_step_), minimum(), 0}, {5}));
    // The automatic style, kept as ¯1, reads as 0.
    case style_id: return deliver(result, space, ints_image({style_ < 0 ? 0 : style_}, {}));
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiScrollBar::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v[5] = {0, 0, 0, 0, 0};
  uint32_t n = 0;
  switch (id) {
    case value_id:
      if (const int rc = read_ints(value, v, 5, &n)) return rc;
      if (n >= 4) {
        // Minimum, maximum and position at once, as the bar's own SetParams.
        set_minimum(v[3]);
        set_maximum(v[1]);
        // The position follows the limits so that it is held to the new range: 150 200 10 100
        // gives 150 within 100 to 200, while the old maximum of 100 would have cut it to 100.
        set_position(v[0]);
        put(qwi_state::range_page_step, v[2], &page_step_);
        return 0;
      }
      if (n > 0) set_position(v[0]);
      if (n > 1) set_maximum(v[1]);
      if (n > 2) put(qwi_state::range_page_step, v[2], &page_step_);
      return 0;
    case style_id:
      if (get_one_integer(value, v) != 0) return qerr::domain;
      style_ = v[0];
      // Style 0 gives an upright bar and 1 a horizontal one. A negative style makes the bar
      // automatic again, so the next change of place or size decides.
      orient((style_ & horizontal_bit) == 0);
      return 0;
    case where_id:
    case size_id:
    case extent_id: {
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      pull_geometry();
      // A style chosen by the user is not overruled here. In automatic mode a square bar counts as
      // horizontal, since height must exceed width.
      if (style_ < 0) orient(height > width);
      return 0;
    }
    // Accepted without looking at the value, so even a malformed colour gives no error, unlike in
    // Progress.
    case colour_id: return 0;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- The makers ----------------------------------------------------------------------------

namespace {

// The makers share one signature because they go into one table; the last argument is not needed
// here.
QwiObj* make_progress(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiProgressBar(task, name, parent);
}
QwiObj* make_spinner(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiSpinner(task, name, parent);
}
QwiObj* make_scroll(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiScrollBar(task, name, parent);
}

}  // namespace

// Has to run before the System object can make these three classes through its table.
void install_range_controls() {
  QwiSystem::makers[qcls::progress] = make_progress;
  QwiSystem::makers[qcls::spinner] = make_spinner;
  QwiSystem::makers[qcls::scroll] = make_scroll;
}

}  // namespace kova
