// The Series window object: one data series of a Chart, made as its child. It has no
// widget and no events; it makes one series record, hands it to the parent chart's
// control (which owns it from then on) and reads and writes the record's fields.
#pragma once

#include <cstdint>
#include <string>

#include "wi/core/qwi.h"

namespace kova {

class VChartSeries;
class QwiChart;

class QwiSeries final : public QwiObj {
 public:
  QwiSeries(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiSeries() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

  VChartSeries* series = nullptr;

 private:
  int get_own(int32_t id, uint8_t* result, uint32_t space, bool* handled);
  int set_own(int32_t id, const uint8_t* value, bool* handled);
  // The parent Chart, or null under any other parent.
  QwiChart* chart() const;
  // The parent chart paints again (unless it is suspended or the series is not drawn).
  void refresh(bool always);
  bool record_gone() const;
  // The record belongs to a chart's control, else to this object.
  bool owns_record_ = false;
};

// Enters Series in the System object's table of makers.
void install_series_objects();

}  // namespace kova
