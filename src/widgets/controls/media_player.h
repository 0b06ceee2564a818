// The media player: a pane that opens a movie or sound file, shows it (with the movie
// controller strip unless told otherwise) and plays, stops, pauses, rewinds and positions
// it; a repeating task gives the movie time and notices its end. TMovieShape is the plain
// pane a window object frames a player with. Both are made by code only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/movies.h"
#include "platform/periodical.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/controls/win_control.h"

class TMediaPlayer;

// The player's states.
enum TMPModes : int32_t {
  mpNotReady = 0,  // no movie
  mpStopped = 1,
  mpPlaying = 2,
  mpRecording = 3,
  mpSeeking = 4,
  mpPaused = 5,
  mpOpen = 6,  // opened, not played yet
  mpController = 7,  // reported while the controller owns the playing state
};

class PropertyMPMode : public TReadOnlyProperty<PropertyMPMode, TMediaPlayer, int32_t> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyMPMode)
};
class PropertyMPPosition : public TProperty<PropertyMPPosition, TMediaPlayer, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyMPPosition)
};

class TMovieShape : public LPane, public TWinControl {
 public:
  explicit TMovieShape(TComponent* owner);
  // The window object this shape frames; set by its maker.
  void* MovieObject = nullptr;
};

class TMediaPlayer : public LPane, public LPeriodical, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 100 x 100

  explicit TMediaPlayer(TComponent* owner);
  ~TMediaPlayer() override;

  TRect MovieRect;           // the local frame last given to the movie or its controller
  int16_t LastError = 0;     // of the last failing step of Open; 0 after a good one
  AnsiString FileName;       // the file Open opens
  uint32_t Length = 0;       // the movie's duration (its own units: milliseconds)
  PropertyMPMode Mode{this};
  PropertyMPPosition Position{this};
  TNotifyEvent OnNotify;     // a movie played without the controller has reached its end
  bool UseMovieController = true;

  // Without a movie: stops repeating and frames the pane. With one: gives it time; without
  // the controller, a playing movie that is done becomes stopped and notifies once; the
  // controller takes the event instead (and makes no notification).
  void SpendTime(EventRecord const& event) override;
  virtual bool SetUseMovieController(bool use);  // returns the previous setting
  virtual LMovie* GetMovieRef() { return mMovie.get(); }
  void* GetMacObjectHandle() override { return mController.get(); }

  // 0 without a movie, 7 while the controller is attached, else the state.
  virtual int32_t GetProperty_Mode();
  // The movie's time; 0 without a movie.
  virtual int32_t GetProperty_Position();
  // Moves to the time given, limited to 0 .. Length; returns the time used (without a movie
  // nothing moves and the value comes back).
  virtual int32_t SetProperty_Position(int32_t position);

  // Releases any movie, opens FileName (converted for the host): Mode 6 on success, else
  // Mode 0 with the code in LastError (-43 for a missing file, -37 for a path over 255
  // bytes, the backend's codes). The pane takes the movie's size.
  virtual void Open();
  virtual void Play();       // Mode 2
  virtual void Stop();       // Mode 1
  virtual void Pause();      // stopped or paused: plays; otherwise stops with Mode 5
  virtual void PauseOnly();  // playing: stops with Mode 5
  virtual void Rewind();     // stops, back to the start
  virtual void Poster();     // stops and shows the frame at time 0
  virtual void Preview();    // plays from the start: Mode 2
  virtual double GetVolume();  // 8.8 fixed point as a number; 0 without a movie
  virtual void SetVolume(double volume);

  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  void MoveBy(int32_t dh, int32_t dv, bool refresh) override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;

 private:
  void DisposeMovie();
  void FitMovieToFrame();  // the local frame to the controller or the movie, and MovieRect

  int32_t mMode = mpNotReady;
  std::unique_ptr<LMovie> mMovie;
  std::unique_ptr<LMovieController> mController;
};

KOVA_READONLY_PROPERTY_ACCESS(PropertyMPMode, Mode)
KOVA_PROPERTY_ACCESS(PropertyMPPosition, Position)
