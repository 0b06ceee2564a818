// A workspace and a scratch folder for the component-file engine's tests:
// files made by the real creation entry point, engine operations run as an
// entry point runs them (located, every right granted), value images built
// by hand, and a reader of a file's raw blocks.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../unit/ws_fixture.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "files/cf_access.h"
#include "files/cf_components.h"
#include "files/cf_entry.h"
#include "files/cf_file_info.h"
#include "files/cf_format.h"
#include "files/cf_host.h"
#include "files/cf_recovery.h"
#include "files/cf_ties.h"
#include "host/charset.h"

namespace kova::test {

using bytes = std::vector<uint8_t>;

// --- Value images --------------------------------------------------------------------
inline void put32(bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// An array image of one type, rank 1 (or 0 for a scalar), `data` its data bytes.
inline bytes image(uint8_t type, std::vector<uint32_t> shape, const bytes& data) {
  const size_t head = 12 + 4 * shape.size();
  bytes b((head + data.size() + 3) & ~size_t{3}, 0);
  put32(b, 4, static_cast<uint32_t>(b.size()));
  b[8] = type;
  const uint16_t rank4 = static_cast<uint16_t>(4 * shape.size());
  std::memcpy(b.data() + 10, &rank4, 2);
  for (size_t i = 0; i < shape.size(); ++i) put32(b, 12 + 4 * i, shape[i]);
  if (!data.empty()) std::memcpy(b.data() + head, data.data(), data.size());
  return b;
}
inline bytes chars(size_t n, uint8_t seed = 1) {
  bytes d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(seed + i * 7);
  return image(ty::character, {static_cast<uint32_t>(n)}, d);
}
// A character vector whose image is exactly `length` bytes (a multiple of 4).
inline bytes chars_of_length(uint32_t length) { return chars(length - 16); }
inline bytes ints(std::vector<int32_t> v) {
  bytes d(4 * v.size());
  std::memcpy(d.data(), v.data(), d.size());
  return image(ty::integer, {static_cast<uint32_t>(v.size())}, d);
}
inline bytes floats(std::vector<double> v) {
  bytes d(8 * v.size());
  std::memcpy(d.data(), v.data(), d.size());
  return image(ty::floating, {static_cast<uint32_t>(v.size())}, d);
}
inline bytes bools(uint32_t n, uint32_t pattern) {
  bytes d(4 * ((n + 31) / 32));
  for (size_t i = 0; i < d.size(); i += 4) std::memcpy(d.data() + i, &pattern, 4);
  return image(ty::boolean, {n}, d);
}
// A nested vector of the items given, each placed after the item offsets.
inline bytes nested(const std::vector<bytes>& items) {
  const size_t head = 16;
  size_t at = head + 4 * items.size();
  bytes b(at, 0);
  b[8] = ty::nested;
  const uint16_t rank4 = 4;
  std::memcpy(b.data() + 10, &rank4, 2);
  put32(b, 12, static_cast<uint32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    put32(b, head + 4 * i, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), items[i].begin(), items[i].end());
  }
  put32(b, 4, static_cast<uint32_t>(b.size()));
  return b;
}

// An integer matrix image of `columns` columns.
inline bytes matrix(uint32_t columns, std::vector<int32_t> cells) {
  bytes d(4 * cells.size());
  if (!cells.empty()) std::memcpy(d.data(), cells.data(), d.size());
  return image(ty::integer, {static_cast<uint32_t>(cells.size() / columns), columns}, d);
}

// --- Raw blocks ------------------------------------------------------------------------
inline uint32_t be(const bytes& f, uint64_t at) { return at + 4 <= f.size() ? rd_be32(f.data() + at) : 0; }
inline bytes file_bytes(const std::string& path) {
  bytes b(std::filesystem::file_size(path));
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(::pread(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  ::close(fd);
  return b;
}
inline void put_file_bytes(const std::string& path, const bytes& b) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_EQ(::pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(b.size())), 0);
  ::close(fd);
}

// What the structures of a one-file component file say.
struct layout {
  uint32_t directory = 0;  // first block of the record directory
  uint32_t dir_blocks = 0;
  uint32_t components = 0;
  uint32_t allocated = 0;
  uint32_t matrix = 0;
  std::vector<uint32_t> records;  // first block of each record
  std::vector<std::pair<uint32_t, uint32_t>> free;  // the queue
};

// Reads the layout, checking that no block is both in use and listed free
// and that no two uses or free extents overlap.
inline layout check_layout(const bytes& f) {
  layout l;
  std::set<uint32_t> used;
  auto use = [&](uint32_t first, uint32_t n, const char* what) {
    for (uint32_t b = first; b < first + n; ++b) EXPECT_TRUE(used.insert(b).second) << what << " block " << b;
  };
  EXPECT_EQ(be(f, 0), cf::mg::mdir);
  use(0, 5, "fixed");
  const uint32_t table = be(f, 3 * 256 + 32);
  EXPECT_EQ(table, 4u);
  const uint32_t entry = be(f, 4 * 256 + 48 + 4);
  l.directory = entry;
  const uint64_t h = uint64_t{entry} * 256;
  EXPECT_EQ(be(f, h), cf::mg::rdir);
  l.dir_blocks = be(f, h + 4);
  l.components = be(f, h + 24);
  l.allocated = be(f, h + 20);
  l.matrix = be(f, h + 72);
  EXPECT_EQ(l.dir_blocks, cf::directory_blocks(l.components));
  use(entry, l.dir_blocks, "directory");
  if (l.matrix) use(l.matrix, 1, "matrix");
  uint64_t sum = 0;
  for (uint32_t c = 1; c <= l.components; ++c) {
    const uint32_t r = be(f, h + 80 + 8 * c);
    EXPECT_EQ(be(f, h + 84 + 8 * c), 0u) << "entry flags of " << c;
    EXPECT_EQ(be(f, uint64_t{r} * 256), cf::mg::comp) << "record of " << c;
    const uint32_t n = be(f, uint64_t{r} * 256 + 4);
    use(r, n, "record");
    sum += uint64_t{n} * 256;
    l.records.push_back(r);
  }
  EXPECT_EQ(sum, l.allocated);
  const uint32_t count = be(f, 256 + 8);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t first = be(f, 256 + 16 + 8 * i), n = be(f, 256 + 20 + 8 * i);
    l.free.emplace_back(first, n);
    for (uint32_t b = first; b < first + n && b < first + 4096; ++b)
      EXPECT_EQ(used.count(b), 0u) << "block " << b << " both used and free";
  }
  return l;
}

