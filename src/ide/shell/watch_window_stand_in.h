// STAND-IN for the watch window (a window of the debugger's family, not
// built yet): the width of its text view and of an "m" in the view's font,
// which the shell needs to give the task a print width while the task's
// output goes there.
#pragma once

#include "ide/shell/shell_window_stand_in.h"

class TAPLWatchWindow : public TAPLShellWindow {
 public:
  TAPLWatchWindow(int viewWidth, int mWidth) : mViewWidth(viewWidth), mMWidth(mWidth) {
    mWindowKind = window_kind::watch;
  }
  int ViewWidth() const { return mViewWidth; }
  int MWidth() const { return mMWidth; }

 private:
  int mViewWidth;
  int mMWidth;
};
