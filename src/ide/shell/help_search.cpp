#include "ide/shell/help_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "host/charset.h"

namespace kova::help {

namespace {

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Scores are 32-bit and signed; a sum past the top wraps as the hardware's would.
int32_t wrap_add(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void read_exactly(IndexSource& source, void* into, size_t n) {
  if (source.read(into, n) != n) throw ESearchReadErr{};
}

uint32_t read_count(IndexSource& source) {
  uint8_t b[4];
  read_exactly(source, b, 4);
  return be32(b);
}

std::vector<uint8_t> read_block_bytes(IndexSource& source, uint32_t length) {
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(length);
  } catch (const std::bad_alloc&) {
    throw ESearchMemErr{};
  }
  read_exactly(source, bytes.data(), length);
  return bytes;
}

// A text block: 1 to 1 MB, the last byte made the NUL whatever it holds.
std::vector<char> read_text_block(IndexSource& source) {
  const uint32_t length = read_count(source);
  if (length < 1 || length > kMaxIndexBlock) throw ESearchInvalid{};
  std::vector<uint8_t> bytes = read_block_bytes(source, length);
  bytes.back() = 0;
  return std::vector<char>(bytes.begin(), bytes.end());
}

// A block of 32-bit numbers of the given length (0: any length the rules allow,
// a multiple of `unit`).
std::vector<uint32_t> read_number_block(IndexSource& source, uint32_t unit, uint32_t exact) {
  const uint32_t length = read_count(source);
  if (exact != 0 ? length != exact : (length < 1 || length > kMaxIndexBlock || length % unit != 0))
    throw ESearchInvalid{};
  const std::vector<uint8_t> bytes = read_block_bytes(source, length);
  std::vector<uint32_t> numbers(length / 4);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = be32(bytes.data() + 4 * i);
  return numbers;
}

// The stop words, never searched for.
constexpr const char* ignore_words[] = {"apl", "kova", "help", "contents", "the", "of", "a",  "and", "to", "an",
                                        "you", "be",   "with", "it",       "as",  "by", "on", "in",  "is"};

bool is_stop_word(const std::string& word) {
  for (const char* stop : ignore_words)
    if (word == stop) return true;
  return false;
}

// A letter of a keyword text: 97-123 or 225-251; a digit 0-9.
bool is_word_byte(unsigned char c) {
  return (c >= 97 && c <= 123) || (c >= 225 && c <= 251) || (c >= '0' && c <= '9');
}
bool is_letter_byte(unsigned char c) { return (c >= 97 && c <= 123) || (c >= 225 && c <= 251); }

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

// The keyword text of a record, checked to lie in block 5.
const char* keyword_text(const HelpIndex& index, size_t record) {
  const uint32_t offset = index.records[3 * record];
  if (offset >= index.keywords.size()) throw ESearchInvalid{};
  return index.keywords.data() + offset;
}

// Calls add(page, count) for each posting of a record, checking the postings
// lie in block 6 and each page is one of the index.
template <typename Add>
void each_posting(const HelpIndex& index, size_t record, Add add) {
  const uint64_t count = index.records[3 * record + 1];
  const uint64_t offset = index.records[3 * record + 2];
  if (offset + kPostingBytes * count > index.postings.size()) throw ESearchInvalid{};
  const uint8_t* p = index.postings.data() + offset;
  const size_t pages = index.pages();
  for (uint64_t i = 0; i < count; ++i, p += kPostingBytes) {
    const uint16_t page = be16(p);
    if (page >= pages) throw ESearchInvalid{};
    add(page, be16(p + 2));
  }
}

void score_word(const HelpIndex& index, const std::string& word, std::vector<int32_t>& scores) {
  const size_t records = index.records.size() / 3;
  const bool letterFirst = is_letter_byte(static_cast<unsigned char>(word[0]));
  for (size_t r = 0; r < records; ++r) {
    const char* keyword = keyword_text(index, r);
    const char* found = std::strstr(keyword, word.c_str());
    if (found == nullptr) continue;
    int32_t weight = 1;
    if (found == keyword) weight = std::strcmp(keyword, word.c_str()) == 0 ? 4 : 3;
    else if (letterFirst && !is_word_byte(static_cast<unsigned char>(found[-1]))) weight = 2;
    each_posting(index, r, [&](uint16_t page, uint16_t occurrences) {
      scores[page] = wrap_add(scores[page], static_cast<uint32_t>(occurrences) * static_cast<uint32_t>(weight));
    });
  }
}

void mark_excluded(const HelpIndex& index, const std::string& word, std::vector<int32_t>& marks) {
  const size_t records = index.records.size() / 3;
  for (size_t r = 0; r < records; ++r) {
    const char* keyword = keyword_text(index, r);
    const char* found = std::strstr(keyword, word.c_str());
    if (found == nullptr) continue;
    if (found != keyword && is_word_byte(static_cast<unsigned char>(found[-1]))) continue;
    each_posting(index, r, [&](uint16_t page, uint16_t) { marks[page] = 1; });
  }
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

size_t MemoryIndexSource::read(void* into, size_t n) {
  const size_t give = std::min(n, size_ - at_);
  if (give != 0) std::memcpy(into, data_ + at_, give);
  at_ += give;
  return give;
}

HelpIndex read_help_index(IndexSource& source) {
  HelpIndex index;
  index.names = read_text_block(source);
  index.nameOffsets = read_number_block(source, 4, 0);
  index.titles = read_text_block(source);
  // Four bytes a page exactly; the page count itself is at most 1 MB / 4.
  index.titleOffsets = read_number_block(source, 4, static_cast<uint32_t>(4 * index.pages()));
  index.keywords = read_text_block(source);
  {
    const uint32_t length = read_count(source);
    if (length < 1 || length > kMaxIndexBlock || length % kPostingBytes != 0) throw ESearchInvalid{};
    index.postings = read_block_bytes(source, length);
  }
  index.records = read_number_block(source, kKeywordRecordBytes, 0);
  return index;
}

HelpIndex load_help_index(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw ESearchOpenIndexErr{path};
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  FileIndexSource source(file);
  return read_help_index(source);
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
  std::string word;
  for (size_t at = 0; next_word(words, at, word);) {
    if (word.empty() || is_stop_word(word)) continue;
    std::fill(scores.begin(), scores.end(), 0);
    score_word(index, word, scores);
    for (size_t p = 0; p < pages; ++p) {
      if (all && outcome.searched == 0) totals[p] = scores[p];
      else if (!all) totals[p] = wrap_add(totals[p], static_cast<uint32_t>(scores[p]));
      else if (scores[p] == 0) totals[p] = 0;
      else if (totals[p] > 0) totals[p] = wrap_add(totals[p], static_cast<uint32_t>(scores[p]));
    }
    ++outcome.searched;
  }
  for (size_t at = 0; next_word(excluded, at, word);) {
    if (word.empty() || is_stop_word(word)) continue;
    std::fill(scores.begin(), scores.end(), 0);
    mark_excluded(index, word, scores);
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
    const uint32_t name = index.nameOffsets[r.page];
    const uint32_t title = index.titleOffsets[r.page];
    if (name >= index.names.size() || title >= index.titles.size()) throw ESearchInvalid{};
    std::fprintf(out, "<LI><A HREF=\"%s/%s\">", folderUrl.c_str(), index.names.data() + name);
    std::fputs(kAplFontTag, out);
    std::fputs(index.titles.data() + title, out);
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