// --- The fixture --------------------------------------------------------------------------
struct engine_fixture : ::testing::Test, test_ws {
  std::string dir;

  void SetUp() override {
    // Memory-backed where there is such a folder: the engine syncs often.
    std::string t = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/kova_cf_XXXXXX" : "/tmp/kova_cf_XXXXXX";
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    sup_wr32(w, sup::user_number, cf::first_user);
  }
  void TearDown() override {
    host_fail_after_writes(-1);
    comp_release_all(w);
    comp_untie_all(w);
    std::filesystem::remove_all(dir);
  }

  std::string path(const std::string& file) const { return dir + "/" + file; }
  bytes name(const std::string& file) const { return utf8_to_internal(path(file)).text; }

  void create(int32_t tie, const std::string& file) {
    bytes n = name(file);
    int32_t status = static_cast<int32_t>(n.size());
    ASSERT_EQ(sup_fcreate(tie, &status, n.data(), cf::mode_tie, w), 4) << status;
  }
  int tie(int32_t t, const std::string& file, bool shared = false) {
    bytes n = name(file);
    return comp_tie(n.data(), static_cast<int32_t>(n.size()), t, shared, 0, w);
  }

  // An engine operation on the file of tie t as an entry point runs it:
  // located, every right granted, closed. 0 or the engine's error code.
  int run(int32_t t, int32_t component, uint8_t* value, int32_t capacity, const std::function<void(file_state&)>& op,
          uint32_t hold = 0, uint32_t required = 0) {
    file_state& fs = engine_state(w);
    fs.source_tie = fs.dest_tie = 0;
    fs.tie = static_cast<uint32_t>(t);
    fs.mode = cf::mode_tie;
    fs.keep_numbers = false;
    try {
      if (!ffind(fs, 1, component, current_user(w), 0, required, capacity, hold, cf::mode_tie, value))
        fercm(fs, 40, w);
      frdrcd(fs);
      fs.mask = cf::acc::all;
      op(fs);
      file_close_or_unlock(fs);
    } catch (const engine_error& e) {
      return e.code;
    }
    return 0;
  }

  int write(int32_t t, int32_t c, bytes v) {
    return run(t, c, v.data(), static_cast<int32_t>(v.size()), [&](file_state& fs) { fwrc(fs, w); });
  }
  int append(int32_t t, bytes v) { return write(t, 0, std::move(v)); }
  // The value of component c (0 the last); empty with *err set on failure.
  bytes read(int32_t t, int32_t c, int* err = nullptr, int32_t capacity = 1 << 14) {
    bytes buf(std::max(capacity, 16));
    int e = run(t, c, buf.data(), capacity, [&](file_state& fs) { frdc(fs, w); });
    if (err) *err = e;
    if (e != 0) return {};
    buf.resize(get32(buf.data() + 4));
    return buf;
  }
  int drop(int32_t t, int32_t c, bool keep_numbers) {
    return run(t, c, nullptr, 0, [&](file_state& fs) {
      fs.keep_numbers = keep_numbers;
      EXPECT_EQ(fcdl(fs, w), 1);
    });
  }
  std::vector<bytes> all(int32_t t) {
    std::vector<bytes> v;
    cf::record_header h = header(t);
    for (uint32_t c = 1; c <= h.components; ++c) {
      int e = 0;
      v.push_back(read(t, static_cast<int32_t>(c), &e));
      EXPECT_EQ(e, 0) << "component " << c;
    }
    return v;
  }
  cf::record_header header(int32_t t) {
    cf::record_header h{};
    run(t, 0, nullptr, 0, [&](file_state& fs) { h = fs.header(); });
    return h;
  }
};

}  // namespace kova::test
