// The standard movie backend: the multimedia module's player on its ffmpeg backend, with an
// audio output and a video sink whose latest frame is painted into the movie's pane.
//
// The player cannot be made where no audio server runs (it fails inside the module), so a
// movie is opened only while the system lists an audio output.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QImage>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>

#include "platform/control_drawing.h"
#include "platform/movies.h"
#include "platform/pane.h"

namespace {

// How long opening waits for the player to read the file.
constexpr int kLoadTimeoutMs = 10000;

// The media backend is chosen when the module is first used.
void ChooseMediaBackend() {
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

class LPlayerMovie : public LMovie {
 public:
  LPlayerMovie() {
    mPlayer.setAudioOutput(&mOutput);
    mPlayer.setVideoSink(&mSink);
    QObject::connect(&mSink, &QVideoSink::videoFrameChanged, &mSink, [this](const QVideoFrame& frame) {
      mFrame = frame;
      mNewFrame = true;
    });
    VolumeChanged();
  }
  ~LPlayerMovie() override {
    // The player lets go of its output and sink before they go.
    mPlayer.stop();
    mPlayer.setVideoOutput(nullptr);
    mPlayer.setAudioOutput(nullptr);
  }

  OSErr Load(const std::string& path) {
    mPlayer.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (!Settled()) {
      QEventLoop loop;
      QTimer timeout;
      timeout.setSingleShot(true);
      QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
      QObject::connect(&mPlayer, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (Settled()) loop.quit();
      });
      QObject::connect(&mPlayer, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
      timeout.start(kLoadTimeoutMs);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (mPlayer.error() != QMediaPlayer::NoError || mPlayer.mediaStatus() != QMediaPlayer::LoadedMedia)
      return badMovieFileErr;
    QSize size;
    if (mPlayer.hasVideo()) {
      size = mPlayer.metaData().value(QMediaMetaData::Resolution).toSize();
      if (!size.isValid() || size.isEmpty()) size = mSink.videoSize();
    }
    mWidth = int16_t(std::clamp(size.isValid() ? size.width() : 0, 0, 0x7FFF));
    mHeight = int16_t(std::clamp(size.isValid() ? size.height() : 0, 0, 0x7FFF));
    return noErr;
  }

  Rect GetNaturalBox() const override { return Rect{0, 0, mHeight, mWidth}; }
  int32_t GetDuration() const override { return int32_t(std::clamp<qint64>(mPlayer.duration(), 0, INT32_MAX)); }
  int32_t GetTime() const override {
    return int32_t(std::clamp<qint64>(mPlayer.position(), 0, GetDuration()));
  }
  void SetTime(int32_t time) override {
    mPlayer.setPosition(std::clamp(time, 0, GetDuration()));
  }
  void Task() override {
    if (!mNewFrame) return;
    mNewFrame = false;
    if (LPane* pane = GetPane(); pane != nullptr && pane->FocusDraw()) Update();
  }
  bool IsDone() const override { return mStarted && mPlayer.mediaStatus() == QMediaPlayer::EndOfMedia; }
  bool IsPlaying() const override { return mPlayer.playbackState() == QMediaPlayer::PlayingState; }
  void Start() override {
    mStarted = true;
    mPlayer.play();
  }
  void Stop() override {
    if (mPlayer.playbackState() == QMediaPlayer::PlayingState) mPlayer.pause();
  }
  void Update() override {
    Rect box = GetBox();
    if (!mFrame.isValid() || EmptyRect(box)) return;
    QImage image = mFrame.toImage();
    if (image.isNull()) return;
    PaintInLocalRect(box, [&](QPainter& p, const QRect& r) { p.drawImage(r, image); });
  }

 protected:
  void VolumeChanged() override {
    int16_t v = GetVolume();
    mOutput.setVolume(v <= 0 ? 0.0f : std::min(1.0f, float(v) / 256.0f));
  }

 private:
  bool Settled() const {
    QMediaPlayer::MediaStatus s = mPlayer.mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia ||
           mPlayer.error() != QMediaPlayer::NoError;
  }

  // Declared before the player, so that the player goes first.
  QAudioOutput mOutput;
  QVideoSink mSink;
  QMediaPlayer mPlayer;
  QVideoFrame mFrame;
  bool mNewFrame = false;
  bool mStarted = false;  // started once (for IsDone)
  int16_t mWidth = 0, mHeight = 0;
};

}  // namespace

bool MovieAudioOutputAvailable() {
  ChooseMediaBackend();
  return !QMediaDevices::audioOutputs().isEmpty();
}

OSErr OpenPlayerMovie(const std::string& path, std::unique_ptr<LMovie>& movie) {
  if (!MovieAudioOutputAvailable()) return noMovieOutputErr;
  auto player = std::make_unique<LPlayerMovie>();
  if (OSErr err = player->Load(path); err != noErr) return err;
  movie = std::move(player);
  return noErr;
}
