// Shared helpers of the windowed widget tests: a focusable control that is its own pane, a
// panel that is a nested tab group and aligner, and a window that is both for its
// controls. Each test binary brings the offscreen main of the platform tests.
#pragma once

#include "../platform/platform_test_support.h"
#include "platform/control_pane.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/win_control.h"

// A focusable control: a control pane that is a commander.
class TestControl : public LControlPane, public LCommander, public TWinControl {
 public:
  TestControl(LView* super, int left, int top, int width, int height, TComponent* owner = nullptr)
      : LControlPane(PaneInfo(0, left, top, width, height, super), SControlInfo{}),
        LCommander(),
        TWinControl(static_cast<LControlPane*>(this), owner) {
    TabStop = true;
  }
};

// A panel: a view holding controls, itself a member of its container's tab order (not a
// commander, so Tab passes into it).
class TestPanel : public LView, public TWinControl, public CTabGroup, public CAligner {
 public:
  TestPanel(LView* super, int left, int top, int width, int height, TComponent* owner = nullptr)
      : LView(PaneInfo(0, left, top, width, height, super), SViewInfo{SDimension32{width, height}, {}}),
        TWinControl(static_cast<LView*>(this), owner),
        CTabGroup(this),
        CAligner(this) {
    TabStop = true;
  }
};

// A window that lays out and tabs through its controls.
class TestWindow : public LWindow, public CTabGroup, public CAligner {
 public:
  TestWindow(int width, int height)
      : LWindow(MakeRect(100, 80, 100 + width, 80 + height), "Test",
                windAttr_CloseBox | windAttr_Enabled | windAttr_Targetable, nullptr),
        CTabGroup(this),
        CAligner(this) {}
};

inline TestWindow* MakeTestWindow(int width = 300, int height = 200) {
  auto* w = new TestWindow(width, height);
  w->Show();
  w->Select();
  return w;
}

// A Tab (or Shift-Tab) key event with extra modifiers.
inline EventRecord TabKey(uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = (uint32_t(vkey_Tab) << 8) | char_Tab;
  e.modifiers = modifiers;
  return e;
}
