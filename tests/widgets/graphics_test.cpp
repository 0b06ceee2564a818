// TGraphic and Graphics::TBitmap: the empty picture, bounds, image and picture files,
// clipboard copy and paste with the size cap, colour patterns and colour icons.
#include <QImage>
#include <fstream>

#include "control_test_support.h"
#include "platform/clipboard.h"
#include "platform/pixels.h"
#include "platform/pictures.h"
#include "temp_folder.h"
#include "widgets/controls/graphics.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// The GWorld is looked up on each call, so a read after a resize, paste or load sees the graphic's
// present image.
QRgb Pixel(TGraphic& g, int x, int y) { return ReadPixel(g.GetGWorldPtr()->Image(), x, y); }

// Joins two bytes high byte first: 0x80 and 0x10 give 0x8010. Nothing checks the range, so `at +
// 1` must lie inside the data.
uint16_t U16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] << 8 | d[at + 1]); }

class TGraphicTest : public ::testing::Test {
 protected:
  // UScrap gets the address of a member, and gtest builds a new fixture for each test, so one
  // test's clipboard contents cannot reach the next.
  void SetUp() override { UScrap::SetStore(&mClipboard); }
  // Unhooked here because mClipboard is destroyed with the fixture right after, and UScrap would
  // keep a dangling pointer.
  void TearDown() override { UScrap::SetStore(nullptr); }
  LMemoryClipboard mClipboard;
};

TEST_F(TGraphicTest, ANewGraphicIsAFramedWhiteBoxWithBothDiagonals) {
  TGraphic g(32);
  EXPECT_EQ(int(g.Height), 128);
  EXPECT_EQ(int(g.Width), 128);
  // Corners, edge midpoints and both diagonals. The rising diagonal is probed at (100, 28) and
  // (28, 100), which add up to 128 while its corners add up to 127, so a change in how lines cover
  // pixels can show up here.
  for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}, {64, 0}, {0, 64},
                      {40, 40}, {100, 100}, {100, 28}, {28, 100}})
    EXPECT_EQ(Pixel(g, x, y), kBlack) << x << "," << y;
  for (auto [x, y] : {std::pair{64, 10}, {10, 64}, {64, 120}, {120, 64}, {30, 60}})
    EXPECT_EQ(Pixel(g, x, y), kWhite) << x << "," << y;
}

TEST_F(TGraphicTest, WidthAndHeightMoveTheFarEdges) {
  TGraphic g(16);
  // A 128 x 128 box away from the origin. Width 50 must then give a right edge of 10 + 50 = 60 and
  // height 20 a bottom edge of 5 + 20 = 25, with left and top unmoved.
  Rect r = MakeRect(10, 5, 138, 133);
  g.SetBoundsRect(r);
  g.Width = 50;
  g.Height = 20;
  g.GetBoundsRect(r);
  EXPECT_EQ(r, MakeRect(10, 5, 60, 25));
  EXPECT_EQ(g.GetGWorldPtr()->Image().width(), 50);
  // A width set on the picture has to reach the graphic it holds, so both are read back.
  TPicture picture;
  picture.Width = 30;
  EXPECT_EQ(int(picture.Width), 30);
  EXPECT_EQ(int(picture.GetGraphic()->Width), 30);
}

TEST_F(TGraphicTest, PasteWithoutAPictureGivesFileNotFoundAndChangesNothing) {
  Graphics::TBitmap b(32);
  b.Width = 20;
  b.GetGWorldPtr()->Image().fill(Qt::red);
  // Text is put there so that the clipboard is not empty and lacks only a picture.
  mClipboard.Put(ResType_Text, {'h', 'i'});
  EXPECT_EQ(b.PasteFromClipboard(), fnfErr);
  EXPECT_EQ(int(b.Width), 20);
  EXPECT_EQ(Pixel(b, 5, 5), 0xFFFF0000);
}

TEST_F(TGraphicTest, CopyAndPasteCarryThePixelsAsAPicture) {
  Graphics::TBitmap from(32);
  from.Width = 30;
  from.Height = 20;
  // The lowest byte of a Color is red, whereas a QRgb has red above green and blue, so this reads
  // back as 0xFFFF0000.
  from.Canvas->Brush->Color = 0x0000FF;
  from.Canvas->Rectangle(0, 0, 30, 20);
  from.CopyToClipboard();
  ASSERT_TRUE(mClipboard.Has(ResType_Picture));
  Graphics::TBitmap to(32);
  EXPECT_EQ(to.PasteFromClipboard(), noErr);
  EXPECT_EQ(int(to.Width), 30);
  EXPECT_EQ(int(to.Height), 20);
  EXPECT_EQ(Pixel(to, 10, 10), 0xFFFF0000);
  // The rectangle's outline comes from the pen, so the corner is black and only the inside has the
  // brush's red.
  EXPECT_EQ(Pixel(to, 0, 0), kBlack);
  // A copy made by Assign has the same pixels.
  Graphics::TBitmap copy(&from);
  EXPECT_EQ(int(copy.Width), 30);
  EXPECT_EQ(Pixel(copy, 10, 10), 0xFFFF0000);
}

