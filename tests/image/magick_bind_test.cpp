// The image library's binding over stand-in libraries built with the tests: a library
// that is not there is said in a message at every attempt, one lacking a bound entry
// point is let go silently, and a whole one is bound once. The transforms' arguments as
// the library receives them, a missing transform and a refusing one, and the colour rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "host/settings.h"
#include "platform/application.h"
#include "widgets/controls/application.h"
#include "wi/image/magick_binding.h"
#include "wi/image/qwi_image.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;

// Goes through the internal character set first, because class names, transform names and text
// arguments are handed to the objects in that form.
V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
V num(double v) { return qwi::floats_image({v}, {}); }
// The result is a vector: its one axis is the number of items, so a name and two numbers give
// shape 3.
V nest(std::vector<V> items) {
  const uint32_t n = uint32_t(items.size());
  return qwi::nested_image(items, {n});
}

struct message {
  std::string text, caption;
  int flags;
};
// Global because the handler installed in SetUp is a lambda without captures; SetUp empties it so
// that counts start at zero in each case.
std::vector<message> messages;

struct MagickBindTest : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    install_image_objects();
    messages.clear();
    // Takes the place of the message box, so a case can run unattended. The text and caption are
    // copied into strings, and 1 is returned as the answer to the box.
    TApplication::SetMessageBoxHandler([](const char* t, const char* c, int flags) {
      messages.push_back({t, c, flags});
      return 1;
    });
  }
  void TearDown() override {
    TApplication::SetMessageBoxHandler(nullptr);
    sys.DeleteYourself();
  }
  int make(const char* name) { return sys.QwiNew(qwi::display_to_internal(name).c_str(), "", text("Image").data()); }
  // Gives null both when no such child exists and when it is not an Image, which the missing
  // library case relies on.
  QwiImage* image(const char* name) { return dynamic_cast<QwiImage*>(sys.child(qwi::display_to_internal(name).c_str())); }
  // The stub's note is found by name in whatever library is bound now, so the tests need not link
  // against it. The fallback text makes a comparison fail with something readable.
  static std::string last() {
    auto* f = reinterpret_cast<const char* (*)()>(find_routine(magick_lib_handle, "magick_stub_last"));
    return f ? f() : std::string("(no stub)");
  }

  QwiSystem sys{nullptr};
};

// Runs first: nothing is loaded yet.
TEST_F(MagickBindTest, AMissingLibraryIsSaidEachTimeAndMakesNothing) {
  settings().image_library = "libNoSuchImageLibrary.so.9";
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(make("I"), 40);
    // One more message per attempt: 1 after the first, 2 after the second. A failure that was
    // remembered and skipped would stop the count at 1.
    ASSERT_EQ(messages.size(), size_t(attempt + 1));
    EXPECT_EQ(messages.back().text,
              "Could not load the ImageMagick library (libNoSuchImageLibrary.so.9) - check ImageMagick is properly "
              "installed");
    EXPECT_EQ(messages.back().caption, "KOVA Error");
    EXPECT_EQ(messages.back().flags, 65);
  }
  EXPECT_EQ(image("I"), nullptr);
  EXPECT_EQ(magick_lib_handle, nullptr);
  // Other classes are not touched.
  EXPECT_EQ(sys.QwiNew(qwi::display_to_internal("T").c_str(), "", text("Timer").data()), 0);
}

