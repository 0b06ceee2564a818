// PackBits and the packed form of regions.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <set>

#include "platform/picture_opcodes.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"

namespace pict {

// --- Packing ---------------------------------------------------------------------------
// Each piece begins with a flag byte: 0 to 127 says that many bytes plus one follow as
// they are; -1 to -127 says the next byte (or 16-bit pixel) stands for 1 - flag of
// itself; -128 says nothing and is skipped. Runs of two are already worth a flag of their
// own, so the packer starts a run at two equal bytes.

void PackBits(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(1 - int(run)));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i;
    size_t lit = 0;
    while (i < n && lit < 128) {
      if (i + 1 < n && in[i + 1] == in[i]) break;
      ++i;
      ++lit;
    }
    if (lit == 0) {  // a pair at the very start of a literal run: take one byte
      ++i;
      lit = 1;
    }
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), in + start, in + start + lit);
  }
}

void UnpackBits(const uint8_t* in, size_t n, uint8_t* out, size_t want, int unit) {
  size_t i = 0, o = 0;
  while (i < n && o < want) {
    int flag = int8_t(in[i++]);
    if (flag == -128) continue;
    if (flag >= 0) {
      size_t len = size_t(flag + 1) * size_t(unit);
      if (i + len > n || o + len > want) throw BadPicture{};
      std::memcpy(out + o, in + i, len);
      i += len;
      o += len;
    } else {
      size_t count = size_t(1 - flag);
      if (i + size_t(unit) > n || o + count * size_t(unit) > want) throw BadPicture{};
      if (unit == 1) {
        std::memset(out + o, in[i], count);
      } else {
        for (size_t k = 0; k < count * size_t(unit); ++k) out[o + k] = in[i + k % size_t(unit)];
      }
      i += size_t(unit);
      o += count * size_t(unit);
    }
  }
  if (o != want) throw BadPicture{};
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace pict

using pict::PutU16;

// --- Regions ---------------------------------------------------------------------------
// A region is its size word and bounds, and for anything but a rectangle the lines where
// it changes: each line is its v, the h of every column where coverage flips against the
// line above, and 0x7FFF; a last 0x7FFF ends the region. Edges lie between pixels, so a
// QRect's right() and bottom() (its last pixel) are one less than the stored edge.

std::vector<uint8_t> EncodeRegion(const QRegion& region) {
  std::vector<uint8_t> out(10, 0);
  QRect box = region.boundingRect();
  auto putRect = [&](size_t at, int t, int l, int b, int r) {
    int v[4] = {t, l, b, r};
    for (int i = 0; i < 4; ++i) {
      out[at + size_t(2 * i)] = uint8_t(uint16_t(v[i]) >> 8);
      out[at + size_t(2 * i) + 1] = uint8_t(v[i]);
    }
  };
  if (!region.isEmpty()) putRect(2, box.top(), box.left(), box.bottom() + 1, box.right() + 1);
  if (region.rectCount() > 1) {
    // Bands: the span edges of each row, emitted where they change.
    std::vector<std::pair<int, std::vector<int>>> rows;  // y, edges from y on
    int prevBottom = INT32_MIN;
    std::vector<QRect> rects(region.begin(), region.end());
    for (size_t i = 0; i < rects.size();) {
      int top = rects[i].top(), bottom = rects[i].bottom() + 1;
      std::vector<int> edges;
      for (; i < rects.size() && rects[i].top() == top; ++i) {
        edges.push_back(rects[i].left());
        edges.push_back(rects[i].right() + 1);
      }
      if (prevBottom != INT32_MIN && top > prevBottom) rows.push_back({prevBottom, {}});
      rows.push_back({top, edges});
      prevBottom = bottom;
    }
    rows.push_back({prevBottom, {}});
    std::vector<int> prev;
    for (auto& [y, edges] : rows) {
      std::vector<int> diff;
      std::set_symmetric_difference(prev.begin(), prev.end(), edges.begin(), edges.end(),
                                    std::back_inserter(diff));
      if (!diff.empty()) {
        PutU16(out, uint16_t(y));
        for (int x : diff) PutU16(out, uint16_t(x));
        PutU16(out, 0x7FFF);
      }
      prev = edges;
    }
    PutU16(out, 0x7FFF);
  }
  out[0] = uint8_t(out.size() >> 8);
  out[1] = uint8_t(out.size());
  return out;
}

std::optional<QRegion> DecodeRegion(const uint8_t* data, size_t size, const QRect* within) {
  auto s16 = [&](size_t at) { return int16_t(uint16_t(data[at] << 8 | data[at + 1])); };
  if (size < 10) return std::nullopt;
  size_t rgnSize = uint16_t(s16(0));
  if (rgnSize < 10 || rgnSize > size || rgnSize % 2 != 0) return std::nullopt;
  int top = s16(2), left = s16(4), bottom = s16(6), right = s16(8);
  QRect bounds(left, top, std::max(0, right - left), std::max(0, bottom - top));
  if (within != nullptr) bounds = bounds.intersected(*within);
  if (rgnSize == 10) {
    if (bottom <= top || right <= left) return QRegion();
    return QRegion(bounds);
  }
  // Each line lists the columns where coverage flips against the line above it; between
  // lines the region is the spans between pairs of the columns collected so far. Only the
  // spans inside `within` are built: a few bytes of flips can stand for a great many
  // rectangles, and the data are checked whole either way.
  const int64_t L = within ? within->left() : INT64_MIN;
  const int64_t R = within ? int64_t(within->right()) + 1 : INT64_MAX;
  const int64_t T = within ? within->top() : INT64_MIN;
  const int64_t B = within ? int64_t(within->bottom()) + 1 : INT64_MAX;
  std::set<int> current;
  size_t below = 0;  // how many of them lie left of L
  std::vector<QRect> rects;
  int lineY = 0;
  bool haveLine = false;
  size_t at = 10;
  auto emitSpans = [&](int untilY) {
    if (!haveLine || untilY <= lineY) return;
    int64_t y0 = std::max<int64_t>(lineY, T), y1 = std::min<int64_t>(untilY, B);
    if (y1 <= y0) return;
    auto span = [&](int64_t x0, int64_t x1) {
      x1 = std::min(x1, R);
      if (x1 > x0) rects.emplace_back(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    };
    auto it = within ? current.lower_bound(int(std::clamp<int64_t>(L, INT32_MIN, INT32_MAX)))
                     : current.begin();
    bool open = below % 2 == 1;  // a span opened left of L runs into it
    int64_t start = L;
    for (; it != current.end() && *it < R; ++it) {
      if (open) span(start, *it);
      else start = *it;
      open = !open;
    }
    if (open && it != current.end()) span(start, *it);  // it closes right of R
  };
  for (;;) {
    if (at + 2 > rgnSize) return std::nullopt;
    int v = s16(at);
    at += 2;
    if (v == 0x7FFF) break;
    if (haveLine && v < lineY) return std::nullopt;
    emitSpans(v);
    for (;;) {
      if (at + 2 > rgnSize) return std::nullopt;
      int h = s16(at);
      at += 2;
      if (h == 0x7FFF) break;
      bool leftOfL = h < L;
      if (current.erase(h)) {
        below -= leftOfL;
      } else {
        current.insert(h);
        below += leftOfL;
      }
    }
    lineY = v;
    haveLine = true;
  }
  return qd::UnionOfRects(rects).intersected(bounds);  // bands arrive top-down
}
