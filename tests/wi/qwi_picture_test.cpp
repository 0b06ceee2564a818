// The Picture object with its widget (offscreen): the style bits read back from the
// scroll box and its image pane, loads from files, the file dialog, bytes and pixels (a
// failed one keeps the picture and its file name), the image pane's size, and a child
// image taken over at the scroll box's draws, by update and by refresh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/application.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/application.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/images.h"
#include "wi/controls/qwi_picture.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_backend.h"
#include "wi/qt/qwi_qt_picture.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;

V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
V num(int32_t v) { return qwi::ints_image({v}, {}); }
V matrix(std::vector<int32_t> v, uint32_t rows, uint32_t cols) { return qwi::ints_image(std::move(v), {rows, cols}); }

// The elements of an integer or float array, as doubles.
std::vector<double> numbers(const V& v) {
  std::vector<double> out;
  uint8_t failed = 0;
  for (uint32_t i = 0; i < sub_count(v.data()); ++i) out.push_back(get_nth_float(i, v.data(), &failed));
  return out;
}

// A child Image that gives a 2 by 3 bitmap of its colour and counts the takings.
struct stand_in_image : QwiChildImage {
  int32_t colour = 255;
  int taken = 0;
  int GetBitmap(Graphics::TBitmap* bitmap) override {
    ++taken;
    return fill_bitmap_from_apl_data(bitmap, matrix(std::vector<int32_t>(6, colour), 2, 3).data());
  }
};

// A Form F in pixels with a Picture P and its widget; image files in a folder of the test's.
struct QwiPictureTest : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), "", text("Form").data()), 0);
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), qwi::display_to_internal("P").c_str(),
                         text("Picture").data()),
              0);
    auto* f = dynamic_cast<QwiObj*>(sys.child(qwi::display_to_internal("F").c_str()));
    picture = dynamic_cast<QwiPicture*>(f->child(qwi::display_to_internal("P").c_str()));
    ASSERT_NE(picture, nullptr);
    box = dynamic_cast<TScrollBox*>(qt_widget_control(picture->widget()));
    ASSERT_NE(box, nullptr);
    pane = dynamic_cast<TImage*>(qt_picture_pane(box));
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(set("scale", num(3)), 0);
  }
  void TearDown() override {
    SetStdDialogScript(nullptr);
    picture->childImage = nullptr;
    sys.DeleteYourself();
  }
  int set(const char* property, const V& v) { return picture->SetProperty(qwi::find_property_id(property), v.data()); }
  V get(const char* property) {
    V out(1 << 16);
    EXPECT_EQ(picture->GetProperty(qwi::find_property_id(property), out.data(), uint32_t(out.size())), 0) << property;
    out.resize(sub_length(out.data()));
    return out;
  }
  std::string file() {
    const V v = get("file");
    std::string s;
    for (uint32_t i = 0; i < sub_count(v.data()); ++i) s.push_back(char(fontout(sub_data(v.data())[i])));
    return s;
  }
  // A png of h rows and w columns of one colour.
  std::string png(const char* name, int h, int w, QRgb colour) {
    const std::string path = std::string(std::getenv("HOME")) + "/" + name;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }

  QwiSystem sys{nullptr};
  QwiPicture* picture = nullptr;
  TScrollBox* box = nullptr;
  TImage* pane = nullptr;
};

TEST_F(QwiPictureTest, StyleBitsReadBackFromTheWidget) {
  struct row {
    int32_t bits;
    int code;
    int32_t reads;
  };
  // 8 fills the box and drops the bars; 128 keeps the bars given; 1 is refused unchanged.
  const row rows[] = {{4, 0, 4}, {8 + 16 + 64, 0, 8}, {1, qerr::domain, 8}, {16 + 128, 0, 144},
                      {64, 0, 64}, {4 + 16 + 64 + 128, 0, 212}, {0, 0, 0}, {7, qerr::domain, 0}};
  for (const row& r : rows) {
    EXPECT_EQ(set("style", num(r.bits)), r.code) << r.bits;
    EXPECT_EQ(numbers(get("style")), std::vector<double>{double(r.reads)}) << r.bits;
  }
  // A small picture with the vertical bar kept: the bar shows with nothing to scroll.
  ASSERT_EQ(set("bitmap", matrix({0, 1, 1, 0}, 2, 2)), 0);
  ASSERT_EQ(set("style", num(16 + 128)), 0);
  // (shown as far as the bar goes: the form itself is never shown here)
  EXPECT_NE(box->GetVerticalBar()->GetVisibleState(), ETriState::Off);
  EXPECT_EQ(set("style", num(16)), 0);
  EXPECT_EQ(box->GetVerticalBar()->GetVisibleState(), ETriState::Off);
}

