// The Trackbar object (see the header).
#include "wi/controls/qwi_trackbar.h"

#include <cmath>

#include "core/frame.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
constexpr int32_t value = 2;
constexpr int32_t selection = 7;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t range = 79;
constexpr int32_t sliderlen = 80;
constexpr int32_t sliderwhere = 81;
constexpr int32_t tickinterval = 82;
constexpr int32_t tickpos = 83;
constexpr int32_t ticks = 84;
constexpr int32_t increment = 85;
}  // namespace pid

namespace sty {
constexpr int32_t vertical = 1;
constexpr int32_t ticks_before = 2;  // top or left
constexpr int32_t ticks_both = 4;
constexpr int32_t no_ticks = 8;
// Reported by style when the two ends of the selection differ; set_style does not look at it, so
// writing 32 selects nothing.
constexpr int32_t has_selection = 32;
}  // namespace sty

constexpr int32_t horizontal = 1;
constexpr int32_t side_after = 0, side_before = 1, side_both = 2;
constexpr int32_t ticks_none = 0, ticks_automatic = 1, ticks_manual = 2;
constexpr int32_t default_max = 100;
constexpr int32_t unchanged = -1;

using S = qwi_trackbar_setting;

// Up to `most` integers, as a numeric array or a nested vector of numeric scalars.
int read_ints(const uint8_t* value, int32_t* out, uint32_t most, uint32_t* n) {
  if (sub_type(value) != ty::nested) return get_n_integers(value, out, most, n);
  // A nested vector is read as doubles first, and one item that is not near a whole number makes
  // the whole value a domain error. The buffer holds most_ticks + 1 = 51 numbers, the largest
  // `most` a caller may pass.
  double f[QwiTrackBar::most_ticks + 1];
  if (const int rc = read_number_list(value, f, most, n)) return rc;
  for (uint32_t i = 0; i < *n; ++i)
    if (!near_integer(f[i], out + i)) return qerr::domain;
  return 0;
}

}  // namespace

QwiTrackBar::QwiTrackBar(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  class_id_ = qcls::trackbar;
  make_widget(qwi_widget_kind::component);
  bars_ = gui_ ? gui_->trackbars() : nullptr;
  // The settings are the widget's: without one there is no Trackbar.
  if (!widget_ || !bars_) throw qerr::nonce;
  set(S::max, default_max);
  set(S::orientation, horizontal);
  set(S::tick_side, side_after);
  set(S::tick_style, ticks_manual);
}

void QwiTrackBar::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {pid::style, pid::value, pid::range, pid::tickinterval, pid::increment, pid::ticks,
                     pid::selection, pid::sliderlen})
    props[id] = true;
  events[ev::change] = true;
}

void QwiTrackBar::OnChangeHandler() { CheckUserEvent(ev::change); }

// The style is not stored but put together from the settings at each call: a vertical slider with
// ticks on both sides and no selection gives 1 | 4 = 5.
int QwiTrackBar::style() const {
  int bits = 0;
  if (setting(S::orientation) == 0) bits |= sty::vertical;
  const int32_t side = setting(S::tick_side);
  if (side == side_before) bits |= sty::ticks_before;
  if (side == side_both) bits |= sty::ticks_both;
  if (setting(S::tick_style) == ticks_none) bits |= sty::no_ticks;
  if (setting(S::selection_start) != setting(S::selection_end)) bits |= sty::has_selection;
  return bits;
}

// Bit 2 wins over bit 4, so 6 puts the ticks on the top or left side alone. Without bit 8 the tick
// style is left as it stands; writing tickinterval or ticks is what sets the other two styles.
void QwiTrackBar::set_style(int32_t bits) {
  set(S::orientation, (bits & sty::vertical) ? 0 : horizontal);
  set(S::tick_side, (bits & sty::ticks_before) ? side_before : (bits & sty::ticks_both) ? side_both : side_after);
  if (bits & sty::no_ticks) set(S::tick_style, ticks_none);
}

