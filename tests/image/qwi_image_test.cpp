// The Image object over the image library, offscreen: an image list that starts empty,
// pixels both ways, sizes, a multi-image file added in append mode, the index, drawing
// written back, the clipboard, saving through the dialog, the formats, the small
// handle, an Image shown by its Picture, names of files that never reach the library,
// and the transforms with their effects.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/application.h"
#include "widgets/controls/images.h"
#include "wi/controls/qwi_picture.h"
#include "wi/image/magick_binding.h"
#include "wi/image/qwi_image.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;
// What setting imageindex returns for a position outside 1 to the number of images.
constexpr int index_error = 32;

V text(const std::string& s) { return qwi::text_image(qwi::display_to_internal(s.c_str())); }
V num(double v) { return qwi::floats_image({v}, {}); }
// Values run along the rows of the shape. A pixel is red + 256 * green + 65536 * blue, so 255 is
// red, 65280 green and 16711680 blue.
V ints(std::vector<int32_t> v, std::vector<uint32_t> shape) { return qwi::ints_image(std::move(v), std::move(shape)); }
V nest(std::vector<V> items) {
  const uint32_t n = uint32_t(items.size());
  return qwi::nested_image(items, {n});
}
// Reads each item as a float whatever its stored type, so integer results compare directly with
// lists of doubles. Colours up to 16777215 are exact in a double.
std::vector<double> numbers(const V& v) {
  std::vector<double> out;
  uint8_t failed = 0;
  for (uint32_t i = 0; i < sub_count(v.data()); ++i) out.push_back(get_nth_float(i, v.data(), &failed));
  return out;
}
// sub_rank4 is the rank times four, hence the division; each axis is a 32-bit number in the
// header.
std::vector<uint32_t> shape(const V& v) {
  std::vector<uint32_t> s;
  for (uint32_t k = 0; k < sub_rank4(v.data()) / 4; ++k) s.push_back(rd32(v.data() + arr::shape + 4 * k));
  return s;
}
// A character vector in the display font.
std::string display(const uint8_t* v) {
  std::string s;
  for (uint64_t i = 0; i < sub_count(v); ++i) s.push_back(char(fontout(sub_data(v)[i])));
  return s;
}
// The cases write their files here, so HOME must be set and the folder writable.
std::string home() { return std::getenv("HOME"); }
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}
// Cut to the bytes really read: a missing or short file gives a shorter string, which fails the
// comparison instead of matching on padding.
std::string head_of(const std::string& path, size_t n) {
  std::ifstream f(path, std::ios::binary);
  std::string s(n, '\0');
  f.read(s.data(), std::streamsize(n));
  s.resize(size_t(f.gcount()));
  return s;
}

