// The Chart and Series window objects: a chart control in an APL program's window, and
// its data series as children of it. The Chart keeps nothing of its own: every property
// reads or writes a field of its chart control, every method calls the control. Both
// live on the widgets' side with the control; `install_chart_objects` enters them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

class VChart;

class QwiChart final : public QwiVisctrl {
 public:
  QwiChart(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

  // The chart control (the object's widget's control); null once it has gone with its
  // window.
  VChart* chart() const;
  // The control is painted again, unless painting is suspended.
  void Refresh();

 private:
  // A property or method of the chart's own: `handled` false sends it to the base.
  int get_own(int32_t id, uint8_t* result, uint32_t space, bool* handled);
  int set_own(int32_t id, const uint8_t* value, bool* handled);
  int picture_words(uint8_t* result, uint32_t space);
  int bitmap_pixels(uint8_t* result, uint32_t space);
  int save(const uint8_t* value);
  int convert(int32_t id, const uint8_t* value);

  VChart* chart_ = nullptr;  // owned by the widget; see chart()
};

// The numbers after a property's name come as a nested vector of numeric scalars: the
// simple vector they stand for (kept in `keep`); any other value as it is.
const uint8_t* simple_numbers(const uint8_t* value, std::vector<uint8_t>& keep);

// A list of numbers into a new owned (malloc'd) array: a scalar, a vector or a
// one-row matrix; RANK ERROR for other shapes, DOMAIN ERROR for characters and
// nested values.
int read_value_list(const uint8_t* value, double** list, int* count);
// The same into a property's owned array `field` of `count` numbers, which it
// replaces; and such an array as a property's value (empty when there is none).
int set_value_list(double** field, int* count, const uint8_t* value);
int get_value_list(const double* list, int count, uint8_t* result, uint32_t space);

// Enters Chart and Series in the System object's table of makers, the chart control as
// the Chart's widget, and the Chart's axes as the Draw method's chart scale.
void install_chart_objects();

}  // namespace kova
