#include "ide/shell/keymaps.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "commands/sequential_files.h"
#include "host/settings.h"

namespace kova {

namespace {

// The built-in table of one kind (0 standard, 1 unified) from keymaps.def.
constexpr std::array<uint8_t, keymap_size> built_in(int kind) {
  std::array<uint8_t, keymap_size> t{};
  auto put = [&](int code, std::array<uint8_t, 6> s, std::array<uint8_t, 6> u) {
    const auto& r = kind == 0 ? s : u;
    for (int i = 0; i < keymap_record_size; ++i) t[size_t(code) * keymap_record_size + size_t(i)] = r[size_t(i)];
  };
#define KOVA_KEYMAP_KEY(code, s0, s1, s2, s3, s4, s5, u0, u1, u2, u3, u4, u5) \
  put(code, {s0, s1, s2, s3, s4, s5}, {u0, u1, u2, u3, u4, u5});
#include "ide/shell/keymaps.def"
  return t;
}

struct free_block {
  void operator()(char* p) const { std::free(p); }
};
using loaded_block = std::unique_ptr<char, free_block>;

loaded_block& loaded_std() {
  static loaded_block block;
  return block;
}
loaded_block& loaded_uni() {
  static loaded_block block;
  return block;
}

// One keymap: back to the built-in table, then the file the setting names.
void load_one(const std::string& path, const uint8_t* built_in_table, const uint8_t*& in_force,
              loaded_block& owned) {
  if (owned && in_force == reinterpret_cast<const uint8_t*>(owned.get())) in_force = nullptr;
  owned.reset();
  in_force = built_in_table;
  if (path.empty() || !is_file(path.c_str())) return;
  size_t size = 0;
  loaded_block block(load_file(path.c_str(), &size));
  if (!block || size < keymap_size) return;  // unreadable or short: keep the built-in table
  owned = std::move(block);
  in_force = reinterpret_cast<const uint8_t*>(owned.get());
}

}  // namespace

constinit const std::array<uint8_t, keymap_size> mac_std_key_map = built_in(0);
constinit const std::array<uint8_t, keymap_size> mac_uni_key_map = built_in(1);

const uint8_t* const default_apl_kb_table = mac_std_key_map.data();
const uint8_t* const default_uni_kb_table = mac_uni_key_map.data();

const uint8_t* std_key_map = default_apl_kb_table;
const uint8_t* uni_key_map = default_uni_kb_table;

void load_keymaps() {
  const kova_settings& s = settings();
  load_one(s.std_keymap, default_apl_kb_table, std_key_map, loaded_std());
  load_one(s.unified_keymap, default_uni_kb_table, uni_key_map, loaded_uni());
}

}  // namespace kova