TEST_F(TGraphicTest, PicturesBeyondTheSizeCapAreRefusedWithoutAllocating) {
  // A valid picture whose frame is 20000 x 20000.
  GWorldPtr port = CreateNewPort();
  // QuickDraw records a picture through the current port, so one must be set before OpenCPicture.
  SetPort(port);
  OpenCPicParams params;
  // Nothing is drawn, so the picture stays a few bytes long although its frame claims 400 million
  // pixels. The cap has to work from the frame, not from the data's length.
  params.srcRect = MakeRect(0, 0, 20000, 20000);
  PicHandle big = OpenCPicture(&params);
  ASSERT_NE(big, nullptr);
  ClosePicture();
  DisposePort(port);
  UScrap::SetData(ResType_Picture, big->data.data(), int32_t(big->data.size()));
  Graphics::TBitmap b(32);
  EXPECT_EQ(b.PasteFromClipboard(), memFullErr);
  // Both the bounds and the image are checked, as a refused paste must leave the two in step at
  // their old 128.
  EXPECT_EQ(int(b.Width), 128);
  EXPECT_EQ(b.GetGWorldPtr()->Image().width(), 128);

  // Damaged picture bytes are refused before anything changes.
  std::vector<uint8_t> damaged(big->data.begin(), big->data.begin() + 12);
  UScrap::SetData(ResType_Picture, damaged.data(), int32_t(damaged.size()));
  // The exact error is left open; what counts is that the paste fails and the bounds stay. `big`
  // is freed only after this, since the damaged bytes are cut from it.
  EXPECT_NE(b.PasteFromClipboard(), noErr);
  EXPECT_EQ(int(b.Width), 128);
  KillPicture(big);

  // An image file whose header claims 20000 x 20000 pixels.
  TempFolder folder;
  std::string huge = folder.file("huge.ppm");
  // The header promises 1.2 billion bytes of pixels and 64 follow. The temporary stream closes at
  // the end of the statement, so the file is complete before it is loaded.
  std::ofstream(huge) << "P6\n20000 20000\n255\n" << std::string(64, '\0');
  TGraphic g(32);
  EXPECT_EQ(g.LoadFromFile(huge.c_str()), memFullErr);
  EXPECT_EQ(int(g.Width), 128);
}

TEST_F(TGraphicTest, LoadsImageFilesAndPictureFiles) {
  TempFolder folder;
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::blue);
  std::string png = folder.file("blue.png");
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  TGraphic g(32);
  EXPECT_EQ(g.LoadFromFile(png.c_str()), noErr);
  EXPECT_EQ(int(g.Width), 20);
  EXPECT_EQ(int(g.Height), 10);
  EXPECT_EQ(Pixel(g, 19, 9), 0xFF0000FF);

  Graphics::TBitmap b(32);
  b.Width = 12;
  b.Height = 8;
  b.GetGWorldPtr()->Image().fill(Qt::green);
  // The caller owns the handle and frees it with KillPicture once the file is written.
  PicHandle picture = b.CreatePICT();
  ASSERT_NE(picture, nullptr);
  std::string pict = folder.file("green.pict");
  ASSERT_EQ(WritePICTFile(pict, picture), noErr);
  KillPicture(picture);
  // The same graphic is loaded again, so the 12 x 8 picture must replace the 20 x 10 image, bounds
  // included.
  EXPECT_EQ(g.LoadFromFile(pict.c_str()), noErr);
  EXPECT_EQ(int(g.Width), 12);
  EXPECT_EQ(Pixel(g, 3, 3), 0xFF00FF00);

  // A missing file gives its error; an unreadable one the empty picture.
  EXPECT_EQ(g.LoadFromFile(folder.file("none.png").c_str()), fnfErr);
  // A 300-character name is longer than common file systems allow, and gives a different error
  // from a name that is merely missing.
  EXPECT_EQ(g.LoadFromFile(folder.file(std::string(300, 'n')).c_str()), -37);
  std::string junk = folder.file("junk.bin");
  std::ofstream(junk) << "not an image";
  // Unreadable content counts as success, so a caller cannot tell it from a good load by the
  // return value.
  EXPECT_EQ(g.LoadFromFile(junk.c_str()), noErr);
  EXPECT_EQ(int(g.Width), 12);  // the empty picture keeps the bounds
  EXPECT_EQ(Pixel(g, 5, 1), kWhite);
  EXPECT_EQ(Pixel(g, 0, 0), kBlack);
  EXPECT_THROW(b.SaveToFile("x"), LException);
}

