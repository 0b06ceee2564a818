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

// The blocks of one index, the numbers in the processor's order.
struct HelpIndex {
  std::vector<char> names;                // block 1, ends in NUL
  std::vector<uint32_t> nameOffsets;      // block 2
  std::vector<char> titles;               // block 3, ends in NUL
  std::vector<uint32_t> titleOffsets;     // block 4
  std::vector<char> keywords;             // block 5, ends in NUL
  std::vector<uint8_t> postings;          // block 6, as in the file
  std::vector<uint32_t> records;          // block 7, three numbers a keyword
  size_t pages() const { return nameOffsets.size(); }
};

// Where the reader takes its bytes from: `read` fills up to n bytes and
// answers how many it gave.
class IndexSource {
 public:
  virtual ~IndexSource() = default;
  virtual size_t read(void* into, size_t n) = 0;
};

class FileIndexSource : public IndexSource {
 public:
  explicit FileIndexSource(std::FILE* file) : file_(file) {}
  size_t read(void* into, size_t n) override { return std::fread(into, 1, n, file_); }

 private:
  std::FILE* file_;
};

class MemoryIndexSource : public IndexSource {
 public:
  MemoryIndexSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(void* into, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Reads the seven blocks; throws ESearchReadErr on a short read,
// ESearchInvalid on a count out of its rule, ESearchMemErr when a block
// cannot be had.
HelpIndex read_help_index(IndexSource& source);
// Opens and reads the index file at path (ESearchOpenIndexErr with the path
// when it does not open).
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
