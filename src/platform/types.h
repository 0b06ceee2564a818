// Basic types of the platform layer: points, rectangles, pane descriptions,
// four-character codes and the layer's exception.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

using OSType = uint32_t;
using ClassIDT = uint32_t;
using ResIDT = int16_t;
using PaneIDT = int32_t;
using MessageT = int32_t;
using CommandT = int32_t;

// A four-character code written as a string literal: FourCC("nilP").
constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
std::string FourCCText(uint32_t code);  // "nilP", or the number when not printable

// 16-bit point and rectangle in QuickDraw order (v before h; top, left, bottom, right).
struct Point {
  int16_t v = 0;
  int16_t h = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  int16_t Width() const { return int16_t(right - left); }
  int16_t Height() const { return int16_t(bottom - top); }
  bool operator==(const Rect&) const = default;
};

struct SPoint32 {
  int32_t h = 0;
  int32_t v = 0;
  bool operator==(const SPoint32&) const = default;
};

// A rectangle in image coordinates: left, top, right, bottom (right and bottom excluded).
struct SRect32 {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const SRect32&) const = default;
};

struct SDimension16 {
  int16_t width = 0;
  int16_t height = 0;
  bool operator==(const SDimension16&) const = default;
};

struct SDimension32 {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const SDimension32&) const = default;
};

// Which sides of a pane follow the matching side of its superview's frame.
struct SBooleanRect {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
  bool operator==(const SBooleanRect&) const = default;
};

class LView;

// Everything a pane is created from. left and top are in the superview's image coordinates.
struct SPaneInfo {
  PaneIDT paneID = 0;
  int16_t width = 0;
  int16_t height = 0;
  bool visible = true;
  bool enabled = true;
  SBooleanRect bindings;
  int32_t left = 0;
  int32_t top = 0;
  int32_t userCon = 0;
  LView* superView = nullptr;
};

// What a view adds: the size and scroll state of its image.
struct SViewInfo {
  SDimension32 imageSize;
  SPoint32 scrollPos;
  SPoint32 scrollUnit{1, 1};
  bool reconcileOverhang = false;
};

// The window header of a layout stream; bounds and title come from the 'WIND' resource.
struct SWindowInfo {
  ResIDT WINDid = 0;
  int16_t layer = 0;
  uint32_t attributes = 0;
  int16_t minWidth = 0, minHeight = 0, maxWidth = 16000, maxHeight = 16000;
  int16_t standardWidth = 0, standardHeight = 0;
  int32_t userCon = 0;
};

// The 'WIND' resource: content bounds (global), definition, visible, close box, reference
// constant, title (length-prefixed).
struct SWindResource {
  Rect bounds;
  int16_t procID = 0;
  bool visible = false;
  bool goAway = true;
  int32_t refCon = 0;
  std::string title;
};

// Image coordinates and sizes stay within this of 0, so that a coordinate plus a size, an
// offset or another coordinate always fits 32 bits. Values from outside are checked
// against it; the layer's own arithmetic on image coordinates saturates at it.
constexpr int32_t kMaxImageCoordinate = 0x3FFFFFFF;
constexpr bool InImageRange(int64_t v) {
  return v >= -kMaxImageCoordinate && v <= kMaxImageCoordinate;
}
constexpr int32_t ClampImage(int64_t v) {
  return int32_t(v < -kMaxImageCoordinate ? -kMaxImageCoordinate
                 : v > kMaxImageCoordinate ? kMaxImageCoordinate
                                           : v);
}

// Off: switched off by the object itself; Latent: on, but held off by a container; On.
enum class ETriState : uint8_t { Off, Latent, On };

inline Rect MakeRect(int left, int top, int right, int bottom) {
  return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}
bool EmptyRect(const Rect& r);
bool PtInRect(Point p, const Rect& r);
bool SectRect(const Rect& a, const Rect& b, Rect& out);  // false (and out empty) when disjoint
void OffsetRect(Rect& r, int dh, int dv);
void InsetRect(Rect& r, int dh, int dv);

// The layer's exception: a four-character code (or a negative result code) and a text.
class LException : public std::exception {
 public:
  explicit LException(int32_t code, std::string what = {});
  int32_t GetErrorCode() const { return mCode; }
  const char* what() const noexcept override { return mWhat.c_str(); }
  [[noreturn]] static void Throw(int32_t code) { throw LException(code); }

 private:
  int32_t mCode;
  std::string mWhat;
};

// Error codes thrown by the layer.
constexpr int32_t err_NilPointer = int32_t(FourCC("nilP"));      // a missing pane or object
constexpr int32_t err_UnregisteredClass = int32_t(FourCC("clid"));  // class id nobody registered
constexpr int32_t err_BadLayout = int32_t(FourCC("bdly"));       // a damaged layout stream
constexpr int32_t err_EndOfStream = -39;                          // read past the end of a stream
constexpr int32_t err_ResourceNotFound = -192;                    // no such resource
constexpr int32_t err_BadResourceFile = -193;                     // damaged resource file

template <class T>
T* ThrowIfNil(T* p, const char* what = "nil pointer") {
  if (p == nullptr) throw LException(err_NilPointer, what);
  return p;
}