int QwiTrackBar::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case pid::value: return deliver(result, space, ints_image({setting(S::position)}, {}));
    case pid::range: return deliver(result, space, ints_image({setting(S::min), setting(S::max)}, {2}));
    case pid::selection: {
      const int32_t a = setting(S::selection_start), b = setting(S::selection_end);
      // Equal ends mean no selection, as in style, and read as an empty vector; writing an empty
      // vector stores 0 and 0, which are equal too.
      if (a == b) return deliver(result, space, ints_image({}, {0}));
      return deliver(result, space, ints_image({a, b}, {2}));
    }
    case pid::style: return deliver(result, space, ints_image({style()}, {}));
    // The frequency counts only under automatic ticks; with manual ticks or none the interval
    // reads 0.
    case pid::tickinterval:
      return deliver(result, space,
                     ints_image({setting(S::tick_style) == ticks_automatic ? setting(S::frequency) : 0}, {}));
    // Read from the object's own copy, because the backend takes tick marks but has no call that
    // gives them back.
    case pid::ticks: return deliver(result, space, ints_image(std::vector<int32_t>(ticks, ticks + tickCount), {uint32_t(tickCount)}));
    case pid::increment: return deliver(result, space, ints_image({setting(S::page_size), setting(S::line_size)}, {2}));
    case pid::sliderlen: {
      if (setting(S::slider_flag) == 0) return deliver(result, space, ints_image({0}, {}));
      double fx = 1, fy = 1;
      GetObjectScale(&fx, &fy, false);
      // A horizontal slider takes the vertical scale and a vertical one the horizontal scale.
      // SetProperty multiplies by the same factor, so the two must change together.
      const double f = setting(S::orientation) == horizontal ? fy : fx;
      return deliver(result, space, floats_image({setting(S::slider_length) / f}, {}));
    }
    case pid::sliderwhere:
    case pid::tickpos: return qerr::domain;
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiTrackBar::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v[most_ticks] = {};
  uint32_t n = 0;
  switch (id) {
    case pid::value:
      if (const int rc = get_one_integer(value, v)) return rc;
      set(S::position, v[0]);
      return 0;
    case pid::range:
      if (const int rc = read_ints(value, v, 2, &n)) return rc;
      // No number restores 0 to 100. One number is the end away from 0: 25 gives 0 to 25, and -5
      // gives -5 to 0.
      if (n == 0) {
        v[0] = 0;
        v[1] = default_max;
      } else if (n == 1) {
        // The upper end has to be worked out first, as the next statement overwrites the number
        // both are taken from.
        v[1] = v[0] < 1 ? 0 : v[0];
        v[0] = v[0] < 1 ? v[0] : 0;
      }
      set(S::min, v[0]);
      set(S::max, v[1]);
      return 0;
    case pid::selection:
      if (const int rc = read_ints(value, v, 2, &n)) return rc;
      // A selection is both ends or nothing; a lone number is refused before either end is
      // changed.
      if (n == 1) return qerr::length;
      set(S::selection_start, n == 0 ? 0 : v[0]);
      set(S::selection_end, n == 0 ? 0 : v[1]);
      return 0;
    case pid::style:
      if (const int rc = get_one_integer(value, v)) return rc;
      set_style(v[0]);
      return 0;
    case pid::tickinterval:
      if (const int rc = get_one_integer(value, v)) return rc;
      // An interval of 0 means manual ticks and keeps the list in ticks; another value turns to
      // automatic ticks and empties that list.
      if (v[0] == 0) {
        set(S::tick_style, ticks_manual);
        return 0;
      }
      set(S::tick_style, ticks_automatic);
      tickCount = 0;
      set(S::frequency, v[0]);
      return 0;
    case pid::ticks:
      if (const int rc = read_ints(value, v, most_ticks, &n)) return rc;
      // read_ints was told to take at most most_ticks, so n fits the array. The numbers go both to
      // the object, for reading back, and to the slider.
      tickCount = int32_t(n);
      for (uint32_t i = 0; i < n; ++i) {
        ticks[i] = v[i];
        bars_->set_tick(widget_, v[i]);
      }
      set(S::tick_style, ticks_manual);
      return 0;
    case pid::increment:
      if (const int rc = read_ints(value, v, 2, &n)) return rc;
      // A -1 keeps the size it stands for: the pair -1 5 sets the line size to 5 and leaves the
      // page size. An empty list changes neither.
      if (n > 0 && v[0] != unchanged) set(S::page_size, v[0]);
      if (n > 1 && v[1] != unchanged) set(S::line_size, v[1]);
      return 0;
    case pid::sliderlen: {
      double f[2] = {0, 0};
      if (const int rc = read_number_list(value, f, 2, &n)) return rc;
      if (n != 1) return qerr::length;
      // Length 0 only clears the flag; the stored length stays but is not reported while the flag
      // is 0.
      if (f[0] == 0) {
        set(S::slider_flag, 0);
        return 0;
      }
      double fx = 1, fy = 1;
      GetObjectScale(&fx, &fy, false);
      set(S::slider_flag, 1);
      set(S::slider_length, int32_t(std::trunc(f[0] * (setting(S::orientation) == horizontal ? fy : fx))));
      return 0;
    }
    case pid::colour: {
      // Read for its errors; the slider keeps the system's colours.
      int32_t fore = 0, back = 0;
      return get_colour_values(value, &fore, &back);
    }
    case pid::sliderwhere:
    case pid::tickpos: return qerr::domain;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

namespace {
QwiObj* make_trackbar(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiTrackBar(task, name, parent);
}
}  // namespace

void install_trackbar_controls() { QwiSystem::makers[qcls::trackbar] = make_trackbar; }

}  // namespace kova
