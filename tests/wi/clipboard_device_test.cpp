// The clipboard as the host channel and the array tools use it, on the layer's
// in-memory clipboard: tables of numbers in the text, the flavours as APL
// values and their refusals, and arrays that go out and come back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../unit/array_images.h"
#include "core/byte_order.h"
#include "platform/clipboard.h"
#include "task/apl_task.h"
#include "wi/host/host_clipboard.h"

namespace kova {
namespace {

using namespace test::images;

// A task whose text export of any array is "1\t2".
class exporting_task : public apl_task {
 public:
  int GetArrayExport(const uint8_t*, int format, char** out, unsigned int* length, char*) override {
    formats.push_back(format);
    *out = static_cast<char*>(std::malloc(3));
    std::memcpy(*out, "1\t2", 3);
    *length = 3;
    return 0;
  }
  std::vector<int> formats;
};

class ClipboardDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { UScrap::SetStore(&mStore); }
  void TearDown() override { UScrap::SetStore(nullptr); }
  void PutText(const std::string& text) { UScrap::SetData(flavour_text, text.data(), int32_t(text.size()), true); }
  // The integers of a read result.
  static std::vector<int32_t> Ints(const std::vector<uint8_t>& r) {
    std::vector<int32_t> v(rd32(r.data() + 12));
    for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(rd32(r.data() + 16 + 4 * i));
    return v;
  }
  LMemoryClipboard mStore;
};

TEST_F(ClipboardDeviceTest, TextThatReadsAsATableOfNumbers) {
  const struct {
    const char* text;
    int answer, format;
  } cases[] = {
      {"1,2,3\r", 1, 1},
      {"1 2\t3", 1, 2},
      {"1,2\t3", 1, 1},  // the tab after a comma is blank space before a number
      {"1\r2\r3", 1, 2},
      {"1,2;3", 0, -1},
      {" ,\t, \r", 0, -1},
      {"", 0, -1},
      {"12 abc", 0, -1},
  };
  for (const auto& c : cases) {
    PutText(c.text);
    int format = 0, length = 0;
    EXPECT_EQ(clipboard_has_csv_array(&format, &length), c.answer) << c.text;
    EXPECT_EQ(format, c.format) << c.text;
    EXPECT_EQ(length, c.answer ? int(std::strlen(c.text)) : 0) << c.text;
  }
  // Asked again while the clipboard is unchanged, the text is not read again.
  PutText("4,5,6");
  int format = 0, length = 0;
  const uint64_t before = clipboard_table_scans();
  EXPECT_EQ(clipboard_has_csv_array(&format, &length), 1);
  EXPECT_EQ(clipboard_has_csv_array(&format, &length), 1);
  EXPECT_TRUE(clipboard_has_array());
  EXPECT_EQ(clipboard_table_scans(), before + 1);
  EXPECT_EQ(format, 1);
}

TEST_F(ClipboardDeviceTest, FlavoursAsValuesAndTheirRefusals) {
  std::vector<uint8_t> r(256);
  // Five bytes of a picture are two integers, the spare bytes 0.
  ASSERT_EQ(mac_w1000_clip(2, chars({5}, "abcde").data()), 0);
  ASSERT_EQ(mac_r1000_clip(2, r.data(), uint32_t(r.size())), 0);
  const std::vector<int32_t> pict = Ints(r);
  ASSERT_EQ(pict.size(), 2u);
  EXPECT_EQ(uint32_t(pict[1]) & 0xFFFFFF00u, 0u);

  // Unicode text from integers: one unit each.
  ASSERT_EQ(mac_write_clipboard(ints({2}, {65, 66}).data(), flavour_unicode), 0);
  std::vector<uint8_t> units;
  ASSERT_EQ(UScrap::GetData(flavour_unicode, &units), 4);
  EXPECT_EQ(rd16(units.data()), 65);
  EXPECT_EQ(rd16(units.data() + 2), 66);
  ASSERT_EQ(mac_read_clipboard(r.data(), uint32_t(r.size()), flavour_unicode), 0);
  EXPECT_EQ(Ints(r), (std::vector<int32_t>{65, 66}));
  // Its result is checked at its full length: 100 units take 416 bytes.
  std::vector<uint16_t> many(100, 'x');
  unicode_write_clipboard_raw(many.data(), 100);
  EXPECT_EQ(mac_read_clipboard(r.data(), 300, flavour_unicode), 4);

  const struct {
    const char* what;
    bytes value;
    int answer;
  } refused[] = {
      {"a 2-row text", chars({2, 2}, "abcd"), 16},
      {"floats", floats({2}, {1.5, 2}), 12},
      {"integers as text", ints({2}, {1, 2}), 12},
      {"booleans", booleans({3}, {1, 0, 1}), 12},
  };
  for (const auto& c : refused) EXPECT_EQ(mac_w1000_clip(1, c.value.data()), c.answer) << c.what;
  EXPECT_EQ(mac_w1000_clip(3, chars({1}, "a").data()), 24);
  EXPECT_EQ(mac_r1000_clip(3, r.data(), uint32_t(r.size())), 24);
  // A one-row matrix of text goes, and comes back as a vector.
  ASSERT_EQ(mac_w1000_clip(1, chars({1, 3}, "xyz").data()), 0);
  ASSERT_EQ(mac_r1000_clip(1, r.data(), uint32_t(r.size())), 0);
  EXPECT_EQ(rd32(r.data() + 12), 3u);
  EXPECT_EQ(r[16], fontin('x'));
}

TEST_F(ClipboardDeviceTest, AnArrayComesBackWholeAndDamagedArrayDataIsNone) {
  const bytes array = nested({2}, {chars({3}, "abc"), ints({2}, {7, -8})});
  PutText("old");
  exporting_task task;
  ASSERT_EQ(write_array_to_clipboard(array.data(), &task), 0);
  // The clipboard holds the array and its tab-separated text, nothing older.
  EXPECT_EQ(task.formats, std::vector<int>{2});
  std::vector<uint8_t> text;
  ASSERT_EQ(UScrap::GetData(flavour_text, &text), 3);
  EXPECT_EQ(std::string(text.begin(), text.end()), "1\t2");
  array_image back;
  ASSERT_EQ(get_array_from_clipboard(back), 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back.get(), array.data(), array.size()), 0);