TEST_F(QwiPictureTest, AFailedLoadKeepsThePictureAndItsFileName) {
  const std::string red = png("red.png", 3, 5, qRgb(255, 0, 0));
  ASSERT_EQ(set("file", text(red.c_str())), 0);
  EXPECT_EQ(file(), red);
  EXPECT_EQ(numbers(get("bitmapsize")), (std::vector<double>{3, 5}));
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(15, 255));
  // A missing file, and one that is no image at all.
  const std::string junk = std::string(std::getenv("HOME")) + "/junk.png";
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not an image", f);
  std::fclose(f);
  for (const std::string& bad : {std::string(std::getenv("HOME")) + "/missing.png", junk}) {
    EXPECT_EQ(set("file", text(bad.c_str())), qerr::no_memory) << bad;
    EXPECT_EQ(file(), red) << bad;
    EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(15, 255)) << bad;
  }
  EXPECT_EQ(set("file", qwi::ints_image({}, {0})), qerr::domain);
  // A character vector for bitmap is a file too; pixels empty the name.
  const std::string blue = png("blue.png", 2, 2, qRgb(0, 0, 255));
  ASSERT_EQ(set("bitmap", text(blue.c_str())), 0);
  EXPECT_EQ(file(), blue);
  ASSERT_EQ(set("bitmap", matrix({0, 1, 1, 0}, 2, 2)), 0);
  EXPECT_EQ(file(), "");
  EXPECT_EQ(numbers(get("bitmap")), (std::vector<double>{0, 16777215, 16777215, 0}));
}

TEST_F(QwiPictureTest, AnEmptyFileNameAsksTheUser) {
  const std::string green = png("green.png", 4, 4, qRgb(0, 255, 0));
  bool choose = false;
  int asked = 0;
  SetStdDialogScript([&](SStdDialog& d) {
    EXPECT_EQ(d.kind, EStdDialog::OpenFile);
    ++asked;
    SStdDialogReply reply;
    if (choose) {
      reply.result = 0;
      reply.files = {green};
    }
    return reply;
  });
  ASSERT_EQ(set("bitmap", matrix({0, 1, 1, 0}, 2, 2)), 0);
  // Cancelled: nothing changes.
  EXPECT_EQ(set("file", text("")), 0);
  EXPECT_EQ(file(), "");
  EXPECT_EQ(numbers(get("bitmapsize")), (std::vector<double>{2, 2}));
  choose = true;
  EXPECT_EQ(set("file", text("")), 0);
  EXPECT_EQ(file(), green);
  EXPECT_EQ(numbers(get("bitmapsize")), (std::vector<double>{4, 4}));
  EXPECT_EQ(asked, 2);
}

