#include "ide/shell/help_search.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "host/charset.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kova::help {

namespace {

// Scores are 32-bit and signed; a sum past the top wraps as the hardware's would.
int32_t wrap_add(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The most the seven blocks and their counts can take.
constexpr size_t kMostIndexBytes = size_t{kIndexBlocks} * (4 + kMaxIndexBlock);

// The stop words, never searched for.
constexpr const char* ignore_words[] = {"apl", "kova", "help", "contents", "the", "of", "a",  "and", "to", "an",
                                        "you", "be",   "with", "it",       "as",  "by", "on", "in",  "is"};

bool is_stop_word(const std::string& word) {
  for (const char* stop : ignore_words)
    if (word == stop) return true;
  return false;
}

// A letter of a keyword text: 97-123 or 225-251; a digit 0-9.
bool is_letter_byte(unsigned char c) { return (c >= 97 && c <= 123) || (c >= 225 && c <= 251); }
bool is_word_byte(unsigned char c) { return is_letter_byte(c) || (c >= '0' && c <= '9'); }

// Splits the next word off text at `at`; false at the end. The word may come
// back empty or a stop word, which the caller skips.
bool next_word(const std::string& text, size_t& at, std::string& word) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at >= text.size()) return false;
  word.clear();
  for (; at < text.size() && text[at] != ' ' && text[at] != '\t'; ++at) {
    char c = text[at];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    word.push_back(c);
  }
  while (word.size() > 1 && std::strchr(",.:')", word.back()) != nullptr) word.pop_back();
  size_t first = 0;
  while (first + 1 < word.size() && std::strchr(",'(", word[first]) != nullptr) ++first;
  word.erase(0, first);
  return true;
}

// Every position of `word` in text[0, length), overlapping ones too, in order. Sixteen or thirty-two places at a time
// are tested for the word's first and last characters, and only those that hold both are
// compared whole.
#if defined(__x86_64__)
// The places from i on, 32 of them, that hold the word's first, second and last
// characters where they belong.
__attribute__((target("avx2"), always_inline)) inline uint32_t avx2_places(const uint8_t* text, size_t i,
                                                                         const uint8_t* w, size_t second, size_t m) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + second));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + m - 1));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(static_cast<char>(w[0]))),
                       _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(w[second])))),
      _mm256_cmpeq_epi8(c, _mm256_set1_epi8(static_cast<char>(w[m - 1]))))));
}

__attribute__((target("avx2"))) void find_all_avx2(const uint8_t* text, size_t last, const uint8_t* w, size_t m,
                                                   std::vector<uint32_t>& hits) {
  // With three or more characters the second is tested too, so that few places are
  // compared whole.
  const size_t second = m >= 3 ? 1 : 0;
  auto compare = [&](size_t i, uint64_t mask) {
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (m <= 3 || std::memcmp(text + at + 2, w + 2, m - 3) == 0) hits.push_back(static_cast<uint32_t>(at));
    }
  };
  // The places whose loads stay inside the text, 64 and then 32 at a time; the rest one
  // at a time.
  const size_t wide = last + 1 >= 32 ? last + 1 - 31 : 0;
  size_t i = 0;
  for (; i + 32 < wide; i += 64) {
    const uint64_t mask =
        avx2_places(text, i, w, second, m) | (uint64_t{avx2_places(text, i + 32, w, second, m)} << 32);
    if (mask != 0) compare(i, mask);
  }
  for (; i < wide; i += 32) compare(i, avx2_places(text, i, w, second, m));
  for (; i <= last; ++i)
    if (text[i] == w[0] && std::memcmp(text + i, w, m) == 0) hits.push_back(static_cast<uint32_t>(i));
}

void find_all_sse2(const uint8_t* text, size_t last, const uint8_t* w, size_t m, std::vector<uint32_t>& hits) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(w[0]));
  const __m128i final = _mm_set1_epi8(static_cast<char>(w[m - 1]));
  const size_t wide = last + 1 >= 16 ? last + 1 - 15 : 0;
  size_t i = 0;
  for (; i < wide; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (at > last) break;
      if (m <= 2 || std::memcmp(text + at + 1, w + 1, m - 2) == 0) hits.push_back(static_cast<uint32_t>(at));
    }
  }
  for (; i <= last; ++i)
    if (text[i] == w[0] && std::memcmp(text + i, w, m) == 0) hits.push_back(static_cast<uint32_t>(i));
}
#endif

