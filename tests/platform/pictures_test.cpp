// Pictures: recording and playback give the pixels of direct drawing, the picture file
// round trip keeps them, and damaged pictures are refused without drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/fonts.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "platform_inputs.h"
#include "platform_test_support.h"

namespace {

const Rect kFrame = platform_inputs::kSceneFrame;
using platform_inputs::DrawScene;

class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(NewGWorld(&mDirect, 32, kFrame), noErr);
    ASSERT_EQ(NewGWorld(&mPlayed, 32, kFrame), noErr);
  }
  void TearDown() override {
    DisposeGWorld(mDirect);
    DisposeGWorld(mPlayed);
  }
  PicHandle Record() { return platform_inputs::RecordScene(); }
  GWorldPtr mDirect = nullptr, mPlayed = nullptr;
};

TEST_F(PicturesTest, ARecordedPictureDrawsTheSamePixelsAsTheDrawingItself) {
  SetGWorld(mDirect, nullptr);
  DrawScene();
  PicHandle pic = Record();
  ASSERT_NE(pic, nullptr);
  Rect bounds;
  EXPECT_EQ(QDGetPictureBounds(pic, &bounds), noErr);
  EXPECT_EQ(bounds, kFrame);
  SetGWorld(mPlayed, nullptr);
  DrawPicture(pic, kFrame);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_EQ(mPlayed->Image(), mDirect->Image());
  // The port's own state is as it was before the picture.
  PenState pen;
  GetPenState(&pen);
  EXPECT_EQ(pen, PenState{});

  // Saved as a picture file and read back, it still draws the same.
  QTemporaryDir dir;
  std::string path = dir.filePath("scene.pict").toStdString();
  ASSERT_EQ(WritePICTFile(path, pic), noErr);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(size_t(std::ftell(f)), 512 + GetHandleSize(pic));
  std::fclose(f);
  OSErr err = -1;
  PicHandle back = ReadPICTFile(path, &err);
  ASSERT_EQ(err, noErr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->data, pic->data);
  EraseRect(kFrame);
  DrawPicture(back, kFrame);
  EXPECT_EQ(mPlayed->Image(), mDirect->Image());
  EXPECT_EQ(PictureToImage(back, &err), mDirect->Image());
  KillPicture(back);
  KillPicture(pic);
}

TEST_F(PicturesTest, PicturesDrawScaledIntoTheirDestination) {
  LPort* port = CreateNewPort();
  SetPort(port);
  PicHandle pic = OpenPicture(MakeRect(0, 0, 10, 10));
  PaintRect(MakeRect(0, 0, 5, 5));
  ClosePicture();
  DisposePort(port);
  SetGWorld(mPlayed, nullptr);
  DrawPicture(pic, MakeRect(20, 20, 40, 40));
  RGBColor c;
  GetCPixel(20, 20, &c);
  EXPECT_EQ(c.red, 0);
  GetCPixel(29, 29, &c);
  EXPECT_EQ(c.red, 0);
  GetCPixel(30, 30, &c);
  EXPECT_EQ(c.red, 0xFFFF);
  GetCPixel(19, 19, &c);
  EXPECT_EQ(c.red, 0xFFFF);
  KillPicture(pic);
}

TEST_F(PicturesTest, ImagesBecomePicturesAndBack) {
  QImage image = platform_inputs::TestImage(7, 5);
  PicHandle pic = PictureFromImage(image);
  ASSERT_NE(pic, nullptr);
  OSErr err = -1;
  EXPECT_EQ(PictureToImage(pic, &err), image);
  EXPECT_EQ(err, noErr);
  KillPicture(pic);
  // One pixel wide: rows too short to pack.
  QImage thin(1, 3, QImage::Format_RGB32);
  thin.fill(qRgb(1, 2, 3));
  pic = PictureFromImage(thin);
  EXPECT_EQ(PictureToImage(pic, &err), thin);
  KillPicture(pic);
}

