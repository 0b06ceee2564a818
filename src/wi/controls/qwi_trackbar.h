// The Trackbar object of ⎕WI: a slider with which the user picks a whole number from a
// range. The program sets its value, range, page and line sizes, tick settings and a
// selection range; several of those only the widget's slider keeps (it draws the value,
// range and page size alone) and they read back as set. The settings are the widget's,
// reached through the interface below, so a Trackbar needs widgets.
#pragma once

#include <cstdint>

#include "wi/controls/qwi_controls.h"

namespace kova {

// The slider's settings that are one number each.
enum class qwi_trackbar_setting : int32_t {
  position,         // the value, kept within the range by the slider
  min,
  max,
  frequency,        // the tick interval: the slider reads max ÷ 10 whatever was set
  tick_style,       // 0 none, 1 automatic, 2 manual: the slider reads 1 whatever was set
  page_size,
  line_size,
  orientation,      // 1 horizontal, 0 vertical
  tick_side,        // 0 bottom or right, 1 top or left, 2 both
  selection_start,
  selection_end,
  slider_flag,      // the slider has a length of its own, 0 or 1
  slider_length,    // pixels
};

class qwi_trackbar_backend {
 public:
  virtual ~qwi_trackbar_backend() = default;
  virtual int32_t setting(qwi_widget* w, qwi_trackbar_setting which) = 0;
  virtual void set_setting(qwi_widget* w, qwi_trackbar_setting which, int32_t value) = 0;
  // A tick mark at that value (the slider keeps none of its own).
  virtual void set_tick(qwi_widget* w, int32_t position) = 0;
};

class QwiTrackBar final : public QwiVisctrl {
 public:
  static constexpr int32_t most_ticks = 50;
  QwiTrackBar(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The user moved the slider: onChange.
  void OnChangeHandler();

 private:
  int32_t setting(qwi_trackbar_setting which) const { return bars_->setting(widget_, which); }
  void set(qwi_trackbar_setting which, int32_t v) { bars_->set_setting(widget_, which, v); }
  int style() const;
  void set_style(int32_t bits);

  qwi_trackbar_backend* bars_ = nullptr;
  int32_t ticks[most_ticks] = {};
  int32_t tickCount = 0;
};

// Enters Trackbar in the System object's table of makers.
void install_trackbar_controls();

}  // namespace kova
