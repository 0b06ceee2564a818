// Two small ⎕WI classes without a windowed control of their own: Splitter, a bar the user
// drags to resize the control aligned next to it, and ToolButton, a tool-bar button with a
// picture (glyph) and a caption that can stay down and work in groups. Their settings are
// the widgets', reached through the interfaces below, so both need widgets.
#pragma once

#include <cstdint>

#include "wi/controls/qwi_controls.h"

namespace kova {

enum class qwi_splitter_setting : int32_t {
  min_size,  // pixels left to the control it resizes
  flag,      // the style flag the bar keeps, 0 or 1
  colour,    // the bar's colour
};

class qwi_splitter_backend {
 public:
  virtual ~qwi_splitter_backend() = default;
  virtual int32_t setting(qwi_widget* w, qwi_splitter_setting which) = 0;
  virtual void set_setting(qwi_widget* w, qwi_splitter_setting which, int32_t value) = 0;
};

enum class qwi_tool_button_setting : int32_t {
  down,          // 0 or 1
  group,         // the group number, 0 none
  layout,        // 0 glyph left of the caption, 1 right, 2 above, 3 below
  flat,          // 0 or 1
  allow_all_up,  // 0 or 1
  transparent,   // 0 or 1
  glyph_count,   // the images in the glyph strip, 1 to 4
  font_colour,   // the caption's colour
};

class qwi_tool_button_backend {
 public:
  virtual ~qwi_tool_button_backend() = default;
  virtual int32_t setting(qwi_widget* w, qwi_tool_button_setting which) = 0;
  virtual void set_setting(qwi_widget* w, qwi_tool_button_setting which, int32_t value) = 0;
  // A pixel matrix drawn into the glyph: 0 or the matrix's reading error.
  virtual int set_glyph(qwi_widget* w, const uint8_t* value) = 0;
  // The glyph's pixels as an integer matrix at `result`: 0, 4 or 68.
  virtual int glyph(qwi_widget* w, uint8_t* result, uint32_t space) = 0;
};

class QwiSplitter final : public QwiVisbase {
 public:
  QwiSplitter(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The user finished dragging the bar: onChange.
  void OnChangeHandler();

 private:
  // Pixels per unit along the bar's drag.
  double factor() const;
  qwi_splitter_backend* bars_ = nullptr;
};

class QwiToolButton final : public QwiVisbase {
 public:
  QwiToolButton(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

 private:
  int32_t setting(qwi_tool_button_setting which) const { return buttons_->setting(widget_, which); }
  void set(qwi_tool_button_setting which, int32_t v) { buttons_->set_setting(widget_, which, v); }
  qwi_tool_button_backend* buttons_ = nullptr;
};

// Enters Splitter and ToolButton in the System object's table of makers.
void install_splitter_controls();

}  // namespace kova
