// Component files as a tie finds them: any bytes, valid files changed or
// cut. Tying and reading give a result or one of the file errors, never a
// crash, and never write to the file; a refused tie leaves no tie.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/clear.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "files/cf_entry.h"
#include "files/cf_ties.h"
#include "fuzz_target.h"
#include "host/charset.h"

namespace {

constexpr uint32_t block_size = 1u << 18;
// Twice the longest input the target accepts, 1 << 15 bytes.
constexpr int32_t capacity = 1 << 16;
// Kept from one input to the next; fresh clears it before each run.
std::unique_ptr<kova::ws_context> active;
std::string folder;

std::vector<uint8_t> internal(const std::string& s) {
  std::vector<uint8_t> v;
  for (unsigned char c : s) v.push_back(kova::fontin(c));
  return v;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

kova::ws* fresh(kova::ws_context& c) {
  kova::clear_ws(c.block());
  kova::sup_wr32(c.block(), kova::sup::user_number, 1000);
  return c.block();
}

// The workspace image of an integer vector or a character vector.
std::vector<uint8_t> image(uint8_t type, uint32_t n, uint32_t seed) {
  // Four bytes for an integer, one for a character. The size below is a 16-byte head plus the data
  // rounded up to a multiple of 4: 5 characters give 24 bytes, 3 integers give 28.
  const uint32_t data = type == kova::ty::integer ? 4 * n : n;
  std::vector<uint8_t> b((4 + data + 15) & ~3u, 0);
  kova::wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[8] = type;
  kova::wr16(b.data() + 10, 4);
  kova::wr32(b.data() + 12, n);
  for (uint32_t i = 0; i < data; ++i) b[16 + i] = static_cast<uint8_t>(seed * 7 + i * (type == kova::ty::integer ? 3 : 1));
  if (type == kova::ty::character)
    for (uint32_t i = 0; i < n; ++i) b[16 + i] = static_cast<uint8_t>(97 + (seed + i) % 26);
  return b;
}

// A file made by the entry points, with `components` components.
std::vector<uint8_t> made_file(kova::ws* w, uint32_t components) {
  const std::string path = folder + "/seed.aqf";
  std::filesystem::remove(path);
  auto name = internal(path);
  // status takes the length of the name in and brings the error code out. Success is told by the
  // return value 4.
  int32_t status = static_cast<int32_t>(name.size());
  if (kova::sup_fcreate(1, &status, name.data(), 1000, w) != 4) FuzzFailure("seed file not created");
  for (uint32_t c = 0; c < components; ++c) {
    // Three kinds take turns, so that short and long components mix: components 0, 1 and 2 are 3
    // integers, 6 characters and 70 integers.
    auto v = c % 3 == 1 ? image(kova::ty::character, 5 + c, c) : image(kova::ty::integer, c % 3 ? 70 : 3, c);
    int32_t tie = 1, comp = 0;
    if (kova::sup_fwrite(&tie, &comp, 0, v.data(), static_cast<uint32_t>(v.size()), 1000, w) != 4)
      FuzzFailure("seed component not written");
  }
  // Frees tie number 1, which the next seed file uses again.
  kova::comp_untie(1, w);
  return slurp(path);
}

std::vector<std::vector<uint8_t>> Seeds() {
  kova::ws_context c(block_size);
  kova::ws* w = fresh(c);
  std::vector<std::vector<uint8_t>> seeds{made_file(w, 0), made_file(w, 3), made_file(w, 24)};
  auto cut = seeds[1];
  // The file must be longer than 300 bytes or the unsigned subtraction would wrap. The images of
  // its three components alone come to 28 + 24 + 296 = 348.
  cut.resize(cut.size() - 300);
  seeds.push_back(cut);
  return seeds;
}

// Judges the code left in the status argument, not the return value of the call.
bool allowed(int32_t code) {
  for (int32_t c : {4, 36, 40, 44, 52, 80})
    if (code == c) return true;
  return false;
}

}  // namespace

const FuzzTarget kFuzzTarget{"component_file", 1 << 15, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  active = std::make_unique<kova::ws_context>(block_size);
  // mkdtemp writes the chosen name over the X characters, so it needs a string it may change.
  std::string t = (std::filesystem::temp_directory_path() / "kova_cffuzz_XXXXXX").string();
  if (::mkdtemp(t.data()) == nullptr) FuzzFailure("no temporary folder");
  folder = t;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kova::ws* w = fresh(*active);
  if (folder.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  const std::string path = folder + "/f.aqf";
  {
    // The inner block closes the stream, so that the bytes are in the file before it is tied.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::vector<uint8_t> before(data, data + size);
  auto name = internal(path);
  int32_t status = static_cast<int32_t>(name.size());
  if (kova::sup_ftie(1, &status, name.data(), 0, false, 1000, w) != 4) {
    if (!allowed(status)) FuzzFailure("tying gave an unexpected error");
    if (kova::comp_slot(1, w) != nullptr) FuzzFailure("a refused tie was kept");
  } else {
    static std::vector<uint8_t> buffer(capacity);
    // The numbers 0 and 25 lie outside the components of every seed, the largest having 24. Each
    // goes in through st, which comes back holding the error code, hence the copy of c.
    for (int32_t c : {1, 2, 3, 0, 25}) {
      int32_t st = c;
      if (kova::sup_fread(1, &st, 0, buffer.data(), capacity, 1000, w) != 4 && !allowed(st))
        FuzzFailure("reading gave an unexpected error");
    }
    kova::comp_untie(1, w);
  }
  // Compared on both paths, after a refused tie as well as after the reads and the untie.
  if (slurp(path) != before) FuzzFailure("tying or reading wrote to the file");
  return 0;
}
