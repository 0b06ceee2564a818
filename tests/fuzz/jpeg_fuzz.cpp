// The JPEG reader: the marker scan reads only inside the data and a segment it reports
// holds its frame fields; whatever converts is a sound picture of at most the capped size.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include "fuzz_target.h"
#include "platform/jpeg.h"

namespace {

std::vector<uint8_t> Jpeg(int width, int height, int quality) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 40, y * 40, (x ^ y) * 30));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", quality);
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<std::vector<uint8_t>> Seeds() {
  return {Jpeg(7, 5, 90), Jpeg(3, 9, 20), {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0, 5, 0, 7}};
}

}  // namespace

const FuzzTarget kFuzzTarget{"jpeg", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  // The decoder's complaints about damaged data are expected here.
  qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int marker = 0xC0; marker <= 0xCF; ++marker) {
    std::optional<size_t> at = FindJPEGSegment(data, size, uint8_t(marker));
    if (at && (*at < 4 || *at + 5 > size)) FuzzFailure("a segment past the data");
  }
  Rect bounds;
  OSErr e = GetJPEGBounds(data, size, &bounds);
  if (e != noErr && e != codecBadDataErr) FuzzFailure("the scan gave an error it never gives");
  if (PicHandle picture = ConvertJPEGToPICT(data, size)) {
    if (ValidatePictureData(picture->data.data(), picture->data.size()) != noErr)
      FuzzFailure("a converted picture does not read back");
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    if (EmptyRect(frame) || int64_t(frame.right) * frame.bottom > kMaxJPEGPixels) FuzzFailure("a frame beyond the cap");
    KillPicture(picture);
  }
  return 0;
}