TEST_F(QwiPictureTest, RawBytesRoundTripZeroFilled) {
  // An empty Picture has no bytes; no bytes give no picture.
  const V none = get("picture");
  EXPECT_EQ(sub_type(none.data()), ty::integer);
  EXPECT_EQ(sub_count(none.data()), 0u);
  EXPECT_EQ(set("picture", qwi::ints_image({}, {0})), qerr::no_memory);
  EXPECT_EQ(set("picture", text("abcd")), qerr::domain);
  // A picture's bytes as integers read back as they were given.
  Graphics::TBitmap source(16);
  ASSERT_EQ(fill_bitmap_from_apl_data(&source, matrix({255, 65280, 16711680, 0, 255, 0}, 2, 3).data()), 0);
  PicHandle pict = source.CreatePICT();
  ASSERT_NE(pict, nullptr);
  std::vector<uint8_t> bytes = pict->data;
  KillPicture(pict);
  const size_t n = bytes.size();
  std::vector<int32_t> words((n + 3) / 4, 0);
  std::memcpy(words.data(), bytes.data(), n);
  ASSERT_EQ(set("picture", qwi::ints_image(words, {uint32_t(words.size())})), 0);
  EXPECT_EQ(numbers(get("bitmapsize")), (std::vector<double>{2, 3}));
  const V back = get("picture");
  ASSERT_EQ(sub_count(back.data()), words.size());
  EXPECT_EQ(0, std::memcmp(sub_data(back.data()), words.data(), words.size() * 4));
  // Drawn back to pixels at its own size.
  EXPECT_EQ(numbers(get("bitmap")).size(), 6u);
  // A JPEG becomes a picture of any length: the last element is zero past its bytes.
  bool padded = false;
  for (int w = 1; w <= 16 && !padded; ++w) {
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImage image(w, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(image.save(&out, "JPG"));
    std::vector<int32_t> jw((size_t(jpeg.size()) + 3) / 4, 0);
    std::memcpy(jw.data(), jpeg.data(), size_t(jpeg.size()));
    ASSERT_EQ(set("picture", qwi::ints_image(jw, {uint32_t(jw.size())})), 0) << w;
    const size_t k = pane->GetPictureHandle()->data.size();
    if (k % 4 == 0) continue;
    padded = true;
    const V kept = get("picture");
    ASSERT_EQ(sub_count(kept.data()), (k + 3) / 4);
    const uint8_t* e = sub_data(kept.data());
    EXPECT_EQ(std::vector<uint8_t>(e, e + k), pane->GetPictureHandle()->data);
    for (size_t i = k; i < sub_count(kept.data()) * 4; ++i) EXPECT_EQ(e[i], 0) << i;
  }
  EXPECT_TRUE(padded);
  // Bad bytes keep the picture: no picture, and the start of a JPEG that is none.
  const V shown = get("picture");
  const int32_t jpeg_start = int32_t(0xE0FFD8FFu);  // FF D8 FF E0 in memory order
  for (const V& bad : {qwi::ints_image({1, 2, 3}, {3}), qwi::ints_image({jpeg_start, 0, 0, 0}, {4})}) {
    EXPECT_EQ(set("picture", bad), qerr::no_memory);
    EXPECT_EQ(get("picture"), shown);
  }
}

TEST_F(QwiPictureTest, ImageSizeSizesThePaneUnlessItFillsTheBox) {
  ASSERT_EQ(set("imagesize", qwi::ints_image({50, 60}, {2})), 0);
  EXPECT_EQ(numbers(get("imagesize")), (std::vector<double>{50, 60}));
  EXPECT_EQ(set("imagesize", num(5)), qerr::length);
  EXPECT_EQ(set("imagesize", qwi::ints_image({1, 2, 3}, {3})), qerr::length);
  ASSERT_EQ(set("style", num(8)), 0);
  const std::vector<double> filling = numbers(get("imagesize"));
  EXPECT_EQ(set("imagesize", qwi::ints_image({10, 10}, {2})), 0);
  EXPECT_EQ(numbers(get("imagesize")), filling);
}

TEST_F(QwiPictureTest, AChildImageIsTakenOverAtTheBoxsDrawsUnlessUpdatesAreOff) {
  stand_in_image child;
  picture->childImage = &child;
  child.changed = true;
  box->ExecuteAttachments(msg_DrawOrPrint, nullptr);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(6, 255));
  EXPECT_FALSE(child.changed);
  // Unchanged: not taken again.
  box->ExecuteAttachments(msg_DrawOrPrint, nullptr);
  EXPECT_EQ(child.taken, 1);
  ASSERT_EQ(set("update", num(0)), 0);
  child.colour = 65280;
  child.changed = true;
  box->ExecuteAttachments(msg_DrawOrPrint, nullptr);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(6, 255));
  EXPECT_EQ(numbers(get("update")), std::vector<double>{0});
  // Back on: the latest at once; refresh takes it even unchanged.
  ASSERT_EQ(set("update", num(1)), 0);
  EXPECT_EQ(numbers(get("bitmap")), std::vector<double>(6, 65280));
  get("refresh");
  EXPECT_EQ(child.taken, 3);
}

TEST_F(QwiPictureTest, ListsItsOwnNamesAndDrawsOnItsScrollBox) {
  bool props[qwi::property_ids] = {}, events[qwi::event_ids] = {};
  picture->ValidForClass(props, events);
  EXPECT_FALSE(props[qwi::find_property_id("caption")]);
  for (const char* name : {"file", "picture", "style", "bitmapsize", "bitmap", "imagesize", "border", "update",
                           "refresh", "draw"})
    EXPECT_TRUE(props[qwi::find_property_id(name)]) << name;
  EXPECT_EQ(set("border", num(1)), 0);
  EXPECT_EQ(numbers(get("border")), std::vector<double>{1});
  // The first Draw makes the object's interpreter; the pane's paints replay it.
  EXPECT_EQ(qt_widget_draw(picture->widget()), nullptr);
  ASSERT_EQ(set("draw", text("clear")), 0);
  ASSERT_NE(qt_widget_draw(picture->widget()), nullptr);
  EXPECT_EQ(qt_widget_draw(picture->widget())->commands.size(), 1u);
  EXPECT_TRUE(bool(pane->OnPaint));
}

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

TEST_F(QwiPictureTest, TheImagePanesMouseAndDoubleClicksAreThePictures) {
  ASSERT_EQ(set("where", qwi::ints_image({10, 20, 50, 60}, {4})), 0);
  for (const char* e : {"onMouseDown", "onDblClick"}) {
    const int32_t id = picture->FindCallBackID(e);
    ASSERT_EQ(picture->AddCallback(id, text("N←1").data()), 0);
    picture->HookCallback(id);
  }
  pane->OnMouseDown(pane, 0, 0, 3, 4);
  ASSERT_EQ(sys.queued(), 1);
  const qwi_event& down = sys.queued_event(0);
  EXPECT_EQ(down.event, 3);
  // y x in the window: the picture's place (in its Form's cells), the pane's in it, the
  // point's in the pane.
  EXPECT_EQ(down.arg[0], 10 * 16 + int32_t(pane->Top) + 4);
  EXPECT_EQ(down.arg[1], 20 * 8 + int32_t(pane->Left) + 3);
  pane->OnDblClick(pane);
  ASSERT_EQ(sys.queued(), 2);
  EXPECT_EQ(sys.queued_event(1).event, 25);
}

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  kova::quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
