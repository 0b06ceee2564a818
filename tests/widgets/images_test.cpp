// Images: the three placements of pictures and bitmaps, the kinds of image files and data
// (file type, name ending, first bytes, word-swapped pictures), the refusals of short,
// damaged and oversized input, and the JPEG marker scan; scroll boxes: the bars and the
// border; paint boxes: drawing only through OnPaint.
#include <QBuffer>
#include <QImage>
#include <functional>

#include "host/host_files.h"
#include "platform/jpeg.h"
#include "widgets/controls/images.h"

#include "pane_test_support.h"
#include "temp_folder.h"

namespace {

// Colours are kept without alpha, matching what At returns, so plain 0xRRGGBB values can be
// compared.
constexpr QRgb kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// QImage::pixel gives 0xAARRGGBB. The mask drops the alpha byte, so opaque red 0xFFFF0000 compares
// equal to 0xFF0000.
QRgb At(QImage const& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

void Paint(QRgb colour, Rect const& r) {
  // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 * 257 = 65535 and 0 stays 0.
  RGBColor c{uint16_t(qRed(colour) * 257), uint16_t(qGreen(colour) * 257), uint16_t(qBlue(colour) * 257)};
  RGBForeColor(&c);
  PaintRect(r);
}

// Records whatever draw paints into a new picture of the given size. Drawing needs a current port,
// so a one-pixel port is made current for the recording and the saver puts the caller's port back.
// The caller gets the handle: tests either hand it to SetPicture or release it with KillPicture.
PicHandle Record(int width, int height, std::function<void()> const& draw) {
  StGWorldSaver saver;
  LPort port(1, 1, 32);
  SetPort(&port);
  PicHandle picture = OpenPicture(MakeRect(0, 0, width, height));
  draw();
  ClosePicture();
  return picture;
}

// 300 x 200 blue, its bottom-right quarter red.
PicHandle QuarteredPicture() {
  return Record(300, 200, [] {
    Paint(kBlue, MakeRect(0, 0, 300, 200));
    Paint(kRed, MakeRect(150, 100, 300, 200));
  });
}

// Returns a copy, so a test can rearrange the bytes without touching the picture itself.
std::vector<uint8_t> Bytes(PicHandle picture) { return picture->data; }

// Encodes a plain red image in memory. JPEG is lossy, so callers should expect the given size
// exactly but the colour only roughly.
std::string JpegBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return out.toStdString();
}

void WriteFile(std::string const& path, std::string const& bytes) { write_bytes(path, bytes); }

// A picture file carries a 512-byte header before the picture data. Zeros are enough for the
// header here.
std::string PictFile(PicHandle picture) {
  return std::string(512, '\0') + std::string(picture->data.begin(), picture->data.end());
}

}  // namespace

class TImageTest : public FormPaneTest {};
class TScrollBoxTest : public FormPaneTest {};
using TPaintBoxTest = FormPaneTest;

