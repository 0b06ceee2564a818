// The Movie object of ⎕WI (also "Media"): a movie shown in a window, which the program
// loads from a file, plays, stops, rewinds and positions, and whose end it is told of by
// onStop. Its widget is a movie pane that gives the movie its place and size, with a
// player that opens and plays the movie and shows the controller strip when asked to;
// both are reached through the interface below, so a Movie needs widgets.
#pragma once

#include <cstdint>
#include <string>

#include "wi/controls/qwi_controls.h"

namespace kova {

// The player's settings that are one number each.
enum class qwi_movie_setting : int32_t {
  mode,            // 0 no movie, 6 open, 2 playing, 1 stopped, 7 while the controller is in use
  position,        // the movie's time (a set is kept within 0 .. its length)
  length,          // the movie's length
  use_controller,  // the next open shows the controller strip, 0 or 1
  player_visible,  // 0 or 1
  movie_ref,       // a small number naming the open movie, 0 for none
};

enum class qwi_movie_command : int32_t { open, play, stop, rewind, poster, preview };

class qwi_movie_backend {
 public:
  virtual ~qwi_movie_backend() = default;
  virtual int32_t setting(qwi_widget* w, qwi_movie_setting which) = 0;
  virtual void set_setting(qwi_widget* w, qwi_movie_setting which, int32_t value) = 0;
  virtual void command(qwi_widget* w, qwi_movie_command c) = 0;
  // The player's file name (display font).
  virtual std::string file_name(qwi_widget* w) = 0;
  virtual void set_file_name(qwi_widget* w, const std::string& display) = 0;
  // The volume as a number of the 8.8 fixed point (1 full, negative silent).
  virtual double volume(qwi_widget* w) = 0;
  virtual void set_volume(qwi_widget* w, double v) = 0;
  // The movie pane takes the size of the movie the player opened.
  virtual void fit_pane_to_movie(qwi_widget* w) = 0;
  // The player takes the movie pane's frame, frame binding or alignment.
  virtual void place_player(qwi_widget* w) = 0;
  virtual void bind_player(qwi_widget* w) = 0;
  virtual void align_player(qwi_widget* w) = 0;
  // The open-file dialog with `filter`: 0 and the chosen name (display font), 1 when the
  // user cancelled, 68 when the dialog cannot run.
  virtual int choose_file(qwi_widget* w, const std::string& filter, std::string* chosen) = 0;
};

class QwiMovie final : public QwiVisctrl {
 public:
  QwiMovie(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The player reports that the movie ended: a looping movie starts again, and onStop.
  void OnNotifyHandler();

 private:
  int32_t setting(qwi_movie_setting which) const { return movies_->setting(widget_, which); }
  bool no_movie() const { return setting(qwi_movie_setting::mode) <= 0; }
  int open(const uint8_t* value);
  int playing() const;
  int play();
  // The player shows while the pane does and the style asks for the controller.
  void controller_rule();

  qwi_movie_backend* movies_ = nullptr;
  int32_t style = 0;
  bool stoppedByUser = false;
};

// Enters Movie in the System object's table of makers.
void install_movie_controls();

}  // namespace kova
