// The keymap editor's clear dialog: which shift positions to empty on every key at once.
// Four check boxes name the positions (Shift, plain, Option+Shift, Option); a fifth,
// "clear all", checks and disables the four while it is checked and gives them back the
// states they had when it is unchecked again. OK is enabled exactly while at least one
// position is checked. The editor reads the boxes after the modal run.
#pragma once

#include <cstdint>

#include "ide/shell/std_dialog.h"

class TCheckBox;

class TAPLKeymapClearDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1027;

  explicit TAPLKeymapClearDialog(TComponent* owner);

  TCheckBox* CheckBoxClearAll = nullptr;     // pane 5004
  TCheckBox* CheckBoxShift = nullptr;        // pane 5005
  TCheckBox* CheckBoxPlain = nullptr;        // pane 5006
  TCheckBox* CheckBoxOptionShift = nullptr;  // pane 5007
  TCheckBox* CheckBoxOption = nullptr;       // pane 5008
  LPane* Pane5009 = nullptr;

  // The states of the four position boxes while clear-all holds them checked.
  uint8_t mSavedPlain = 0;
  uint8_t mSavedShift = 0;
  uint8_t mSavedOption = 0;
  uint8_t mSavedOptionShift = 0;

  // Clear-all unchecked: the four boxes enabled with their saved states; checked: their
  // states saved, each checked and disabled.
  void SetDependentControls();
  // OK enabled exactly when a position box is checked; each position box's click.
  void DoOKEnable(TObject* sender = nullptr);
  void CheckBoxClearAllClick(TObject* sender);

 private:
  void FinishBorlandForm();
};