TEST_F(TImageTest, APictureIsShrunkToTheFrameABitmapShowsItsTopLeft) {
  auto* image = Make<TImage>(10, 10);
  image->SetPicture(QuarteredPicture());
  EXPECT_EQ(image->Width, 300);  // the frame took the picture's size
  EXPECT_EQ(image->Height, 200);
  EXPECT_EQ(image->GetPictureWidth(), 300);
  image->Width = 100;
  image->Height = 100;
  QImage shown = Pixels();
  // Shrunk from 300 x 200 to 100 x 100, the red quarter starts at (50, 50). Frame point (75, 75)
  // shows picture point (225, 150), which is red, while (75, 25) shows (225, 50), still blue.
  EXPECT_EQ(At(shown, 10 + 25, 10 + 25), kBlue);
  EXPECT_EQ(At(shown, 10 + 75, 10 + 75), kRed);  // the whole picture in 100 x 100
  EXPECT_EQ(At(shown, 10 + 75, 10 + 25), kBlue);
  // The frame ends at x = 10 + 100 = 110, so 120 lies outside and must keep the form's white.
  EXPECT_EQ(At(shown, 120, 50), kWhite);

  Graphics::TBitmap bitmap(32);
  bitmap.Width = 300;
  bitmap.Height = 200;
  bitmap.Canvas->Brush->Color = 0xFF0000;  // blue
  // TRect takes top, left, bottom, right, and canvas colours are 0xBBGGRR. The second rectangle
  // therefore covers x 150 to 300 and y 100 to 200, the same red quarter as in the picture.
  bitmap.Canvas->FillRect(TRect{0, 0, 200, 300});
  bitmap.Canvas->Brush->Color = 0x0000FF;  // red
  bitmap.Canvas->FillRect(TRect{100, 150, 200, 300});
  image->AssignBitmap(&bitmap);
  // The bitmap replaces the picture, so there is no picture handle any more, yet the picture size
  // calls still answer, now with the bitmap's size.
  EXPECT_EQ(image->GetPictureHandle(), nullptr);
  EXPECT_EQ(image->GetPictureHeight(), 200);
  image->Width = 100;
  image->Height = 100;
  shown = Pixels();
  // Shrinking would have put bitmap point (297, 198), a red one, here. Blue shows that a bitmap is
  // cut off at the frame and not scaled.
  EXPECT_EQ(At(shown, 10 + 99, 10 + 99), kBlue);  // the top-left 100 x 100: no red there
  EXPECT_EQ(At(shown, 10, 10), kBlue);
  EXPECT_EQ(At(shown, 111, 50), kWhite);
}

TEST_F(TImageTest, CentredAndStretchedPlacements) {
  auto* image = Make<TImage>(30, 40);
  image->SetPicture(Record(50, 50, [] { Paint(kRed, MakeRect(0, 0, 50, 50)); }));
  image->Width = 100;
  image->Height = 80;
  image->Center = true;
  image->Refresh();
  QImage shown = Pixels();
  // At (25, 15) in the frame.
  EXPECT_EQ(At(shown, 30 + 25, 40 + 15), kRed);
  // A 50 x 50 picture in a 100 x 80 frame gets margins of (100 - 50) / 2 = 25 and (80 - 50) / 2 =
  // 15. It covers x 25 to 74 and y 15 to 64, so these checks sit on its first and last pixels and
  // on the ones just outside.
  EXPECT_EQ(At(shown, 30 + 74, 40 + 64), kRed);
  EXPECT_EQ(At(shown, 30 + 24, 40 + 15), kWhite);
  EXPECT_EQ(At(shown, 30 + 75, 40 + 65), kWhite);
  image->Stretch = true;  // wins over centring
  image->Refresh();
  shown = Pixels();
  EXPECT_EQ(At(shown, 30, 40), kRed);
  // The last pixel of the frame is red only if both directions were stretched, by 2 across and by
  // 1.6 down.
  EXPECT_EQ(At(shown, 30 + 99, 40 + 79), kRed);
}

TEST_F(TImageTest, FileKindsByTypeEndingAndFirstBytes) {
  TempFolder folder;
  auto* image = Make<TImage>(0, 0);
  PicHandle picture = Record(40, 30, [] { Paint(kBlue, MakeRect(0, 0, 40, 30)); });
  // A picture file named like a JPEG, typed 'PICT'.
  std::string photo = folder.file("photo.jpg");
  WriteFile(photo, PictFile(picture));
  // The file type has to win over the .jpg ending; going by the ending would send picture data to
  // the JPEG reader.
  ASSERT_EQ(SetFileCreatorAndType(photo.c_str(), FourCC("????"), FourCC("PICT")), 0);
  EXPECT_EQ(image->LoadPictureFromFile(photo.c_str()), noErr);
  ASSERT_NE(image->GetPictureHandle(), nullptr);
  // Equal data also shows that the 512-byte header was skipped and is not part of the loaded
  // picture.
  EXPECT_EQ(image->GetPictureHandle()->data, picture->data);
  // No type, no ending: JPEG by its first bytes.
  std::string plain = folder.file("image");
  WriteFile(plain, JpegBytes(64, 48));
  EXPECT_EQ(image->LoadPictureFromFile(plain.c_str()), noErr);
  EXPECT_EQ(image->GetPictureWidth(), 64);
  EXPECT_EQ(image->GetPictureHeight(), 48);
  // The mask keeps the upper four bits of the red channel, so a red of 240 to 255 passes.
  EXPECT_EQ(At(Pixels(), 30, 20) & 0xF00000, 0xF00000u);  // red, give or take the coding
  // The same bytes named .pict are read as a picture: they are not one.
  std::string wrong = folder.file("wrong.pict");
  WriteFile(wrong, JpegBytes(8, 8));
  // The ending is consulted before the first bytes, so JPEG content under a .pict name fails
  // instead of being recognised.
  EXPECT_EQ(image->LoadPictureFromFile(wrong.c_str()), paramErr);
  KillPicture(picture);
}