  // An item offset that leads outside the block.
  bytes damaged = array;
  wr32(damaged.data() + 16, 4000);
  UScrap::SetData(flavour_array, damaged.data(), int32_t(damaged.size()), true);
  EXPECT_EQ(get_array_from_clipboard(back), 28);
  EXPECT_FALSE(back);
  // A length word past the data.
  damaged = array;
  wr32(damaged.data() + 4, uint32_t(array.size() + 64));
  UScrap::SetData(flavour_array, damaged.data(), int32_t(damaged.size()), true);
  EXPECT_EQ(get_array_from_clipboard(back), 28);
  // Damaged array data beside a table of numbers: the table is read instead.
  UScrap::SetData(flavour_array, damaged.data(), int32_t(damaged.size()), true);
  UScrap::SetData(flavour_text, "7\t8", 3, false);
  ASSERT_EQ(get_array_from_clipboard(back), 0);
  ASSERT_TRUE(back);
  {
    const uint32_t n = rd32(back.get() + 4);
    EXPECT_EQ(back[8], 7);  // integers: 7 8
    EXPECT_EQ(rd32(back.get() + n - 8), 7u);
    EXPECT_EQ(rd32(back.get() + n - 4), 8u);
  }

  // Without array data a table of numbers is imported.
  PutText("1,2,3\r4,5,6\r");
  ASSERT_EQ(get_array_from_clipboard(back), 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(rd16(back.get() + 10), 8u);  // a matrix
  EXPECT_EQ(rd32(back.get() + 12), 2u);
  EXPECT_EQ(rd32(back.get() + 16), 3u);
  PutText("no numbers");
  EXPECT_EQ(get_array_from_clipboard(back), 28);
}

}  // namespace
}  // namespace kova
