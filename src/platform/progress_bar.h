// The progress bar: a bar filled in proportion to its value within its range, or an
// indeterminate one that shows only that work goes on.
#pragma once

#include "platform/control_pane.h"

class LProgressBar : public LControlPane {
 public:
  static constexpr ClassIDT kStandardImplementation = FourCC("ipbr");

  LProgressBar(const SPaneInfo& pane, MessageT valueMessage, int32_t value, int32_t minValue,
               int32_t maxValue, bool indeterminate,
               ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the control data, then the indeterminate flag (uint8).
  explicit LProgressBar(LStream* stream, ClassIDT implementation = kStandardImplementation);

  ClassIDT GetImplementation() const { return mImplementation; }
  bool IsIndeterminate() const { return mIndeterminate; }
  void SetIndeterminate(bool indeterminate);

  void DrawSelf() override;

 private:
  bool mIndeterminate = false;
  ClassIDT mImplementation = kStandardImplementation;
};
