// The element mover, byte copies, double conversions and element fetchers.
#include "core/movement.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80_convert.h"
#include "core/values.h"

namespace kova {

namespace {
constexpr char unit[] = "aploptim";
constexpr int line = 3070;
}  // namespace

const uint16_t _mvtab[6][6] = {
    {mv::bb, mv::bi, mv::bf, mv::none, mv::none, mv::bn},
    {mv::ib, mv::ii, mv::if_, mv::none, mv::none, mv::in},
    {mv::fb, mv::fi, mv::ff, mv::none, mv::none, mv::fn},
    {mv::none, mv::none, mv::none, mv::cc, mv::none, mv::cn},
    {mv::none, mv::none, mv::none, mv::none, mv::none, mv::none},
    {mv::none, mv::none, mv::none, mv::none, mv::none, mv::nn},
};

// A single boolean repeats through its cursor (the reservoir is not
// shifted), so its row is the stepping one.
const uint16_t _mvtabs[6][6] = {
    {mv::bb, mv::bi, mv::bf, mv::none, mv::none, mv::bn},
    {mv::ibs, mv::iis, mv::ifs, mv::none, mv::none, mv::ins},
    {mv::fbs, mv::fis, mv::ffs, mv::none, mv::none, mv::fns},
    {mv::none, mv::none, mv::none, mv::ccs, mv::none, mv::cns},
    {mv::none, mv::none, mv::none, mv::none, mv::none, mv::none},
    {mv::none, mv::none, mv::none, mv::none, mv::none, mv::nns},
};

namespace {

// Row or column of a type in the mover's tables; 6 for a type without one.
uint32_t type_index(uint8_t t) {
  if (t == ty::object_ref) return 1;
  if (t < ty::boolean || t > ty::nested || (t - ty::boolean) % 2 != 0) return 6;
  return (t - ty::boolean) / 2u;
}

// The state of one call of the mover.
struct mover {
  ws* w;
  argctl& s;
  argctl& z;
  uint32_t sb;        // source block
  uint32_t zb;        // result block
  const uint8_t* sp;  // next source element (not for booleans)
  uint8_t* dp;        // next result element (not for booleans)

  // The next bit of a boolean source (a single element repeats its bit).
  uint32_t get_bit() { return xopfbt(&s, w); }

  void put_bit(uint32_t bit) {
    if (z.bits_left == 0) {
      z.bits_left = 32;
      z.bits_word = 0;
    }
    z.bits_word = (z.bits_word << 1) | bit;
    if (--z.bits_left == 0) {
      wr32(w->at(zb + z.next), z.bits_word);
      z.next += z.stride;
    }
  }
  // The last, partly filled word of a complete boolean result, left-aligned.
  void end_bits() {
    if (z.count == 0 && z.bits_left != 0) wr32(w->at(zb + z.next), z.bits_word << z.bits_left);
  }

  // A scalar item of a nested result: header, the type, rank 0, the data.
  void put_item(uint8_t type, const void* data, uint32_t data_bytes) {
    const uint32_t size = 12 + data_bytes;
    const uint32_t pos = z.bits_word;
    const uint64_t end = uint64_t{zb} + pos + size;
    if (w->eval_flags & evb::nested_build) {
      if (end + fr_reserve > w->nest_high) xwsfll(w);
      w->nest_low = static_cast<uint32_t>(end);
    } else if (end + fr_reserve - 1 >= w->sp) {
      xwsfll(w);
    }
    uint8_t* p = w->at(zb + pos);
    wr32(p, 0);
    wr32(p + 4, size);
    wr32(p + 8, type);
    std::memcpy(p + 12, data, data_bytes);
    wr32(dp, pos);
    dp += 4;
    z.bits_word = pos + size;
  }
  static constexpr uint64_t fr_reserve = 1000;