// A top-level Image I in pixels, with a Form F holding a Picture P for the cases that
// show an Image in a Picture.
struct ImageFixture : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    install_image_objects();
    ASSERT_EQ(sys.QwiNew(in("I").c_str(), "", text("Image").data()), 0);
    im = dynamic_cast<QwiImage*>(sys.child(in("I").c_str()));
    ASSERT_NE(im, nullptr);
    // Sizes are read and written in the object's units, so this has to come before a case sets
    // imagesize or expects one in pixels.
    ASSERT_EQ(set("scale", num(3)), 0);
  }
  void TearDown() override {
    // A dialog script can hold references to a case's local variables, so it must not outlive the
    // case.
    SetStdDialogScript(nullptr);
    sys.DeleteYourself();
  }
  static std::string in(const char* s) { return qwi::display_to_internal(s); }
  // Returns the code instead of checking it, since many cases expect a refusal. Without an object
  // it works on the fixture's Image.
  int set(const char* property, const V& v, QwiObj* o = nullptr) {
    return (o ? o : im)->SetProperty(qwi::find_property_id(property), v.data());
  }
  // The result describes its own length, so the megabyte buffer is cut down to the array written
  // in it. Reading some properties acts as well: copy and paste are done through here.
  V get(const char* property, QwiObj* o = nullptr, int code = 0) {
    V out(1 << 20);
    EXPECT_EQ((o ? o : im)->GetProperty(qwi::find_property_id(property), out.data(), uint32_t(out.size())), code)
        << property;
    out.resize(sub_length(out.data()));
    return out;
  }
  // at() throws on an empty result, so the case fails there instead of reading past the end.
  double one(const char* property) { return numbers(get(property)).at(0); }
  // A GIF of `frames` 2 by 2 frames, written through the library itself.
  std::string gif(const char* name, int frames) {
    const std::string path = home() + "/" + name;
    MagickWand* w = fnNewMagickWand();
    for (int k = 0; k < frames; ++k) {
      // Four pixels of three bytes: the top row has red 80 * k, the bottom row is blue. Three
      // frames get 0, 80 and 160, so they stay distinct; from k = 4 the byte would wrap, 320
      // becoming 64.
      const uint8_t px[12] = {uint8_t(80 * k), 0, 0, uint8_t(80 * k), 0, 0, 0, 0, 255, 0, 0, 255};
      EXPECT_TRUE(fnMagickConstituteImage(w, 2, 2, "RGB", CharPixel, px));
    }
    // Looked up by name in the library already loaded. decltype takes the function's type from the
    // header without needing to link to it.
    auto write_all = reinterpret_cast<decltype(&::MagickWriteImages)>(find_routine(magick_lib_handle, "MagickWriteImages"));
    // The prefix names the coder outright, and MagickTrue asks for all frames in one file instead
    // of a file per frame.
    EXPECT_TRUE(write_all(w, ("GIF:" + path).c_str(), MagickTrue));
    fnDestroyMagickWand(w);
    return path;
  }

  QwiSystem sys{nullptr};
  QwiImage* im = nullptr;
};

// Two suites over one fixture, so the transform cases can be picked by a filter on their own.
struct QwiImageTest : ImageFixture {};
struct ImageTransformTest : ImageFixture {};

TEST_F(QwiImageTest, ANewImageHoldsNothingUntilGivenASize) {
  EXPECT_EQ(one("imagecount"), 0);
  const V empty = get("bitmap");
  EXPECT_EQ(sub_type(empty.data()), ty::integer);
  // An Image without pixels still answers with an integer matrix, one of no rows and no columns,
  // instead of an error.
  EXPECT_EQ(shape(empty), (std::vector<uint32_t>{0, 0}));
  // Rows come first, then columns: 100 rows of 200 make the 20000 pixels compared below, each
  // 16777215, which is white.
  ASSERT_EQ(set("imagesize", ints({100, 200}, {2})), 0);
  EXPECT_EQ(numbers(get("imagesize")), (std::vector<double>{100, 200}));
  const V white = get("bitmap");
  EXPECT_EQ(shape(white), (std::vector<uint32_t>{100, 200}));
  EXPECT_EQ(numbers(white), std::vector<double>(20000, 16777215));
  // The size is two numbers, in the object's units.
  EXPECT_EQ(set("imagesize", ints({1, 2, 3}, {3})), qerr::length);
  EXPECT_EQ(set("imagesize", num(4)), qerr::length);
}

TEST_F(QwiImageTest, ASizeTheLibraryRefusesLeavesTheListAsItWas) {
  // The code depends on whether there is an image: with an empty list the failed size is
  // no_memory, and with an image to resize it is domain. Both times the list is checked
  // afterwards.
  EXPECT_EQ(set("imagesize", ints({0, 5}, {2})), qerr::no_memory);
  EXPECT_EQ(one("imagecount"), 0);
  ASSERT_EQ(set("bitmap", ints({255, 65280}, {1, 2})), 0);
  EXPECT_EQ(set("imagesize", ints({0, 5}, {2})), qerr::domain);
  EXPECT_EQ(numbers(get("bitmap")), (std::vector<double>{255, 65280}));
}

TEST_F(QwiImageTest, TheBackgroundColourFillsANewImage) {
  // Set as red, green, blue but read back as one number: 255 * 65536 = 16711680.
  ASSERT_EQ(set("colorback", ints({0, 0, 255}, {3})), 0);
  EXPECT_EQ(one("colorback"), 16711680);
  ASSERT_EQ(set("imagesize", ints({2, 3}, {2})), 0);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(6, 16711680));
  // This value reads back as white, so the blue set above does not linger.
  ASSERT_EQ(set("colorback", num(-2)), 0);
  EXPECT_EQ(one("colorback"), 16777215);
}

