// ⎕EM, ⎕ERX and ⎕DBR.
#include "sysfn/error_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/values.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Builds the results of ⎕EM, ⎕ERX and ⎕DBR and raises errors that carry a message. Each result
// function checks its arguments, works out the contents, then has oprslt make the result and fills
// in the shape and data. ⎕ERX also changes the line number held in the low part of the workspace's
// trap word, and raise_with_message prints only while that whole word is zero.
constexpr uint32_t dbr_min_free = 300;

bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

// Stores the length and returns the place for the characters, which the caller must fill.
uint8_t* character_vector(uint32_t n, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  return p + 4;
}

}  // namespace

// ⎕EM ------------------------------------------------------------------------------------

void sfem_common(uint32_t text, ws* w) {
  uint32_t n = 0;
  // No text, or one that is not character, leaves n at 0 and gives a 3 by 0 matrix.
  if (text != 0 && arr_type(w, text) == ty::character) n = static_cast<uint32_t>(arr_count(w, text));
  // The lines; a text of more than three keeps its first three.
  std::vector<std::vector<uint8_t>> lines;
  if (n != 0) {
    const uint8_t* t = w->at(arr_data(w, text));
    // Started by hand so that a text without a carriage return is one line. A closing carriage
    // return adds an empty line, which counts towards the three.
    lines.emplace_back();
    for (uint32_t i = 0; i < n; ++i) {
      if (t[i] == ch::carriage_return) lines.emplace_back();
      else lines.back().push_back(t[i]);
    }
    if (lines.size() > 3) lines.resize(3);
  }
  size_t width = 0;
  for (const auto& l : lines) width = std::max(width, l.size());
  // The element count 3 × cols has to fit a signed 32-bit integer.
  if (width > 0x7FFFFFFF / 3) xwsfll(w);
  const uint32_t cols = static_cast<uint32_t>(width);
  uint8_t* p = oprslt(static_cast<int32_t>(3 * cols), 8, ty::character, 0, w);
  wr32(p, 3);
  wr32(p + 4, cols);
  uint8_t* d = p + 8;
  std::memset(d, ch::blank, size_t{3} * cols);
  // One or two lines go below a blank first row.
  const size_t first_row = lines.size() < 3 ? 1 : 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty()) std::memcpy(d + (first_row + i) * cols, lines[i].data(), lines[i].size());
}

void sfem(ws* w) {
  gcol(w);
  sfem_common(w->dead_man, w);
}

// ⎕ERX -----------------------------------------------------------------------------------

void sferx_monadic(uint32_t right, ws* w) {
  const uint8_t t = arr_type(w, right);
  // Tested before the count, so a character argument is a domain error whatever its length.
  if (t == ty::character) domner(w);
  if (arr_count(w, right) != 1) ranker(w);
  if ((w->state & st::immediate) && !(w->state & st::executing)) domner(w);
  if (!numeric(t)) domner(w);
  const uint8_t* d = w->at(arr_data(w, right));
  int64_t line = 0;
  switch (t) {
    // Booleans are packed from the top bit down, so the first element is bit 31 of the word.
    case ty::boolean: line = rd32(d) >> 31; break;
    case ty::integer:
    case ty::progression: line = rdi32(d); break;
    default: {
      const double v = rdf64(d);
      // Written as a negation so that a NaN fails too; fractions are refused as well.
      if (!(v >= 0 && v <= trk::line_mask) || v != std::trunc(v)) domner(w);
      line = static_cast<int64_t>(v);
    }
  }
  if (line < 0 || line > trk::line_mask) domner(w);
  const uint32_t previous = w->trap_word & trk::line_mask;
  // Replaces the line number only; the other bits of the trap word survive. The result is the
  // number that stood there before.
  w->trap_word = (w->trap_word & ~trk::line_mask) | static_cast<uint32_t>(line);
  uint8_t* p = oprslt(1, 4, ty::integer, 0, w);
  wr32(p, 1);
  wri32(p + 4, static_cast<int32_t>(previous));
}

// ⎕DBR -----------------------------------------------------------------------------------

namespace {

void dbr_argument(uint32_t b, ws* w) {
  if (arr_type(w, b) != ty::character) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
}

}  // namespace

// Blanks are held back in `pending` until the next character decides their fate, so trailing ones
// are never written. With only the comma marked, " A  B , C " becomes "A  B,C"; with the blank
// marked, "  A  B " becomes "A B".
void qdbr_common(const bool (&marked)[256], uint32_t right, ws* w) {
  const uint32_t n = static_cast<uint32_t>(arr_count(w, right));
  std::vector<uint8_t> out;
  // Enough room, as the output is never longer than the input.
  out.reserve(n);
  {
    const uint8_t* t = w->at(arr_data(w, right));
    uint32_t i = 0;
    while (i < n && t[i] == ch::blank) ++i;
    uint32_t pending = 0;
    while (i < n) {
      const uint8_t c = t[i++];
      if (marked[c]) {
        while (i < n && t[i] == ch::blank) ++i;
        if (c == ch::blank) {
          // A marked blank stands for the whole run that follows it.
          pending = 1;
        } else {
          // Blanks before a marked character are dropped, and the loop above has skipped those
          // after it.
          pending = 0;
          out.push_back(c);
        }
      } else if (c == ch::blank) {
        ++pending;
      } else {
        out.insert(out.end(), pending, ch::blank);
        pending = 0;
        out.push_back(c);
      }
    }
  }
  uint8_t* d = character_vector(static_cast<uint32_t>(out.size()), w);
  if (!out.empty()) std::memcpy(d, out.data(), out.size());
}

void qdbr_monadic(uint32_t right, ws* w) {
  dbr_argument(right, w);
  if (w->sp - w->heap_top < dbr_min_free) xwsfll(w);
  bool marked[256] = {};
  marked[ch::blank] = true;
  qdbr_common(marked, right, w);
}

void qdbr_dyadic(uint32_t left, uint32_t right, ws* w) {
  dbr_argument(right, w);
  dbr_argument(left, w);
  if (w->sp - w->heap_top < dbr_min_free) xwsfll(w);
  bool marked[256] = {};
  const uint32_t k = static_cast<uint32_t>(arr_count(w, left));
  // An empty left argument acts like the monadic form.
  if (k == 0) marked[ch::blank] = true;
  const uint8_t* l = w->at(arr_data(w, left));
  for (uint32_t i = 0; i < k; ++i) {
    // A character given twice is a domain error.
    if (marked[l[i]]) domner(w);
    marked[l[i]] = true;
  }
  qdbr_common(marked, right, w);
}

void raise_with_message(int code, const char* message, ws* w) {
  if (message[0] != 0 && w->trap_word == 0) {
    // Remembers whether the flag was already set, so that it is restored and not simply cleared.
    const uint16_t was = w->state & st::writing_error;
    w->state |= st::writing_error;
    for (const char* p = message; *p != 0; ++p) cdisp(static_cast<uint8_t>(*p), w);
    cdisp(ch::carriage_return, w);
    w->state = static_cast<uint16_t>((w->state & ~st::writing_error) | was);
  }
  // The cases have no breaks because the error routines do not return.
  switch (code) {
    case err::ws_full: xwsfll(w);
    case err::domain: domner(w);
    case err::rank: ranker(w);
    case err::length: lener(w);
    case err::nonce: noncer(w);
    case err::system_limit: limit_error(w);
    case err::interrupt: interrupt_error(w);
    default: sv_error(code, w);
  }
}

}  // namespace kova
