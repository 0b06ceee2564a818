// The APL object: a child interpreter started from a program, in this
// process or in another over the front-end link. The program gives it
// lines, interrupts it, signals it, shows or hides its session window, and
// hears from it by events: ready for input, a line received, stopped on an
// error, a signal, the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wi/core/qwi.h"

namespace kova {

class apl_task;

// A session window's place and size, in pixels.
struct child_place {
  int32_t top = 0, left = 0, height = 0, width = 0;
};

// What the APL object asks of the front end for the children it starts: the
// front end knows how its tasks are made and how a session is shown.
class apl_child_frontend {
 public:
  virtual ~apl_child_frontend() = default;
  // A new local task, not started; null when it cannot be made.
  virtual std::unique_ptr<apl_task> make_local_task() = 0;
  // The child's shell and, unless `background`, its session window at
  // `place`; false when either cannot be made (nothing is left of them).
  virtual bool attach_session(apl_task* child, bool background, const child_place& place) = 0;
  // The child's shell joins the chain of shells; its window is shown when
  // `show`.
  virtual void begin(apl_task* child, bool show) = 0;
  // The child's session goes (its task has ended, or never started).
  virtual void detach_session(apl_task* child) = 0;
  // The session window, when the child has one.
  virtual bool has_window(apl_task* /*child*/) { return false; }
  virtual bool window_visible(apl_task* /*child*/) { return false; }
  // Shows or hides the window; a shown window takes the focus with `focus`.
  virtual void show_window(apl_task* /*child*/, bool /*show*/, bool /*focus*/) {}
  virtual child_place window_place(apl_task* /*child*/) { return {}; }
  virtual void set_window_place(apl_task* /*child*/, const child_place& /*place*/, bool /*sized*/) {}
  // The whole text of the session, in internal characters.
  virtual std::string window_text(apl_task* /*child*/) { return {}; }
  virtual void set_window_text(apl_task* /*child*/, const std::string& /*internal*/) {}
};

// The front end of the process (kova's or the desktop's); none: every open
// fails.
void set_apl_child_frontend(apl_child_frontend* frontend);
apl_child_frontend* apl_child_frontend_of_process();

class QwiAPLTask final : public QwiObj {
 public:
  QwiAPLTask(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiAPLTask() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void CloseYourself(bool really) override;

  apl_task* child() const { return child_; }

 private:
  void ValidAtThisLevel(bool* props, bool* events);
  int open_child();
  // Lets the child go: it ends at its next wait for input, and tells this
  // object nothing more.
  void let_go();
  // The child's System object (null without a child).
  QwiSystem* child_system() const;
  bool has_window() const;
  void refresh_place();
  int status() const;

  double wsSize = 0;
  bool background = false;
  bool visible = true;
  int32_t top = 0, left = 0, height = 0, width = 0;
  char* host = nullptr;  // malloc'd; null for a local child
  int32_t port = 0;
  apl_task* child_ = nullptr;
};

// The children that have ended go, with their sessions (the front end calls
// it from its idle turn; the objects look at every request).
void reap_ended_children();
// Every child goes, ended or not, and its object forgets it (the front end
// closes down).
void release_children();

// Enters the APL class in the System object's table of makers.
void install_apl_task_objects();

}  // namespace kova