TEST_F(QwiImageTest, PixelsRoundTripAndOnlyIntegerMatricesAreImages) {
  // The last colour is 0x123456, with red 0x56, green 0x34 and blue 0x12. Three different
  // components would show a swapped channel that white or black would hide. Two rows by three
  // columns likewise shows up swapped axes.
  const std::vector<int32_t> colours = {0, 255, 65280, 16711680, 16777215, 1193046};
  ASSERT_EQ(set("bitmap", ints(colours, {2, 3})), 0);
  const V back = get("bitmap");
  EXPECT_EQ(shape(back), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(numbers(back), std::vector<double>(colours.begin(), colours.end()));
  EXPECT_EQ(one("imagecount"), 1);
  // Not an image: each refused with the image kept.
  const V refused[] = {qwi::floats_image({0.5, 1, 2, 3}, {2, 2}), ints({1, 2, 3}, {3}), text("ab"),
                       [] {
                         // Starts as a good 1 by 1 integer image and changes just the type byte,
                         // so the refusal can come from nothing but the type.
                         V b = ints({0}, {1, 1});
                         b[arr::type] = ty::boolean;
                         return b;
                       }()};
  for (const V& v : refused) EXPECT_EQ(set("bitmap", v), qerr::domain);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(colours.begin(), colours.end()));
  // A result area too small is WS FULL.
  V small(40);
  // Calls GetProperty directly because get() brings a buffer large enough for the result.
  EXPECT_EQ(im->GetProperty(qwi::find_property_id("bitmap"), small.data(), uint32_t(small.size())), qerr::ws_full);
}

TEST_F(QwiImageTest, StyleOneAddsEveryFrameOfAFileAndTheIndexStaysInRange) {
  const std::string three = gif("three.gif", 3);
  ASSERT_EQ(set("bitmap", ints({255, 255}, {1, 2})), 0);
  ASSERT_EQ(set("style", num(1)), 0);
  ASSERT_EQ(set("load", text(three)), 0);
  // The one image already there plus three frames gives 4, and the last one added becomes current.
  EXPECT_EQ(one("imagecount"), 4);
  EXPECT_EQ(one("imageindex"), 4);
  struct row {
    double index;
    int code;
  };
  // Positions count from 1, so with four images 0 and 5 are the nearest values outside the range.
  // The final row shows that a valid index still works after refusals.
  for (const row& r : {row{1, 0}, row{0, index_error}, row{5, index_error}, row{4, 0}}) {
    EXPECT_EQ(set("imageindex", num(r.index)), r.code) << r.index;
    if (r.code == 0) {
      EXPECT_EQ(one("imageindex"), r.index);
    }
  }
  // Style 0: a load replaces the current image.
  ASSERT_EQ(set("style", num(0)), 0);
  ASSERT_EQ(set("imageindex", num(1)), 0);
  ASSERT_EQ(set("load", text(three)), 0);
  // Image 1 of the 4 is replaced by the file's three frames: 4 - 1 + 3 = 6, with the last of them
  // current.
  EXPECT_EQ(one("imagecount"), 6);
  EXPECT_EQ(one("imageindex"), 6);
}

TEST_F(QwiImageTest, AFailedLoadOrBitmapKeepsTheCurrentImage) {
  const std::vector<int32_t> colours = {255, 65280, 16711680, 0, 0, 0};
  ASSERT_EQ(set("bitmap", ints(colours, {2, 3})), 0);
  // The name has a usable extension, so it is the missing file that fails the load, not the form
  // of the name.
  EXPECT_EQ(set("load", text(home() + "/no such image.png")), qerr::domain);
  EXPECT_EQ(one("imagecount"), 1);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(colours.begin(), colours.end()));
}