void find_all(const uint8_t* text, size_t length, const std::string& word, std::vector<uint32_t>& hits) {
  hits.clear();
  const size_t m = word.size();
  if (m == 0 || m > length) return;
  const uint8_t* w = reinterpret_cast<const uint8_t*>(word.data());
  const size_t last = length - m;  // the last position a match can start at
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) find_all_avx2(text, last, w, m, hits);
  else find_all_sse2(text, last, w, m, hits);
#else
  for (const uint8_t* p = text; p <= text + last;) {
    const void* found = ::memmem(p, static_cast<size_t>(text + length - p), w, m);
    if (found == nullptr) break;
    const uint8_t* at = static_cast<const uint8_t*>(found);
    hits.push_back(static_cast<uint32_t>(at - text));
    p = at + 1;
  }
#endif
}

// The text offsets of `count` keyword records into `offsets`: their largest, and whether
// they ascend.
struct OffsetScan {
  uint32_t most = 0;
  bool ascending = true;
};

OffsetScan scan_offsets_plain(const uint8_t* r, size_t count, uint32_t* offsets, OffsetScan scan = {},
                              uint32_t previous = 0) {
  for (size_t i = 0; i < count; ++i, r += kKeywordRecordBytes) {
    const uint32_t offset = be32(r);
    offsets[i] = offset;
    scan.most = std::max(scan.most, offset);
    scan.ascending &= offset >= previous;
    previous = offset;
  }
  return scan;
}

#if defined(__x86_64__)
// Four records at a time: their offsets gathered from 48 bytes and put in the
// processor's order by one shuffle each.
__attribute__((target("avx2"))) OffsetScan scan_offsets_avx2(const uint8_t* r, size_t count, uint32_t* offsets) {
  const __m128i take0 = _mm_setr_epi8(3, 2, 1, 0, 15, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i take1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 11, 10, 9, 8, -1, -1, -1, -1);
  const __m128i take2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 6, 5, 4);
  __m128i most = _mm_setzero_si128(), before = _mm_setzero_si128(), ascending = _mm_set1_epi32(-1);
  size_t i = 0;
  for (; i + 4 <= count; i += 4, r += 4 * kKeywordRecordBytes) {
    const __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)), take0),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16)), take1)),
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 32)), take2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + i), v);
    // Each lane against the one before it (the last of the previous four for the first).
    const __m128i previous = _mm_alignr_epi8(v, before, 12);
    ascending = _mm_and_si128(ascending, _mm_cmpeq_epi32(_mm_max_epu32(v, previous), v));
    most = _mm_max_epu32(most, v);
    before = v;
  }
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
  OffsetScan scan;
  scan.most = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  scan.ascending = _mm_movemask_epi8(ascending) == 0xFFFF;
  const uint32_t previous = i == 0 ? 0 : offsets[i - 1];
  return scan_offsets_plain(r, count - i, offsets + i, scan, previous);
}
#endif

// The keyword records by the offset of their texts, each checked to lie in block 5; made
// once for a search, on its first word. Records in the order of their texts (as a builder
// writes them) keep their places; others are sorted.
class KeywordOrder {
 public:
  explicit KeywordOrder(const HelpIndex& index) : count_(index.length(kKeywordRecords) / kKeywordRecordBytes) {
    const uint8_t* records = index.block(kKeywordRecords);
    offsets_.resize(count_);
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const OffsetScan scan = avx2 ? scan_offsets_avx2(records, count_, offsets_.data())
                                 : scan_offsets_plain(records, count_, offsets_.data());
#else
    const OffsetScan scan = scan_offsets_plain(records, count_, offsets_.data());
#endif
    if (count_ != 0 && scan.most >= index.length(kKeywordTexts)) throw ESearchInvalid{};
    if (scan.ascending) return;
    ids_.resize(count_);
    for (size_t i = 0; i < count_; ++i) ids_[i] = static_cast<uint32_t>(i);
    std::stable_sort(ids_.begin(), ids_.end(), [&](uint32_t a, uint32_t b) { return offsets_[a] < offsets_[b]; });
    std::vector<uint32_t> sorted(count_);
    for (size_t i = 0; i < count_; ++i) sorted[i] = offsets_[ids_[i]];
    offsets_.swap(sorted);
  }
  size_t size() const { return count_; }
  uint32_t offset(size_t i) const { return offsets_[i]; }
  uint32_t record(size_t i) const { return ids_.empty() ? static_cast<uint32_t>(i) : ids_[i]; }
  // The first place from `from` on whose offset is above `value`.
  size_t after(size_t from, uint32_t value) const {
    return static_cast<size_t>(std::upper_bound(offsets_.begin() + static_cast<std::ptrdiff_t>(from),
                                                offsets_.end(), value) - offsets_.begin());
  }

