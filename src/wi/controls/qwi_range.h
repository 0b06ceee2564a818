// The ⎕WI objects that show or pick a number in a range: Progress (a
// progress bar), Spinner (a pair of up and down arrows) and Scroll (a free
// scroll bar). Each keeps its numbers itself while it has no widget, kept
// within the range as the widgets keep them; with a widget the widget's
// own numbers are the ones read, since the user moves them.
#pragma once

#include <cstdint>

#include "wi/controls/qwi_controls.h"

namespace kova {

// What the three share: the value, minimum and maximum, read from and put
// to the widget when there is one.
class QwiRangeBase : public QwiVisctrl {
 public:
  QwiRangeBase(apl_task* task, QwiObj* parent) : QwiVisctrl(task, parent) {}
  int32_t position() const { return get(qwi_state::range_position, position_); }
  int32_t minimum() const { return get(qwi_state::range_min, min_); }
  int32_t maximum() const { return get(qwi_state::range_max, max_); }

 protected:
  int32_t get(qwi_state which, int32_t own) const;
  void put(qwi_state which, int32_t v, int32_t* own);
  // As the widgets do: the value is pinned to the range; a new minimum or
  // maximum pulls the value in with it.
  void set_position(int32_t v);
  void set_minimum(int32_t v);
  void set_maximum(int32_t v);
  // Reads up to `most` integers, given as a numeric array or as a nested
  // vector of numeric scalars.
  static int read_ints(const uint8_t* value, int32_t* out, uint32_t most, uint32_t* n);
  int32_t position_ = 0, min_ = 0, max_ = 100;
};

class QwiProgressBar final : public QwiRangeBase {
 public:
  QwiProgressBar(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

 private:
  void step_by(int32_t n);
  int32_t step_ = 10;
  int32_t style_ = 0;  // bit 1 the first style flag, bit 2 the second
};

class QwiSpinner final : public QwiRangeBase {
 public:
  QwiSpinner(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // An arrow was clicked (before the new value is set): onChange.
  void UpDownClick();

 private:
  int32_t increment_ = 1;
  int32_t wrap_ = 0;
  int32_t style_flag_ = 0;
};

class QwiScrollBar final : public QwiRangeBase {
 public:
  QwiScrollBar(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The bar moved by a click in an arrow or page area, or a drag ended: onChange.
  void OnChangeHandler();
  bool vertical() const { return get(qwi_state::range_vertical, vertical_) != 0; }

 private:
  void orient(bool upright);
  int32_t style_ = -1;  // -1 automatic: upright when higher than wide
  int32_t page_step_ = 1;
  int32_t arrow_step_ = 1;
  int32_t page_size_ = 1;
  int32_t vertical_ = 0;
};

// Enters Progress, Spinner and Scroll in the System object's table of makers.
void install_range_controls();

}  // namespace kova