TEST_F(QwiImageTest, NamesFromDataNeverReachTheLibraryBare) {
  ASSERT_EQ(set("bitmap", ints({255, 65280}, {1, 2})), 0);
  const std::string made = home() + "/made";
  const std::string list = home() + "/list.txt";
  // The list names a picture, so a loader that followed "@" would have something to open.
  std::ofstream(list) << home() << "/a.png\n";
  // Forms to which the library gives a meaning beyond a plain file: a command to pipe from, a file
  // holding more names, a coder prefix. The last is an ordinary path whose extension is not
  // accepted. Loading and saving must both refuse them.
  const std::string refused[] = {"|touch " + made, "@" + list, "msl:" + list, "ps:a.ps", home() + "/x.svg"};
  for (const std::string& name : refused) {
    EXPECT_EQ(set("load", text(name)), qerr::domain) << name;
    EXPECT_EQ(set("save", text(name)), qerr::domain) << name;
  }
  // Without an extension a file is read by no coder; it is written in the image's format.
  EXPECT_EQ(set("load", text(home() + "/noextension")), qerr::domain);
  // This file would exist if the name starting with a bar had been run as a command.
  EXPECT_FALSE(exists(made));
  EXPECT_EQ(one("imagecount"), 1);
  // A plain name goes with the coder of its extension.
  ASSERT_EQ(set("save", text(home() + "/a.png")), 0);
  // A PNG file begins with these four bytes, so this checks the content written and not just the
  // name. The hex escape ends at P, which is not a hex digit.
  EXPECT_EQ(head_of(home() + "/a.png", 4), "\x89PNG");
  ASSERT_EQ(set("load", text(home() + "/a.png")), 0);
  EXPECT_EQ(numbers(get("bitmap")), (std::vector<double>{255, 65280}));
  // The property gives back the plain name, without the coder prefix used towards the library.
  EXPECT_EQ(display(get("file").data()), home() + "/a.png");
  struct cases {
    const char* name;
    const char* library;
  };
  // The extension is looked for in the last part of the path, so the dot in "/t.d/c" does not
  // count. It is put in upper case for the prefix. An empty result means refused: "x:y.png" could
  // be read as a prefix x, whereas the colon in "/t/a:b.gif" comes after a folder. A known
  // extension can be refused too, as .eps is, and one with a dash is not taken.
  const cases rows[] = {{"/t/a.png", "PNG:/t/a.png"}, {"/t/b.JPG", "JPG:/t/b.JPG"}, {"/t/c", ""},
                        {"/t.d/c", ""},                {"x:y.png", ""},            {"/t/a:b.gif", "GIF:/t/a:b.gif"},
                        {"/t/a.eps", ""},              {"/t/a.p-g", ""}};
  for (const cases& c : rows) EXPECT_EQ(image_library_path(c.name, {}), c.library) << c.name;
  // The second argument is the format to use when the name has no extension, as when an image is
  // saved in its own format.
  EXPECT_EQ(image_library_path("/t/c", "BMP"), "BMP:/t/c");
}

TEST_F(QwiImageTest, TheLibraryReadsOurPolicyFirst) {
  const std::string folder = image_policy_folder();
  ASSERT_FALSE(folder.empty());
  // The library searches the folder in this variable for its configuration files, the policy among
  // them.
  EXPECT_EQ(std::string(std::getenv("MAGICK_CONFIGURE_PATH")), folder);
  // A drawing script the library would otherwise run: refused even when asked directly.
  const std::string script = home() + "/draw.mvg";
  // Written to disk first, so that the failed read below is not merely a missing file.
  std::ofstream(script) << "viewbox 0 0 2 2\nfill red\nrectangle 0 0 1 1\n";
  MagickWand* w = fnNewMagickWand();
  // Calls the bound function directly, going round image_library_path, which would have turned the
  // name away before the policy was consulted.
  EXPECT_FALSE(fnMagickReadImage(w, ("MVG:" + script).c_str()));
  EXPECT_EQ(fnMagickGetNumberImages(w), 0u);
  fnDestroyMagickWand(w);
}

