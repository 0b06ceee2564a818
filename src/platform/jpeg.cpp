/*
 * Reads a JPEG's size from its markers and turns the data into a picture. The size comes from a
 * segment scan that decodes nothing, and the conversion runs it first, so data without a frame are
 * refused before a decoder is set up. The decoder's own reading of the size is then held to the
 * pixel limit before any pixels are decoded.
 */
#include "platform/jpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdint>

#include "platform/types.h"

bool LooksLikeJPEG(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

std::optional<size_t> FindJPEGSegment(const uint8_t* data, size_t size, uint8_t marker) {
  if (data == nullptr) return std::nullopt;
  size_t i = 0;
  while (i < size) {
    if (data[i] != 0xFF) {
      ++i;
      continue;
    }
    while (i < size && data[i] == 0xFF) ++i;
    if (i >= size) return std::nullopt;
    uint8_t code = data[i++];
    if (code == marker) {
      // The length field, then precision (1), height (2) and width (2).
      if (size - i < 7) return std::nullopt;
      return i + 2;
    }
    if (code == 0xD9) return std::nullopt;  // the end of the image
    // These markers carry no length field, so the scan goes on at the next byte. Compressed image
    // data are walked this way too, where 0xFF 0x00 stands for a plain 0xFF.
    if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
    if (size - i < 2) return std::nullopt;
    size_t length = size_t(data[i]) << 8 | data[i + 1];
    // A segment past the end of the data ends the scan; so does one shorter than its own
    // length field, which would not move the scan on.
    if (length < 2 || length > size - i) return std::nullopt;
    i += length;
  }
  return std::nullopt;
}

OSErr GetJPEGBounds(const uint8_t* data, size_t size, Rect* bounds) {
  if (bounds != nullptr) *bounds = Rect{};
  for (int marker = 0xC0; marker <= 0xCF; ++marker) {
    std::optional<size_t> at = FindJPEGSegment(data, size, uint8_t(marker));
    if (!at) continue;
    const uint8_t* s = data + *at;
    // Byte 0 is the precision. The finder has made sure of five bytes, so s[4] can be read.
    int height = s[1] << 8 | s[2];
    int width = s[3] << 8 | s[4];
    // Rect sides are 16 bits wide: a width of 40000 is reported as 32767.
    if (bounds != nullptr) *bounds = MakeRect(0, 0, int16_t(std::min(width, 32767)), int16_t(std::min(height, 32767)));
    return noErr;
  }
  return codecBadDataErr;
}

PicHandle ConvertJPEGToPICT(const uint8_t* data, size_t size) {
  Rect frame;
  if (GetJPEGBounds(data, size, &frame) != noErr || size > size_t(INT32_MAX)) return nullptr;
  // The bytes are wrapped, not copied, so `data` must stay valid until the read below is done.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "jpeg");
  QSize dims = reader.size();
  if (!dims.isValid() || int64_t(dims.width()) * dims.height() > kMaxJPEGPixels) return nullptr;
  // The limit is in megabytes: 2^25 pixels of 4 bytes give 128.
  reader.setAllocationLimit(int(kMaxJPEGPixels * 4 >> 20));
  QImage image;
  if (!reader.read(&image) || image.isNull()) return nullptr;
  PicHandle picture = PictureFromImage(image);
  Rect bounds;
  if (picture != nullptr && (QDGetPictureBounds(picture, &bounds) != noErr || EmptyRect(bounds))) {
    KillPicture(picture);
    return nullptr;
  }
  return picture;
}
