// The full-text help search, without windows: the reader of the help folder's
// index file kova_help.idx, the scoring and ranking of its pages against the
// words a user typed, and the result page that lists them.
//
// The index file is seven blocks, each a 32-bit byte count (most significant
// byte first) and that many bytes:
//   1 page names (NUL-terminated texts)      5 keyword texts (NUL-terminated)
//   2 page-name offsets into 1, N of them    6 postings: 16-bit page, 16-bit count
//   3 page titles (NUL-terminated texts)     7 keyword records of 12 bytes: text
//   4 page-title offsets into 3, N of them     offset, posting count, posting offset
// It comes from outside the program: every count, offset and page index is
// checked before it is used, and a file that breaks a rule is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kova::help {

// What a search can fail with; each is caught at its end and shown.
struct ESearchOpenIndexErr {
  std::string path;
};
struct ESearchOpenResultErr {
  std::string path;
};
struct ESearchInvalid {};
struct ESearchReadErr {};
struct ESearchMemErr {};
struct ESearchNoMatches {};
struct ESearchMacFSErr {};

// The largest block the index may hold.
inline constexpr uint32_t kMaxIndexBlock = 1u << 20;
// Blocks 6 and 7: the bytes of a posting and of a keyword record.
inline constexpr uint32_t kPostingBytes = 4;
inline constexpr uint32_t kKeywordRecordBytes = 12;

// The index file's seven blocks.
enum IndexBlock : int {
  kPageNames,
  kPageNameOffsets,
  kPageTitles,
  kPageTitleOffsets,
  kKeywordTexts,
  kPostings,
  kKeywordRecords,
  kIndexBlocks
};

// The bytes of an index: a buffer of ours, or the file mapped into memory.
struct IndexBytesRelease {
  size_t mapped = 0;  // the mapping's length; 0 for a buffer
  void operator()(uint8_t* bytes) const;
};
using IndexBytes = std::unique_ptr<uint8_t[], IndexBytesRelease>;

// One index as read: the file's bytes, each text block ending in a NUL, and where each
// block lies in them. Numbers are read most significant byte first where they stand.
struct HelpIndex {
  struct Block {
    size_t at = 0;
    uint32_t length = 0;
  };
  IndexBytes bytes;
  size_t size = 0;
  Block blocks[kIndexBlocks];

  const uint8_t* block(int b) const { return bytes.get() + blocks[b].at; }
  uint32_t length(int b) const { return blocks[b].length; }
  uint32_t number(int b, size_t i) const;  // the i-th 32-bit number of a block
  // The number of pages: the page-name offsets, four bytes each.
  size_t pages() const { return blocks[kPageNameOffsets].length / 4; }
  // A page's file name and title; ESearchInvalid when the offset lies outside its block.
  const char* pageName(size_t page) const;
  const char* pageTitle(size_t page) const;
};

// Reads the seven blocks from the first `size` bytes of `bytes` (which it keeps);
// `used` gets the number of bytes the blocks take. ESearchReadErr when the bytes end
// before the blocks do, ESearchInvalid on a count out of its rule.
HelpIndex parse_help_index(IndexBytes bytes, size_t size, size_t* used = nullptr);
// A buffer of `size` bytes for parse_help_index (ESearchMemErr when it cannot be had).
IndexBytes index_buffer(size_t size);
// Opens and reads the index file at path (ESearchOpenIndexErr with the path when it does
// not open, ESearchMemErr when its bytes cannot be had). A regular file is mapped into
// memory, so that only the parts the search looks at are brought in.
HelpIndex load_help_index(const std::string& path);

// The search form of a text in the display encoding: each character to its
// Unicode value, those below 128 as typed, the others as "&#%d;".
std::string convert_to_unicode_search_text(const char* source);

// One page found, and what the search did.
struct HelpResult {
  uint16_t page;
  int32_t score;
};
struct HelpSearchOutcome {
  std::vector<HelpResult> results;  // best first
  int searched = 0;                 // words searched (stop words left out)
  int excluded = 0;                 // excluded words used
};

// Scores every page of the index against the words of `words` (in search
// form), keeps those of all the words when `all` is set, drops the pages of
// the words of `excluded` and ranks the rest. ESearchNoMatches when no page
// is left, ESearchInvalid on an offset or page index out of its rule.
HelpSearchOutcome search_help_index(const HelpIndex& index, const std::string& words, bool all,
                                    const std::string& excluded);

// The result entries' order: the second's score minus the first's.
int result_compare_func(const void* a, const void* b);

// Writes text into an HTML page with <, > and & as entities.
void fprintf_escaped(std::FILE* stream, const char* text);

// The file: address of an existing file or folder, percent-encoded, without
// a final "/"; empty when the path names nothing.
std::string get_file_url(const std::string& path);

// Writes the result page of a search: `words` and `excluded` as the user
// typed them (display encoding), `folderUrl` the help folder's address.
// ESearchInvalid on a page's name or title offset out of its block.
void write_result_page(std::FILE* out, const HelpIndex& index, const HelpSearchOutcome& outcome,
                       const char* words, bool all, const char* excluded, const std::string& folderUrl);

}  // namespace kova::help