TEST_F(TImageTest, ShortMissingDamagedAndOversizedInputIsRefused) {
  TempFolder folder;
  auto* image = Make<TImage>(0, 0);
  std::string shortFile = folder.file("short.pict");
  // 100 bytes cannot even hold the 512-byte header, which is reported as a read error and not as
  // bad picture data.
  WriteFile(shortFile, std::string(100, '\0'));
  EXPECT_EQ(image->LoadPictureFromFile(shortFile.c_str()), ioErr);
  EXPECT_EQ(image->LoadPictureFromFile(folder.file("none.pict").c_str()), fnfErr);
  EXPECT_EQ(image->GetPictureHandle(), nullptr);

  uint8_t one = 0;
  // The pointer is valid here, so the refusal can come only from the length of zero.
  EXPECT_EQ(image->LoadPictureFromData(&one, 0), paramErr);
  PicHandle picture = QuarteredPicture();
  // Keeps the true beginning of a picture and loses the rest, so the damage shows only when the
  // records are followed to their end.
  std::vector<uint8_t> cut(picture->data.begin(), picture->data.begin() + 40);
  EXPECT_EQ(image->LoadPictureFromData(cut.data(), int(cut.size())), paramErr);
  EXPECT_EQ(image->GetPictureHandle(), nullptr);
  // A frame beyond the size cap.
  PicHandle huge = Record(30000, 30000, [] {});
  // The recording draws nothing, so its data are short and only the frame is large: 30000 x 30000
  // is 900 million pixels. The refusal must come from the bounds, not from the length of the data.
  EXPECT_EQ(image->LoadPictureFromData(huge->data.data(), int(huge->data.size())), memFullErr);
  EXPECT_EQ(image->GetPictureHandle(), nullptr);
  KillPicture(huge);
  KillPicture(picture);
}

TEST_F(TImageTest, WordSwappedPictureDataGiveTheSamePixels) {
  auto* image = Make<TImage>(0, 0);
  PicHandle picture = QuarteredPicture();
  std::vector<uint8_t> natural = Bytes(picture);
  std::vector<uint8_t> swapped = natural;
  // Swapping works on whole groups of four, so the length is rounded up and padded with zeros: 41
  // bytes become (41 + 3) / 4 * 4 = 44.
  swapped.resize((swapped.size() + 3) / 4 * 4, 0);
  for (size_t i = 0; i < swapped.size(); i += 4) {
    // Reverses each group, so bytes 0 1 2 3 become 3 2 1 0.
    std::swap(swapped[i], swapped[i + 3]);
    std::swap(swapped[i + 1], swapped[i + 2]);
  }
  // Detection has to be right both ways first; if it took both forms for the same order, the pixel
  // comparison below would not test the swapping.
  ASSERT_FALSE(PictureDataIsWordSwapped(natural.data(), natural.size()));
  ASSERT_TRUE(PictureDataIsWordSwapped(swapped.data(), swapped.size()));
  ASSERT_EQ(image->LoadPictureFromData(natural.data(), int(natural.size())), noErr);
  QImage first = PictureToImage(image->GetPictureHandle(), nullptr);
  ASSERT_EQ(image->LoadPictureFromData(swapped.data(), int(swapped.size())), noErr);
  QImage second = PictureToImage(image->GetPictureHandle(), nullptr);
  // Two null images compare equal in Qt, so without this check a failure to render either picture
  // would pass as a match.
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first, second);
  KillPicture(picture);
}

