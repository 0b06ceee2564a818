// The media player over a scripted movie clocked by hand-set ticks: its states, positioning,
// pausing, the volume's fixed point, failed opens, the end of the movie, the controller
// strip and its clicks, the poster frame and the preview; and one sound played to its end
// on the standard backend where the system lists an audio output.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <fstream>

#include "pane_test_support.h"
#include "platform/movies.h"
#include "platform/periodical.h"
#include "temp_folder.h"
#include "widgets/controls/media_player.h"

// The multimedia module's ffmpeg plugin leaves a small option dictionary of the decoder
// library unfreed when a player goes; that is not ours to mend.
extern "C" const char* __lsan_default_suppressions() { return "leak:libavutil.so\n"; }

namespace {

constexpr QRgb kFrame = 0x0000FF;  // the scripted movie's frame colour

QRgb At(QImage const& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class TMediaPlayerTest : public FormPaneTest {
 protected:
  void SetUp() override {
    FormPaneTest::SetUp();
    mFile = mFolder.file("clip.mov");
    std::ofstream(mFile) << "movie";
    SetMovieBackend([this](std::string const& path, std::unique_ptr<LMovie>& movie) -> OSErr {
      opened.push_back(path);
      if (backendError != noErr) return backendError;
      auto m = std::make_unique<LScriptedMovie>(2000, 160, 120);
      last = m.get();
      movie = std::move(m);
      return noErr;
    });
  }
  void TearDown() override {
    SetMovieBackend(nullptr);
    FormPaneTest::TearDown();
  }
  // A player at (20, 10) with the clip opened.
  TMediaPlayer* Opened(bool controller) {
    auto* p = Make<TMediaPlayer>(20, 10);
    p->UseMovieController = controller;
    p->FileName = mFile.c_str();
    p->Open();
    return p;
  }
  // Ticks move on, then one pass of the event loop (the player's task among the repeaters).
  void RunTo(uint32_t ticks) {
    gTestTicks = ticks;
    mApp->ProcessMessages();
  }

  TempFolder mFolder;
  std::string mFile;
  std::vector<std::string> opened;
  OSErr backendError = noErr;
  LScriptedMovie* last = nullptr;
};

}  // namespace

TEST_F(TMediaPlayerTest, NewPlayerHasNoMovieAndItsOperationsDoNothing) {
  auto* p = Make<TMediaPlayer>(0, 0);
  EXPECT_EQ(int(p->Mode), 0);
  EXPECT_EQ(p->LastError, 0);
  EXPECT_TRUE(p->UseMovieController);
  EXPECT_EQ(p->GetMovieRef(), nullptr);
  EXPECT_EQ(p->GetMacObjectHandle(), nullptr);
  EXPECT_EQ(int(p->Width), 100);
  EXPECT_EQ(int(p->Height), 100);
  EXPECT_FALSE(p->IsRepeating());
  p->Play();
  p->Pause();
  p->SetVolume(0.5);
  EXPECT_EQ(int(p->Mode), 0);
  EXPECT_EQ(int(p->Position), 0);
  EXPECT_EQ(p->Position = 40, 40);
  EXPECT_EQ(int(p->Position), 0);
  EXPECT_EQ(p->GetVolume(), 0.0);
  EXPECT_TRUE(p->SetUseMovieController(false));
  EXPECT_FALSE(p->SetUseMovieController(true));
}

TEST_F(TMediaPlayerTest, OpenWithoutControllerIsOpenThenPlaying) {
  TMediaPlayer* p = Opened(false);
  EXPECT_EQ(p->LastError, 0);
  EXPECT_EQ(int(p->Mode), 6);
  EXPECT_EQ(p->Length, 2000u);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], mFile);
  EXPECT_EQ(p->GetMovieRef(), last);
  // The pane takes the movie's size, and the movie draws in the pane's frame.
  EXPECT_EQ(int(p->Width), 160);
  EXPECT_EQ(int(p->Height), 120);
  EXPECT_EQ(p->MovieRect, (TRect{10, 20, 130, 180}));
  EXPECT_TRUE(p->IsRepeating());
  QImage image = Pixels();
  EXPECT_EQ(At(image, 20, 10), kFrame);
  EXPECT_EQ(At(image, 179, 129), kFrame);
  EXPECT_NE(At(image, 180, 130), kFrame);

  p->Play();
  EXPECT_EQ(int(p->Mode), 2);
  RunTo(gTestTicks + 30);  // half a second
  EXPECT_EQ(int(p->Position), 500);
  EXPECT_GT(last->tasks, 0);

  // Moving the pane moves the movie with it.
  p->Left = 30;
  EXPECT_EQ(p->MovieRect, (TRect{10, 30, 130, 190}));
  EXPECT_EQ(last->GetBox(), (Rect{10, 30, 130, 190}));
}

