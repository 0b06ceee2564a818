// Helpers shared by the text engine's source files.
#pragma once

#include <QRect>
#include <algorithm>

#include "platform/port.h"
#include "platform/quickdraw.h"
#include "widgets/text/text_edit.h"

namespace text_engine {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kTab = 9;

// The port coordinates of an image rectangle of a view whose image lies at imageLocation.
inline QRect PortRectOf(const SRect32& r, SPoint32 imageLocation) {
  int64_t left = int64_t(r.left) + imageLocation.h, top = int64_t(r.top) + imageLocation.v;
  int64_t right = int64_t(r.right) + imageLocation.h, bottom = int64_t(r.bottom) + imageLocation.v;
  auto fit = [](int64_t x) { return int(std::clamp<int64_t>(x, -(1 << 28), 1 << 28)); };
  if (right <= left || bottom <= top) return {};
  return QRect(QPoint(fit(left), fit(top)), QPoint(fit(right) - 1, fit(bottom) - 1));
}

// Makes a port current for measuring when none is (a one-pixel scratch port that lives
// as long as the program).
struct MeasuringPortReady {
  MeasuringPortReady() {
    if (GetQDPort() == nullptr) {
      static LPort* scratch = new LPort(1, 1, 32);
      SetPort(scratch);
    }
  }
};

// The port, its text state and its colour state saved around a measurement or a change
// of the port's drawing attributes.
class MeasureScope {
 public:
  MeasureScope() = default;
  MeasureScope(const MeasureScope&) = delete;
  MeasureScope& operator=(const MeasureScope&) = delete;

 private:
  StGWorldSaver mPort;
  MeasuringPortReady mReady;
  StTextState mText;
  StColorState mColour;
};

}  // namespace text_engine