TEST_F(MagickBindTest, ALibraryLackingOneBoundNameIsRefusedSilently) {
  // Names nothing calls count as much as the rest.
  for (const char* stub : {MAGICK_STUB_NO_GET_SIZE, MAGICK_STUB_NO_BACKGROUND_GET}) {
    settings().image_library = stub;
    EXPECT_EQ(make("I"), 40) << stub;
    EXPECT_EQ(magick_lib_handle, nullptr) << stub;
    // Both partial stubs do export NewMagickWand, so a null pointer here shows that names already
    // found are not left bound after the refusal.
    EXPECT_EQ(fnNewMagickWand, nullptr) << stub;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(MagickBindTest, AWholeLibraryIsBoundOnceForEveryImage) {
  settings().image_library = MAGICK_STUB_FULL;
  ASSERT_EQ(make("I"), 0);
  LibraryHandle* loaded = magick_lib_handle;
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(make("J"), 0);
  EXPECT_EQ(magick_lib_handle, loaded);
  auto* wands = reinterpret_cast<int (*)()>(find_routine(magick_lib_handle, "magick_stub_wands"));
  ASSERT_NE(wands, nullptr);
  EXPECT_EQ(wands(), 2);
  EXPECT_NE(image("I")->small_handle(), image("J")->small_handle());
  EXPECT_TRUE(messages.empty());
}

TEST_F(MagickBindTest, AColourGoesOverComponentByComponent) {
  settings().image_library = MAGICK_STUB_FULL;
  ASSERT_EQ(initialise_imagemagick(), 0);
  struct row {
    uint32_t colour;
    const char* released;
  };
  // The lowest byte is red, then green, then blue, and 255 becomes 1. So 0x00FF00 sets green
  // alone, and 0xFF00FF sets red and blue.
  const row rows[] = {{0x00FF00, " released 0 1 0"}, {0xFF00FF, " released 1 0 1"}, {0, " released 0 0 0"}};
  for (const row& r : rows) {
    { pixel_colour c(r.colour); }
    // Destroying a colour appends to the note, so the text grows from row to row and just its tail
    // belongs to this one.
    const std::string l = last();
    EXPECT_EQ(l.substr(l.size() - std::strlen(r.released)), r.released) << r.colour;
  }
}

TEST_F(MagickBindTest, TransformsReachTheLibraryWithTheirArguments) {
  settings().image_library = MAGICK_STUB_FULL;
  ASSERT_EQ(make("I"), 0);
  QwiImage* im = image("I");
  const int32_t transform = qwi::find_property_id("transform");
  // Each of the three bytes is 128, giving 8421504. As a fraction a component is 128 / 255, noted
  // as 0.501961 in the WhiteThreshold row.
  const int32_t grey = 128 + 256 * 128 + 65536 * 128;
  struct row {
    V argument;
    int code;
    const char* call;  // what the library noted (the colours it was given after)
  };
  // Fractions are cut toward zero where the library takes whole numbers: 100.7 arrives as 100 and
  // -10.5 as -10. Scale and Rotate accept extra items without passing them on, and Rotate and
  // Shear get a white colour ahead of their numbers.
  const row rows[] = {
      {text("flop"), 0, "Flop"},
      {text("NORMALIZE"), 0, "Normalize"},
      {nest({text("Gamma"), num(1.5)}), 0, "Gamma 1.5"},
      {nest({text("Blur"), num(2), num(1)}), 0, "Blur 2 1"},
      {nest({text("level"), num(1), num(2), num(3)}), 0, "Level 1 2 3"},
      {nest({text("Scale"), num(200), num(100), num(0)}), 0, "Scale 200 100"},
      {nest({text("Crop"), num(100.7), num(50), num(10), num(20)}), 0, "Crop 100 50 10 20"},
      {nest({text("Roll"), num(-10.5), num(20)}), 0, "Roll -10 20"},
      {nest({text("UnsharpMask"), num(1), num(0.5), num(1), num(0.05)}), 0, "UnsharpMask 1 0.5 1 0.05"},
      {nest({text("WhiteThreshold"), num(grey)}), 0, "WhiteThreshold 0.501961 0.501961 0.501961 released"},
      {nest({text("Rotate"), num(90), num(1), num(2)}), 0, "Rotate 1 1 1 90 released 1 1 1"},
      {nest({text("Shear"), num(10), num(20)}), 0, "Shear 1 1 1 10 20 released"},
      // A transform the library lacks, and one it refuses.
      {text("Flip"), 44, nullptr},
      {nest({text("Swirl"), num(3)}), qerr::domain, "Swirl 3 refused"},
  };
  for (const row& r : rows) {
    // Cleared for each row, since a flag left set by an earlier success would hide a refused
    // transform that wrongly sets it.
    im->changed = false;
    EXPECT_EQ(im->SetProperty(transform, r.argument.data()), r.code) << (r.call ? r.call : "Flip");
    EXPECT_EQ(im->changed, r.code == 0);
    if (r.call) {
      // A match at position 0 is a prefix test. The whole note can be longer, because releasing
      // the colour adds its components after the call.
      EXPECT_EQ(last().rfind(r.call, 0), 0u) << last();
    }
  }
}

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  // Must precede the application object, as Qt chooses its platform when that is built. A platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  kova::quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