 private:
  size_t count_;
  std::vector<uint32_t> offsets_, ids_;
};

// Calls found(record, keyword, at) for each keyword record whose text holds `word`, with
// the first place it stands in that text. A keyword text runs from its offset to the
// next NUL of block 5.
template <typename Found>
void each_keyword_holding(const HelpIndex& index, const KeywordOrder& order, const std::string& word,
                          std::vector<uint32_t>& hits, Found found) {
  const uint8_t* text = index.block(kKeywordTexts);
  find_all(text, index.length(kKeywordTexts), word, hits);
  size_t from = 0;
  int64_t previous = -1;  // the hit before this one
  for (const uint32_t hit : hits) {
    // The texts that hold this hit first: they start after the previous hit and after the
    // last NUL before this one, and at or before it.
    int64_t after = previous;
    const size_t span = static_cast<size_t>(hit - (previous + 1));
    if (span != 0) {
      if (const void* nul = ::memrchr(text + previous + 1, 0, span))
        after = static_cast<const uint8_t*>(nul) - text;
    }
    previous = hit;
    if (after >= 0) from = order.after(from, static_cast<uint32_t>(after));
    for (; from < order.size() && order.offset(from) <= hit; ++from) found(order.record(from), order.offset(from), hit);
  }
}

// Calls add(page, count) for each posting of a record, checking the postings
// lie in block 6 and each page is one of the index.
template <typename Add>
void each_posting(const HelpIndex& index, size_t record, Add add) {
  const uint8_t* r = index.block(kKeywordRecords) + kKeywordRecordBytes * record;
  const uint64_t count = be32(r + 4);
  const uint64_t offset = be32(r + 8);
  if (offset + kPostingBytes * count > index.length(kPostings)) throw ESearchInvalid{};
  const uint8_t* p = index.block(kPostings) + offset;
  const size_t pages = index.pages();
  for (uint64_t i = 0; i < count; ++i, p += kPostingBytes) {
    const uint16_t page = be16(p);
    if (page >= pages) throw ESearchInvalid{};
    add(page, be16(p + 2));
  }
}

void score_word(const HelpIndex& index, const KeywordOrder& order, const std::string& word,
                std::vector<uint32_t>& hits, std::vector<int32_t>& scores) {
  const uint8_t* text = index.block(kKeywordTexts);
  const bool letterFirst = is_letter_byte(static_cast<unsigned char>(word[0]));
  each_keyword_holding(index, order, word, hits, [&](uint32_t record, uint32_t start, uint32_t at) {
    uint32_t weight = 1;
    if (at == start) weight = text[start + word.size()] == 0 ? 4 : 3;
    else if (letterFirst && !is_word_byte(text[at - 1])) weight = 2;
    each_posting(index, record, [&](uint16_t page, uint16_t occurrences) {
      scores[page] = wrap_add(scores[page], static_cast<uint32_t>(occurrences) * weight);
    });
  });
}

void mark_excluded(const HelpIndex& index, const KeywordOrder& order, const std::string& word,
                   std::vector<uint32_t>& hits, std::vector<int32_t>& marks) {
  const uint8_t* text = index.block(kKeywordTexts);
  each_keyword_holding(index, order, word, hits, [&](uint32_t record, uint32_t start, uint32_t at) {
    if (at != start && is_word_byte(text[at - 1])) return;
    each_posting(index, record, [&](uint16_t page, uint16_t) { marks[page] = 1; });
  });
}

// A text in the display encoding as UTF-8, for the result page.
std::string display_to_utf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const uint16_t u = convert_to_unicode(fontin(*p));
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// The font of APL text on the help pages.
constexpr const char* kAplFontTag = "<FONT FACE=\"DejaVu Sans Mono\" SIZE=\"-1\">";

}  // namespace

uint32_t HelpIndex::number(int b, size_t i) const { return be32(block(b) + 4 * i); }

const char* HelpIndex::pageName(size_t page) const {
  const uint32_t offset = number(kPageNameOffsets, page);
  if (offset >= length(kPageNames)) throw ESearchInvalid{};
  return reinterpret_cast<const char*>(block(kPageNames)) + offset;
}

const char* HelpIndex::pageTitle(size_t page) const {
  const uint32_t offset = number(kPageTitleOffsets, page);
  if (offset >= length(kPageTitles)) throw ESearchInvalid{};
  return reinterpret_cast<const char*>(block(kPageTitles)) + offset;
}

