// STAND-IN for the watch window (a window of the debugger's family, not
// built yet): the width of its text view and of an "m" in the view's font,
// which the shell needs to give the task a print width while the task's
// output goes there.
#pragma once

#include "ide/shell/dev_window.h"

class TAPLWatchWindow : public TAPLShellWindow {
 public:
  TAPLWatchWindow(int viewWidth, int mWidth) : TAPLShellWindow(nullptr), mViewWidth(viewWidth), mMWidth(mWidth) {
    mWindowKind = int32_t(WindowKind::Watch);
  }
  int ViewWidth() const { return mViewWidth; }
  int MWidth() const { return mMWidth; }

 private:
  int mViewWidth;
  int mMWidth;
};
