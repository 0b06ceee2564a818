// The small ⎕WI classes around the desktop's timers and modal dialogs:
// Timer, Bevel, MsgBox, and the standard dialogs ChooseColour, OpenFile,
// SaveFile and ChooseDir. Each keeps its settings itself; the timer ticks,
// the bevel is drawn and the dialogs run through the backends
// (qwi_dialog_backend.h, qwi_gui_backend.h).
#pragma once

#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"
#include "wi/controls/qwi_dialog_backend.h"

namespace kova {

// Raises onTimer at its interval while it is open.
class QwiTimer : public QwiObj {
 public:
  QwiTimer(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiTimer() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // A tick of the timer: onTimer, only while the object is open.
  virtual void OnTimerHandler();
  bool enabled() const;
  uint32_t interval() const { return interval_; }

 private:
  qwi_dialog_backend* backend_ = nullptr;
  qwi_timer* timer_ = nullptr;
  bool enabled_ = true;
  uint32_t interval_ = 1000;
};

// A framed area or a line in a window.
class QwiBevel final : public QwiVisbase {
 public:
  QwiBevel(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

 private:
  int32_t shape_ = 0;  // 0 to 6
  int32_t style_ = 0;  // 0 lowered, 1 raised
};

// A message box's text, title, buttons, icon and default button; "show"
// runs it and answers the button pressed.
class QwiMsgBox final : public QwiObj {
 public:
  QwiMsgBox(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The framework's flag bits of the box as it is set.
  int32_t flags() const { return icon_ | buttons_ | default_; }

 private:
  std::string caption_, text_;  // display font
  int32_t buttons_ = 1, icon_ = 0, default_ = 0;
};

// The colour picker: the colour is the object's foreground.
class QwiDlgColour final : public QwiObj {
 public:
  QwiDlgColour(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

 private:
  int32_t colour_ = 0;  // the dialog's colour
};

// The open and save dialogs.
class QwiDlgFile final : public QwiObj {
 public:
  QwiDlgFile(apl_task* task, const std::string& name, QwiObj* parent, bool save);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  const qwi_file_dialog& dialog() const { return d_; }

 private:
  int32_t style() const;
  void set_style(int32_t v);
  qwi_file_dialog d_;
};

// The folder chooser.
class QwiDlgDirectory final : public QwiObj {
 public:
  QwiDlgDirectory(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;

 private:
  std::string title_, directory_;  // display font
};

// Enters the classes in the System object's table of makers.
void install_dialog_controls();

}  // namespace kova
