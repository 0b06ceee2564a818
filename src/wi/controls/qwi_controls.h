// The window and the simplest controls of ⎕WI: Form (Window, Dialog,
// Document), Button, Check, Option (Radio) and Label (Static). Their
// values live in the objects, and in the widgets behind them when a widget
// backend is installed (qwi_gui_backend.h): then the widgets' own values
// are read back.
#pragma once

#include <string>

#include "wi/controls/qwi_gui_backend.h"
#include "wi/core/qwi.h"

namespace kova {

namespace qwi {
// Up to `most` numbers, given as a simple numeric vector or as a nested
// vector of numeric scalars (as ⎕WI sends the numbers after a name); more
// than `most`: LENGTH ERROR; characters or other items: DOMAIN ERROR.
int read_number_list(const uint8_t* value, double* f, uint32_t most, uint32_t* n);
}  // namespace qwi

// The visible objects' common part: caption and visibility.
class QwiVisbase : public QwiObj {
 public:
  QwiVisbase(apl_task* task, QwiObj* parent);
  ~QwiVisbase() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  const std::string& caption() const { return caption_; }  // display font
  bool enabled() const { return enabled_; }
  // The place and size in pixels (a window's client size).
  int32_t top = 0, left = 0, height = 0, width = 0;

  // Drag and drop: a drag from `source` is accepted over this object when
  // a source format of it equals a target format of this one; then the
  // source's full name becomes the drag source.
  bool OnDragOverHandler(QwiObj* source);
  void OnEndDragHandler(QwiObj* target);
  void OnDragDropHandler(QwiObj* source);
  // Whether two format values (a text, or a nested vector of texts) share a format.
  static bool formats_meet(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target);
  // The mouse handlers' points are the object's own: into its window's,
  // by the places of the objects between.
  void ConvertToWindowCoordinates(int* x, int* y) override;

  // The widget behind the object (null without a backend) and its backend.
  qwi_widget* widget() const { return widget_; }
  qwi_gui_backend* gui() const { return gui_; }
  // The backend tells the object that its widget went by itself.
  void widget_gone() { widget_ = nullptr; }
  bool autodraw() const override { return autodraw_; }
  void OpenYourself() override;
  void CloseYourself(bool really) override;
  void HookStandardCallbacks() override;
  // The object was shown or hidden: onShow (onHide) for it; a window's go
  // to its children too.
  virtual void OnShowHandler();
  virtual void OnHideHandler();

 protected:
  // Hooks the widget's taking and leaving the focus when `event` is onFocus
  // or onUnFocus; false for any other event.
  bool hook_focus_event(int32_t event);
  // Makes the object's widget when a backend is installed, inside the
  // nearest widget at or above the parent.
  void make_widget(qwi_widget_kind kind);
  // The place and size to the widget, and back from it.
  void push_geometry();
  void pull_geometry();
  void push_font();
  void push_colours(int32_t fore, int32_t back);
  qwi_widget* widget_ = nullptr;
  qwi_gui_backend* gui_ = nullptr;
  void ValidAtThisLevel(bool* props, bool* events);
  // Sets a height and width in pixels, with the adjustments of aquaadjust.
  void set_size_pixels(int32_t h, int32_t w);
  int hide_or_show(bool show, bool by_property);
  bool enabled_ = true;
  int32_t pointer_ = 0;
  int32_t align_ = 0;
  bool anchors_[4] = {true, true, false, false};
  int32_t min_size_[2] = {0, 0}, max_size_[2] = {0, 0};
  bool autodraw_ = true;
  std::string tooltip_;
  std::vector<uint8_t> source_formats_, target_formats_;
  std::string drag_source_, drop_target_;
  // The font "font" reads and sets: its name (display font), its size in
  // points and its height in pixels (one to one without a screen), style bits.
  std::string font_name_ = "KOVA Mac Unicode";
  int32_t font_points_ = 12, font_height_ = 12, font_style_ = 0;
  // A class whose widget has no font: "font" is a DOMAIN ERROR both ways.
  bool fontless_ = false;
  int get_font(uint8_t* result, uint32_t space);
  int set_font(const uint8_t* value);
  // The most a caption takes (LENGTH ERROR beyond); 0 for no limit.
  size_t caption_max_ = 255;
  std::string caption_;
};

// The visible objects that wrap a control that takes the keyboard: tab
// order, tab stop, the focus, the key and focus events, and a handle.
class QwiVisctrl : public QwiVisbase {
 public:
  QwiVisctrl(apl_task* task, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void HookCallback(int32_t event) override;
  void HookStandardCallbacks() override;
  int32_t handle() const { return handle_; }

 protected:
  void ValidAtThisLevel(bool* props, bool* events);

 private:
  // Kept by the object while it has no widget.
  int32_t tab_order_ = 0;
  bool tab_stop_ = false;
  int32_t handle_;
};

class QwiWindow final : public QwiVisbase {
 public:
  QwiWindow(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id = qwi::qcls::form);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void CloseYourself(bool really) override;
  void OpenYourself() override;
  void DeleteYourself() override;
  // onFocus and onUnFocus follow the form's activation.
  void HookCallback(int32_t event) override;
  // Makes the window modal (the others of the task disabled), and ends it.
  void GoModal();
  void StopModal();
  // The close box: closes the window unless it has an onClose handler,
  // which is queued instead.
  void OnCloseHandler();
  // The form was shown or hidden: onShow (onHide) for the window, then for
  // each of its direct children in child order.
  void OnShowHandler() override;
  void OnHideHandler() override;
  // The form moved or was resized by the user (pixels).
  void OnMoveHandler(int32_t top, int32_t left);
  void OnResizeHandler(int32_t height, int32_t width);
  // A Document's text changed (the text control's modified flag was set).
  void EditChangeHandler();
  // A zoom is refused: the window keeps its size.
  bool OnZoomHandler() { return false; }
  int32_t window_state() const { return state_; }

 private:
  // The numbers "handle" and "winptr" answer (see next_object_handle).
  int32_t handle_, port_;
  // A Document's text and its selection (start, length) when it has no widget.
  int document_property(int32_t id, uint8_t* result, uint32_t space);
  int set_document_property(int32_t id, const uint8_t* value);
  bool document_ = false;
  std::string text_;
  int32_t sel_start_ = 0, sel_length_ = 0;
  int32_t border_ = 2;  // the form's border style: sizeable, as a new form's
  bool close_box_ = true;
  bool zoom_box_ = true;
  int32_t state_ = 0;  // 0 normal, 1 minimised, 2 maximised
  QwiWindow* modal_below_ = nullptr;  // the window modal before this one
  bool disabled_by_modal_ = false;
};

class QwiButton final : public QwiVisctrl {
 public:
  QwiButton(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  int32_t group() const { return group_; }
  bool checked() const;
  // The colours the control draws in: its caption's and (not for a
  // Button) its own.
  int32_t caption_colour = 0, control_colour = 0xFFFFFF;

 private:
  int32_t kind_;
  bool default_ = false, cancel_ = false;
  bool checked_ = false;
  int32_t group_ = 0;
};

class QwiLabel final : public QwiVisbase {
 public:
  QwiLabel(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  int32_t caption_colour = 0, control_colour = 0xFFFFFF;

 private:
  bool wrap_ = false, size_to_text_ = true, transparent_ = false, border_ = false;
  void push_style();
};

namespace qwi {
// A number that names one visible object for its life (see the definition).
int32_t next_object_handle();
}  // namespace qwi

// Enters the classes in the System object's table of makers.
void install_window_controls();

}  // namespace kova