TEST_F(QwiImageTest, SavingWithoutANameTakesTheDialogsFormat) {
  ASSERT_EQ(set("bitmap", ints({255, 65280, 0, 16777215}, {2, 2})), 0);
  // Deliberately differs from the type picked in the dialog, so the file's first bytes tell which
  // of the two was used.
  ASSERT_EQ(set("format", text("JPEG")), 0);
  const std::string chosen = home() + "/picked";
  // Captures the chosen name by reference; the script is replaced further down, before that name
  // goes out of scope.
  SetStdDialogScript([&](SStdDialog& d) {
    SStdDialogReply reply;
    // A reply left at its defaults counts as cancelled, so a dialog of another kind is dismissed.
    if (d.kind != EStdDialog::SaveFile) return reply;
    d.choosePopupItem(7);  // PNG
    // Both are needed to accept: result 0 and at least one file. The popup choice is made on the
    // dialog itself, not in the reply.
    reply.result = 0;
    reply.files = {chosen};
    return reply;
  });
  ASSERT_EQ(set("save", text("")), 0);
  EXPECT_EQ(head_of(chosen, 4), "\x89PNG");
  // Cancelled: nothing is written.
  SetStdDialogScript([](SStdDialog&) { return SStdDialogReply{}; });
  // Cancelling is not an error: the code is 0, and the image count checked after is unchanged.
  EXPECT_EQ(set("save", text("")), 0);
  EXPECT_EQ(set("load", text("")), 0);
  EXPECT_EQ(one("imagecount"), 1);
}

TEST_F(QwiImageTest, DrawingGoesIntoTheImageAndKeepsTheRest) {
  // A new Image draws on nothing and stays empty.
  const V line = nest({text("line"), ints({0, 0, 0, 7}, {2, 2})});
  ASSERT_EQ(set("draw", line), 0);
  EXPECT_EQ(one("imagecount"), 0);
  // Components that a 16-bit bitmap holds to within its precision.
  std::vector<int32_t> colours(8 * 8);
  // Red steps by 37 and green by 91, both modulo 256, with blue left at 0. Pixel 9 gets red 77 and
  // green 51, which is 77 + 256 * 51 = 13133. Neighbours differ widely, so a shifted row or column
  // would not pass.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = int32_t((i * 37) % 256 + 256 * ((i * 91) % 256));
  ASSERT_EQ(set("bitmap", ints(colours, {8, 8})), 0);
  ASSERT_EQ(set("draw", line), 0);
  // The checks leave out the pixel at the line's far end, x = 7 in the top row: the first loop
  // stops at 6 and the second begins a row lower.
  const std::vector<double> after = numbers(get("bitmap"));
  ASSERT_EQ(after.size(), colours.size());
  // The top row is drawn over in black.
  for (int x = 0; x < 7; ++x) EXPECT_EQ(after[size_t(x)], 0) << x;
  for (int y = 1; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int32_t was = colours[size_t(y * 8 + x)], now = int32_t(after[size_t(y * 8 + x)]);
      // Compared one component at a time, since a small change in blue moves the whole number by
      // multiples of 65536. With five bits to a component the steps are 8 apart, hence the
      // tolerance.
      for (int shift : {0, 8, 16}) EXPECT_NEAR((now >> shift) & 255, (was >> shift) & 255, 8) << y << " " << x;
    }
}

