// The window and the simplest controls of ⎕WI: Form (Window, Dialog,
// Document), Button, Check, Option (Radio) and Label (Static). Their
// values live in the objects; the widgets behind them come with the
// desktop's hosting.
#pragma once

#include <string>

#include "wi/core/qwi.h"

namespace kova {

// The visible objects' common part: caption and visibility.
class QwiVisbase : public QwiObj {
 public:
  QwiVisbase(apl_task* task, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  const std::string& caption() const { return caption_; }  // display font

 protected:
  void ValidAtThisLevel(bool* props, bool* events);
  // The most a caption takes (LENGTH ERROR beyond); 0 for no limit.
  size_t caption_max_ = 255;
  std::string caption_;
};

class QwiWindow final : public QwiVisbase {
 public:
  QwiWindow(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void CloseYourself(bool really) override;
  void DeleteYourself() override;
  // Makes the window modal (the others of the task disabled), and ends it.
  void GoModal();
  void StopModal();
  bool enabled() const { return enabled_; }
  // The close box: closes the window unless it has an onClose handler,
  // which is queued instead.
  void OnCloseHandler();
  // A zoom is refused: the window keeps its size.
  bool OnZoomHandler() { return false; }
  int32_t window_state() const { return state_; }

 private:
  int32_t border_ = 0;  // the form's border style
  bool close_box_ = true;
  bool zoom_box_ = true;
  int32_t state_ = 0;  // 0 normal, 1 minimised, 2 maximised
  bool enabled_ = true;
  QwiWindow* modal_below_ = nullptr;  // the window modal before this one
  bool disabled_by_modal_ = false;
};

class QwiButton final : public QwiVisbase {
 public:
  QwiButton(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  int32_t group() const { return group_; }
  bool checked() const { return checked_; }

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

 private:
  bool wrap_ = false, size_to_text_ = true, transparent_ = false, border_ = false;
};

// Enters the classes in the System object's table of makers.
void install_window_controls();

}  // namespace kova
