// The help index reader over any bytes, and the search over what it accepts: the
// bytes after the seven blocks give the searched and the excluded words (split by a
// zero byte) and, in their first byte, whether all words are wanted. The reader may
// refuse; what it accepts is searched without a read outside its blocks, and the search
// gives the very pages and scores (or the refusal) of a plain record-by-record search
// with strstr, best first; the result page is written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "ide/shell/help_search.h"
#include "../support/help_index_builder.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes with_words(bytes index, const std::string& tail) {
  index.insert(index.end(), tail.begin(), tail.end());
  return index;
}

std::vector<bytes> Seeds() {
  using help_fixture::Page;
  const std::vector<Page> pages = {
      {"ch_020_020_010.htm", "Conjugate", {{"conjugate", 3}, {"complex", 1}, {"each", 2}}},
      {"ch_020_020_880.htm", "Each", {{"each", 5}, {"operator", 2}, {"each-item", 1}}},
      {"ch_030_020_001.htm", "Form object", {{"form", 4}, {"caption", 2}, {"&#9075;", 1}}},
  };
  const bytes index = help_fixture::make_index(pages);
  return {with_words(index, std::string("\x01") + "each (Form," + std::string(1, '\0') + "operator"),
          with_words(index, std::string("\x00", 1) + "conj caption"), index,
          with_words(help_fixture::make_index({pages[0]}), "\x01the of")};
}


// The search as the index's rules put it, record by record in file order with strstr:
// the results the search must give, or what it must throw (0 none, 1 invalid, 2 none
// found).
struct Reference {
  int thrown = 0;
  std::vector<std::pair<uint16_t, int32_t>> results;  // in page order
};

uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

std::vector<std::string> Words(const std::string& text) {
  static const char* stops[] = {"apl", "kova", "help", "contents", "the", "of", "a", "and", "to", "an",
                                "you", "be", "with", "it", "as", "by", "on", "in", "is"};
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size()) break;
    std::string w;
    for (; at < text.size() && text[at] != ' ' && text[at] != '\t'; ++at)
      w.push_back(text[at] >= 'A' && text[at] <= 'Z' ? char(text[at] - 'A' + 'a') : text[at]);
    while (w.size() > 1 && std::strchr(",.:')", w.back())) w.pop_back();
    while (w.size() > 1 && std::strchr(",'(", w[0])) w.erase(0, 1);
    bool stop = w.empty();
    for (const char* s : stops) stop = stop || w == s;
    if (!stop) words.push_back(w);
  }
  return words;
}