  int32_t narrow(const uint8_t* p) {
    int32_t i;
    if (dblint(rd32(p + 4), rd32(p), i) == 0) sup_syser(unit, line, w);
    return i;
  }
};

}  // namespace

uint32_t movez(uint32_t count, uint32_t& work, argctl* source, ws* w) {
  argctl& s = *source;
  argctl& z = w->rslt;
  work = uint32_t{z.type} - 5;
  const uint32_t row = type_index(s.type), col = type_index(z.type);
  mover m{w, s, z, cursor_block(&s, w), cursor_block(&z, w), nullptr, nullptr};
  m.sp = w->at(m.sb + s.next);
  m.dp = w->at(m.zb + z.next);
  if (s.type != ty::boolean) s.next += count * s.stride;
  if (z.type != ty::boolean) z.next += count * z.stride;
  if (z.count < count) sup_syser(unit, line, w);
  z.count -= count;
  const uint16_t code = (row > 5 || col > 5) ? uint16_t{mv::none} : (s.stride == 0 ? _mvtabs : _mvtab)[row][col];
  const uint8_t* p = m.sp;
  uint8_t* d = m.dp;
  const uint32_t st = s.stride;
  switch (code) {
    case mv::bb: for (uint32_t i = 0; i < count; ++i) m.put_bit(m.get_bit()); m.end_bits(); break;
    case mv::bi: for (uint32_t i = 0; i < count; ++i, d += 4) wri32(d, static_cast<int32_t>(m.get_bit())); break;
    case mv::bf: for (uint32_t i = 0; i < count; ++i, d += 8) wrf64(d, m.get_bit() ? 1.0 : 0.0); break;
    case mv::bn:
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = m.get_bit() << 31;
        m.put_item(ty::boolean, &v, 4);
      }
      break;
    case mv::ib: case mv::ibs:
      for (uint32_t i = 0; i < count; ++i, p += st) m.put_bit(rd32(p) != 0);
      m.end_bits();
      break;
    case mv::ii: std::memcpy(d, p, 4 * uint64_t{count}); break;
    case mv::iis: case mv::ccs: case mv::ffs: case mv::nns: {
      const uint32_t size = z.stride;
      for (uint32_t i = 0; i < count; ++i, d += size) std::memcpy(d, p, size);
      break;
    }
    case mv::if_: case mv::ifs:
      for (uint32_t i = 0; i < count; ++i, p += st, d += 8) wrf64(d, rdi32(p));
      break;
    case mv::in: case mv::ins:
      for (uint32_t i = 0; i < count; ++i, p += st) m.put_item(s.type, p, 4);
      break;
    case mv::fb: case mv::fbs:
      for (uint32_t i = 0; i < count; ++i, p += st) m.put_bit(rd32(p + 4) != 0);
      m.end_bits();
      break;
    case mv::fi: case mv::fis:
      for (uint32_t i = 0; i < count; ++i, p += st, d += 4) wri32(d, m.narrow(p));
      break;
    case mv::ff: std::memcpy(d, p, 8 * uint64_t{count}); break;
    case mv::fn: case mv::fns:
      for (uint32_t i = 0; i < count; ++i, p += st) m.put_item(ty::floating, p, 8);
      break;
    case mv::cc: std::memcpy(d, p, count); break;
    case mv::cn: case mv::cns:
      for (uint32_t i = 0; i < count; ++i, p += st) {
        const uint32_t v = *p;
        m.put_item(ty::character, &v, 4);
      }
      break;
    case mv::nn: std::memcpy(d, p, 4 * uint64_t{count}); break;
    default: sup_syser(unit, line, w);
  }
  return z.count == 0 ? 4 : 0;
}

void ldir(uint32_t count, uint8_t*& source, uint8_t*& dest) {
  for (uint32_t i = 0; i < count; ++i) dest[i] = source[i];
  source += count;
  dest += count;
}

void xldir(uint32_t count, uint8_t*& source, uint8_t*& dest) {
  std::memcpy(dest, source, count);
  source += count;
  dest += count;
}