TEST_F(TMediaPlayerTest, PositionIsLimitedToTheMovie) {
  TMediaPlayer* p = Opened(false);
  struct Case {
    int32_t given, used;
  } cases[] = {{700, 700}, {2000, 2000}, {2500, 2000}, {INT32_MAX, 2000}, {-5, 0}};
  for (Case c : cases) {
    EXPECT_EQ(p->Position = c.given, c.used) << c.given;
    EXPECT_EQ(int(p->Position), c.used) << c.given;
  }
}

TEST_F(TMediaPlayerTest, PauseTogglesAndPauseOnlyPausesOnlyWhilePlaying) {
  TMediaPlayer* p = Opened(false);
  p->PauseOnly();  // open, not playing
  EXPECT_EQ(int(p->Mode), 6);
  p->Play();
  RunTo(gTestTicks + 6);
  p->Pause();
  EXPECT_EQ(int(p->Mode), 5);
  EXPECT_FALSE(last->IsPlaying());
  int32_t at = p->Position;
  EXPECT_EQ(at, 100);
  RunTo(gTestTicks + 60);
  EXPECT_EQ(int(p->Position), at);  // paused: the clock holds
  p->Pause();                       // the second Pause plays on
  EXPECT_EQ(int(p->Mode), 2);
  EXPECT_TRUE(last->IsPlaying());
  RunTo(gTestTicks + 6);
  EXPECT_EQ(int(p->Position), 200);

  p->Stop();
  EXPECT_EQ(int(p->Mode), 1);
  p->PauseOnly();  // stopped: nothing
  EXPECT_EQ(int(p->Mode), 1);
  p->Pause();  // stopped: plays
  EXPECT_EQ(int(p->Mode), 2);
  p->PauseOnly();
  EXPECT_EQ(int(p->Mode), 5);

  p->Rewind();
  EXPECT_EQ(int(p->Mode), 1);
  EXPECT_EQ(int(p->Position), 0);
}

TEST_F(TMediaPlayerTest, FailedOpenLeavesNoMovieAndTheCode) {
  TMediaPlayer* p = Opened(false);
  ASSERT_EQ(int(p->Mode), 6);
  struct Case {
    std::string name;
    OSErr backend;
    OSErr expected;
  } cases[] = {
      {mFolder.file("missing.mov"), noErr, -43},
      {mFolder.file(std::string(300, 'm')), noErr, -37},
      {"", noErr, -43},
      {mFile, badMovieFileErr, badMovieFileErr},
  };
  for (Case const& c : cases) {
    backendError = c.backend;
    p->FileName = c.name.c_str();
    p->Open();  // releases the movie opened before
    EXPECT_EQ(int(p->Mode), 0) << c.name;
    EXPECT_EQ(p->LastError, c.expected) << c.name;
    EXPECT_EQ(p->GetMovieRef(), nullptr);
    EXPECT_EQ(p->MovieRect, TRect{});
    p->Play();
    EXPECT_EQ(int(p->Mode), 0);
  }
  // The task finds no movie: it stops and frames the pane.
  EXPECT_TRUE(p->IsRepeating());
  p->Refresh();
  RunTo(gTestTicks + 1);
  EXPECT_FALSE(p->IsRepeating());
  QImage const& image = mForm->GetPort()->Image();
  EXPECT_EQ(At(image, 20, 50), 0x000000u);
  EXPECT_EQ(At(image, 179, 50), 0x000000u);
  EXPECT_NE(At(image, 100, 60), 0x000000u);
  EXPECT_NE(At(image, 100, 60), kFrame);
  // A good open afterwards clears the code.
  backendError = noErr;
  p->FileName = mFile.c_str();
  p->Open();
  EXPECT_EQ(p->LastError, 0);
  EXPECT_EQ(int(p->Mode), 6);
}

