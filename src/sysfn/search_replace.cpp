// ⎕SS: the entry handlers, the plain-string engine and the regular-expression
// engine over the regex layer.
#include "sysfn/search_replace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "format/session_output.h"
#include "host/case_tables.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/regex.h"
#include "sysfn/error_text.h"

namespace kova {

namespace {

namespace code {
// Returned by the engines, with 0 for success, and raised by qss_common. Codes from the regex
// layer pass through the same path unchanged, so the set a caller can see is wider than this list.
constexpr int ws_full = 4, domain = 12, rank = 16, length = 20, nonce = 24, file_io = 68;
}

// Together with least_room this means an engine needs 1280 free bytes to start. With 1000 to 1279
// free, qss_common lets the call through and the engine itself answers WS FULL.
constexpr int64_t room_reserve = 256;   // of the free space the result never takes
constexpr int64_t least_room = 1024;    // an engine refuses to start with less
constexpr int64_t least_free = 999;     // ⎕SS refuses to start with this much or less
// Element counts are handed to oprslt as int32_t, so a result may not hold more elements than that
// type can express.
constexpr uint32_t max_count = 0x7FFFFFFF;

// Only these four bits are tested here. The regular-expression engine also hands the whole mask to
// regex_open_search, which is where the higher bits go.
constexpr uint32_t opt_caseless = 1, opt_first = 2, opt_overlap = 4, opt_every = 8;

// --- Argument forms ------------------------------------------------------------

struct text_span {
  // Borrowed, not owned: the pointer leads into an array block of the workspace, so a span is good
  // only while that block stays where it is. It may be null when length is 0.
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// The rank is stored multiplied by 4, which is also the byte length of the shape: a matrix holds 8
// and gives 2.
uint32_t rank_of(const uint8_t* b) { return sub_rank4(b) / 4; }
uint32_t axis(const uint8_t* b, uint32_t i) { return rd32(b + arr::shape + 4 * i); }
// The element type is not looked at, so an empty numeric or nested vector counts as empty text
// too.
bool empty_vector(const uint8_t* b) { return rank_of(b) == 1 && axis(b, 0) == 0; }
bool characters(const uint8_t* b) { return sub_type(b) == ty::character; }

// A text: a vector (of characters unless empty), a character scalar, or a
// character matrix of one row (16 for another number of rows).
int text_form(const uint8_t* b, text_span& t) {
  const uint32_t rank = rank_of(b);
  if (rank == 1 && (characters(b) || axis(b, 0) == 0)) {
    t = {sub_data(b), axis(b, 0)};
    return 0;
  }
  if (!characters(b)) return code::domain;
  if (rank == 0) {
    t = {sub_data(b), 1};
    return 0;
  }
  if (rank == 2) {
    if (axis(b, 0) != 1) return code::rank;
    t = {sub_data(b), axis(b, 1)};
    return 0;
  }
  return code::domain;
}

// One string of a list (a search string, a replacement): a character
// scalar or vector, or an empty vector.
bool string_item(const uint8_t* b, text_span& t) {
  // The null data pointer is harmless because users of a span test its length before reading:
  // add_text returns at once for 0 bytes, and both plain searches skip an empty string.
  if (empty_vector(b)) {
    t = {nullptr, 0};
    return true;
  }
  // Unlike text_form, a character matrix is refused here even when it has one row.
  if (!characters(b) || rank_of(b) > 1) return false;
  t = {sub_data(b), rank_of(b) == 0 ? 1u : axis(b, 0)};
  return true;
}

// The search strings; `several` when they came as a nested vector.
int search_form(const uint8_t* b, bool patterns, std::vector<text_span>& out, bool& several) {
  // A pattern takes any text form; a plain string is a scalar or vector.
  auto take = [&](const uint8_t* item) {
    text_span t;
    const int c = patterns ? text_form(item, t) : string_item(item, t) ? 0 : code::domain;
    if (c == 0) out.push_back(t);
    return c;
  };
  several = false;
  // A simple argument gives exactly one span. An empty nested vector also comes this way and
  // counts as one empty string, so on success `out` has at least one entry and callers may use
  // strings[0].
  if (characters(b) || empty_vector(b)) return take(b);
  if (sub_type(b) != ty::nested || rank_of(b) != 1) return code::domain;
  several = true;
  for (uint32_t i = 0; i < axis(b, 0); ++i)
    if (const int c = take(sub_item(b, i))) return c;
  return 0;
}

// The replacements: one for every string, or one per string.
int replacement_form(const uint8_t* b, size_t strings, std::vector<text_span>& out) {
  if (characters(b) || empty_vector(b)) {
    const uint32_t rank = rank_of(b);
    // Tested before text_form, which would answer RANK ERROR for a matrix of several rows; a
    // replacement of that form gives DOMAIN ERROR instead.
    if (characters(b) && (rank > 2 || (rank == 2 && axis(b, 0) != 1))) return code::domain;
    text_span t;
    if (const int c = text_form(b, t)) return c;
    out.push_back(t);
    return 0;
  }
  if (sub_type(b) != ty::nested || rank_of(b) != 1) return code::domain;
  // A nested replacement must match the number of search strings even when there is just one: a
  // simple search string goes with a nested vector of length 1.
  if (axis(b, 0) != strings) return code::length;
  for (uint32_t i = 0; i < strings; ++i) {
    text_span t;
    if (!string_item(sub_item(b, i), t)) return code::domain;
    out.push_back(t);
  }
  return 0;
}

// A single replacement serves all the strings. With several, replacement_form has made sure there
// is one per string, so the index is in range.
const text_span& replacement_for(const std::vector<text_span>& r, size_t string) {
  return r.size() == 1 ? r[0] : r[string];
}

// --- The result as it grows ------------------------------------------------------

uint64_t vector_block(uint64_t data_bytes) { return array_block_length(4, data_bytes); }

// Starts the result of a kind; false when the room is too small to start.
bool begin_result(ss_result& r, ss_result::form kind, int columns, int64_t room) {
  // Clears what an earlier use left, then sets the byte count to that of an empty array: 8 shape
  // bytes for a matrix, 4 for a vector. Both engines make the same room test on entry, which is
  // why they ignore the result of this function.
  r = ss_result{};
  r.kind = kind;
  r.columns = columns;
  if (room - room_reserve < least_room) return false;
  r.limit = static_cast<uint64_t>(room - room_reserve);
  switch (kind) {
    case ss_result::form::rows: r.bytes = array_block_length(8, 0); break;
    case ss_result::form::matches: r.bytes = vector_block(0); break;
    default: r.bytes = vector_block(0); break;
  }
  return true;
}

// Charges the bytes before they are stored, so the result is known to fit before make_result
// allocates it. The count stays raised after a refusal; the engines then give up with WS FULL and
// the result is not used.
bool grow(ss_result& r, uint64_t bytes) {
  r.bytes += bytes;
  return r.bytes <= r.limit;
}

bool add_number(ss_result& r, int32_t v) {
  if (r.numbers.size() >= max_count || !grow(r, 4)) return false;
  r.numbers.push_back(v);
  return true;
}

bool add_text(ss_result& r, const uint8_t* p, size_t n) {
  // Comes first so that the null pointer of an empty span is not touched.
  if (n == 0) return true;
  if (r.text.size() + n > max_count || !grow(r, n)) return false;
  r.text.insert(r.text.end(), p, p + n);
  return true;
}

// --- Plain strings -----------------------------------------------------------------

struct plain_search {
  // Shared by both ways of searching. Folding sends both sides through the lower-case table, so
  // two characters agree when their table entries are equal.
  const uint8_t* t;
  size_t n;
  const uint8_t* fold;  // the lower-case table, or null
  uint8_t key(uint8_t c) const { return fold ? fold[c] : c; }
  // Does not check the end of the text: the caller must already know that p + s.length is at most
  // n.
  bool agrees(const text_span& s, size_t p) const {
    if (!fold) return std::memcmp(t + p, s.data, s.length) == 0;
    for (size_t i = 0; i < s.length; ++i)
      if (fold[t[p + i]] != fold[s.data[i]]) return false;
    return true;
  }
};

// One search string: a skip table for long texts, else a scan.
class single_string {
 public:
  // Keeps a reference to the plain_search, which must outlive this object. The pattern is folded
  // once here, so find has only the text characters left to fold.
  single_string(const plain_search& s, const text_span& str) : s_(s), m_(str.length) {
    pattern_.resize(m_);
    for (size_t i = 0; i < m_; ++i) pattern_[i] = s.key(str.data[i]);
    // Building the 256-entry table pays only for a pattern of at least 3 characters and a text of
    // at least 100.
    skipping_ = m_ > 2 && s.n > 99;
    if (skipping_) {
      skip_.fill(m_);
      // The distance from the last place of a character in the pattern to the pattern's end. For
      // ABCAB the table holds A 1, B 3, C 2 and 5 for the rest. The final character is left out of
      // the loop because its distance would be 0 and the search would stand still.
      for (size_t i = 0; i + 1 < m_; ++i) skip_[pattern_[i]] = m_ - 1 - i;
    }
  }
  size_t length() const { return m_; }

