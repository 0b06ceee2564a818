// The resource device's file: what one session writes the next one reads, and a
// damaged file is refused, never overwritten.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../unit/array_images.h"
#include "core/byte_order.h"
#include "wi/host/host_resources.h"

namespace kova {
namespace {

using namespace test::images;

constexpr int32_t kType = int32_t(0x54455854);  // 'TEXT'

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HostResourceTest, TheFileKeepsWhatWasWrittenAndADamagedOneIsLeftAlone) {
  char folder[] = "/tmp/kova_resources_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string first = std::string(folder) + "/first", second = std::string(folder) + "/second";
  current_resource_file() = first;
  ASSERT_EQ(mac_w1000_resource(1, kType, 5, chars({3}, "abc").data()), 0);
  ASSERT_EQ(mac_w1000_resource(2, kType, 5, chars({2}, "de").data()), 0);
  // Another file, then the first again: read from the disk.
  current_resource_file() = second;
  std::vector<uint8_t> r(64);
  EXPECT_EQ(mac_r1000_resource(1, kType, 5, r.data(), uint32_t(r.size())), 88);
  current_resource_file() = first;
  ASSERT_EQ(mac_r1000_resource(1, kType, 5, r.data(), uint32_t(r.size())), 0);
  EXPECT_EQ(rd32(r.data() + 12), 5u);
  EXPECT_EQ(r[16 + 4], fontin('e'));
  EXPECT_EQ(mac_r1000_resource(1, kType, 5, r.data(), 20), 4);

  // A file cut short: every request fails and the file stays as it was.
  const std::string damaged = std::string(folder) + "/damaged";
  {
    std::ofstream out(damaged, std::ios::binary);
    out << "KVRS\x00\x01\x00\x00\x00\x09";
  }
  const std::string before = ReadAll(damaged);
  current_resource_file() = damaged;
  EXPECT_EQ(mac_r1000_resource(1, kType, 5, r.data(), uint32_t(r.size())), 68);
  EXPECT_EQ(mac_w1000_resource(1, kType, 5, chars({1}, "x").data()), 68);
  EXPECT_EQ(ReadAll(damaged), before);
  for (const std::string& f : {first, second, damaged}) std::remove(f.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace kova
