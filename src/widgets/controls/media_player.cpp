/*
 * Shows and plays one movie in a pane, either under a controller that owns the playing state or
 * directly, with the state kept in mMode. Open replaces the movie, sizes the pane to it and starts
 * the repeating task; without a movie the transport methods return at once. SpendTime then gives
 * the movie its time or passes events to the controller. Resizes and moves end in FitMovieToFrame,
 * which keeps the movie or controller and MovieRect on the same local frame.
 */
#include "widgets/controls/media_player.h"

#include <algorithm>
#include <cmath>

#include "host/host_files.h"
#include "platform/quickdraw.h"
#include "widgets/controls/standard_pane.h"

// ---------------------------------------------------------------------------------------
// TMovieShape

TMovieShape::TMovieShape(TComponent* owner) : LPane(), TWinControl(static_cast<LPane*>(this), owner) {}

// ---------------------------------------------------------------------------------------
// TMediaPlayer

SPaneInfo const TMediaPlayer::sDefaultPaneInfo = StandardPaneInfo(100, 100);

TMediaPlayer::TMediaPlayer(TComponent* owner)
    : LPane(sDefaultPaneInfo), LPeriodical(), TWinControl(static_cast<LPane*>(this), owner) {}

TMediaPlayer::~TMediaPlayer() {
  StopRepeating();
  DisposeMovie();
}

void TMediaPlayer::DisposeMovie() {
  // The controller was built on a raw pointer to the movie, so it goes first.
  mController.reset();
  mMovie.reset();
}

bool TMediaPlayer::SetUseMovieController(bool use) {
  bool previous = UseMovieController;
  UseMovieController = use;
  return previous;
}

int32_t TMediaPlayer::GetProperty_Mode() {
  if (!mMovie) return mpNotReady;
  if (mController) return mpController;
  return mMode;
}

int32_t TMediaPlayer::GetProperty_Position() { return mMovie ? mMovie->GetTime() : 0; }

int32_t TMediaPlayer::SetProperty_Position(int32_t position) {
  if (!mMovie) return position;
  // Length is unsigned and is capped at INT32_MAX before the cast, so the upper bound cannot turn
  // negative. With a Length of 5000, a position of 7000 becomes 5000 and -3 becomes 0.
  int32_t used = std::clamp(position, 0, int32_t(std::min<uint32_t>(Length, INT32_MAX)));
  mMovie->SetTime(used);
  return used;
}

void TMediaPlayer::Open() {
  // The old movie and state go before the file is tried, so a failed open leaves mpNotReady and an
  // empty MovieRect.
  mMode = mpNotReady;
  DisposeMovie();
  MovieRect = TRect{};
  std::string path = host_process_filename(FileName.c_str(), 0);
  std::unique_ptr<LMovie> movie;
  LastError = OpenMovieFile(path, movie);
  if (LastError != noErr) return;
  mMovie = std::move(movie);
  mMode = mpOpen;
  Rect box = mMovie->GetNaturalBox();
  mMovie->SetPane(this);
  Length = uint32_t(std::max(0, mMovie->GetDuration()));
  if (UseMovieController) {
    Rect local;
    CalcLocalFrameRect(local);
    mController = std::make_unique<LMovieController>(mMovie.get(), local);
  }
  // The controller was made with the frame as it stood before this resize; the fit that follows
  // gives it the final bounds.
  ResizeFrameTo(int16_t(box.right - box.left), int16_t(box.bottom - box.top), true);
  FitMovieToFrame();
  if (mController) mController->MovieChanged();
  StartRepeating();
}

void TMediaPlayer::FitMovieToFrame() {
  if (!mMovie) return;
  Rect local;
  CalcLocalFrameRect(local);
  if (mController) mController->SetBounds(local);
  else mMovie->SetBox(local);
  MovieRect = TRect{local.top, local.left, local.bottom, local.right};
}

void TMediaPlayer::SpendTime(EventRecord const& event) {
  if (!mMovie) {
    StopRepeating();
    Rect local;
    if (CalcLocalFrameRect(local) && FocusDraw()) {
      PenNormal();
      FrameRect(local);
    }
    return;
  }
  FocusDraw();
  if (!mController) {
    mMovie->Task();
    if (mMovie->IsDone() && mMode == mpPlaying) {
      // The state changes before the call, so the handler already sees mpStopped and may call Play
      // itself.
      mMode = mpStopped;
      if (OnNotify) OnNotify(this);
    }
  } else {
    mController->IsPlayerEvent(event);
  }
}

void TMediaPlayer::Play() {
  if (!mMovie) return;
  mMovie->Start();
  mMode = mpPlaying;
}

void TMediaPlayer::Stop() {
  if (!mMovie) return;
  mMovie->Stop();
  mMode = mpStopped;
}

void TMediaPlayer::Pause() {
  if (!mMovie) return;
  int32_t mode = GetProperty_Mode();
  if (mode == mpPaused || mode == mpStopped) {
    Play();
  } else {
    Stop();
    // Stop has just set mpStopped, so the paused state must be written after it.
    mMode = mpPaused;
  }
}

void TMediaPlayer::PauseOnly() {
  if (!mMovie || GetProperty_Mode() != mpPlaying) return;
  Stop();
  mMode = mpPaused;
}

void TMediaPlayer::Rewind() {
  if (!mMovie) return;
  Stop();
  mMovie->Rewind();
}

void TMediaPlayer::Poster() {
  if (!mMovie) return;
  Stop();
  Rewind();
  if (FocusDraw()) mMovie->Update();
}

void TMediaPlayer::Preview() {
  if (!mMovie) return;
  Stop();
  mMovie->Rewind();
  mMovie->Start();
  mMode = mpPlaying;
}

double TMediaPlayer::GetVolume() {
  if (!mMovie) return 0.0;
  int16_t v = mMovie->GetVolume();
  // The high byte is signed and the low byte adds to it: 0x0180 reads as 1.5, and 0xFF80 as -1 +
  // 0.5 = -0.5.
  return double(int8_t(uint16_t(v) >> 8)) + double(uint16_t(v) & 0xFF) / 256.0;
}

void TMediaPlayer::SetVolume(double volume) {
  if (!mMovie) return;
  // The whole part kept to 16 bits, the fraction to 8: a signed 8.8 value.
  double whole = std::isfinite(volume) ? std::trunc(volume) : 0.0;
  double fraction = std::isfinite(volume) ? volume - whole : 0.0;
  int64_t w = int64_t(std::clamp(whole, -2147483648.0, 2147483647.0));
  int32_t f = int32_t(fraction * 256.0);
  // A negative fraction borrows from the whole part: -0.5 gives w = 0 and f = -128, whose sum
  // keeps the low bits 0xFF80.
  mMovie->SetVolume(int16_t(uint16_t((uint32_t(uint16_t(w)) << 8) + uint32_t(f))));
}

void TMediaPlayer::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LPane::ResizeFrameBy(dh, dv, refresh);
  FitMovieToFrame();
}

void TMediaPlayer::MoveBy(int32_t dh, int32_t dv, bool refresh) {
  LPane::MoveBy(dh, dv, refresh);
  FitMovieToFrame();
}

void TMediaPlayer::Draw(QRegion const* region) {
  LPane::Draw(region);
  EvtPaint();
}

void TMediaPlayer::DrawSelf() {
  if (mController) mController->Draw();
  else if (mMovie) mMovie->Update();
}