  // The next occurrence at or after `from`, or -1.
  int64_t next(size_t from) const { return s_.fold ? find<true>(from) : find<false>(from); }

 private:
  template <bool Fold>
  int64_t find(size_t from) const {
    const uint8_t* t = s_.t;
    const size_t n = s_.n, m = m_;
    // The order matters: m > n must be ruled out before n - m, which is unsigned and would wrap.
    // An empty string is thereby not found anywhere.
    if (m == 0 || m > n || from > n - m) return -1;
    const uint8_t* f = s_.fold;
    auto key = [f](uint8_t c) { return Fold ? f[c] : c; };
    const uint8_t* p = pattern_.data();
    if (skipping_) {
      const uint8_t last = p[m - 1];
      // q is the text position under the last pattern character, so the first try for a pattern of
      // 5 from 0 is q = 4. Comparison runs backwards from there, and a full match begins at q - m
      // + 1.
      for (size_t q = from + m - 1; q < n;) {
        const uint8_t c = key(t[q]);
        if (c == last) {
          size_t i = 1;
          while (i < m && key(t[q - i]) == p[m - 1 - i]) ++i;
          if (i == m) return static_cast<int64_t>(q - m + 1);
        }
        // The shift depends on the text character under the pattern's end, also after a partial
        // match, and is at least 1. It cannot jump over an occurrence, since a smaller shift would
        // put a different pattern character under c.
        q += skip_[c];
      }
      return -1;
    }
    for (size_t q = from; q + m <= n; ++q) {
      if constexpr (!Fold) {
        // Looks only at starts that leave room for the whole pattern. With n = 10, m = 3 and q = 4
        // that is 4 bytes, positions 4 to 7, so the memcmp below stays inside the text.
        const void* hit = std::memchr(t + q, p[0], n - m + 1 - q);
        if (!hit) return -1;
        q = static_cast<size_t>(static_cast<const uint8_t*>(hit) - t);
        if (std::memcmp(t + q + 1, p + 1, m - 1) == 0) return static_cast<int64_t>(q);
      } else {
        size_t i = 0;
        while (i < m && key(t[q + i]) == p[i]) ++i;
        if (i == m) return static_cast<int64_t>(q);
      }
    }
    return -1;
  }