TEST_F(TGraphicTest, ColourIconTakesOneImageOfTheStrip) {
  Graphics::TBitmap strip(32);
  strip.Width = 48;
  strip.Height = 16;
  QImage& pixels = strip.GetGWorldPtr()->Image();
  pixels.fill(Qt::red);
  // Of three 16-pixel images the middle one covers columns 16 to 31. The blue square at columns 20
  // to 23 therefore lands in columns 4 to 7 of the icon.
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) pixels.setPixel(x, y, qRgb(0, 255, 0));
  for (int y = 4; y < 8; ++y)
    for (int x = 20; x < 24; ++x) pixels.setPixel(x, y, qRgb(0, 0, 255));

  std::vector<uint8_t> data = strip.MakeColourIconData(1, 3);
  ASSERT_FALSE(data.empty());
  // The high bit marks the row bytes as those of a pixel map; the other 16 are 16 pixels at one
  // byte each.
  EXPECT_EQ(U16(data, 4), 0x8000 | 16);  // pixel row bytes
  EXPECT_EQ(U16(data, 54), 2);           // mask row bytes
  // An 82-byte header comes first, then the mask and the one-bit image at 16 rows x 2 bytes each,
  // so the colour table starts at 146.
  size_t table = 82 + 2 * 32;
  // The table stores its entry count less one. Entries follow an 8-byte head and take 8 bytes
  // each: value, red, green, blue.
  EXPECT_EQ(U16(data, table + 6), 1);  // two colours: green (transparent) and blue
  EXPECT_EQ(U16(data, table + 8 + 4), 0xFFFF);   // entry 0 green
  EXPECT_EQ(U16(data, table + 16 + 6), 0xFFFF);  // entry 1 blue
  size_t pix = table + 8 + 16;
  // The bottom-left pixel's colour is the transparent one and has index 0.
  EXPECT_EQ(data[pix + 15 * 16 + 0], 0);
  EXPECT_EQ(data[pix + 5 * 16 + 5], 1);
  EXPECT_EQ(data[82 + 5 * 2], 0x0F);  // mask of row 5: columns 4 to 7

  CIconHandle icon = strip.CreateColourIcon(1, 3);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->image.width(), 16);
  EXPECT_EQ(qAlpha(icon->image.pixel(0, 15)), 0);
  EXPECT_EQ(icon->image.pixel(5, 5), 0xFF0000FF);
  DisposeCIcon(icon);

  // A 10-pixel-wide image: row bytes 16 and 2.
  Graphics::TBitmap narrow(32);
  narrow.Width = 10;
  // Ten pixels round up to 16, which takes 16 bytes in the pixel data and 2 in the mask.
  std::vector<uint8_t> n = narrow.MakeColourIconData(0, 1);
  EXPECT_EQ(U16(n, 4), 0x8000 | 16);
  EXPECT_EQ(U16(n, 54), 2);
}

TEST_F(TGraphicTest, ColoursBeyondAFullTableBecomeTransparent) {
  Graphics::TBitmap b(32);
  b.Width = 32;
  b.Height = 16;
  QImage& pixels = b.GetGWorldPtr()->Image();
  // Each of the 512 pixels gets a colour of its own, twice what a table of 256 entries can hold.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) pixels.setPixel(x, y, qRgb(x * 8, y * 16, 7));
  std::vector<uint8_t> data = b.MakeColourIconData(0, 1);
  // A mask row of 32 pixels is 4 bytes, so mask and one-bit image take 64 bytes each and the table
  // starts at 210.
  size_t table = 82 + 2 * (16 * 32 / 8);
  EXPECT_EQ(U16(data, table + 6), 255);
  size_t pix = table + 8 + 256 * 8;
  // The first row and the bottom-left colour fill the table first; row 15 is late.
  EXPECT_EQ(data[pix + 15 * 32 + 31], 0);
  // The lowest bit of the row's fourth byte is column 31. It must be clear, or the pixel would
  // show in the transparent colour instead of vanishing.
  EXPECT_EQ((data[82 + 15 * 4 + 3] & 1), 0);
  EXPECT_NE(data[pix + 0 * 32 + 5], 0);
}

TEST_F(TGraphicTest, ColourPatternIsThePowerOfTwoCornerOfThePixels) {
  Graphics::TBitmap b(32);
  b.Width = 100;
  b.Height = 40;
  PixPatHandle p = b.GetPixPatHandle();
  ASSERT_NE(p, nullptr);
  // Each side drops to the largest power of two that fits: 100 to 64 and 40 to 32.
  EXPECT_EQ(p->image.width(), 64);
  EXPECT_EQ(p->image.height(), 32);
  EXPECT_EQ(b.GetPixPatHandle(), p);  // kept until the picture changes
  // A brush with the bitmap fills with its pixels.
  Graphics::TBitmap target(32);
  // The target starts with a black frame of its own. Painting it white first means that black at
  // (0, 0) can only come from the rectangle drawn below.
  target.GetGWorldPtr()->Image().fill(Qt::white);
  target.Canvas->Brush->Bitmap = &b;
  target.Canvas->Pen->Style = 5;
  target.Canvas->Rectangle(0, 0, 64, 32);
  EXPECT_EQ(Pixel(target, 0, 0), kBlack);  // the empty picture's frame
  EXPECT_EQ(Pixel(target, 20, 10), kWhite);
}

}  // namespace
