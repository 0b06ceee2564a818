// Rectangle helpers, four-character code text and the layer's exception.
#include "platform/types.h"

#include <algorithm>

// Works from the highest byte down. One unprintable byte turns the whole code into signed decimal,
// so -39 reads "-39".
std::string FourCCText(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((code >> shift) & 0xFF);
    if (c < 32 || c > 126) return std::to_string(int32_t(code));
    s += c;
  }
  return s;
}

bool EmptyRect(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

bool PtInRect(Point p, const Rect& r) {
  // Right and bottom are excluded, so a point on the edge between two adjoining rectangles lies in
  // only one.
  return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

bool SectRect(const Rect& a, const Rect& b, Rect& out) {
  Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
         std::min(a.right, b.right)};
  // Touching rectangles share no area and also end up all zero. The result is built in r, so out
  // may be a or b itself.
  if (EmptyRect(r)) r = Rect{};
  out = r;
  return !EmptyRect(r);
}

void OffsetRect(Rect& r, int dh, int dv) {
  r.left = int16_t(r.left + dh);
  r.right = int16_t(r.right + dh);
  r.top = int16_t(r.top + dv);
  r.bottom = int16_t(r.bottom + dv);
}

void InsetRect(Rect& r, int dh, int dv) {
  r.left = int16_t(r.left + dh);
  r.right = int16_t(r.right - dh);
  r.top = int16_t(r.top + dv);
  r.bottom = int16_t(r.bottom - dv);
}

LException::LException(int32_t code, std::string what) : mCode(code), mWhat(std::move(what)) {
  if (mWhat.empty()) mWhat = "platform error " + FourCCText(uint32_t(code));
}