  const plain_search& s_;
  size_t m_;
  std::vector<uint8_t> pattern_;
  bool skipping_ = false;
  std::array<size_t, 256> skip_{};
};

// Several search strings: the first string worth trying at each text
// character (-1: none starts with it).
std::array<int8_t, 256> first_characters(const std::vector<text_span>& strings, bool caseless) {
  // The entry is a lower bound for the strings to try, not a match: the caller goes on from it
  // through the later strings and compares each in full.
  std::array<int8_t, 256> first;
  first.fill(-1);
  for (size_t j = 0; j < strings.size(); ++j) {
    if (strings[j].length == 0) continue;
    // The index must fit int8_t, where negative means none. String 200 is entered as 127, so the
    // scan merely starts too early and still reaches it.
    const int8_t index = static_cast<int8_t>(std::min<size_t>(j, 127));
    const uint8_t c = strings[j].data[0];
    auto enter = [&](uint8_t k) {
      // Strings are entered in ascending order, so keeping the first entry keeps the lowest index.
      if (first[k] < 0) first[k] = index;
    };
    if (!caseless) {
      enter(c);
    } else {
      // The table is looked up with the unfolded text byte, so both cases of the character need an
      // entry.
      const uint8_t small = apl_lowercase_table[c];
      enter(small);
      enter(apl_uppercase_table[small]);
    }
  }
  return first;
}

}  // namespace

// Arguments are checked in the order search, replacement, text, and the first error found is
// returned. The loop then finds one occurrence per turn, stores it in `r` and decides where to go
// on. Nothing is written to the workspace here; make_result does that afterwards.
int simple_search_apl(const uint8_t* text, const uint8_t* search, const uint8_t* replacement, uint32_t options,
                      ss_result& r, int64_t room, ws* w) {
  if (room - room_reserve < least_room) return code::ws_full;
  std::vector<text_span> strings, replacements;
  bool several = false;
  if (const int c = search_form(search, false, strings, several)) return c;
  if (replacement)
    if (const int c = replacement_form(replacement, strings.size(), replacements)) return c;
  text_span t;
  if (const int c = text_form(text, t)) return c;
  // With a replacement the result is text. Otherwise several strings give rows of position and
  // string number, and a single string gives positions alone.
  const auto kind = replacement ? ss_result::form::text : several ? ss_result::form::rows : ss_result::form::positions;
  begin_result(r, kind, several ? 2 : 0, room);

  const bool caseless = options & opt_caseless;
  const plain_search ps{t.data, t.length, caseless ? apl_lowercase_table.data() : nullptr};
  // Positions and string numbers are counted from 0 inside and get the index origin added only
  // when stored.
  const int32_t io = get_qio(w);
  // Has a meaning only for several strings without a replacement; in other cases the bit is
  // ignored.
  const bool every = several && !replacement && (options & opt_every);
  const bool first_only = options & opt_first;
  const size_t n = t.length;

  std::unique_ptr<single_string> single;
  std::array<int8_t, 256> first{};
  if (several) first = first_characters(strings, caseless);
  else single = std::make_unique<single_string>(ps, strings[0]);

  // p is the text position, j the first string to try there, and mark the end of the text already
  // copied or replaced.
  size_t p = 0, j = 0, mark = 0;
  bool found_any = false;
  size_t first_position = 0;
  while (p < n) {
    size_t hit = 0, m = 0;
    if (single) {
      const int64_t q = single->next(p);
      if (q < 0) break;
      p = static_cast<size_t>(q);
      m = single->length();
    } else {
      bool found = false;
      // j holds only for the position where the search resumes; moving to the next character
      // starts again with string 0.
      for (; p < n; ++p, j = 0) {
        const int8_t e = first[t.data[p]];
        if (e < 0) continue;
        for (size_t s = std::max<size_t>(j, static_cast<size_t>(e)); s < strings.size(); ++s) {
          const size_t len = strings[s].length;
          // The length test must precede agrees, which would otherwise read past the end of the
          // text.
          if (len == 0 || len > n - p || !ps.agrees(strings[s], p)) continue;
          hit = s;
          m = len;
          found = true;
          break;
        }
        if (found) break;
      }
      if (!found) break;
    }
    // Matters when opt_first and opt_every are both set: all strings at the first position are
    // reported, and the search ends once an occurrence lies elsewhere. Without opt_every the loop
    // has already ended at the bottom.
    if (found_any && first_only && p != first_position) break;
    // The occurrence of string `hit` at p.
    if (replacement) {
      const text_span& rep = replacement_for(replacements, hit);
      // Copies the untouched text since the last occurrence, then the replacement. For a single
      // string `hit` is still 0, the right index.
      if (!add_text(r, t.data + mark, p - mark) || !add_text(r, rep.data, rep.length)) return code::ws_full;
    } else {
      if (!add_number(r, static_cast<int32_t>(p) + io)) return code::ws_full;
      if (several && !add_number(r, static_cast<int32_t>(hit) + io)) return code::ws_full;
    }
    check_attention(w);
    if (!found_any) first_position = p;
    found_any = true;
    if (every) {
      // Stays at p and tries the later strings. Searching ABAB for A and AB with origin 1 gives
      // the rows 1 1, 1 2, 3 1, 3 2; without this option AB is hidden behind A.
      j = hit + 1;
    } else {
      // Searching AAAA for AA with origin 1 gives 1 2 3 with overlap and 1 3 without. A
      // replacement ignores the option, because an occurrence inside text already replaced would
      // put p before mark.
      if (!replacement && (options & opt_overlap)) {
        p += 1;
      } else {
        p += m;
        mark = p;
      }
      j = 0;
      if (first_only) break;
    }
  }
  // The rest after the last occurrence; the whole text when nothing was found.
  if (replacement && !add_text(r, t.data + mark, n - mark)) return code::ws_full;
  return 0;
}

// --- Regular expressions -------------------------------------------------------------

namespace {

// Lets each early return of the engine close the handles opened so far.
struct handle_closer {
  void operator()(regex_handle* h) const { regex_close_search(h); }
};

// One pattern of the call: its handle and the match it found last.
struct pattern_state {
  std::unique_ptr<regex_handle, handle_closer> handle;
  bool live = true;  // its last search found a match
  // Where the last match begins, how long it is, and how many substrings it has; meaningful only
  // while live is true.
  int position = 0, length = 0, count = 0;
};

#if defined(__x86_64__)
// 64 bytes at a time through the four quarters of the table.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t translate_wide(const uint8_t* from, size_t n,
                                                                              uint8_t* to, const uint8_t* map) {
  const __m512i q0 = _mm512_loadu_si512(map), q1 = _mm512_loadu_si512(map + 64);
  const __m512i q2 = _mm512_loadu_si512(map + 128), q3 = _mm512_loadu_si512(map + 192);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(from + i);
    // Each permute uses the low 7 bits of a byte to index 128 table entries, and the top bit then
    // picks the half. Byte 149 has the top bit set and low bits 21, so it takes map[128 + 21].
    const __m512i low = _mm512_permutex2var_epi8(q0, x, q1), high = _mm512_permutex2var_epi8(q2, x, q3);
    _mm512_storeu_si512(to + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
  }
  // The number of bytes done, a multiple of 64; the caller translates the remainder one by one.
  return i;
}
bool wide_translation() {
  // The target attribute allows these instructions in the one function whatever the build flags,
  // so the processor must be asked at run time. The answer is kept after the first call.
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

// Internal text to display-font bytes.
void to_display_font(const uint8_t* from, size_t n, uint8_t* to) {
  const uint8_t* const map = internal_to_font;
  size_t i = 0;
#if defined(__x86_64__)
  if (wide_translation()) i = translate_wide(from, n, to, map);
#endif
  for (; i < n; ++i) to[i] = map[from[i]];
}

std::string display_text(const text_span& t) {
  std::string s(t.length, '\0');
  to_display_font(t.data, t.length, reinterpret_cast<uint8_t*>(s.data()));
  return s;
}

// A message of the engine's own into the caller's buffer, in internal characters.
void set_message(char* message, std::string_view text) {
  size_t i = 0;
  // Stops at 255 characters so that the closing zero fits the 256-byte buffer.
  for (; i < text.size() && i < 255; ++i) message[i] = static_cast<char>(fontin(static_cast<uint8_t>(text[i])));
  message[i] = 0;
}

// The pattern that goes next: the live non-empty match that begins first,
// the lowest pattern first; -1 for none.
int next_match(const std::vector<pattern_state>& patterns) {
  int best = -1;
  for (size_t j = 0; j < patterns.size(); ++j) {
    const pattern_state& s = patterns[j];
    // A match of length 0 is not taken. A chosen match therefore has a length of at least 1, and
    // each start worked out from it lies beyond its position, so the main loop moves forward.
    if (!s.live || s.length == 0) continue;
    // The strict comparison leaves a tie with the lower pattern.
    if (best < 0 || s.position < patterns[static_cast<size_t>(best)].position) best = static_cast<int>(j);
  }
  return best;
}

}  // namespace

// Each pattern keeps its own next match, and the loop repeatedly takes the earliest of them,
// stores it and renews those that the new start has passed. The handles close by themselves on
// return; `message` is for the caller to raise along with a nonzero code.
int regex_search_apl(int mode, const uint8_t* text, const uint8_t* search, const uint8_t* replacement,
                     uint32_t options, char* message, ss_result& r, int64_t room, ws* w) {
  if (room - room_reserve < least_room) return code::ws_full;
  std::vector<text_span> sources, replacements;
  bool several = false;
  if (const int c = search_form(search, true, sources, several)) return c;
  if (mode == 1) {
    // A row is position and length, plus the pattern number when the patterns came as a nested
    // vector, even one of length 1.
    begin_result(r, ss_result::form::rows, several ? 3 : 2, room);
  } else if (mode == 2) {
    begin_result(r, ss_result::form::matches, 0, room);
  } else if (mode == 3) {
    if (!replacement) return code::nonce;
    if (const int c = replacement_form(replacement, sources.size(), replacements)) return c;
    begin_result(r, ss_result::form::text, 0, room);
  } else {
    return code::nonce;
  }
  text_span t;
  if (const int c = text_form(text, t)) return c;
  // The display-font copy of the text goes into the free workspace, which
  // the result does not use before the engine returns; a heap copy when it
  // does not fit.
  std::string heap_copy;
  char* subject;
  // heap_top is not moved, so the copy is scratch space that a later allocation may overwrite.
  // What the result needs from it must be copied into `r` before returning.
  if (uint64_t{w->heap_top} + t.length + wsl::room_margin < w->sp) {
    context_of(w).fresh_heap_range(w->heap_top, w->heap_top + t.length);
    subject = reinterpret_cast<char*>(w->at(w->heap_top));
  } else {
    heap_copy.resize(t.length);
    subject = heap_copy.data();
  }
  // One byte becomes one byte, so an offset the regex layer reports for the subject is also valid
  // in the original text `t`.
  to_display_font(t.data, t.length, reinterpret_cast<uint8_t*>(subject));
  const int n = static_cast<int>(t.length);

  std::vector<pattern_state> patterns(sources.size());
  for (size_t j = 0; j < sources.size(); ++j) {
    // All patterns are opened before the first search, so a bad pattern is reported even if an
    // earlier one would match.
    patterns[j].handle.reset(regex_open_search(display_text(sources[j]).c_str(), static_cast<int>(options), message));
    if (!patterns[j].handle) return code::domain;
  }
  auto search_from = [&](pattern_state& s, int start) {
    // An offset still negative after a successful call means no further match; the pattern is then
    // dropped for the rest of the run.
    int offset = -1, length = 0, count = 0;
    const int c = regex_search_next(s.handle.get(), subject, n, start, &offset, &length, &count, message);
    if (c != 0) return c;
    if (offset < 0) {
      s.live = false;
    } else {
      s.position = offset;
      s.length = length;
      s.count = count;
    }
    return 0;
  };
  for (pattern_state& s : patterns)
    if (const int c = search_from(s, 0)) return c;

  const int32_t io = get_qio(w);
  int mark = 0;
  int j = next_match(patterns);
  while (j >= 0) {
    const pattern_state& s = patterns[static_cast<size_t>(j)];
    // Copied out because the renewal at the end of the turn overwrites the state that `s` refers
    // to.
    const int p = s.position, m = s.length;
    if (mode == 1) {
      if (!add_number(r, p + io) || !add_number(r, m)) return code::ws_full;
      if (several && !add_number(r, j + io)) return code::ws_full;
    } else if (mode == 2) {
      std::vector<std::vector<uint8_t>> item;
      // Counts the item's own block with its 4-byte element words, plus 4 for its word in the
      // outer vector. The parts are added below, so the sum agrees with what make_result lays out.
      uint64_t bytes = vector_block(4 * uint64_t(s.count)) + 4;
      for (int k = 0; k < s.count; ++k) {
        const int* pair = regex_extract_substring(s.handle.get(), k);
        if (!pair) {
          set_message(message, "Unexpected sub-string index found in matched pattern");
          return code::file_io;
        }
        std::vector<uint8_t> part;
        // A negative start stands for a group that took no part in the match and gives an empty
        // vector, which keeps the later groups at their index.
        for (int i = pair[0]; pair[0] >= 0 && i < pair[1]; ++i) part.push_back(fontin(static_cast<uint8_t>(subject[static_cast<size_t>(i)])));
        bytes += vector_block(part.size());
        item.push_back(std::move(part));
      }
      if (r.matches.size() >= max_count || !grow(r, bytes)) return code::ws_full;
      r.matches.push_back(std::move(item));
    } else {
      // Taken from the internal text and not from the display-font copy, so unmatched characters
      // come through without a conversion and back.
      if (!add_text(r, t.data + mark, static_cast<size_t>(p - mark))) return code::ws_full;
      const text_span& rep = replacement_for(replacements, static_cast<size_t>(j));
      for (uint32_t i = 0; i < rep.length; ++i) {
        const uint8_t c = rep.data[i];
        // A slope followed by a digit inserts that substring, 0 being the whole match. Just one
        // digit is read: if group 1 matched x, \12 gives x2. A slope at the end or before another
        // character is copied as it stands.
        if (c == ch::slope && i + 1 < rep.length && ch::is_digit(rep.data[i + 1])) {
          const int d = rep.data[++i] - ch::digit_0;
          const int* pair = regex_extract_substring(s.handle.get(), d);
          // A group that does not exist or did not take part inserts nothing.
          for (int k = pair ? pair[0] : 0; pair && k >= 0 && k < pair[1]; ++k) {
            const uint8_t back = fontin(static_cast<uint8_t>(subject[static_cast<size_t>(k)]));
            if (!add_text(r, &back, 1)) return code::ws_full;
          }
        } else if (!add_text(r, &c, 1)) {
          return code::ws_full;
        }
      }
    }
    check_attention(w);

    int start;
    if (mode == 3) {
      // Replacing goes on after the match whatever the overlap and every options say, so that mark
      // does not move backwards.
      start = mark = p + m;
    } else if (options & opt_every) {
      // A later pattern that matched at the same place is taken next.
      int later = -1;
      for (size_t k = static_cast<size_t>(j) + 1; k < patterns.size() && later < 0; ++k)
        if (patterns[k].live && patterns[k].length > 0 && patterns[k].position == p) later = static_cast<int>(k);
      if (later >= 0) {
        j = later;
        // Skips the renewal below, since the later pattern's match is already known. It also skips
        // the opt_first test, so with both options all patterns matching at the first place are
        // reported.
        continue;
      }
      start = p + 1;
    } else if (options & opt_overlap) {
      start = p + 1;
    } else {
      start = p + m;
    }
    if (options & opt_first) break;
    // A match that begins at or after start is still the pattern's next one and is kept. With
    // matches at 0 and 7 and start 2, only the first pattern is searched again.
    for (pattern_state& other : patterns)
      if (other.live && other.position < start)
        if (const int c = search_from(other, start)) return c;
    j = next_match(patterns);
  }
  if (mode == 3 && !add_text(r, t.data + mark, static_cast<size_t>(n - mark))) return code::ws_full;
  // Substring results must leave a further 1024 bytes below the limit, so they may take at most
  // the free space less 1280 bytes.
  if (mode == 2 && r.bytes + least_room > r.limit) return code::ws_full;
  return 0;
}

// --- Entry --------------------------------------------------------------------------

namespace {

// The engine's result as the value of ⎕SS.
void make_result(const ss_result& r, ws* w) {
  // oprslt returns the address of the shape, and the data follow it directly: at p + 4 for a
  // vector, at p + 8 for a matrix. The engine's findings are outside the workspace, so allocating
  // here cannot disturb them.
  switch (r.kind) {
    case ss_result::form::positions: {
      const uint32_t count = static_cast<uint32_t>(r.numbers.size());
      uint8_t* p = oprslt(static_cast<int32_t>(count), 4, ty::integer, 0, w);
      wr32(p, count);
      if (count) std::memcpy(p + 4, r.numbers.data(), 4 * size_t{count});
      return;
    }
    case ss_result::form::rows: {
      const uint32_t count = static_cast<uint32_t>(r.numbers.size());
      uint8_t* p = oprslt(static_cast<int32_t>(count), 8, ty::integer, 0, w);
      // The division is exact because an engine that fails in the middle of a row returns an error
      // and does not get here. No match gives a matrix of 0 rows that keeps its 2 or 3 columns.
      wr32(p, count / static_cast<uint32_t>(r.columns));
      wr32(p + 4, static_cast<uint32_t>(r.columns));
      if (count) std::memcpy(p + 8, r.numbers.data(), 4 * size_t{count});
      return;
    }
    case ss_result::form::text: {
      const uint32_t count = static_cast<uint32_t>(r.text.size());
      uint8_t* p = oprslt(static_cast<int32_t>(count), 4, ty::character, 0, w);
      wr32(p, count);
      if (count) std::memcpy(p + 4, r.text.data(), count);
      return;
    }
    case ss_result::form::matches: break;
  }
  // A nested vector of nested vectors of character vectors; the item blocks
  // follow the element words inside each block. No match: an empty vector
  // whose prototype is an empty character vector.
  const uint32_t count = static_cast<uint32_t>(r.matches.size());
  // The bytes needed beyond the outer element words: the item blocks with their parts, or the
  // prototype alone when there is no match.
  uint64_t extra = count ? 0 : vector_block(0);
  for (const auto& item : r.matches) {
    extra += vector_block(4 * uint64_t(item.size()));
    for (const auto& part : item) extra += vector_block(part.size());
  }
  uint8_t* shape = oprslt(static_cast<int32_t>(count), 4, ty::nested, static_cast<uint32_t>(extra), w);
  uint8_t* block = shape - arr::shape;
  wr32(shape, count);
  uint8_t* const data = shape + 4;
  // The code below fills in only some header fields and the data; the clearing gives the remaining
  // bytes a defined value of zero.
  std::memset(data, 0, 4 * size_t{count} + extra);
  // Writes one character vector at `at` and returns the address just after it, where the next
  // block goes.
  auto char_vector = [](uint8_t* at, const std::vector<uint8_t>& chars) {
    const uint64_t length = vector_block(chars.size());
    wr32(at + 4, static_cast<uint32_t>(length));
    at[arr::type] = ty::character;
    wr16(at + arr::rank4, 4);
    wr32(at + arr::shape, static_cast<uint32_t>(chars.size()));
    if (!chars.empty()) std::memcpy(at + arr::shape + 4, chars.data(), chars.size());
    return at + length;
  };
  uint8_t* next = data + 4 * size_t{count};
  if (count == 0) {
    char_vector(next, {});
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const auto& item = r.matches[i];
    uint8_t* ib = next;
    // Offsets count from the start of the block that holds them: item words from the outer block,
    // part words from the item's own block.
    wr32(data + 4 * size_t{i}, static_cast<uint32_t>(ib - block));
    const uint32_t parts = static_cast<uint32_t>(item.size());
    ib[arr::type] = ty::nested;
    wr16(ib + arr::rank4, 4);
    wr32(ib + arr::shape, parts);
    uint8_t* slots = ib + arr::shape + 4;
    next = slots + 4 * size_t{parts};
    for (uint32_t k = 0; k < parts; ++k) {
      wr32(slots + 4 * size_t{k}, static_cast<uint32_t>(next - ib));
      next = char_vector(next, item[k]);
    }
    // Set last, because the item's length is known only when its parts have been written.
    wr32(ib + 4, static_cast<uint32_t>(next - ib));
  }
}

// Element i of a numeric left argument as a whole number.
int32_t whole_number(uint32_t b, uint32_t i, ws* w) {
  // A progression stores its start and not its elements; element i is start + i.
  if (arr_type(w, b) == ty::progression) return rdi32(w->at(arr_data(w, b))) + static_cast<int32_t>(i);
  // Reads through the left cursor without using i, so the elements must be asked for in order, 0
  // and then 1.
  return ftcint(&w->left, w);
}

}  // namespace

void qss_monadic(uint32_t, ws* w) { qss_common(0, opt_overlap, w); }

void qss_dyadic(uint32_t left, uint32_t, ws* w) {
  if (arr_type(w, left) == ty::character) domner(w);
  const uint64_t n = arr_count(w, left);
  int32_t mode;
  // A left argument of mode alone leaves the options at 0, so mode 0 given explicitly does not
  // overlap, unlike the monadic form.
  uint32_t options = 0;
  // Any one-element array will do, whatever its rank; the rank is checked only for other counts.
  if (n == 1) {
    mode = whole_number(left, 0, w);
  } else {
    if (arr_rank(w, left) != 1) ranker(w);
    if (n != 2) lener(w);
    mode = whole_number(left, 0, w);
    options = static_cast<uint32_t>(whole_number(left, 1, w));
  }
  // Mode 3 is not accepted from the user; qss_common chooses it when a replacement is present.
  if (mode < 0 || mode > 2) domner(w);
  qss_common(mode, options, w);
}

void qss_common(int32_t mode, uint32_t options, ws* w) {
  // Collecting first gives the largest free space for the measurement below. The right argument's
  // offset is read from the cursor afterwards and not taken from the handlers' parameter.
  gcol(w);
  const uint32_t right = cursor_block(&w->right, w);
  if (arr_type(w, right) != ty::nested) domner(w);
  if (arr_rank(w, right) != 1) ranker(w);
  const uint32_t items = arr_shape(w, right, 0);
  if (items != 2 && items != 3) lener(w);
  // Widened to 64 bits before subtracting, so that the difference is signed and cannot wrap.
  const int64_t room = int64_t{w->sp} - w->heap_top;
  if (room <= least_free) xwsfll(w);

  // Starts as an empty text: the plain engine does not write to it, and neither do several error
  // returns of the other.
  char message[256] = {};
  // From here on the arguments are raw addresses, so no collection may move the blocks until the
  // engine has returned.
  const uint8_t* b = w->at(right);
  const uint8_t* text = sub_item(b, 0);
  const uint8_t* search = sub_item(b, 1);
  const uint8_t* replacement = items == 3 ? sub_item(b, 2) : nullptr;
  ss_result result;
  // Mode 0 uses the plain engine with or without a replacement. For modes 1 and 2 a replacement
  // overrides the mode with 3, so both then do the same.
  const int c = mode == 0 ? simple_search_apl(text, search, replacement, options, result, room, w)
                          : regex_search_apl(replacement ? 3 : mode, text, search, replacement, options, message,
                                             result, room, w);
  if (c != 0) raise_with_message(c, message, w);
  make_result(result, w);
}

}  // namespace kova