TEST_F(TMediaPlayerTest, VolumeIsEightDotEightFixedPoint) {
  TMediaPlayer* p = Opened(false);
  struct Case {
    double given;
    int16_t stored;
    double read;
  } cases[] = {{0.5, 0x0080, 0.5},   {1.0, 0x0100, 1.0},     {0.0, 0, 0.0},          {2.75, 0x02C0, 2.75},
               {-0.5, -128, -0.5},  {-1.25, -320, -1.25},   {0.3, 0x004C, 0.296875}, {127.5, 0x7F80, 127.5},
               {300.0, 0x2C00, 44.0}, {NAN, 0, 0.0}};
  for (Case c : cases) {
    p->SetVolume(c.given);
    EXPECT_EQ(last->GetVolume(), c.stored) << c.given;
    EXPECT_EQ(p->GetVolume(), c.read) << c.given;
  }
}

TEST_F(TMediaPlayerTest, EndOfMovieNotifiesOnceAndStops) {
  TMediaPlayer* p = Opened(false);
  int notified = 0;
  p->OnNotify = [&](TObject* sender) {
    EXPECT_EQ(sender, static_cast<TObject*>(p));
    ++notified;
  };
  p->Play();
  RunTo(gTestTicks + 60);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(int(p->Mode), 2);
  RunTo(gTestTicks + 60);  // at 2000: the end
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(int(p->Mode), 1);
  EXPECT_EQ(int(p->Position), 2000);
  RunTo(gTestTicks + 60);
  RunTo(gTestTicks + 60);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(int(p->Mode), 1);
  // Played again from the end, it starts over and notifies again at the end.
  p->Play();
  RunTo(gTestTicks + 60);
  EXPECT_EQ(int(p->Position), 1000);
  RunTo(gTestTicks + 120);
  EXPECT_EQ(notified, 2);
  // Moved to the end while playing: the next pass finds it done.
  p->Play();
  p->Position = 5000;
  RunTo(gTestTicks + 1);
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(int(p->Mode), 1);
}

TEST_F(TMediaPlayerTest, ControllerStripPlaysStopsAndSeeks) {
  TMediaPlayer* p = Opened(true);
  ASSERT_NE(p->GetMacObjectHandle(), nullptr);
  EXPECT_EQ(int(p->Mode), 7);
  auto* controller = static_cast<LMovieController*>(p->GetMacObjectHandle());
  // The movie lies above the strip, the strip along the pane's bottom.
  EXPECT_EQ(controller->GetBounds(), (Rect{10, 20, 130, 180}));
  EXPECT_EQ(last->GetBox(), (Rect{10, 20, 114, 180}));
  EXPECT_EQ(controller->ButtonRect(), (Rect{114, 20, 130, 42}));
  EXPECT_EQ(controller->BarRect(), (Rect{114, 42, 130, 180}));
  QImage image = Pixels();
  EXPECT_EQ(At(image, 100, 60), kFrame);
  EXPECT_EQ(At(image, 100, 113), kFrame);
  EXPECT_GT(InkIn(image, QRect(20, 114, 22, 16)), 0);

  int notified = 0;
  p->OnNotify = [&](TObject*) { ++notified; };
  ClickAt(30, 122);  // the button
  EXPECT_TRUE(last->IsPlaying());
  RunTo(gTestTicks + 30);
  EXPECT_EQ(int(p->Position), 500);
  ClickAt(30, 122);
  EXPECT_FALSE(last->IsPlaying());
  EXPECT_EQ(int(p->Mode), 7);
  // A press on the bar at its middle goes to the middle of the movie.
  ClickAt(111, 122);
  EXPECT_EQ(int(p->Position), 1000);
  // Played to its end with the controller: no notification.
  ClickAt(30, 122);
  RunTo(gTestTicks + 120);
  EXPECT_FALSE(last->IsPlaying());
  EXPECT_EQ(int(p->Position), 2000);
  EXPECT_EQ(notified, 0);
}

