// The stored form of pictures, shared by the recorder and the player: the opcodes, the
// PackBits run-length coding of pixel rows, and the failure a damaged picture raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/qd_types.h"

class LPort;

namespace pict {

// Opcodes written and read.
enum : uint16_t {
  opNOP = 0x0000,
  opClip = 0x0001,
  opBkPat = 0x0002,
  opTxFont = 0x0003,
  opTxFace = 0x0004,
  opTxMode = 0x0005,
  opPnSize = 0x0007,
  opPnMode = 0x0008,
  opPnPat = 0x0009,
  opFillPat = 0x000A,
  opOvSize = 0x000B,
  opOrigin = 0x000C,
  opTxSize = 0x000D,
  opFgColor = 0x000E,
  opBkColor = 0x000F,
  opVersion = 0x0011,
  opRGBFgCol = 0x001A,
  opRGBBkCol = 0x001B,
  opDefHilite = 0x001E,
  opLine = 0x0020,
  opLineFrom = 0x0021,
  opShortLine = 0x0022,
  opShortLineFrom = 0x0023,
  opLongText = 0x0028,
  opDHText = 0x0029,
  opDVText = 0x002A,
  opDHDVText = 0x002B,
  opFontName = 0x002C,
  opFrameRect = 0x0030,
  opFrameRRect = 0x0040,
  opFrameOval = 0x0050,
  opFrameArc = 0x0060,
  opFramePoly = 0x0070,
  opFrameRgn = 0x0080,
  opBitsRect = 0x0090,
  opBitsRgn = 0x0091,
  opPackBitsRect = 0x0098,
  opPackBitsRgn = 0x0099,
  opDirectBitsRect = 0x009A,
  opDirectBitsRgn = 0x009B,
  opShortComment = 0x00A0,
  opLongComment = 0x00A1,
  opEndPic = 0x00FF,
  opHeader = 0x0C00,
};

// A damaged picture: thrown by the reader, turned into paramErr by RunPicture.
struct BadPicture {};

void PutU16(std::vector<uint8_t>& out, uint16_t v);
// PackBits: runs of equal bytes and literal stretches, each behind a flag byte.
void PackBits(const uint8_t* in, size_t n, std::vector<uint8_t>& out);
// Unpacks `unit`-byte PackBits data into exactly `want` bytes; throws BadPicture when the
// data run out or overflow.
void UnpackBits(const uint8_t* in, size_t n, uint8_t* out, size_t want, int unit);

// Walks a picture's opcodes, checking every length; with a port it also draws them there,
// the frame mapped onto dst. paramErr for a damaged picture, memFullErr when memory runs out.
OSErr RunPicture(const uint8_t* data, size_t size, LPort* port, const Rect& dst);

}  // namespace pict