TEST(PictureRegions, ComplexRegionsSurviveTheirPackedForm) {
  QRegion r = QRegion(0, 0, 30, 20).subtracted(QRegion(5, 5, 10, 10)).united(QRegion(40, 3, 5, 40));
  r = r.xored(QRegion(QRect(0, 0, 50, 50), QRegion::Ellipse));
  std::vector<uint8_t> bytes = EncodeRegion(r);
  auto back = DecodeRegion(bytes.data(), bytes.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->xored(r).isEmpty());
  // Decoded within a rectangle, only that part is built, and it is exact.
  for (QRect within : {QRect(3, 4, 20, 7), QRect(-10, -10, 15, 100), QRect(44, 0, 1, 1), QRect()}) {
    auto part = DecodeRegion(bytes.data(), bytes.size(), &within);
    ASSERT_TRUE(part.has_value());
    EXPECT_TRUE(part->xored(r.intersected(within)).isEmpty()) << within.x() << "," << within.y();
  }
  bytes = EncodeRegion(QRegion(1, 2, 3, 4));
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_TRUE(DecodeRegion(bytes.data(), bytes.size())->xored(QRegion(1, 2, 3, 4)).isEmpty());
}

// Damaged pictures: every one is refused with an error and draws nothing.
TEST_F(PicturesTest, TruncatedOrCorruptPicturesAreRefused) {
  PicHandle pic = Record();
  const std::vector<uint8_t> good = pic->data;
  KillPicture(pic);
  ASSERT_EQ(ValidatePictureData(good.data(), good.size()), noErr);
  SetGWorld(mPlayed, nullptr);
  const QImage blank = mPlayed->Image().copy();

  // Every truncation.
  for (size_t n = 0; n < good.size(); ++n) {
    ASSERT_NE(DrawPictureData(good.data(), n, kFrame), noErr) << n;
  }
  EXPECT_EQ(mPlayed->Image(), blank);

  auto at = [&](uint16_t op) {  // offset of the first opcode `op` in the good picture
    for (size_t i = 10; i + 1 < good.size(); i += 2)
      if (uint16_t(good[i] << 8 | good[i + 1]) == op) return i;
    return size_t(0);
  };
  auto put16 = [](std::vector<uint8_t>& d, size_t i, uint16_t v) {
    d[i] = uint8_t(v >> 8);
    d[i + 1] = uint8_t(v);
  };
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>&, size_t bits, decltype(put16));
  };
  size_t bits = at(0x009A);
  ASSERT_NE(bits, 0u);
  const Damage damages[] = {
      {"version 1", [](std::vector<uint8_t>& d, size_t, decltype(put16) p) { p(d, 10, 0x1101); }},
      {"empty frame", [](std::vector<uint8_t>& d, size_t, decltype(put16) p) { p(d, 6, 0); }},
      {"unknown opcode", [](std::vector<uint8_t>& d, size_t b, decltype(put16) p) { p(d, b, 0x00FD); }},
      {"huge image", [](std::vector<uint8_t>& d, size_t b, decltype(put16) p) {
         p(d, b + 12, 0x7FFF);  // bounds bottom
         p(d, b + 14, 0x7FFF);  // bounds right
       }},
      {"row bytes too small", [](std::vector<uint8_t>& d, size_t b, decltype(put16) p) { p(d, b + 6, 0x8004); }},
      {"bad pixel size", [](std::vector<uint8_t>& d, size_t b, decltype(put16) p) { p(d, b + 34, 7); }},
      {"row count past the data", [](std::vector<uint8_t>& d, size_t b, decltype(put16) p) {
         p(d, b + 12, 0x0200);  // many more rows than there is data for
       }},
      {"no end", [](std::vector<uint8_t>& d, size_t, decltype(put16)) {
         d.resize(d.size() - 2);
         d.push_back(0x00);
         d.push_back(0x00);  // NOPs to the end, no end opcode
       }},
      {"region size past the data", [](std::vector<uint8_t>& d, size_t, decltype(put16) p) {
         for (size_t i = 10; i + 1 < d.size(); i += 2)
           if (d[i] == 0 && d[i + 1] == 1) {  // the first clip
             p(d, i + 2, 0xFFF0);
             return;
           }
       }},
      {"text past the data", [](std::vector<uint8_t>& d, size_t, decltype(put16)) {
         for (size_t i = 10; i + 1 < d.size(); i += 2)
           if (d[i] == 0 && d[i + 1] == 0x28) {
             d.resize(i + 7);
             d[i + 6] = 200;
             return;
           }
       }},
  };
  for (const Damage& damage : damages) {
    std::vector<uint8_t> bad = good;
    damage.apply(bad, bits, put16);
    OSErr err = noErr;
    EXPECT_EQ(NewPictureFromData(bad.data(), bad.size(), &err), nullptr) << damage.what;
    EXPECT_EQ(err, paramErr) << damage.what;
    EXPECT_EQ(DrawPictureData(bad.data(), bad.size(), kFrame), paramErr) << damage.what;
  }
  EXPECT_EQ(mPlayed->Image(), blank);

  // Single flipped bytes anywhere: refused or drawn, never a crash.
  for (size_t i = 0; i < good.size(); i += 7) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0xA5;
    DrawPictureData(bad.data(), bad.size(), kFrame);
  }
  // A file too short to hold even the header.
  QTemporaryDir dir;
  std::string path = dir.filePath("short.pict").toStdString();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(good.data(), 1, 100, f);
  std::fclose(f);
  OSErr err = noErr;
  EXPECT_EQ(ReadPICTFile(path, &err), nullptr);
  EXPECT_EQ(err, ioErr);
  EXPECT_EQ(ReadPICTFile(dir.filePath("none.pict").toStdString(), &err), nullptr);
  EXPECT_EQ(err, fnfErr);
}