TEST_F(TMediaPlayerTest, PosterShowsTheFirstFrameAndPreviewPlaysFromTheStart) {
  TMediaPlayer* p = Opened(false);
  p->Play();
  RunTo(gTestTicks + 60);
  last->frameColour = RGBColor{0xFFFF, 0, 0};
  p->Poster();
  EXPECT_EQ(int(p->Mode), 1);
  EXPECT_EQ(int(p->Position), 0);
  EXPECT_EQ(last->lastUpdateTime, 0);
  EXPECT_EQ(At(mForm->GetPort()->Image(), 100, 60), 0xFF0000u);

  p->Position = 1500;
  p->Preview();
  EXPECT_EQ(int(p->Mode), 2);
  EXPECT_EQ(int(p->Position), 0);
  RunTo(gTestTicks + 6);
  EXPECT_EQ(int(p->Position), 100);
}

TEST_F(TMediaPlayerTest, MovieShapeIsAPlainPane) {
  auto* shape = Make<TMovieShape>(0, 0);
  EXPECT_EQ(shape->MovieObject, nullptr);
  shape->Width = 320;
  shape->Height = 240;
  auto* p = Make<TMediaPlayer>(0, 0, nullptr);
  EXPECT_EQ(int(shape->Width), 320);
  EXPECT_EQ(int(p->Mode), 0);
}

namespace {

// A half-second 16-bit mono WAV of a quiet 440 Hz tone at 8000 samples a second.
void WriteWav(std::string const& path) {
  constexpr uint32_t rate = 8000, samples = rate / 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.put(char(v));
    out.put(char(v >> 8));
  };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(2000 * std::sin(i * 2 * M_PI * 440 / rate))));
}

}  // namespace

TEST_F(TMediaPlayerTest, SoundPlaysToItsEndOnTheStandardBackend) {
  SetMovieBackend(nullptr);
  if (!MovieAudioOutputAvailable()) GTEST_SKIP() << "no audio output is listed";
  std::string wav = mFolder.file("tone.wav");
  WriteWav(wav);
  auto* p = Make<TMediaPlayer>(20, 10);
  p->UseMovieController = false;
  p->FileName = wav.c_str();
  p->Open();
  ASSERT_EQ(p->LastError, 0);
  ASSERT_EQ(int(p->Mode), 6);
  EXPECT_NEAR(double(p->Length), 500.0, 50.0);
  EXPECT_EQ(int(p->Width), 0);  // a sound has no picture
  p->SetVolume(0.5);
  EXPECT_EQ(p->GetVolume(), 0.5);
  int notified = 0;
  p->OnNotify = [&](TObject*) { ++notified; };
  p->Play();
  QElapsedTimer clock;
  clock.start();
  while (notified == 0 && clock.elapsed() < 15000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    mApp->ProcessMessages();
  }
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(int(p->Mode), 1);
  mApp->ProcessMessages();
  EXPECT_EQ(notified, 1);
}
