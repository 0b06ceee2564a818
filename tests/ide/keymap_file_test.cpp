// Keymap files as the keymap editor reads and writes them, the delivered keymaps, and
// the geometry of the keyboard the keyboard windows draw.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/host_paths.h"
#include "ide/shell/keymaps.h"
#include "ide/tools/keyboard_layout.h"

namespace fs = std::filesystem;
using namespace kova;

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::vector<uint8_t> Record(const std::vector<uint8_t>& file, int code) {
  return {file.begin() + code * keymap_record_size, file.begin() + (code + 1) * keymap_record_size};
}

// The slot of the first key word of a code in the drawn keyboard.
int SlotOf(int code) {
  for (int slot = 0; slot < keyboard_UK_words; ++slot)
    if (!layout_is_separator(keyboard_UK[size_t(slot)]) && layout_key_code(keyboard_UK[size_t(slot)]) == code)
      return slot;
  return -1;
}

class KeymapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kova_keymaps_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    mFolder = name;
  }
  void TearDown() override { fs::remove_all(mFolder); }
  std::string Path(const char* name) const { return mFolder + "/" + name; }

  std::string mFolder;
  std::array<key_chars, layout_max_words> mKeys{};
};

}  // namespace

TEST_F(KeymapFileTest, TheBuiltInTablesStartAsTheyShould) {
  const std::vector<uint8_t> std_table(mac_std_key_map.begin(), mac_std_key_map.end());
  const std::vector<uint8_t> uni_table(mac_uni_key_map.begin(), mac_uni_key_map.end());
  EXPECT_EQ(Record(std_table, 0), (std::vector<uint8_t>{0x61, 0x41, 0x41, 0xE1, 0x00, 0x81}));
  EXPECT_EQ(Record(uni_table, 0), (std::vector<uint8_t>{0xE1, 0x61, 0x61, 0x41, 0x00, 0x81}));
  EXPECT_EQ(Record(std_table, 10), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(Record(uni_table, 10), std::vector<uint8_t>(6, 0));
}

// Read then written, each built-in table comes back in the editor's form: Caps Lock a
// copy of Shift, the sixth byte of Option+Shift, the keys not drawn all zero, and the
// four bytes of the keys drawn as they were.
TEST_F(KeymapFileTest, ReadThenWrittenGivesTheEditorsRecords) {
  for (const auto* table : {&mac_std_key_map, &mac_uni_key_map}) {
    SCOPED_TRACE(table == &mac_std_key_map ? "standard" : "unified");
    Put(Path("in.mkm"), table->data(), table->size());
    ASSERT_TRUE(read_keymap_file(Path("in.mkm"), keyboard_UK.data(), mKeys.data()));
    ASSERT_TRUE(write_keymap_file(Path("out.mkm"), keyboard_UK.data(), mKeys.data()));
    const std::vector<uint8_t> out = Bytes(Path("out.mkm"));
    ASSERT_EQ(out.size(), keymap_size);
    for (int code = 0; code < keymap_keys; ++code) {
      SCOPED_TRACE(code);
      const std::vector<uint8_t> r = Record(out, code);
      EXPECT_EQ(r[keymap_caps_lock], r[keymap_shift]);
      EXPECT_EQ(r[keymap_spare], r[keymap_option_shift]);
      const bool drawn = SlotOf(code) >= 0;
      EXPECT_EQ(drawn, !(code >= 52 && code <= 54) && !(code >= 60));
      if (!drawn) {
        EXPECT_EQ(r, std::vector<uint8_t>(6, 0));
        continue;
      }
      const uint8_t* in = keymap_record(table->data(), code);
      for (int column : {keymap_plain, keymap_shift, keymap_option, keymap_option_shift})
        if (fontin(fontout(in[column])) == in[column]) {
          EXPECT_EQ(r[size_t(column)], in[column]) << column;
        }
    }
  }
}

TEST_F(KeymapFileTest, ALongerFileIsReadAShorterOrMissingOneIsNot) {
  std::vector<uint8_t> longer(mac_std_key_map.begin(), mac_std_key_map.end());
  longer.resize(keymap_size + 26, 0x7A);
  Put(Path("long.mkm"), longer.data(), longer.size());
  ASSERT_TRUE(read_keymap_file(Path("long.mkm"), keyboard_UK.data(), mKeys.data()));
  const key_chars a = mKeys[size_t(SlotOf(0))];
  EXPECT_EQ(a, (key_chars{fontout(0x61), fontout(0x41), fontout(0xE1), fontout(0x00)}));

  Put(Path("short.mkm"), mac_std_key_map.data(), keymap_size - 1);
  EXPECT_FALSE(read_keymap_file(Path("short.mkm"), keyboard_UK.data(), mKeys.data()));
  EXPECT_EQ(mKeys[size_t(SlotOf(0))], key_chars{});  // an empty keyboard
  EXPECT_FALSE(read_keymap_file(Path("none.mkm"), keyboard_UK.data(), mKeys.data()));
  EXPECT_FALSE(read_keymap_file("", keyboard_UK.data(), mKeys.data()));
}

// A write that fails part way (here the file size limit) leaves the file it would have
// replaced whole, and no temporary file beside it.
TEST_F(KeymapFileTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string path = Path("mine.mkm");
  Put(path, mac_uni_key_map.data(), mac_uni_key_map.size());
  ASSERT_TRUE(read_keymap_file(path, keyboard_UK.data(), mKeys.data()));
  mKeys[size_t(SlotOf(0))].plain = fontout(0x41);

  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_keymap_file(path, keyboard_UK.data(), mKeys.data());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  EXPECT_EQ(Bytes(path), std::vector<uint8_t>(mac_uni_key_map.begin(), mac_uni_key_map.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(mFolder), fs::directory_iterator()), 1);

  // Into a folder that is not there: nothing is made.
  EXPECT_FALSE(write_keymap_bytes(Path("nowhere/mine.mkm"), mac_uni_key_map.data(), keymap_size));
  EXPECT_FALSE(fs::exists(Path("nowhere")));
  // Done properly, the new keymap replaces the old.
  ASSERT_TRUE(write_keymap_file(path, keyboard_UK.data(), mKeys.data()));
  EXPECT_EQ(Bytes(path)[0], 0x41);
  EXPECT_EQ(std::distance(fs::directory_iterator(mFolder), fs::directory_iterator()), 1);
}

// The delivered keymaps lie beside the program and read as keymaps; any spelling of
// their names that reaches the same file counts as delivered.
TEST_F(KeymapFileTest, ADeliveredKeymapIsKnownByWhereItIs) {
  int count = 0;
  for (const char* const* name = shipped_keymaps; *name; ++name, ++count) {
    SCOPED_TRACE(*name);
    const std::string path = shipped_keymap_path(*name);
    EXPECT_EQ(path, get_apl_path("keymaps", *name));
    EXPECT_EQ(Bytes(path).size(), keymap_size);
    EXPECT_TRUE(read_keymap_file(path, keyboard_UK.data(), mKeys.data()));
    EXPECT_TRUE(is_shipped_keymap(path));
  }
  EXPECT_EQ(count, shipped_keymap_count);
  // The German keyboard has Z where the US one has Y.
  ASSERT_TRUE(read_keymap_file(shipped_keymap_path("de_DE_std.mkm"), keyboard_UK.data(), mKeys.data()));
  EXPECT_EQ(mKeys[size_t(SlotOf(16))].plain, fontout(0x7A));  // internal Z

  const std::string folder = get_apl_path("keymaps", nullptr);
  const std::string roundabout = folder + "../keymaps/./fr_FR_uni.mkm";
  fs::create_directory_symlink(folder, Path("link"));
  for (const std::string& other : {roundabout, Path("link/fr_FR_uni.mkm")}) EXPECT_TRUE(is_shipped_keymap(other)) << other;

  fs::copy_file(shipped_keymap_path("fr_FR_uni.mkm"), Path("fr_FR_uni.mkm"));
  EXPECT_FALSE(is_shipped_keymap(Path("fr_FR_uni.mkm")));  // a copy is the user's own
  EXPECT_FALSE(is_shipped_keymap(""));
  EXPECT_EQ(new_keymap_file_name(true), "kova_keyboard_std.mkm");
  EXPECT_EQ(new_keymap_file_name(false), "kova_keyboard_uni.mkm");
}

TEST_F(KeymapFileTest, TheKeyboardIsMeasuredFromTheLetterM) {
  const key_metrics m = key_metrics_for(7, 11);
  EXPECT_EQ(m.w, 8);
  EXPECT_EQ(m.h, 13);
  EXPECT_EQ(m.unit_width, 28);
  EXPECT_EQ(m.key_height, 32);
  EXPECT_EQ(m.plain.y, 17);
  EXPECT_EQ(m.option_shift.x, 16);

  std::array<key_rect, layout_max_words> rects{};
  const picture_extent picture = layout_key_rects(keyboard_UK.data(), m, rects.data());
  EXPECT_EQ(rects[0], (key_rect{11, 11, 38, 42}));
  const key_rect ret = rects[size_t(SlotOf(36))];
  EXPECT_EQ(ret.right - ret.left + 1, 47);
  EXPECT_EQ(keyboard_UK.back(), layout_table_end);
  EXPECT_EQ(picture.height, 11 + 5 * (32 + 3) + 8);

  const uint32_t empty[] = {layout_table_end};
  EXPECT_EQ(layout_key_rects(empty, m, rects.data()), (picture_extent{8, 19}));
}

// Hits are inclusive like the drawing: the last column and row of a key find it.
TEST_F(KeymapFileTest, APointOnAKeysLastColumnOrRowFindsIt) {
  const key_metrics m = key_metrics_for(7, 11);
  std::array<key_rect, layout_max_words> rects{};
  layout_key_rects(keyboard_UK.data(), m, rects.data());
  const uint32_t* table = keyboard_UK.data();
  struct hit {
    int x, y, slot;
  };
  const int second = 1, tab = SlotOf(48), q = SlotOf(12);
  for (const hit& h : {hit{11, 11, 0}, hit{38, 42, 0}, hit{38, 11, 0}, hit{11, 42, 0}, hit{39, 20, -1},
                       hit{42, 20, second}, hit{11, 43, -1}, hit{11, 46, tab}}) {
    EXPECT_EQ(layout_key_at(table, rects.data(), h.x, h.y), h.slot) << h.x << "," << h.y;
  }
  // Wide keys take no symbols.
  const key_rect& tabRect = rects[size_t(tab)];
  EXPECT_EQ(layout_editable_key_at(table, rects.data(), tabRect.right, tabRect.bottom), -1);
  const key_rect& qRect = rects[size_t(q)];
  EXPECT_EQ(layout_editable_key_at(table, rects.data(), qRect.right, qRect.bottom), q);

  // Quadrants split at the half width and height: Shift, Option+Shift, plain, Option.
  EXPECT_EQ(key_quadrant_at(qRect, m, qRect.left + 14, qRect.top + 16), quadrant_shift);
  EXPECT_EQ(key_quadrant_at(qRect, m, qRect.left + 15, qRect.top), quadrant_option_shift);
  EXPECT_EQ(key_quadrant_at(qRect, m, qRect.left, qRect.top + 17), quadrant_plain);
  EXPECT_EQ(key_quadrant_at(qRect, m, qRect.right, qRect.bottom), quadrant_option);
  EXPECT_EQ(key_quadrant_rect(qRect, m, quadrant_option),
            (key_rect{qRect.left + 14, qRect.top + 16, qRect.right, qRect.bottom}));
  EXPECT_EQ(key_quadrant_rect(qRect, m, quadrant_shift),
            (key_rect{qRect.left, qRect.top, qRect.left + 14, qRect.top + 16}));
  key_chars k{1, 2, 3, 4};
  EXPECT_EQ(key_quadrant_char(k, quadrant_shift), 2);
  EXPECT_EQ(key_quadrant_char(k, quadrant_option_shift), 4);
  EXPECT_EQ(key_quadrant_char(k, quadrant_plain), 1);
  EXPECT_EQ(key_quadrant_char(k, quadrant_option), 3);
}