// The resident memory of this process, in bytes.
int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// Draws picture bytes into a 50 x 50 world and exits 0 when that took little time and
// memory. A watcher ends the process as soon as either runs away, so that a regression
// fails at once instead of taking the machine with it. Run in a child process.
[[noreturn]] void DrawWatched(const std::vector<uint8_t>& bytes) {
  constexpr int64_t kMemory = 128 << 20;  // a small multiple of 50 x 50 pixels, and then some
  constexpr auto kTime = std::chrono::seconds(10);
  const int64_t base = ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      if (ResidentBytes() - base > kMemory) {
        std::fprintf(stderr, "memory ran away\n");
        std::_Exit(3);
      }
      if (std::chrono::steady_clock::now() - start > kTime) {
        std::fprintf(stderr, "time ran away\n");
        std::_Exit(4);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  GWorldPtr world = nullptr;
  NewGWorld(&world, 32, MakeRect(0, 0, 50, 50));
  SetGWorld(world, nullptr);
  OSErr e = DrawPictureData(bytes.data(), bytes.size(), MakeRect(0, 0, 50, 50));
  done = true;
  watcher.join();
  if (e != noErr) {
    std::fprintf(stderr, "refused: %d\n", e);
    std::_Exit(1);
  }
  std::_Exit(0);
}

// Pictures the reader accepts whose text, pen, shape, region and image sizes ask for far
// more than the destination shows: each is drawn within a small multiple of the
// destination's pixels in memory and time.
TEST(PictureCost, AcceptedPicturesDrawWithinTheDestinationsMeans) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto hostile = platform_inputs::HostilePictures();
  ASSERT_EQ(hostile[0].bytes.size(), 258u);
  for (const auto& h : hostile) {
    EXPECT_EXIT(DrawWatched(h.bytes), ::testing::ExitedWithCode(0), "") << h.what;
  }
}

}  // namespace
