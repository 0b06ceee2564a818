// Shared helpers of the platform-layer tests: the offscreen QApplication main and a few
// small panes that record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/pane.h"
#include "platform/port.h"
#include "platform/view.h"
#include "platform/window.h"
#include "platform_inputs.h"

// The offscreen QApplication main of every test binary on the platform layer. Weak, so that
// the files of a folder share one test binary and one main; a file with a main of its own
// says so with KOVA_TEST_OWN_MAIN before its includes.
#ifndef KOVA_TEST_OWN_MAIN
__attribute__((weak)) int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
#endif

using platform_inputs::PaneInfo;

// A pane that fills its frame with one colour when drawn.
class FillPane : public LPane {
 public:
  FillPane(const SPaneInfo& info, QColor colour) : LPane(info), mColour(colour) {}
  void DrawSelf() override {
    Rect frame;
    CalcLocalFrameRect(frame);
    LPort::GetCurrent()->FillRect(frame, mColour);
  }

 private:
  QColor mColour;
};

// A window at a known place, shown and selected.
inline LWindow* MakeShownWindow(int left = 100, int top = 80, int width = 300, int height = 200,
                                LCommander* super = nullptr) {
  auto* w = new LWindow(MakeRect(left, top, left + width, top + height), "Test",
                        windAttr_CloseBox | windAttr_SizeBox | windAttr_Enabled |
                            windAttr_Targetable,
                        super);
  w->Show();
  w->Select();
  return w;
}

inline Point GlobalOf(const LWindow* w, int h, int v) {
  SPoint32 o = w->GetContentOrigin();
  return Point{int16_t(o.v + v), int16_t(o.h + h)};
}
