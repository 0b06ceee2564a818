// The clipboard: flavours kept byte for byte, in memory and over Qt's clipboard, and
// what other programs are offered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "host/charset.h"
#include "platform/clipboard.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "platform_test_support.h"

namespace {

// A 'styl' block (little-endian: a count of runs, then each run's fields) and 'utxt'
// (UTF-16 units in the processor's byte order), with bytes that would break any text
// conversion: NULs, CRs, 0xFF.
const std::vector<uint8_t> kStyl = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x09, 0x00,
                                    0xFF, 0x00, 0x0D, 0x00, 0x00, 0x01, 0x80, 0xFE};
std::vector<uint8_t> Utxt(const QString& s) {
  std::vector<uint8_t> out;
  for (QChar c : s) {
    char16_t u = c.unicode();
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  return out;
}

class ClipboardTest : public ::testing::TestWithParam<bool> {  // true: Qt's clipboard
 protected:
  void SetUp() override {
    UScrap::SetStore(GetParam() ? nullptr : &mMemory);
    UScrap::ClearCurrentScrap();
  }
  void TearDown() override { UScrap::SetStore(nullptr); }
  LMemoryClipboard mMemory;
};

TEST_P(ClipboardTest, FlavoursRoundTripExactly) {
  const char text[] = "A\r\x01\xFF z";
  std::vector<uint8_t> utxt = Utxt(QString::fromUtf8("⍳⍴\r←x"));
  UScrap::SetData(ResType_Text, text, int32_t(sizeof text - 1), true);
  UScrap::SetData(ResType_TextStyle, kStyl.data(), int32_t(kStyl.size()), false);
  UScrap::SetData(ResType_UnicodeText, utxt.data(), int32_t(utxt.size()), false);
  std::vector<uint8_t> out;
  EXPECT_EQ(UScrap::GetData(ResType_TextStyle, &out), int32_t(kStyl.size()));
  EXPECT_EQ(out, kStyl);
  EXPECT_EQ(UScrap::GetData(ResType_UnicodeText, &out), int32_t(utxt.size()));
  EXPECT_EQ(out, utxt);
  EXPECT_EQ(UScrap::GetData(ResType_Text, &out), int32_t(sizeof text - 1));
  EXPECT_EQ(out, std::vector<uint8_t>(text, text + sizeof text - 1));
  EXPECT_FALSE(UScrap::HasData(ResType_Picture));
  EXPECT_EQ(UScrap::GetData(ResType_Picture), 0);
  // A reset empties the other flavours.
  UScrap::SetData(ResType_Text, "B", 1, true);
  EXPECT_FALSE(UScrap::HasData(ResType_TextStyle));
  EXPECT_EQ(UScrap::GetData(ResType_Text, &out), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, ClipboardTest, ::testing::Values(false, true));

TEST(QtClipboard, OtherProgramsSeePlainTextAndImages) {
  UScrap::SetStore(nullptr);
  std::vector<uint8_t> utxt = Utxt(QString::fromUtf8("⍳10\r⍴x"));
  UScrap::SetData(ResType_UnicodeText, utxt.data(), int32_t(utxt.size()), true);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("⍳10\n⍴x"));

  // 'TEXT' alone goes out through the APL display encoding.
  std::string display;
  for (uint8_t code : kova::utf8_to_internal("⍴⍵").text) display.push_back(char(kova::fontout(code)));
  UScrap::SetData(ResType_Text, display.data(), int32_t(display.size()), true);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("⍴⍵"));

  // A picture is offered as an image.
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  PicHandle pic = PictureFromImage(image);
  UScrap::SetData(ResType_Picture, pic->data.data(), int32_t(pic->data.size()), true);
  KillPicture(pic);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime->hasFormat("image/png"));
  QImage png = QImage::fromData(mime->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(png, image);

  // What another program copies comes back as text (CR line ends) and pictures.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("a\nb⍳"));
  std::vector<uint8_t> out;
  ASSERT_EQ(UScrap::GetData(ResType_UnicodeText, &out), 8);
  EXPECT_EQ(out, Utxt(QString::fromUtf8("a\rb⍳")));
  ASSERT_EQ(UScrap::GetData(ResType_Text, &out), 4);
  EXPECT_EQ(kova::fontin(out[3]), *kova::unicode_to_internal(U'⍳'));
  EXPECT_EQ(out[1], '\r');
  QGuiApplication::clipboard()->setImage(image);
  ASSERT_GT(UScrap::GetData(ResType_Picture, &out), 0);
  OSErr err = -1;
  PicHandle back = NewPictureFromData(out.data(), out.size(), &err);
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(PictureToImage(back, &err), image);
  KillPicture(back);
}

}  // namespace
