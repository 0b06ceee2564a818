// Movies: a movie or sound file opened for playing in a pane, and the movie controller, a
// strip of our own (a play/pause button and a position bar) along the bottom of the area
// it is given.
//
// A movie is a backend object behind the interface LMovie. The standard backend plays
// through the multimedia module's player on its ffmpeg backend with an audio output and a
// video sink; its frames are painted into the port of the pane the movie draws in. Tests
// install a backend of their own (LScriptedMovie: a movie clocked by the tick count).
//
// Times are in the movie's own units: milliseconds for both backends here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/events.h"
#include "platform/qd_types.h"
#include "platform/types.h"

class LPane;

// Result codes of opening a movie beyond the file errors.
constexpr OSErr bdNamErr = -37;             // the path is too long
constexpr OSErr badMovieFileErr = -2002;    // not a movie the backend can play
constexpr OSErr noMovieOutputErr = -2003;   // no audio output to play through

class LMovie {
 public:
  LMovie() = default;
  LMovie(const LMovie&) = delete;
  LMovie& operator=(const LMovie&) = delete;
  virtual ~LMovie() = default;

  // The movie's natural box (top-left 0,0; empty for a sound) and the box it is drawn in,
  // in local coordinates of its pane.
  virtual Rect GetNaturalBox() const = 0;
  Rect GetBox() const { return mBox; }
  void SetBox(const Rect& box) { mBox = box; }
  // The pane whose port the frames are painted into (null: not drawn).
  void SetPane(LPane* pane) { mPane = pane; }
  LPane* GetPane() const { return mPane; }

  virtual int32_t GetDuration() const = 0;
  virtual int32_t GetTime() const = 0;
  virtual void SetTime(int32_t time) = 0;  // limited to 0 .. the duration

  // Gives the movie time: paints a new frame when one has come.
  virtual void Task() = 0;
  // True once a started movie has played to its end (until it is moved or started again).
  virtual bool IsDone() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;  // keeps the time
  void Rewind() { SetTime(0); }
  virtual bool IsPlaying() const = 0;  // started and not yet at its end

  // The volume in 8.8 fixed point (256 full volume; a negative value is muted and keeps
  // the volume it had).
  int16_t GetVolume() const { return mVolume; }
  void SetVolume(int16_t volume) {
    mVolume = volume;
    VolumeChanged();
  }

  // Paints the current frame into the box (the pane focused); a sound paints nothing.
  virtual void Update() = 0;

 protected:
  virtual void VolumeChanged() {}

 private:
  Rect mBox{};
  LPane* mPane = nullptr;
  int16_t mVolume = 256;
};

// Opens a movie file: the file must exist (its file error otherwise: -43 and the like),
// then the backend opens it. A path longer than 255 bytes gives bdNamErr.
OSErr OpenMovieFile(const std::string& path, std::unique_ptr<LMovie>& movie);

// The backend that OpenMovieFile hands existing files to; null restores the standard one.
using MovieBackend = std::function<OSErr(const std::string& path, std::unique_ptr<LMovie>& movie)>;
void SetMovieBackend(MovieBackend backend);

// True when the system lists an audio output (the standard backend plays nothing without
// one, and refuses with noMovieOutputErr).
bool MovieAudioOutputAvailable();

// A movie for tests: its clock runs with the tick count while it plays (1 tick = 1000/60
// units); its frame is its box filled with `frameColour`. It counts what it was asked.
class LScriptedMovie : public LMovie {
 public:
  LScriptedMovie(int32_t duration, int16_t width, int16_t height)
      : mDuration(duration), mWidth(width), mHeight(height) {}

  Rect GetNaturalBox() const override { return Rect{0, 0, mHeight, mWidth}; }
  int32_t GetDuration() const override { return mDuration; }
  int32_t GetTime() const override;
  void SetTime(int32_t time) override;
  void Task() override { ++tasks; }
  bool IsDone() const override { return mStarted && GetTime() >= mDuration; }
  void Start() override;
  void Stop() override;
  bool IsPlaying() const override { return mStarted && GetTime() < mDuration; }
  void Update() override;

  RGBColor frameColour{0, 0, 0xFFFF};
  int tasks = 0;
  int updates = 0;
  int32_t lastUpdateTime = -1;  // the time of the last frame painted

 private:
  int32_t mDuration;
  int16_t mWidth, mHeight;
  int32_t mTime = 0;        // the time when the clock last started or was set
  uint32_t mStartTick = 0;  // the tick it started at
  bool mStarted = false;    // started and not stopped since
};

// The controller: the movie above a strip of kMovieControllerHeight pixels holding a
// play/pause button and a position bar, drawn with the application's style.
constexpr int16_t kMovieControllerHeight = 16;

class LMovieController {
 public:
  explicit LMovieController(LMovie* movie, const Rect& bounds);
  LMovieController(const LMovieController&) = delete;
  LMovieController& operator=(const LMovieController&) = delete;

  // The area of movie and strip, in local coordinates of the movie's pane; the movie gets
  // what lies above the strip.
  void SetBounds(const Rect& bounds);
  Rect GetBounds() const { return mBounds; }
  Rect ButtonRect() const;
  Rect BarRect() const;
  // Takes the movie's duration and time again and redraws the strip.
  void MovieChanged();
  // Draws movie and strip (the pane focused).
  void Draw();
  // Handles an event for the movie: a press on the button plays or stops, a press on the
  // bar moves to the time under it; any event gives the movie time and moves the bar's
  // knob as the movie plays. True when the event was a press the controller took.
  bool IsPlayerEvent(const EventRecord& event);

 private:
  void DrawStrip();
  LMovie* mMovie;
  Rect mBounds{};
  int32_t mDrawnTime = -1;
  bool mDrawnPlaying = false;
};