TEST_F(QwiImageTest, TheClipboardCarriesTheImage) {
  // The clipboard is shared between cases and perhaps with the desktop, so it is emptied before
  // the paste that should find nothing.
  UScrap::ClearCurrentScrap();
  const V empty = get("paste");
  EXPECT_EQ(shape(empty), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(one("imagecount"), 0);
  ASSERT_EQ(set("bitmap", ints({255, 65280, 16711680, 16777215, 0, 255}, {2, 3})), 0);
  // Reading this property does the copying; the value that comes back is just an empty matrix.
  EXPECT_EQ(shape(get("copy")), (std::vector<uint32_t>{0, 0}));
  ASSERT_EQ(set("style", num(1)), 0);
  get("paste");
  // With style 1 the paste is added after the original, 1 + 1 = 2, and becomes current. The pixels
  // compared below are therefore those of the pasted image.
  EXPECT_EQ(one("imagecount"), 2);
  EXPECT_EQ(one("imageindex"), 2);
  EXPECT_EQ(numbers(get("bitmap")), (std::vector<double>{255, 65280, 16711680, 16777215, 0, 255}));
}

TEST_F(QwiImageTest, FormatsHandleAndFormatAreTheLibrarys) {
  const V formats = get("formats");
  std::vector<std::string> names;
  // A nested vector with one character vector per format, each converted to the display font for
  // comparison.
  for (uint64_t i = 0; i < sub_count(formats.data()); ++i) {
    const uint8_t* item = sub_item(formats.data(), i);
    names.push_back(display(item));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "PNG"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "JPEG"), names.end());
  const double handle = one("handle");
  EXPECT_GT(handle, 0);
  // An address would be far above 1000, so the upper bound tells a small number from a pointer
  // passed through.
  EXPECT_LT(handle, 1000);
  ASSERT_EQ(set("bitmap", ints({1, 2}, {1, 2})), 0);
  ASSERT_EQ(set("format", text("PNG")), 0);
  const V f = get("format");
  EXPECT_EQ(display(f.data()), "PNG");
  ASSERT_EQ(set("quality", num(42)), 0);
  EXPECT_EQ(one("quality"), 42);
}

TEST_F(QwiImageTest, AnImageInAPictureIsWhatThePictureShows) {
  ASSERT_EQ(sys.QwiNew(in("F").c_str(), "", text("Form").data()), 0);
  ASSERT_EQ(sys.QwiNew(in("F").c_str(), in("P").c_str(), text("Picture").data()), 0);
  auto* f = dynamic_cast<QwiObj*>(sys.child(in("F").c_str()));
  auto* picture = dynamic_cast<QwiPicture*>(f->child(in("P").c_str()));
  ASSERT_NE(picture, nullptr);
  // The second name is a path below the Form: J inside the Picture P.
  ASSERT_EQ(sys.QwiNew(in("F").c_str(), in("P.J").c_str(), text("Image").data()), 0);
  auto* child = dynamic_cast<QwiImage*>(picture->child(in("J").c_str()));
  ASSERT_NE(child, nullptr);
  // The Picture holds a plain pointer to its Image, so creating and deleting the Image must both
  // keep it up to date.
  EXPECT_EQ(picture->childImage, child);
  auto* box = dynamic_cast<TScrollBox*>(qt_widget_control(picture->widget()));
  ASSERT_NE(box, nullptr);
  const std::vector<int32_t> colours = {255, 65280, 16711680, 0, 16777215, 255};
  ASSERT_EQ(set("bitmap", ints(colours, {2, 3}), child), 0);
  // Sends the drawing message by hand, so the Picture takes up its Image's pixels now, without an
  // event loop to wait for.
  box->ExecuteAttachments(msg_DrawOrPrint, nullptr);
  EXPECT_EQ(numbers(get("bitmap", picture)), std::vector<double>(colours.begin(), colours.end()));
  // With updates off the Picture keeps what it shows.
  ASSERT_EQ(set("update", num(0), picture), 0);
  ASSERT_EQ(set("bitmap", ints({0, 0}, {1, 2}), child), 0);
  box->ExecuteAttachments(msg_DrawOrPrint, nullptr);
  EXPECT_EQ(numbers(get("bitmap", picture)), std::vector<double>(colours.begin(), colours.end()));
  // The Image goes: the Picture forgets it.
  child->DeleteYourself();
  // Without this the Picture's next draw would follow a pointer to a deleted Image.
  EXPECT_EQ(picture->childImage, nullptr);
}

