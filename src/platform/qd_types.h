// The value types of the drawing layer: patterns, colours, pen state, font information,
// polygons, transfer modes and face bits, with the numbers the drawing calls take.
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/types.h"

using OSErr = int16_t;
constexpr OSErr noErr = 0;
constexpr OSErr ioErr = -36;       // input/output error
constexpr OSErr fnfErr = -43;      // file or flavour not found
constexpr OSErr paramErr = -50;    // bad parameter (also: a damaged picture)
constexpr OSErr memFullErr = -108;  // out of memory
constexpr OSErr noTypeErr = -102;  // no such flavour on the clipboard

// An 8x8 one-bit pattern: row 0 first, bit 7 of a byte is the leftmost pixel.
struct Pattern {
  std::array<uint8_t, 8> pat{};
  bool operator==(const Pattern&) const = default;
  bool Bit(int h, int v) const { return (pat[size_t(v & 7)] >> (7 - (h & 7))) & 1; }
};
inline constexpr Pattern kBlackPattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Pattern kWhitePattern{{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Pattern kGrayPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
inline constexpr Pattern kLightGrayPattern{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
inline constexpr Pattern kDarkGrayPattern{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// A colour with 16 bits per component.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const RGBColor&) const = default;
};
QColor ToQColor(const RGBColor& c);
RGBColor FromQColor(const QColor& c);

// The classic eight colours taken by ForeColor and BackColor.
constexpr int32_t blackColor = 33;
constexpr int32_t whiteColor = 30;
constexpr int32_t redColor = 205;
constexpr int32_t greenColor = 341;
constexpr int32_t blueColor = 409;
constexpr int32_t cyanColor = 273;
constexpr int32_t magentaColor = 137;
constexpr int32_t yellowColor = 69;

struct PenState {
  Point pnLoc;
  Point pnSize{1, 1};
  int16_t pnMode = 8;  // patCopy
  Pattern pnPat = kBlackPattern;
  bool operator==(const PenState&) const = default;
};

struct FontInfo {
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t widMax = 0;
  int16_t leading = 0;
};

// Transfer modes. The source modes (0-7) are for text and CopyBits, the pattern modes
// (8-15) for the pen and the shapes; a source mode given to the pen counts as its pattern
// mode and the other way round.
constexpr int16_t srcCopy = 0;
constexpr int16_t srcOr = 1;
constexpr int16_t srcXor = 2;
constexpr int16_t srcBic = 3;
constexpr int16_t notSrcCopy = 4;
constexpr int16_t notSrcOr = 5;
constexpr int16_t notSrcXor = 6;
constexpr int16_t notSrcBic = 7;
constexpr int16_t patCopy = 8;
constexpr int16_t patOr = 9;
constexpr int16_t patXor = 10;
constexpr int16_t patBic = 11;
constexpr int16_t notPatCopy = 12;
constexpr int16_t notPatOr = 13;
constexpr int16_t notPatXor = 14;
constexpr int16_t notPatBic = 15;
constexpr int16_t transparent = 36;  // CopyBits: source pixels of the back colour are skipped
constexpr int16_t grayishTextOr = 49;  // text drawn dimmed (half way to the back colour)
constexpr int16_t hilite = 50;        // inversion (the selection highlight)

// Face bits.
constexpr int16_t normal = 0;
constexpr int16_t bold = 1;
constexpr int16_t italic = 2;
constexpr int16_t underline = 4;
constexpr int16_t outline = 8;
constexpr int16_t shadow = 16;
constexpr int16_t condense = 32;
constexpr int16_t extend = 64;

// Regions are Qt regions in the port's local coordinates.
using RgnHandle = QRegion*;

// A polygon: its points in local coordinates and their bounding box.
struct MacPolygon {
  Rect polyBBox;
  std::vector<Point> points;
};
using PolyHandle = MacPolygon*;

// A colour pattern: an image tiled from the port's local origin, and a one-bit pattern
// for one-bit destinations.
struct PixPat {
  QImage image;
  Pattern pat1Data = kBlackPattern;
};
using PixPatHandle = PixPat*;
