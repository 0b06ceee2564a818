// Helpers shared by the text engine's source files.
#pragma once

#include "platform/port.h"
#include "platform/quickdraw.h"

namespace text_engine {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kTab = 9;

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
