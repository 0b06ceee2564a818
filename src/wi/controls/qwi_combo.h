// The Combo object of ⎕WI (also called PopUp): a pop-up list of items of
// which one is chosen. APL fills the list from text, reads it back as a
// character matrix, and chooses an item by its position from 1. Without
// widgets the object keeps its items itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

class QwiCombo final : public QwiVisctrl {
 public:
  QwiCombo(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiCombo() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void HookCallback(int32_t event) override;
  // The widget has a new value.
  void OnChangeHandler();

 private:
  qwi_combo_backend* combos_ = nullptr;
  // Without a widget: the items (display font) and the chosen one (-1: none).
  std::vector<std::string> items_;
  int32_t index_ = -1;
  std::string text_;
};

// Enters Combo and PopUp in the System object's table of makers.
void install_combo_controls();

}  // namespace kova
