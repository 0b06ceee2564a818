// Our own driver for a fuzz target, for machines without libFuzzer and for CTest: it runs
// the target's seeds and any inputs named on the command line, then mutates them at random
// from a fixed seed for a bounded time or number of runs.
//
//   fuzz_<target> [--seed=N] [--seconds=S] [--runs=N] [--timeout=S] [--rss-limit-mb=N]
//                 [--save=DIR] [--write-seeds=DIR] [--no-seeds] [--max-len] [FILE_OR_DIR...]
//
// An input that crashes the target, takes longer than the timeout or grows the process
// beyond the memory limit is written to the save folder (crash-, slow- or oom- and its
// hash) before the driver stops with a failure; run the target on that file (with
// --no-seeds to run nothing else) to see it again. --write-seeds and --max-len give
// libFuzzer the same start and the same limit.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_target.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The input being run, where the signal handlers and the watcher can reach it.
Bytes gInput;
std::atomic<bool> gRunning{false};
std::atomic<int64_t> gStartedNs{0};
std::string gSaveDir = ".";

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

int64_t ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE) >> 20;
}

// Writes the current input to the save folder; only calls that are safe in a signal
// handler, more or less (snprintf is the exception, and it allocates nothing here).
void SaveInput(const char* kind) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : gInput) hash = (hash ^ b) * 1099511628211ull;
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s-%s-%016llx", gSaveDir.c_str(), kind, kFuzzTarget.name,
                static_cast<unsigned long long>(hash));
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    size_t done = 0;
    while (done < gInput.size()) {
      ssize_t n = ::write(fd, gInput.data() + done, gInput.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fd);
  }
  char line[4200];
  int n = std::snprintf(line, sizeof line, "%s input (%zu bytes) saved to %s\n", kind,
                        gInput.size(), path);
  if (n > 0) (void)!::write(2, line, size_t(std::min(n, int(sizeof line) - 1)));
}

void OnDeath() {
  if (gRunning) SaveInput("crash");
}

void OnSignal(int sig) {
  OnDeath();
  gRunning = false;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Ends the run when an input takes too long or makes the process too large.
void Watch(int64_t timeoutNs, int64_t rssLimitMb) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!gRunning) continue;
    if (NowNs() - gStartedNs > timeoutNs) {
      SaveInput("slow");
      std::_Exit(70);
    }
    if (ResidentMb() > rssLimitMb) {
      SaveInput("oom");
      std::_Exit(71);
    }
  }
}

int64_t gSlowestNs = 0;  // the longest an input took

void Run(const Bytes& input) {
  gInput = input;
  int64_t start = NowNs();
  gStartedNs = start;
  gRunning = true;
  LLVMFuzzerTestOneInput(gInput.data(), gInput.size());
  gRunning = false;
  gSlowestNs = std::max(gSlowestNs, NowNs() - start);
}

// --- Mutations ------------------------------------------------------------------------
// The formats are big-endian and mostly 16-bit aligned, so fields are changed whole and
// at even offsets as often as not; chunks are copied about so that records repeat.

class Mutator {
 public:
  Mutator(uint64_t seed, size_t maxLength) : mRng(seed), mMax(maxLength) {}

  Bytes Mutate(const Bytes& from, const std::vector<Bytes>& corpus) {
    Bytes b = from;
    int count = 1 + int(Below(4));
    if (Below(8) == 0) count += int(Below(8));
    for (int i = 0; i < count; ++i) Once(b, corpus);
    if (b.size() > mMax) b.resize(mMax);
    return b;
  }

  size_t Below(size_t n) { return n == 0 ? 0 : size_t(mRng() % n); }

