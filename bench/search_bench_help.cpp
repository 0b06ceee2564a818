// The full-text help search over an index of 5 000 pages, beside reading the same index
// file once, in the same run:
//   HelpSearchThreeWords  opens the index file, checks its seven blocks, scores every
//                         page for three words and ranks the pages found
//   ReadIndexFileOnce     fopen, one fread of the whole file, fclose
// The index is made like the help folder's: 40 keywords a page from a vocabulary of
// 20 000 words of 4 to 12 letters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ide/shell/help_search.h"
#include "../tests/support/help_index_builder.h"

namespace {

constexpr int kPages = 5000, kVocabulary = 20000, kWordsPerPage = 40;

struct IndexFile {
  std::string path;
  std::vector<std::string> vocabulary;
  IndexFile() {
    std::mt19937 random(54);
    std::uniform_int_distribution<int> length(4, 12), letter('a', 'z');
    for (int i = 0; i < kVocabulary; ++i) {
      std::string w;
      for (int n = length(random); n > 0; --n) w.push_back(char(letter(random)));
      if (i % 7 == 6) w += "-" + vocabulary[size_t(i / 7)];  // some joined by a hyphen
      vocabulary.push_back(w);
    }
    std::vector<help_fixture::Page> pages(kPages);
    std::uniform_int_distribution<int> pick(0, kVocabulary - 1), count(1, 9);
    for (int p = 0; p < kPages; ++p) {
      pages[p].name = "ch_" + std::to_string(p) + ".htm";
      pages[p].title = "Page " + std::to_string(p);
      for (int k = 0; k < kWordsPerPage; ++k)
        pages[p].words.emplace_back(vocabulary[size_t(pick(random))], uint16_t(count(random)));
    }
    const std::vector<uint8_t> bytes = help_fixture::make_index(pages);
    path = "/tmp/kova_search_bench_help_" + std::to_string(::getpid()) + ".idx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~IndexFile() { std::remove(path.c_str()); }
};

IndexFile& Index() {
  static IndexFile file;
  return file;
}

void HelpSearchThreeWords(benchmark::State& state) {
  IndexFile& file = Index();
  // Three words: a whole keyword, the start of another and a part of a third.
  const std::string words = file.vocabulary[100] + " " + file.vocabulary[2000].substr(0, 4) + " " +
                            file.vocabulary[15000].substr(1, 3);
  size_t results = 0;
  for (auto _ : state) {
    const kova::help::HelpIndex index = kova::help::load_help_index(file.path);
    try {
      results = kova::help::search_help_index(index, words, false, "").results.size();
    } catch (const kova::help::ESearchNoMatches&) {
      results = 0;
    }
    benchmark::DoNotOptimize(results);
  }
  state.counters["pages found"] = double(results);
}
BENCHMARK(HelpSearchThreeWords)->Unit(benchmark::kMicrosecond);

void ReadIndexFileOnce(benchmark::State& state) {
  IndexFile& file = Index();
  std::vector<char> buffer;
  for (auto _ : state) {
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    buffer.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(buffer.size());
}
BENCHMARK(ReadIndexFileOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

