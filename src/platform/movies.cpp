// Opening movies, the scripted test movie, and the movie controller's strip. The standard
// backend over the multimedia module is in movie_player.cpp.
#include "platform/movies.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <algorithm>

#include "host/host_files.h"
#include "platform/control_drawing.h"
#include "platform/pane.h"
#include "platform/quickdraw.h"
#include "platform/ticks.h"

// The standard backend (movie_player.cpp).
OSErr OpenPlayerMovie(const std::string& path, std::unique_ptr<LMovie>& movie);

namespace {

// Opens movie files through a replaceable backend, and draws and drives a strip with a play/pause
// button and a position bar under the movie. OpenMovieFile checks the path and the file before it
// calls the installed backend, or OpenPlayerMovie when none is installed. LScriptedMovie works out
// its time from the tick count when asked, so nothing has to advance it. LMovieController turns
// presses into Start, Stop and SetTime calls. It remembers the time and playing state it last
// drew, so that IsPlayerEvent redraws the strip only after a change or a press it took.
MovieBackend& Backend() {
  static MovieBackend backend;
  return backend;
}

}  // namespace

void SetMovieBackend(MovieBackend backend) { Backend() = std::move(backend); }

// The result and `movie` agree on return: the pointer is emptied before the first check and again
// when a backend fails, and a backend that reports noErr without a movie gives badMovieFileErr.
OSErr OpenMovieFile(const std::string& path, std::unique_ptr<LMovie>& movie) {
  movie.reset();
  if (path.size() > 255) return bdNamErr;
  if (path.empty()) return fnfErr;
  if (int err = check_file_exists(path.c_str()); err != 0) return OSErr(err);
  OSErr err = Backend() ? Backend()(path, movie) : OpenPlayerMovie(path, movie);
  if (err != noErr) movie.reset();
  else if (!movie) err = badMovieFileErr;
  return err;
}

// ---------------------------------------------------------------------------------------
// LScriptedMovie

int32_t LScriptedMovie::GetTime() const {
  if (!mStarted) return mTime;
  // 90 ticks after the start give 90 * 1000 / 60 = 1500 units. The product is taken in 64 bits so
  // that a long run cannot overflow it.
  int64_t elapsed = int64_t(TickCount() - mStartTick) * 1000 / 60;
  return int32_t(std::min<int64_t>(mTime + elapsed, mDuration));
}

void LScriptedMovie::SetTime(int32_t time) {
  mTime = std::clamp(time, 0, mDuration);
  // The tick base moves with the time; a playing movie would otherwise add the ticks already run
  // to the new time.
  mStartTick = TickCount();
}

void LScriptedMovie::Start() {
  // Takes in the time run so far before the tick base is reset, so starting a movie that already
  // plays keeps its place.
  mTime = GetTime();
  if (mTime >= mDuration) mTime = 0;  // a movie at its end starts again
  mStartTick = TickCount();
  mStarted = true;
}

void LScriptedMovie::Stop() {
  // Must come before mStarted is cleared: a stopped movie reports mTime alone, and the time run
  // since the start would be lost.
  mTime = GetTime();
  mStarted = false;
}

void LScriptedMovie::Update() {
  ++updates;
  lastUpdateTime = GetTime();
  Rect box = GetBox();
  if (EmptyRect(box)) return;
  RGBForeColor(&frameColour);
  PaintRect(box);
}

// ---------------------------------------------------------------------------------------
// LMovieController

LMovieController::LMovieController(LMovie* movie, const Rect& bounds) : mMovie(movie) { SetBounds(bounds); }

void LMovieController::SetBounds(const Rect& bounds) {
  mBounds = bounds;
  Rect box = bounds;
  // Bounds from 0 to 100 leave the movie 0 to 84. Bounds lower than the strip give an empty box,
  // not one turned upside down.
  box.bottom = int16_t(std::max<int>(box.top, box.bottom - kMovieControllerHeight));
  mMovie->SetBox(box);
  // No time in 0 .. the duration equals -1, so the next event redraws the strip.
  mDrawnTime = -1;
}

Rect LMovieController::ButtonRect() const {
  int16_t top = int16_t(std::max<int>(mBounds.top, mBounds.bottom - kMovieControllerHeight));
  int16_t right = std::min<int16_t>(mBounds.right, int16_t(mBounds.left + 22));
  return Rect{top, mBounds.left, mBounds.bottom, right};
}

Rect LMovieController::BarRect() const {
  Rect button = ButtonRect();
  // Bounds no wider than the button leave an empty bar, which both DrawStrip and IsPlayerEvent
  // test for.
  return Rect{button.top, button.right, mBounds.bottom, std::max(button.right, mBounds.right)};
}

void LMovieController::MovieChanged() {
  mDrawnTime = -1;
  if (LPane* pane = mMovie->GetPane(); pane != nullptr && pane->FocusDraw()) DrawStrip();
}

void LMovieController::Draw() {
  mMovie->Update();
  DrawStrip();
}

void LMovieController::DrawStrip() {
  Rect button = ButtonRect();
  Rect bar = BarRect();
  bool playing = mMovie->IsPlaying();
  SStdControlLook look;
  look.enabled = true;
  DrawStandardControl(EStdControl::PushButton, button, look);
  PaintInLocalRect(button, [&](QPainter& p, const QRect& r) {
    QStyle* style = QApplication::style();
    QIcon icon = style->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay);
    // Leaves two pixels on each side of the shorter dimension: a 22 by 16 button gets a 12 pixel
    // icon at (5, 2).
    int side = std::max(1, std::min(r.width(), r.height()) - 4);
    QRect place((r.width() - side) / 2, (r.height() - side) / 2, side, side);
    icon.paint(&p, place);
  });
  if (!EmptyRect(bar)) {
    SStdControlLook slider;
    slider.minimum = 0;
    slider.maximum = std::max(1, mMovie->GetDuration());
    slider.value = mMovie->GetTime();
    DrawStandardControl(EStdControl::Slider, bar, slider);
  }
  mDrawnTime = mMovie->GetTime();
  mDrawnPlaying = playing;
}

bool LMovieController::IsPlayerEvent(const EventRecord& event) {
  LPane* pane = mMovie->GetPane();
  bool took = false;
  if (event.what == mouseDown && pane != nullptr) {
    Point where = event.where;
    // The event's point is global while the button and bar are in the pane's local coordinates, so
    // it is converted in two steps.
    pane->GlobalToPortPoint(where);
    pane->PortToLocalPoint(where);
    Rect button = ButtonRect();
    Rect bar = BarRect();
    if (PtInRect(where, button)) {
      if (mMovie->IsPlaying()) mMovie->Stop();
      else mMovie->Start();
      took = true;
    } else if (PtInRect(where, bar) && bar.right > bar.left) {
      int64_t span = bar.right - bar.left;
      int64_t at = std::clamp<int64_t>(where.h - bar.left, 0, span);
      // In a bar 200 wide, a press 50 from its left edge in a movie of 60000 units goes to 15000.
      // The test for a bar with some width keeps the divisor above zero.
      mMovie->SetTime(int32_t(at * mMovie->GetDuration() / span));
      mMovie->Update();
      took = true;
    }
  }
  // Runs for every event, not only presses, since this is where a playing movie gets its time.
  mMovie->Task();
  if (pane != nullptr && (took || mMovie->GetTime() != mDrawnTime || mMovie->IsPlaying() != mDrawnPlaying) &&
      pane->FocusDraw())
    DrawStrip();
  return took;
}
