// The help index reader over any bytes, and the search over what it accepts: the
// bytes after the seven blocks give the searched and the excluded words (split by a
// zero byte) and, in their first byte, whether all words are wanted. The reader may
// refuse; what it accepts is searched without a read outside its blocks, every result
// names a page of the index with a score above 0, best first, and the result page is
// written.
#include <cstdio>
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

}  // namespace

const FuzzTarget kFuzzTarget{"help_index", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kova::help;
  kova::help::MemoryIndexSource source(data, size);
  HelpIndex index;
  try {
    index = read_help_index(source);
  } catch (const ESearchInvalid&) {
    return 0;
  } catch (const ESearchReadErr&) {
    return 0;
  }
  // What the reader left over: the flag, the words, a zero byte, the excluded words.
  std::string rest(64, '\0');
  rest.resize(source.read(rest.data(), rest.size()));
  const bool all = !rest.empty() && (rest[0] & 1);
  if (!rest.empty()) rest.erase(0, 1);
  const size_t zero = rest.find('\0');
  const std::string words = rest.substr(0, zero);
  const std::string excluded = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
  try {
    const HelpSearchOutcome outcome = search_help_index(index, convert_to_unicode_search_text(words.c_str()), all,
                                                        convert_to_unicode_search_text(excluded.c_str()));
    for (size_t i = 0; i < outcome.results.size(); ++i) {
      if (outcome.results[i].page >= index.pages()) FuzzFailure("a result that is no page");
      if (outcome.results[i].score <= 0) FuzzFailure("a result without a score");
      if (i > 0 && outcome.results[i].score > outcome.results[i - 1].score) FuzzFailure("results out of order");
    }
    static std::FILE* sink = std::fopen("/dev/null", "w");
    write_result_page(sink, index, outcome, words.c_str(), all, excluded.c_str(), "file:///help");
  } catch (const ESearchInvalid&) {
  } catch (const ESearchNoMatches&) {
  }
  return 0;
}
