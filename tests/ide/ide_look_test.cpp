// kova-ide on a real X display (xvfb-run): the screen saved after ⍳5 and ÷0 shows the
// session on a white ground, the typed line blue, the result black, the error report red
// below them, and a menu bar drawn across the top.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

enum class hue { white, blue, black, red, other };

hue HueOf(QRgb p) {
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  if (r > 240 && g > 240 && b > 240) return hue::white;
  if (b > 150 && r < 90 && g < 90) return hue::blue;
  if (r > 150 && g < 90 && b < 90) return hue::red;
  if (r < 70 && g < 70 && b < 70) return hue::black;
  return hue::other;
}

TEST(IdeLook, AfterIota5AndDivideByZeroTheScreenShowsTheSessionsColoursAndAMenuBar) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char folder[] = "/tmp/kova_ide_look_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  std::ofstream(dir + "/steps.transcript", std::ios::binary) << "⍳5\n÷0\n";
  // On an X display Qt talks to the session bus, and the bus library keeps a buffer it
  // never frees: the leak checker of a sanitizer build is told to pass over that one.
  std::ofstream(dir + "/leaks.supp") << "leak:libdbus-1.so\n";
  // On the X display the toolkit also loads a graphics driver that keeps a block and is
  // unloaded before the exit, so that no module can be named to pass over it: a sanitizer
  // build checks this run for memory errors without the leak checker.
#if defined(__SANITIZE_ADDRESS__)
  const std::string leak_check = " ASAN_OPTIONS=detect_leaks=0";
#else
  const std::string leak_check;
#endif
  const std::string shot = dir + "/screen.png";
  const std::string command = "cd " + dir + " &&" + leak_check + " LSAN_OPTIONS=suppressions=" + dir + "/leaks.supp XDG_CONFIG_HOME=" + dir +
                              " QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1024x768x24' " KOVA_IDE_BINARY
                              " --transcript steps.transcript --screenshot " + shot + " >out 2>err";
  ASSERT_EQ(std::system(command.c_str()), 0);
  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.width(), 1024);
  ASSERT_EQ(image.height(), 768);

  // The menu bar: a light strip across the top with dark titles on it.
  int dark_in_bar = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 300; ++x) dark_in_bar += HueOf(image.pixel(x, y)) == hue::black;
  EXPECT_GT(dark_in_bar, 50);
  EXPECT_GT(qGray(image.pixel(image.width() - 5, 5)), 200);

  // Below it: where each colour first and last shows, row by row.
  int white = 0;
  int first[5] = {-1, -1, -1, -1, -1};
  for (int y = 30; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int h = int(HueOf(image.pixel(x, y)));
      if (h == int(hue::white)) ++white;
      if (first[h] < 0) first[h] = y;
    }
  EXPECT_GT(white, image.width() * image.height() / 5);  // the session's ground
  ASSERT_GE(first[int(hue::blue)], 0);
  ASSERT_GE(first[int(hue::red)], 0);
  ASSERT_GE(first[int(hue::black)], 0);
  // The banner (black), the typed ⍳5 (blue), its result (black), the DOMAIN ERROR (red).
  EXPECT_LT(first[int(hue::black)], first[int(hue::blue)]);
  EXPECT_LT(first[int(hue::blue)], first[int(hue::red)]);
  bool result_between = false;
  for (int y = first[int(hue::blue)] + 1; y < first[int(hue::red)] && !result_between; ++y) {
    int black = 0, blue = 0;
    for (int x = 0; x < image.width(); ++x) {
      const hue h = HueOf(image.pixel(x, y));
      black += h == hue::black;
      blue += h == hue::blue;
    }
    result_between = black > 10 && blue == 0;
  }
  EXPECT_TRUE(result_between);
  EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