Reference Search(const kova::help::HelpIndex& index, const std::string& text, bool all, const std::string& left) {
  using namespace kova::help;
  Reference ref;
  const size_t pages = index.pages();
  const char* keywords = reinterpret_cast<const char*>(index.block(kKeywordTexts));
  const size_t records = index.length(kKeywordRecords) / 12;
  auto letter = [](unsigned char c) { return (c >= 97 && c <= 123) || (c >= 225 && c <= 251); };
  auto wordByte = [&](unsigned char c) { return letter(c) || (c >= '0' && c <= '9'); };
  std::vector<int32_t> totals(pages, 0), scores(pages);
  // Calls f(keyword, first occurrence, page, count) for each posting of each record whose
  // text holds w where `takes` says; false: invalid.
  auto scan = [&](const std::string& w, auto takes, auto f) {
    for (size_t r = 0; r < records; ++r) {
      const uint8_t* rec = index.block(kKeywordRecords) + 12 * r;
      if (Be32(rec) >= index.length(kKeywordTexts)) return false;
      const char* k = keywords + Be32(rec);
      const char* found = std::strstr(k, w.c_str());
      if (!found || !takes(k, found)) continue;
      const uint64_t count = Be32(rec + 4), offset = Be32(rec + 8);
      if (offset + 4 * count > index.length(kPostings)) return false;
      for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = index.block(kPostings) + offset + 4 * i;
        const uint16_t page = uint16_t((p[0] << 8) | p[1]);
        if (page >= pages) return false;
        f(k, found, page, uint16_t((p[2] << 8) | p[3]));
      }
    }
    return true;
  };
  int searched = 0;
  for (const std::string& w : Words(text)) {
    std::fill(scores.begin(), scores.end(), 0);
    const bool ok = scan(w, [](const char*, const char*) { return true; },
                         [&](const char* k, const char* found, uint16_t page, uint16_t n) {
      uint32_t weight = found == k ? (std::strcmp(k, w.c_str()) == 0 ? 4 : 3)
                                   : (letter(uint8_t(w[0])) && !wordByte(uint8_t(found[-1])) ? 2 : 1);
      scores[page] = int32_t(uint32_t(scores[page]) + uint32_t(n) * weight);
    });
    if (!ok) return ref.thrown = 1, ref;
    for (size_t p = 0; p < pages; ++p) {
      if (all && searched == 0) totals[p] = scores[p];
      else if (!all) totals[p] = int32_t(uint32_t(totals[p]) + uint32_t(scores[p]));
      else if (scores[p] == 0) totals[p] = 0;
      else if (totals[p] > 0) totals[p] = int32_t(uint32_t(totals[p]) + uint32_t(scores[p]));
    }
    ++searched;
  }
  for (const std::string& x : Words(left)) {
    std::vector<char> marked(pages, 0);
    const bool ok = scan(x, [&](const char* k, const char* found) { return found == k || !wordByte(uint8_t(found[-1])); },
                         [&](const char*, const char*, uint16_t page, uint16_t) { marked[page] = 1; });
    if (!ok) return ref.thrown = 1, ref;
    for (size_t p = 0; p < pages; ++p)
      if (marked[p]) totals[p] = 0;
  }
  for (size_t p = 0; p < pages && p <= 0xFFFF; ++p)
    if (totals[p] > 0) ref.results.emplace_back(uint16_t(p), totals[p]);
  if (ref.results.empty()) ref.thrown = 2;
  return ref;
}

}  // namespace

const FuzzTarget kFuzzTarget{"help_index", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova::help;
  IndexBytes bytes = index_buffer(size);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  HelpIndex index;
  size_t used = 0;
  try {
    index = parse_help_index(std::move(bytes), size, &used);
  } catch (const ESearchInvalid&) {
    return 0;
  } catch (const ESearchReadErr&) {
    return 0;
  }
  // What the blocks left over: the flag, the words, a zero byte, the excluded words.
  std::string rest(reinterpret_cast<const char*>(data) + used, std::min<size_t>(size - used, 64));
  const bool all = !rest.empty() && (rest[0] & 1);
  if (!rest.empty()) rest.erase(0, 1);
  const size_t zero = rest.find('\0');
  const std::string words = rest.substr(0, zero);
  const std::string excluded = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
  const std::string searched = convert_to_unicode_search_text(words.c_str());
  const std::string left = convert_to_unicode_search_text(excluded.c_str());
  const Reference ref = Search(index, searched, all, left);
  HelpSearchOutcome outcome;
  int thrown = 0;
  try {
    outcome = search_help_index(index, searched, all, left);
  } catch (const ESearchInvalid&) {
    thrown = 1;
  } catch (const ESearchNoMatches&) {
    thrown = 2;
  }
  if (thrown != ref.thrown) FuzzFailure("a search that ends otherwise than the rules say");
  if (thrown != 0) return 0;
  std::vector<std::pair<uint16_t, int32_t>> got;
  for (size_t i = 0; i < outcome.results.size(); ++i) {
    if (i > 0 && outcome.results[i].score > outcome.results[i - 1].score) FuzzFailure("results out of order");
    got.emplace_back(outcome.results[i].page, outcome.results[i].score);
  }
  std::sort(got.begin(), got.end());
  if (got != ref.results) FuzzFailure("results other than the rules give");
  // The page's names and titles are checked as they are written.
  static std::FILE* sink = std::fopen("/dev/null", "w");
  try {
    write_result_page(sink, index, outcome, words.c_str(), all, excluded.c_str(), "file:///help");
  } catch (const ESearchInvalid&) {
  }
  return 0;
}