TEST_F(ImageTransformTest, NamesAndCountsChooseTheOperation) {
  const std::vector<int32_t> colours = {255, 65280, 16711680, 0, 16777215, 1193046};
  ASSERT_EQ(set("bitmap", ints(colours, {2, 3})), 0);
  struct row {
    V argument;
    int code;
  };
  // A name must match in full, so "Flipper" is not Flip, and a name without arguments must not be
  // wrapped in a nested vector. Blur lacks one number and UnsharpMask lacks its fourth, while Roll
  // and WhiteThreshold have one too many. The name of 200 letters gives a length error instead of
  // a domain error.
  const row rows[] = {
      {text("Flipper"), qerr::domain},
      {nest({text("Flip")}), qerr::domain},
      {nest({text("Blur"), num(2)}), qerr::domain},
      {nest({text("Roll"), num(10), num(20), num(30)}), qerr::domain},
      {nest({text("UnsharpMask"), num(1), num(0.5), num(1)}), qerr::domain},
      {nest({text("WhiteThreshold"), num(1), num(2)}), qerr::domain},
      {nest({text("Gamma"), text("x")}), qerr::domain},
      {ints({1, 2}, {2}), qerr::domain},
      {nest({}), qerr::domain},
      {nest({text(std::string(200, 'a')), num(1)}), qerr::length},
  };
  for (const row& r : rows) {
    // Cleared first, so the check after the call speaks for this row alone.
    im->changed = false;
    EXPECT_EQ(set("transform", r.argument), r.code);
    EXPECT_FALSE(im->changed);
  }
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(colours.begin(), colours.end()));
  // Either case flips the rows.
  const std::vector<double> flipped = {0, 16777215, 1193046, 255, 65280, 16711680};
  ASSERT_EQ(set("transform", text("flip")), 0);
  EXPECT_EQ(numbers(get("bitmap")), flipped);
  ASSERT_EQ(set("transform", text("FLIP")), 0);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(colours.begin(), colours.end()));
}

TEST_F(ImageTransformTest, SizesAndTurnsComeOutAsTheLibraryMakesThem) {
  ASSERT_EQ(set("bitmap", ints({255, 65280, 16711680, 0, 16777215, 255}, {2, 3})), 0);
  ASSERT_EQ(set("transform", nest({text("Rotate"), num(90)})), 0);
  // A quarter turn swaps the axes: 2 rows by 3 columns become 3 by 2.
  EXPECT_EQ(numbers(get("imagesize")), (std::vector<double>{3, 2}));
  struct row {
    V argument;
    std::vector<double> size;  // rows, columns after
  };
  // The rows build on one another and must stay in order: each transform works on the result of
  // the one before. Arguments give columns first but sizes read rows first, so Scale 200, 100
  // reads back as 100, 200. Crop then takes 100 columns, cut from 100.7, and 50 rows.
  const row rows[] = {
      {nest({text("Scale"), num(200), num(100), num(0)}), {100, 200}},
      {nest({text("Crop"), num(100.7), num(50), num(10), num(20)}), {50, 100}},
      {nest({text("Blur"), num(2), num(1)}), {50, 100}},
      {nest({text("UnsharpMask"), num(1), num(0.5), num(1), num(0.05)}), {50, 100}},
      {nest({text("Roll"), num(10), num(20)}), {50, 100}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set("transform", r.argument), 0);
    EXPECT_EQ(numbers(get("imagesize")), r.size);
  }
  // A grey threshold whitens what lies above it.
  ASSERT_EQ(set("bitmap", ints({0x202020, 0xE0E0E0}, {1, 2})), 0);
  ASSERT_EQ(set("transform", nest({text("WhiteThreshold"), num(0x808080)})), 0);
  EXPECT_EQ(numbers(get("bitmap")), (std::vector<double>{0x202020, 0xFFFFFF}));
}

TEST_F(ImageTransformTest, ARefusalOfTheLibraryIsADomainErrorAndChangesNothing) {
  // No image to work on.
  im->changed = false;
  // The name and form are valid, as an earlier case shows, so the refusal comes from the empty
  // list.
  EXPECT_EQ(set("transform", text("Flip")), qerr::domain);
  EXPECT_FALSE(im->changed);
  EXPECT_EQ(one("imagecount"), 0);
}

struct quiet_application : TApplication {
  // Replaces the framework's own SpendTime with one that does nothing, so none of its work runs
  // during the cases.
  void SpendTime(EventRecord const&) override {}
};

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  // Set before the application object exists, because Qt picks its platform as that is built; a
  // value from outside wins, so the cases can also be run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  // Both application objects are made before the tests run and live until main returns, so each
  // case finds them in place.
  kova::quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
