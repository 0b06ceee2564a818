/*
 * Turns bytes into Base64 text and back. Each direction makes one buffer large enough for the
 * longest result, writes through a raw pointer, shrinks the buffer to what was written and only
 * then hands it to out, so a failure leaves out empty. The decoding table is made from the
 * encoder's alphabet on first use, so the two cannot disagree.
 */
#include "net/base64.h"

#include <new>

namespace kova {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t not_base64 = 64;
constexpr size_t line_chars = 128;
constexpr uint8_t cr = 13, lf = 10, pad = '=';

struct decode_table {
  uint8_t v[256];
  decode_table() {
    // 64 does not fit in six bits, so it cannot be mistaken for a character's value.
    for (uint8_t& e : v) e = not_base64;
    for (int k = 0; k < 64; ++k) v[static_cast<uint8_t>(alphabet[k])] = static_cast<uint8_t>(k);
  }
};

const decode_table& table() {
  static const decode_table t;
  return t;
}

}  // namespace

bool VGetMail::Base64Encode(const bytes* in, std::unique_ptr<bytes>& out, bool line_breaks) {
  out.reset();
  if (!in) return false;
  const size_t n = in->size();
  const size_t chars = n * 4 / 3;
  std::unique_ptr<bytes> buffer;
  try {
    // The spare 100 covers what the divisions round off, the padding and the closing CR LF: one
    // byte gives chars 1 and room for 101, of which 6 are used.
    buffer = std::make_unique<bytes>(chars + 2 * (chars / line_chars) + 100);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint8_t* s = in->data();
  uint8_t* d = buffer->data();
  // Three bytes are laid in 24 bits and read out six at a time: 77 97 110 gives 19 22 5 46, which
  // is TWFu.
  auto group = [&](size_t at) {
    const uint32_t g = uint32_t{s[at]} << 16 | uint32_t{s[at + 1]} << 8 | s[at + 2];
    d[0] = alphabet[g >> 18];
    d[1] = alphabet[(g >> 12) & 63];
    d[2] = alphabet[(g >> 6) & 63];
    d[3] = alphabet[g & 63];
    d += 4;
  };
  size_t k = 0;
  // With breaks, whole lines first (each of 96 bytes); what is left makes
  // fewer than a line's groups, so no break falls among them.
  if (line_breaks) {
    constexpr size_t line_bytes = line_chars / 4 * 3;
    for (; k + line_bytes <= n; k += line_bytes) {
      for (size_t j = 0; j < line_bytes; j += 3) group(k + j);
      *d++ = cr;
      *d++ = lf;
    }
  }
  for (; k + 3 <= n; k += 3) group(k);
  if (n - k == 1) {
    d[0] = alphabet[s[k] >> 2];
    d[1] = alphabet[(s[k] & 3) << 4];
    d[2] = pad;
    d[3] = pad;
    d += 4;
  } else if (n - k == 2) {
    d[0] = alphabet[s[k] >> 2];
    d[1] = alphabet[((s[k] & 3) << 4) | (s[k + 1] >> 4)];
    d[2] = alphabet[(s[k + 1] & 15) << 2];
    d[3] = pad;
    d += 4;
  }
  *d++ = cr;
  *d++ = lf;
  buffer->resize(static_cast<size_t>(d - buffer->data()));
  out = std::move(buffer);
  return true;
}

bool VGetMail::Base64Decode(const bytes* in, std::unique_ptr<bytes>& out) {
  out.reset();
  if (!in) return false;
  // A copy of the table on the stack: the compiler then knows that the
  // output's stores never change it.
  decode_table t = table();
  const size_t n = in->size();
  std::unique_ptr<bytes> buffer;
  try {
    buffer = std::make_unique<bytes>(n * 3 / 4 + 10);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint8_t* s = in->data();
  uint8_t* d = buffer->data();
  uint32_t acc = 0;
  int state = 0;
  for (const uint8_t* p = s; p != s + n; ++p) {
    const uint8_t c = *p;
    if (c == pad) break;
    const uint8_t v = t.v[c];
    if (v == not_base64) continue;
    // acc is not cleared between groups: older bits move up and the casts to a byte drop them. A
    // group left with two characters holds 12 bits, of which the top 8 are a byte.
    acc = acc << 6 | v;
    if (++state == 4) {
      d[0] = static_cast<uint8_t>(acc >> 16);
      d[1] = static_cast<uint8_t>(acc >> 8);
      d[2] = static_cast<uint8_t>(acc);
      d += 3;
      state = 0;
    }
  }
  // The bytes a short last group completes.
  if (state == 2) {
    *d++ = static_cast<uint8_t>(acc >> 4);
  } else if (state == 3) {
    *d++ = static_cast<uint8_t>(acc >> 10);
    *d++ = static_cast<uint8_t>(acc >> 2);
  }
  buffer->resize(static_cast<size_t>(d - buffer->data()));
  out = std::move(buffer);
  return true;
}

}  // namespace kova
