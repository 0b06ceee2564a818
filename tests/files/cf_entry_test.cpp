// The entry points that make files: a duplicate or a creation stopped at
// every write (as if the process had ended there) leaves the source as it
// was, no file under the new name and no tie; a tie that fails leaves no
// tie.
#include "engine_fixture.h"

#include "files/cf_errors.h"

namespace kova::test {
namespace {

using making_files = engine_fixture;

uint32_t comp_nums_count_of(ws* w) {
  int32_t ties[64];
  uint32_t n = 0;
  comp_nums(n, ties, sizeof ties, w);
  return n;
}

int duplicate(making_files& t, int32_t tie, const std::string& file) {
  bytes n = t.name(file);
  std::vector<uint8_t> buffer(4096);
  int32_t status = static_cast<int32_t>(n.size());
  const int r = sup_fdup(tie, &status, 0, n.data(), buffer.data(), static_cast<uint32_t>(buffer.size()),
                         cf::mode_tie, t.w);
  return r == 4 ? 0 : status;
}

TEST_F(making_files, ADuplicateStoppedAtEveryWriteLeavesTheSourceAndNoCopy) {
  create(1, "source");
  for (int i = 0; i < 30; ++i) ASSERT_EQ(append(1, chars(static_cast<size_t>(40 + 37 * i), uint8_t(i))), 0);
  ASSERT_EQ(drop(1, 1, true), 0);  // the copy keeps the numbers: base 1
  bytes m = matrix(3, {1000, -1, 0, 0, 1, 5});
  ASSERT_EQ(run(1, 0, m.data(), static_cast<int32_t>(m.size()), [&](file_state& fs) { fwra(fs, w); }), 0);
  const std::vector<bytes> values = all(1);
  const bytes source = file_bytes(path("source"));

  int stopped = 0;
  for (int64_t k = 0; k < 400; ++k) {
    host_fail_after_writes(k);
    const int r = duplicate(*this, 1, "copy");
    host_fail_after_writes(-1);
    EXPECT_EQ(file_bytes(path("source")), source) << "stopped after write " << k;
    if (r == 0) break;
    EXPECT_EQ(r, cferr::io_error) << k;
    EXPECT_FALSE(std::filesystem::exists(path("copy"))) << k;
    EXPECT_EQ(comp_nums_count_of(w), 1u) << k;
    std::filesystem::remove(path("copy~"));  // what the stopped process left
    ++stopped;
  }
  EXPECT_GT(stopped, 10);

  ASSERT_EQ(tie(2, "copy"), 0);
  EXPECT_EQ(all(2), values);
  const cf::record_header a = header(1), b = header(2);
  EXPECT_EQ(b.base, a.base);
  EXPECT_EQ(b.components, a.components);
  EXPECT_EQ(b.allocated, a.allocated);
  EXPECT_EQ(b.owner_access, a.owner_access);
  EXPECT_NE(b.matrix, 0u);
  check_layout(file_bytes(path("copy")));

  // Onto a name in use: refused, and no temporary file is left.
  EXPECT_EQ(duplicate(*this, 1, "copy"), cferr::io_error);
  EXPECT_FALSE(std::filesystem::exists(path("copy~")));
  EXPECT_EQ(all(2), values);
}

TEST_F(making_files, ACreationStoppedAtEveryWriteLeavesNoTie) {
  int stopped = 0;
  for (int64_t k = 0; k < 50; ++k) {
    bytes n = name("new");
    int32_t status = static_cast<int32_t>(n.size());
    host_fail_after_writes(k);
    const int r = sup_fcreate(3, &status, n.data(), cf::mode_tie, w);
    host_fail_after_writes(-1);
    if (r == 4) break;
    EXPECT_EQ(status, cferr::io_error) << k;
    EXPECT_EQ(comp_slot(3, w), nullptr) << k;
    std::filesystem::remove(path("new"));  // what the stopped process left
    ++stopped;
  }
  EXPECT_GT(stopped, 3);
  EXPECT_EQ(header(3).components, 0u);
}

TEST_F(making_files, ATieThatFailsLeavesNoTie) {
  {
    const bytes junk(2048, 0x5A);
    const int fd = ::open(path("junk").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    ::close(fd);
  }
  create(1, "readonly");
  bytes m = matrix(3, {0, 1, 0});  // every user, the owner too: read only
  ASSERT_EQ(run(1, 0, m.data(), static_cast<int32_t>(m.size()), [&](file_state& fs) { fwra(fs, w); }), 0);
  comp_untie(1, w);

  struct row {
    const char* file;
    bool shared;
    int code;  // 0: tied
  };
  const row rows[] = {
      {"junk", false, cferr::data_damaged},
      {"junk", true, cferr::data_damaged},
      {"readonly", false, cferr::unauthorized},
      {"readonly", true, 0},
      {"missing", false, cferr::not_in_system},
  };
  for (const row& r : rows) {
    bytes n = name(r.file);
    int32_t status = static_cast<int32_t>(n.size());
    const int result = sup_ftie(7, &status, n.data(), 0, r.shared, cf::mode_tie, w);
    EXPECT_EQ(result == 4 ? 0 : status, r.code) << r.file << " " << r.shared;
    EXPECT_EQ(comp_slot(7, w) != nullptr, r.code == 0) << r.file << " " << r.shared;
    comp_untie(7, w);
  }
}

// A header whose first-component base is damaged: no component number it
// gives leaves 32 bits.
TEST_F(making_files, ADamagedBaseFindsNoComponent) {
  create(1, "based");
  const bytes v = ints({1, 2, 3});
  int32_t t = 1, c = 0;
  ASSERT_EQ(sup_fwrite(&t, &c, 0, v.data(), static_cast<uint32_t>(v.size()), cf::mode_tie, w), 4) << c;
  comp_untie(1, w);
  bytes good = file_bytes(path("based"));
  const uint32_t rd = be(good, 4 * 256 + 52);
  for (uint32_t base : {0x80000000u, 0x7FFFFFFFu}) {
    bytes f = good;
    const uint32_t b = __builtin_bswap32(base);
    std::memcpy(f.data() + rd * 256 + 76, &b, 4);
    put_file_bytes(path("based"), f);
    ASSERT_EQ(tie(1, "based"), 0);
    for (int32_t component : {1, -1, 2147483647}) {
      std::vector<uint8_t> buffer(4096);
      int32_t status = component;
      EXPECT_NE(sup_fread(1, &status, 0, buffer.data(), static_cast<int32_t>(buffer.size()), cf::mode_tie, w), 4);
      EXPECT_EQ(status, cferr::component_not_in_file) << std::hex << base << std::dec << " " << component;
    }
    comp_untie(1, w);
  }
}

}  // namespace
}  // namespace kova::test
