// Help index files made in code: pages with their keywords and counts, written
// in the seven blocks of kova_help.idx.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace help_fixture {

struct Page {
  std::string name;   // the link, as "ch_1.htm"
  std::string title;  // as HTML text
  std::vector<std::pair<std::string, uint16_t>> words;  // keyword and occurrences
};

// Shifting from 24 down to 0 puts the most significant byte first whatever the host's order: 258
// is appended as 0, 0, 1, 2.
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
// The length word counts only the bytes after it, and an empty block still writes its four zero
// bytes.
inline void block(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  put32(out, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The seven blocks, one after another.
struct Blocks {
  std::vector<uint8_t> names, nameOffsets, titles, titleOffsets, keywords, postings, records;
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    for (const auto* b : {&names, &nameOffsets, &titles, &titleOffsets, &keywords, &postings, &records}) block(out, *b);
    return out;
  }
};

inline Blocks make_blocks(const std::vector<Page>& pages) {
  Blocks b;
  // The map hands the keywords back in ascending byte order, so the records come out sorted
  // however the pages list their words.
  std::map<std::string, std::vector<std::pair<uint16_t, uint16_t>>> postings;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Taken before the name is appended, so it is where the name starts: "a.htm" and its zero byte
    // put the next name at 6.
    put32(b.nameOffsets, static_cast<uint32_t>(b.names.size()));
    b.names.insert(b.names.end(), pages[i].name.begin(), pages[i].name.end());
    b.names.push_back(0);
    put32(b.titleOffsets, static_cast<uint32_t>(b.titles.size()));
    b.titles.insert(b.titles.end(), pages[i].title.begin(), pages[i].title.end());
    b.titles.push_back(0);
    // Pages are visited in order, so each list ascends by page number; a word given twice for one
    // page gets two entries.
    for (const auto& [word, count] : pages[i].words) postings[word].push_back({static_cast<uint16_t>(i), count});
  }
  for (const auto& [word, list] : postings) {
    put32(b.records, static_cast<uint32_t>(b.keywords.size()));
    put32(b.records, static_cast<uint32_t>(list.size()));
    // A byte offset, not an entry number: after a first keyword with two pages, the second record
    // holds 8.
    put32(b.records, static_cast<uint32_t>(b.postings.size()));
    b.keywords.insert(b.keywords.end(), word.begin(), word.end());
    b.keywords.push_back(0);
    for (const auto& [page, count] : list) {
      put16(b.postings, page);
      put16(b.postings, count);
    }
  }
  return b;
}

inline std::vector<uint8_t> make_index(const std::vector<Page>& pages) { return make_blocks(pages).bytes(); }

}  // namespace help_fixture
