// JPEG data: the marker scan that finds the frame's size, and the conversion into a
// picture (decoded through QImage, recorded as the picture's pixels).
//
// The data come from outside: the scan only reads them, checks every segment length
// against the data and refuses a segment that runs past their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/pictures.h"

// The result of a scan that found no frame.
constexpr OSErr codecBadDataErr = -8969;
// The largest JPEG decoded, in pixels.
constexpr int64_t kMaxJPEGPixels = int64_t(1) << 25;

// True when the data begin with the start-of-image marker 0xFF 0xD8.
bool LooksLikeJPEG(const uint8_t* data, size_t size);
// The offset of the data of the first segment of `marker` (past the marker and its
// length), when a whole segment of at least five bytes (precision, height, width) is
// there; nothing when the image ends first, a segment runs past the data or none is found.
std::optional<size_t> FindJPEGSegment(const uint8_t* data, size_t size, uint8_t marker);
// The frame (0, 0, height, width) of the first start-of-frame marker 0xC0 to 0xCF, tried
// in that order; codecBadDataErr when there is none.
OSErr GetJPEGBounds(const uint8_t* data, size_t size, Rect* bounds);
// A new picture of the decoded image; null when the data hold no frame, cannot be decoded
// or are larger than kMaxJPEGPixels (or than a picture's pixels can be).
PicHandle ConvertJPEGToPICT(const uint8_t* data, size_t size);
