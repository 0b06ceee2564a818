// The drawing surface of a control. Only what the controls need so far: the canvas knows
// the control it draws on.
#pragma once

#include "widgets/core/component.h"

class TControl;

class TCanvas : public TPersistent {
 public:
  explicit TCanvas(TControl* control) : mControl(control) {}
  TCanvas(TCanvas const&) = delete;
  TCanvas& operator=(TCanvas const&) = delete;
  TControl* GetControl() const { return mControl; }

 private:
  TControl* mControl;
};

// The Canvas property: owns the canvas made for its control.
class PropertyCanvas : public SimpleProperty {
 public:
  explicit PropertyCanvas(TControl* control) : mCanvas(new TCanvas(control)) {}
  ~PropertyCanvas() override { delete mCanvas; }
  operator TCanvas*() const { return mCanvas; }
  TCanvas* operator->() const { return mCanvas; }

 private:
  TCanvas* mCanvas;
};