uint32_t dblint(uint32_t high, uint32_t low, int32_t& i) {
  const uint16_t se = fltdbl(high, low);
  return fltint(high, low, se, i);
}

// --- Runs of bits ---------------------------------------------------------------------

namespace {

// n bits (1 to 32) from bit `at` of packed words, left-aligned, the rest 0.
uint32_t bits_at(const uint8_t* data, uint64_t at, uint32_t n) {
  const uint64_t word = at / 32;
  const uint32_t off = at % 32;
  uint32_t v = rd32(data + 4 * word) << off;
  if (off != 0 && off + n > 32) v |= rd32(data + 4 * (word + 1)) >> (32 - off);
  return n == 32 ? v : v & ~(~0u >> n);
}

// The top n bits (1 to 32) of `bits` into the word at p from bit `off`
// (0 the most significant), n + off at most 32.
void merge_bits(uint8_t* p, uint32_t off, uint32_t bits, uint32_t n) {
  const uint32_t mask = (n == 32 ? ~0u : ~(~0u >> n)) >> off;
  wr32(p, (rd32(p) & ~mask) | (bits >> off));
}

// Word k of the result is the 32 bits from bit s (1 to 31) of word k of
// the source on: reads one word past the last one written.
void shift_words(uint8_t* out, const uint8_t* in, uint64_t words, uint32_t s) {
  for (uint64_t k = 0; k < words; ++k) wr32(out + 4 * k, (rd32(in + 4 * k) << s) | (rd32(in + 4 * k + 4) >> (32 - s)));
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void shift_words_avx2(uint8_t* out, const uint8_t* in, uint64_t words, uint32_t s) {
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(s));
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(32 - s));
  uint64_t k = 0;
  for (; k + 8 <= words; k += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * k + 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k),
                        _mm256_or_si256(_mm256_sll_epi32(a, left), _mm256_srl_epi32(b, right)));
  }
  shift_words(out + 4 * k, in + 4 * k, words - k, s);
}
#endif

}  // namespace

void copy_bits(uint8_t* dst, uint64_t to, const uint8_t* src, uint64_t from, uint64_t n) {
  if (n == 0) return;
  if (to % 32 != 0) {
    const uint32_t off = to % 32;
    const uint32_t m = static_cast<uint32_t>(n < 32 - off ? n : 32 - off);
    merge_bits(dst + 4 * (to / 32), off, bits_at(src, from, m), m);
    to += m;
    from += m;
    n -= m;
  }
  const uint64_t words = n / 32;
  uint8_t* out = dst + 4 * (to / 32);
  const uint8_t* in = src + 4 * (from / 32);
  const uint32_t s = from % 32;
  if (s == 0) {
    std::memcpy(out, in, 4 * words);
  } else {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
      shift_words_avx2(out, in, words, s);
    else
#endif
      shift_words(out, in, words, s);
  }
  to += 32 * words;
  from += 32 * words;
  n -= 32 * words;
  if (n != 0) merge_bits(dst + 4 * (to / 32), 0, bits_at(src, from, static_cast<uint32_t>(n)), static_cast<uint32_t>(n));
}


namespace {

uint32_t reverse_word(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(v);
}

}  // namespace

void reverse_bits(uint8_t* dst, uint64_t to, const uint8_t* src, uint64_t from, uint64_t n) {
  // The result is built 32 bits at a time from its start; each piece is the
  // source run that ends where the previous piece's began, turned round.
  uint64_t end = from + n;  // one past the source bits not yet taken
  while (n != 0) {
    const uint32_t off = to % 32;
    const uint32_t m = static_cast<uint32_t>(n < 32 - off ? n : 32 - off);
    const uint32_t piece = reverse_word(bits_at(src, end - m, m)) << (32 - m);
    if (m == 32)
      wr32(dst + 4 * (to / 32), piece);
    else
      merge_bits(dst + 4 * (to / 32), off, piece, m);
    to += m;
    end -= m;
    n -= m;
  }
}

}  // namespace kova