void IndexBytesRelease::operator()(uint8_t* bytes) const {
  if (mapped != 0) ::munmap(bytes, mapped);
  else delete[] bytes;
}

IndexBytes index_buffer(size_t size) {
  try {
    return IndexBytes(new uint8_t[size == 0 ? 1 : size]);
  } catch (const std::bad_alloc&) {
    throw ESearchMemErr{};
  }
}

HelpIndex parse_help_index(IndexBytes bytes, size_t size, size_t* used) {
  HelpIndex index;
  index.bytes = std::move(bytes);
  index.size = size;
  uint8_t* data = index.bytes.get();
  size_t at = 0;
  for (int b = 0; b < kIndexBlocks; ++b) {
    if (size - at < 4) throw ESearchReadErr{};
    const uint32_t length = be32(data + at);
    at += 4;
    bool ok = length >= 1 && length <= kMaxIndexBlock;
    if (b == kPageNameOffsets || b == kPostings) ok = ok && length % 4 == 0;
    if (b == kKeywordRecords) ok = ok && length % kKeywordRecordBytes == 0;
    // Four bytes a page exactly.
    if (b == kPageTitleOffsets) ok = length == 4 * index.pages();
    if (!ok) throw ESearchInvalid{};
    if (size - at < length) throw ESearchReadErr{};
    index.blocks[b] = {at, length};
    if ((b == kPageNames || b == kPageTitles || b == kKeywordTexts) && data[at + length - 1] != 0) {
      // A mapped file's page becomes writable, and ours alone, only for such a byte.
      if (index.bytes.get_deleter().mapped != 0) {
        const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t start = reinterpret_cast<uintptr_t>(data + at + length - 1) & ~(page - 1);
        if (::mprotect(reinterpret_cast<void*>(start), page, PROT_READ | PROT_WRITE) != 0) throw ESearchMemErr{};
      }
      data[at + length - 1] = 0;
    }
    at += length;
  }
  if (used) *used = at;
  return index;
}

HelpIndex load_help_index(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw ESearchOpenIndexErr{path};
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  struct stat st;
  const bool regular = ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  if (regular && st.st_size > 0) {
    // The file's pages, in place (a copy of one is made only where a text block's last
    // byte is made a NUL).
    const size_t size = static_cast<size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ::fileno(file), 0);
    if (mapped != MAP_FAILED)
      return parse_help_index(IndexBytes(static_cast<uint8_t*>(mapped), IndexBytesRelease{size}), size);
  }
  // Otherwise what the blocks can take at most, read.
  size_t room = kMostIndexBytes;
  if (regular && static_cast<uint64_t>(st.st_size) < room) room = static_cast<size_t>(st.st_size);
  IndexBytes bytes = index_buffer(room);
  size_t got = 0;
  while (got < room) {
    const size_t n = std::fread(bytes.get() + got, 1, room - got, file);
    if (n == 0) break;
    got += n;
  }
  return parse_help_index(std::move(bytes), got);
}

std::string convert_to_unicode_search_text(const char* source) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(source); *p; ++p) {
    const uint16_t u = convert_to_unicode(fontin(*p));
    if (u < 128) out.push_back(static_cast<char>(*p));
    else out += "&#" + std::to_string(u) + ";";
  }
  return out;
}