TEST_F(TImageTest, TheJpegMarkerScanReadsOnlyWhatIsThere) {
  std::string good = JpegBytes(33, 17);
  std::vector<uint8_t> bytes(good.begin(), good.end());
  Rect bounds;
  EXPECT_EQ(GetJPEGBounds(bytes.data(), bytes.size(), &bounds), noErr);
  EXPECT_EQ(bounds, MakeRect(0, 0, 33, 17));
  std::optional<size_t> frame = FindJPEGSegment(bytes.data(), bytes.size(), 0xC0);
  ASSERT_TRUE(frame.has_value());
  // The returned offset points just past the segment's two length bytes. Counting back, the length
  // is at -2 and -1, the marker code at -3 and its 0xFF at -4.
  EXPECT_EQ(bytes[*frame - 3], 0xC0);
  // Cut inside the frame's fields, and a segment whose length runs past the end: no
  // frame, and the data are left as they were.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(*frame) + 3);
  EXPECT_EQ(GetJPEGBounds(cut.data(), cut.size(), &bounds), codecBadDataErr);
  // The segment announces 0x4000 = 16384 bytes, but only three follow the length.
  std::vector<uint8_t> runaway = {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 1, 2, 3};
  std::vector<uint8_t> before = runaway;
  EXPECT_EQ(GetJPEGBounds(runaway.data(), runaway.size(), &bounds), codecBadDataErr);
  EXPECT_EQ(runaway, before);
  // A segment length counts its own two bytes, so zero is impossible. The scan must give up there
  // and not step on to the FF C0 behind it as if that were a frame.
  std::vector<uint8_t> zeroLength = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xC0};
  EXPECT_EQ(GetJPEGBounds(zeroLength.data(), zeroLength.size(), &bounds), codecBadDataErr);
  EXPECT_EQ(ConvertJPEGToPICT(cut.data(), cut.size()), nullptr);
  // Data that only begin like a JPEG load no picture.
  auto* image = Make<TImage>(0, 0);
  // The result is noErr although nothing was loaded, so a caller has to look at the picture handle
  // to know whether there is a picture.
  EXPECT_EQ(image->LoadPictureFromData(cut.data(), int(cut.size())), noErr);
  EXPECT_EQ(image->GetPictureHandle(), nullptr);
}

TEST_F(TImageTest, AnIconDropsPictureAndBitmapAndMadeFromAResourceHasNone) {
  auto* image = Make<TImage>(0, 0);
  image->SetPicture(QuarteredPicture());
  image->SetIconID(134);  // the framework's marker icon
  EXPECT_EQ(image->GetPictureHandle(), nullptr);
  EXPECT_EQ(image->GetBitmapPtr(), nullptr);
  // The frame takes the icon's size, as it took the picture's 300 x 200 before.
  EXPECT_EQ(image->Width, 32);
  EXPECT_EQ(image->Height, 32);
  EXPECT_EQ(image->GetMacObjectHandle(), image->GetIconHandle());

  LDataStream s;
  WritePaneInfo(s, PaneInfo(8, 5, 5, 20, 20));
  s.WriteInt16(200);
  auto* fromStream = dynamic_cast<TImage*>(FromStream(TImage::class_ID, s));
  ASSERT_NE(fromStream, nullptr);
  // The number 200 in the stream does not become the icon: an image made this way starts with no
  // icon and no picture.
  EXPECT_EQ(fromStream->GetIconID(), -1);
  EXPECT_EQ(fromStream->GetPictureWidth(), 0);
  delete fromStream;
}