 private:
  size_t Offset(const Bytes& b, size_t width) {
    if (b.size() < width) return 0;
    size_t at = Below(b.size() - width + 1);
    if (Below(2) == 0) at &= ~size_t(1);
    return at;
  }
  void Put(Bytes& b, size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width && at + i < b.size(); ++i)
      b[at + i] = uint8_t(v >> (8 * (width - 1 - i)));
  }
  uint64_t Get(const Bytes& b, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
    return v;
  }

  void Once(Bytes& b, const std::vector<Bytes>& corpus) {
    static const uint64_t kInteresting[] = {
        0,      1,      2,      7,       8,          16,         64,         100,       127,
        128,    255,    256,    0x3FFF,  0x7FFE,     0x7FFF,     0x8000,     0x8001,    0xFFFE,
        0xFFFF, 0x10000, 0x3FFFFFFF, 0x40000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const size_t widths[] = {1, 2, 2, 4};
    switch (Below(b.empty() ? 2 : 10)) {
      case 0: {  // insert random bytes
        size_t n = 1 + Below(8), at = Below(b.size() + 1);
        Bytes add(n);
        for (uint8_t& x : add) x = uint8_t(mRng());
        b.insert(b.begin() + long(at), add.begin(), add.end());
        break;
      }
      case 1: {  // insert a chunk of another input
        const Bytes& other = corpus[Below(corpus.size())];
        if (other.empty()) break;
        size_t from = Below(other.size()), n = 1 + Below(std::min<size_t>(other.size() - from, 64));
        size_t at = Below(b.size() + 1);
        b.insert(b.begin() + long(at), other.begin() + long(from), other.begin() + long(from + n));
        break;
      }
      case 2: b[Below(b.size())] ^= uint8_t(1u << Below(8)); break;
      case 3: b[Below(b.size())] = uint8_t(mRng()); break;
      case 4: {  // an interesting value in a field
        size_t w = widths[Below(4)], at = Offset(b, w);
        uint64_t v = kInteresting[Below(std::size(kInteresting))];
        Put(b, at, v, w);
        break;
      }
      case 5: {  // a field moved a little
        size_t w = widths[Below(4)], at = Offset(b, w);
        uint64_t v = Get(b, at, w);
        int delta = int(Below(33)) - 16;
        Put(b, at, v + uint64_t(int64_t(delta)), w);
        break;
      }
      case 6: {  // erase a range
        size_t at = Below(b.size()), n = 1 + Below(std::min<size_t>(b.size() - at, 32));
        b.erase(b.begin() + long(at), b.begin() + long(at + n));
        break;
      }
      case 7: {  // repeat a range of this input
        size_t at = Below(b.size()), n = 1 + Below(std::min<size_t>(b.size() - at, 64));
        Bytes chunk(b.begin() + long(at), b.begin() + long(at + n));
        size_t to = Below(b.size() + 1);
        for (size_t k = 0, times = 1 + Below(4); k < times; ++k)
          b.insert(b.begin() + long(to), chunk.begin(), chunk.end());
        break;
      }
      case 8: {  // the tail of another input in place of this one's
        const Bytes& other = corpus[Below(corpus.size())];
        size_t cut = Below(b.size() + 1), from = Below(other.size() + 1);
        b.resize(cut);
        b.insert(b.end(), other.begin() + long(from), other.end());
        break;
      }
      case 9: b.resize(Below(b.size() + 1)); break;  // cut short
    }
  }

  std::mt19937_64 mRng;
  size_t mMax;
};

Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Option(const char* arg, const char* name, std::string* value) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  *value = arg + n + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  double seconds = 0, timeout = 30;
  long runs = -1;
  int64_t rssLimitMb = 2048;
  bool seeds = true;
  std::string writeSeeds, value;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (Option(argv[i], "--seed", &value)) seed = std::stoull(value);
    else if (Option(argv[i], "--seconds", &value)) seconds = std::stod(value);
    else if (Option(argv[i], "--runs", &value)) runs = std::stol(value);
    else if (Option(argv[i], "--timeout", &value)) timeout = std::stod(value);
    else if (Option(argv[i], "--rss-limit-mb", &value)) rssLimitMb = std::stoll(value);
    else if (Option(argv[i], "--save", &value)) gSaveDir = value;
    else if (Option(argv[i], "--write-seeds", &value)) writeSeeds = value;
    else if (std::strcmp(argv[i], "--no-seeds") == 0) seeds = false;
    else if (std::strcmp(argv[i], "--max-len") == 0) {
      std::printf("%zu\n", kFuzzTarget.maxLength);
      return 0;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }

  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<Bytes> corpus;
  if (seeds || !writeSeeds.empty()) corpus = kFuzzTarget.seeds();

  if (!writeSeeds.empty()) {
    std::filesystem::create_directories(writeSeeds);
    for (size_t i = 0; i < corpus.size(); ++i) {
      std::ofstream out(std::filesystem::path(writeSeeds) / ("seed-" + std::to_string(i)),
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(corpus[i].data()), std::streamsize(corpus[i].size()));
    }
    std::printf("%zu seeds of %s written to %s\n", corpus.size(), kFuzzTarget.name,
                writeSeeds.c_str());
    return 0;
  }
  for (const std::string& p : paths) {
    if (std::filesystem::is_directory(p)) {
      for (const auto& entry : std::filesystem::directory_iterator(p))
        if (entry.is_regular_file()) corpus.push_back(ReadFile(entry.path()));
    } else {
      corpus.push_back(ReadFile(p));
    }
  }
  if (corpus.empty()) corpus.push_back({});

  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(OnDeath);
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, OnSignal);
  std::thread(Watch, int64_t(timeout * 1e9), rssLimitMb).detach();

  for (const Bytes& input : corpus) Run(input);
  const auto start = Clock::now();  // the time given is for the mutants
  long done = 0;
  Mutator mutator(seed, kFuzzTarget.maxLength);
  auto more = [&] {
    if (runs >= 0 && done >= runs) return false;
    if (seconds > 0) return std::chrono::duration<double>(Clock::now() - start).count() < seconds;
    return runs > 0;
  };
  while (more()) {
    // The smaller of two inputs picked at random: small inputs run fast, and a few large
    // seeds (pictures of many thousand opcodes) would otherwise take most of the time.
    const Bytes& a = corpus[mutator.Below(corpus.size())];
    const Bytes& b = corpus[mutator.Below(corpus.size())];
    Run(mutator.Mutate(a.size() <= b.size() ? a : b, corpus));
    ++done;
  }
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("fuzz_%s: %zu inputs and %ld mutants (seed %llu, %.1f s of mutants); the slowest "
              "took %.0f ms; nothing broke\n",
              kFuzzTarget.name, corpus.size(), done, static_cast<unsigned long long>(seed), took,
              double(gSlowestNs) / 1e6);
  return 0;
}
