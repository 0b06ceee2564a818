// The List and Edit objects of ⎕WI. A List shows text items with single or
// multiple selection; its items go between APL (a character matrix, or a
// vector split at carriage returns) and the widget's string list, every
// character translated between the internal set and the display font, and
// its selections are 1-based indices. An Edit is a text field or area whose
// compact style integer sets the text control's switches. Without a widget
// the objects keep their values themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

class QwiListBox final : public QwiVisctrl {
 public:
  QwiListBox(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The user changed the selection.
  void OnChangeHandler();

 private:
  int32_t count();
  bool selected(int32_t i);
  void select(int32_t i, bool on);
  int32_t state(qwi_state which, int32_t kept);
  void set_state(qwi_state which, int32_t value, int32_t* kept);
  int get_list(uint8_t* result, uint32_t space);
  int set_list(const uint8_t* value);
  int get_value(uint8_t* result, uint32_t space);
  int set_value(const uint8_t* value);
  int32_t get_style();
  void set_style(int32_t v);

  // Without a widget: the items (display font), the selection and the switches.
  std::vector<std::string> items_;
  std::vector<uint8_t> selected_;
  int32_t single_ = -1;
  int32_t multi_ = 0, whole_rows_ = 0, bars_ = 2, hide_bars_ = 1, border_ = 1, top_ = 0;
};

class QwiEdit final : public QwiVisctrl {
 public:
  QwiEdit(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The text changed: onChange when the control's modified flag is set,
  // which is then cleared.
  void EditChangeHandler();
  // The text reached its most characters.
  void OnLimitHandler();

 private:
  int32_t state(qwi_state which, int32_t kept);
  void set_state(qwi_state which, int32_t value, int32_t* kept);
  int32_t get_style();
  void set_style(int32_t v);

  // Without a widget: the text (display font), the selection and the switches.
  std::string text_;
  int32_t sel_start_ = 0, sel_length_ = 0;
  int32_t alignment_ = -2, word_wrap_ = 0, want_returns_ = 0, want_tabs_ = 0, bars_ = 0, hide_bars_ = 1;
  int32_t hide_selection_ = 0, read_only_ = 0, max_length_ = 0, border_ = 0, modified_ = 0;
};

// Enters the List and Edit classes in the System object's table of makers.
void install_list_controls();

}  // namespace kova