TEST_F(TScrollBoxTest, TheBorderMovesTheBarsInsideIt) {
  auto* box = Make<TScrollBox>(20, 20);
  EXPECT_EQ(box->Width, 100);
  EXPECT_EQ(box->BorderStyle, 1);
  EXPECT_TRUE(box->TabStop);
  LScrollBar* h = box->GetHorizontalBar();
  LScrollBar* v = box->GetVerticalBar();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  // Reads a pane's place and size as one QRect, so positions before and after a border change can
  // be compared directly.
  auto frame = [](LPane* p) {
    SPoint32 at;
    SDimension16 size;
    p->GetFrameLocation(at);
    p->GetFrameSize(size);
    return QRect(at.h, at.v, size.width, size.height);
  };
  QRect h0 = frame(h), v0 = frame(v);
  EXPECT_EQ(At(Pixels(), 20, 50), 0x808080u);  // the border
  // The assignment's own value is checked, which is what the property reads back afterwards.
  EXPECT_EQ(box->BorderStyle = 0, 0);
  EXPECT_EQ(At(Pixels(), 20, 50), kWhite);
  QRect h1 = frame(h), v1 = frame(v);
  // The border is one pixel wide. Without it the horizontal bar moves one left and one down and
  // gains a pixel at each end, hence width + 2; the vertical bar does the same upward and to the
  // right.
  EXPECT_EQ(h1.topLeft() - h0.topLeft(), QPoint(-1, 1));
  EXPECT_EQ(h1.width(), h0.width() + 2);
  EXPECT_EQ(v1.topLeft() - v0.topLeft(), QPoint(1, -1));
  EXPECT_EQ(v1.height(), v0.height() + 2);
  // A style of 5 reads back as 1, and the bars must return exactly to their first places, so
  // switching to and fro does not make them drift.
  EXPECT_EQ(box->BorderStyle = 5, 1);
  EXPECT_EQ(frame(h), h0);
  EXPECT_EQ(frame(v), v0);
}

TEST_F(TScrollBoxTest, ScrollingStopsAtTheImageLessTheVisibleBars) {
  auto* box = Make<TScrollBox>(20, 20);
  box->ResizeImageTo(300, 100, false);  // wider than the frame: the horizontal bar shows
  EXPECT_TRUE(box->GetHorizontalBar()->IsVisible());
  // The request for 1000 is cut to what is left, and the result tells whether the image moved at
  // all. That is why the next horizontal request, made at the limit, returns false.
  EXPECT_TRUE(box->ScrollPinnedImageBy(1000, 0, false));
  SPoint32 at;
  box->GetScrollPosition(at);
  int bar = box->GetBarWidth();
  // The furthest position is the image width less the visible width. With a bar of 16, say, and
  // the vertical bar showing, that is 300 - (100 - 16) = 216; with it hidden, 200.
  EXPECT_EQ(at.h, 300 - (100 - (box->GetVerticalBar()->IsVisible() ? bar : 0)));
  EXPECT_FALSE(box->ScrollPinnedImageBy(5, 0, false));
  // The image is as high as the frame, but the bar covers its bottom: it scrolls that far.
  EXPECT_TRUE(box->ScrollPinnedImageBy(0, 50, false));
  box->GetScrollPosition(at);
  // By the same rule the vertical limit is 100 - (100 - bar) = bar, so the 50 asked for is cut
  // down to it.
  EXPECT_EQ(at.v, bar);
}

TEST_F(TPaintBoxTest, DrawsOnlyThroughOnPaintAndRedrawsWhenDisabled) {
  auto* box = Make<TPaintBox>(10, 10);
  box->Width = 40;
  box->Height = 40;
  EXPECT_EQ(InkIn(Pixels(), QRect(10, 10, 40, 40)), 0);
  int paints = 0;
  box->OnPaint = [&](TObject*) {
    ++paints;
    box->Canvas->Brush->Color = 0x000000FF;
    box->Canvas->FillRect(TRect{0, 0, 40, 40});
  };
  // Disabling must not stop OnPaint: the handler still runs and its red still reaches the screen.
  box->Enabled = false;
  QImage shown = Pixels();
  // How often a redraw calls the handler is left open; at least once is required.
  EXPECT_GE(paints, 1);
  EXPECT_EQ(At(shown, 30, 30), kRed);

  LDataStream s;  // the pane's data only
  WritePaneInfo(s, PaneInfo(9, 60, 60, 30, 30));
  auto* fromStream = dynamic_cast<TPaintBox*>(FromStream(TPaintBox::class_ID, s));
  ASSERT_NE(fromStream, nullptr);
  EXPECT_EQ(fromStream->Width, 30);
  // The marker at the end shows that a paint box reads the pane's data and nothing more. Reading a
  // different amount would shift whatever follows it in a window resource.
  EXPECT_EQ(s.GetMarker(), s.GetLength());
  delete fromStream;
}
