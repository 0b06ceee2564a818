// The progress bar.
#include "platform/progress_bar.h"

#include "platform/control_drawing.h"
#include "platform/stream.h"

// Keeps a control pane's value and range together with a flag for work of unknown length, and
// draws both through the standard control drawing. Setting the flag asks for a redraw, and
// DrawSelf turns the current state into a look each time.
LProgressBar::LProgressBar(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
                           int32_t minValue, int32_t maxValue, bool indeterminate,
                           ClassIDT implementation)
    : LControlPane(pane, SControlInfo{valueMessage, value, minValue, maxValue}),
      mIndeterminate(indeterminate),
      mImplementation(implementation) {}

LProgressBar::LProgressBar(LStream* stream, ClassIDT implementation)
    : LControlPane(stream), mImplementation(implementation) {
  // The base class has already read the control data, so the next byte in the stream is the flag.
  mIndeterminate = stream->ReadUInt8() != 0;
}

void LProgressBar::SetIndeterminate(bool indeterminate) {
  if (indeterminate == mIndeterminate) return;
  mIndeterminate = indeterminate;
  Refresh();
}

void LProgressBar::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  SStdControlLook look;
  look.enabled = IsEnabled();
  // The style shows a bar without a range as busy.
  look.minimum = mIndeterminate ? 0 : mMinValue;
  look.maximum = mIndeterminate ? 0 : mMaxValue;
  look.value = mIndeterminate ? 0 : mValue;
  DrawStandardControl(EStdControl::ProgressBar, frame, look);
}