HelpSearchOutcome search_help_index(const HelpIndex& index, const std::string& words, bool all,
                                    const std::string& excluded) {
  HelpSearchOutcome outcome;
  const size_t pages = index.pages();
  std::vector<int32_t> scores, totals;
  try {
    scores.assign(pages, 0);
    totals.assign(pages, 0);
  } catch (const std::bad_alloc&) {
    throw ESearchMemErr{};
  }
  std::optional<KeywordOrder> order;
  std::vector<uint32_t> hits;
  std::string word;
  for (size_t at = 0; next_word(words, at, word);) {
    if (word.empty() || is_stop_word(word)) continue;
    if (!order) order.emplace(index);
    std::fill(scores.begin(), scores.end(), 0);
    score_word(index, *order, word, hits, scores);
    // Into the totals: any word adds its scores; with all, the first sets them, and a
    // later one adds to the pages still in and drops the pages without it.
    int32_t* total = totals.data();
    const int32_t* score = scores.data();
    if (!all) {
      for (size_t p = 0; p < pages; ++p) total[p] = wrap_add(total[p], static_cast<uint32_t>(score[p]));
    } else if (outcome.searched == 0) {
      std::copy(score, score + pages, total);
    } else {
      for (size_t p = 0; p < pages; ++p)
        total[p] = score[p] == 0 ? 0 : total[p] > 0 ? wrap_add(total[p], static_cast<uint32_t>(score[p])) : total[p];
    }
    ++outcome.searched;
  }
  for (size_t at = 0; next_word(excluded, at, word);) {
    if (word.empty() || is_stop_word(word)) continue;
    if (!order) order.emplace(index);
    std::fill(scores.begin(), scores.end(), 0);
    mark_excluded(index, *order, word, hits, scores);
    for (size_t p = 0; p < pages; ++p)
      if (scores[p] != 0) totals[p] = 0;
    ++outcome.excluded;
  }
  for (size_t p = 0; p < pages && p <= 0xFFFF; ++p)
    if (totals[p] > 0) outcome.results.push_back({static_cast<uint16_t>(p), totals[p]});
  if (outcome.results.empty()) throw ESearchNoMatches{};
  std::stable_sort(outcome.results.begin(), outcome.results.end(),
                   [](const HelpResult& a, const HelpResult& b) { return result_compare_func(&a, &b) < 0; });
  return outcome;
}

int result_compare_func(const void* a, const void* b) {
  const int64_t d = int64_t{static_cast<const HelpResult*>(b)->score} - static_cast<const HelpResult*>(a)->score;
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

void fprintf_escaped(std::FILE* stream, const char* text) {
  if (std::strpbrk(text, "<>&") == nullptr) {
    std::fputs(text, stream);
    return;
  }
  for (const char* p = text; *p; ++p) {
    if (*p == '<') std::fputs("&lt;", stream);
    else if (*p == '>') std::fputs("&gt;", stream);
    else if (*p == '&') std::fputs("&amp;", stream);
    else std::fputc(*p, stream);
  }
}

std::string get_file_url(const std::string& path) {
  struct stat st;
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0) return {};
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c)) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  while (url.size() > 8 && url.back() == '/') url.pop_back();
  return url;
}

void write_result_page(std::FILE* out, const HelpIndex& index, const HelpSearchOutcome& outcome,
                       const char* words, bool all, const char* excluded, const std::string& folderUrl) {
  std::fputs("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML>\n<HEAD>\n"
             "<TITLE>KOVA Help: Search Results</TITLE>\n"
             "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\n"
             "</HEAD>\n<BODY>\n\n<H2>KOVA Help - Search results:</H2><HR>\n",
             out);
  if (outcome.searched == 1) std::fputs("<P>Documents matching search word: ", out);
  else std::fprintf(out, "<P>Documents matching <I>%s</I> of these words: ", all ? "all" : "any");
  std::fputs(kAplFontTag, out);
  fprintf_escaped(out, display_to_utf8(words).c_str());
  std::fputs("</FONT></P>\n", out);
  if (outcome.excluded > 0) {
    std::fputs("<P>Excluding documents containing: ", out);
    std::fputs(kAplFontTag, out);
    fprintf_escaped(out, display_to_utf8(excluded).c_str());
    std::fputs("</FONT></P>\n", out);
  }
  if (outcome.results.size() == 1) std::fputs("<P><B><I>1 match</I></B></P>", out);
  else std::fprintf(out, "<P><B><I>%d matches</I></B></P>", static_cast<int>(outcome.results.size()));
  std::fputs("<UL>\n", out);
  for (const HelpResult& r : outcome.results) {
    const char* name = index.pageName(r.page);
    const char* title = index.pageTitle(r.page);
    std::fprintf(out, "<LI><A HREF=\"%s/%s\">", folderUrl.c_str(), name);
    std::fputs(kAplFontTag, out);
    std::fputs(title, out);
    std::fprintf(out, "</FONT></A>&nbsp;&nbsp;<SMALL>(%d)</SMALL></LI>\n", static_cast<int>(r.score));
  }
  std::fputs("</UL>\n<P></P><CENTER><SMALL><I>(The figure in brackets after each result is an arbitrary "
             "relevance rating showing how well the page matches the search criteria)</I></SMALL></CENTER>\n"
             "<HR>\n",
             out);
  std::fprintf(out, "<CENTER>[ <A HREF=\"%s/ch.htm\">Contents</A> | <A HREF=\"%s/help_index.htm\">Index</A> ]</CENTER>",
               folderUrl.c_str(), folderUrl.c_str());
  std::fputs("</BODY></HTML>\n", out);
}

}  // namespace kova::help
