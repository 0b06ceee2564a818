/*
 * Keeps the two keymaps in force and converts, writes and recognises keymap files. Each in-force
 * pointer refers either to a table built at compile time or to a block owned here, so an address
 * taken from it must not be kept across load_keymaps. For the editor, keymap bytes are translated
 * to and from one slot per layout word, with fontout on reading and fontin on writing. Writing
 * goes through a temporary file, so that a failure leaves the old file standing.
 */
#include "ide/shell/keymaps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/sequential_files.h"
#include "host/charset.h"
#include "host/host_paths.h"
#include "host/settings.h"

namespace kova {

namespace {

// The built-in table of one kind (0 standard, 1 unified) from keymaps.def.
constexpr std::array<uint8_t, keymap_size> built_in(int kind) {
  // Every row of keymaps.def expands to one call of put that carries both kinds, and kind picks
  // one. Key code 10 fills bytes 60 to 65; a code without a row keeps zeros.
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

// The blocks from load_file are released with free, so they must come from malloc or its
// relatives.
struct free_block {
  void operator()(char* p) const { std::free(p); }
};
using loaded_block = std::unique_ptr<char, free_block>;

// Owns the bytes the in-force pointer may refer to; empty while the built-in table is in force.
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
  // The pointer is cleared before its block is freed, so it never refers to released memory. From
  // then on each early return leaves the built-in table in force.
  if (owned && in_force == reinterpret_cast<const uint8_t*>(owned.get())) in_force = nullptr;
  owned.reset();
  in_force = built_in_table;
  if (path.empty() || !is_file(path.c_str())) return;
  size_t size = 0;
  loaded_block block(load_file(path.c_str(), &size));
  // Readers reach byte 78 * 6 + 5 = 473, so a file of 473 bytes is one short and is refused.
  if (!block || size < keymap_size) return;  // unreadable or short: keep the built-in table
  owned = std::move(block);
  // The address is taken from owned because the move has left block empty.
  in_force = reinterpret_cast<const uint8_t*>(owned.get());
}

}  // namespace

// constinit makes the compiler refuse a table that would need filling at run time, so the bytes
// are there before any start-up code runs.
constinit const std::array<uint8_t, keymap_size> mac_std_key_map = built_in(0);
constinit const std::array<uint8_t, keymap_size> mac_uni_key_map = built_in(1);

const uint8_t* const default_apl_kb_table = mac_std_key_map.data();
const uint8_t* const default_uni_kb_table = mac_uni_key_map.data();

const uint8_t* std_key_map = default_apl_kb_table;
const uint8_t* uni_key_map = default_uni_kb_table;

// Changed keymap settings have no effect until this runs again.
void load_keymaps() {
  const kova_settings& s = settings();
  load_one(s.std_keymap, default_apl_kb_table, std_key_map, loaded_std());
  load_one(s.unified_keymap, default_uni_kb_table, uni_key_map, loaded_uni());
}

}  // namespace kova

// --- Keymap files as the keymap editor reads and writes them ------------------------------

namespace kova {

bool read_keymap_file(const std::string& path, const uint32_t* layout, key_chars* chars) {
  // Clearing comes first, so every failure below leaves empty keys, not those of the file read
  // before.
  for (int i = 0; i < layout_max_words; ++i) chars[i] = key_chars{};
  if (path.empty()) return false;
  size_t size = 0;
  loaded_block block(load_file(path.c_str(), &size));
  if (!block || size < keymap_size) return false;
  const auto* keymap = reinterpret_cast<const uint8_t*>(block.get());
  // A slot has the same index as its layout word, so separators use up slots that stay empty. The
  // word limit also stops a table without an end mark.
  for (int slot = 0; slot < layout_max_words && layout[slot] != layout_table_end; ++slot) {
    const uint32_t word = layout[slot];
    if (layout_is_separator(word)) continue;
    const uint8_t* record = keymap_record(keymap, layout_key_code(word));
    if (record == nullptr) continue;
    chars[slot] = key_chars{fontout(record[keymap_plain]), fontout(record[keymap_shift]),
                            fontout(record[keymap_option]), fontout(record[keymap_option_shift])};
  }
  return true;
}

std::array<uint8_t, keymap_size> keymap_from_keys(const uint32_t* layout, const key_chars* chars) {
  std::array<uint8_t, keymap_size> keymap{};
  for (int code = 0; code < keymap_keys; ++code) {
    // The first slot showing the code wins and the break skips any repeat. A Return key of code 36
    // is the word 0xFFFF0024: not a separator, low half 36, record at byte 216.
    for (int slot = 0; slot < layout_max_words && layout[slot] != layout_table_end; ++slot) {
      const uint32_t word = layout[slot];
      if (layout_is_separator(word) || layout_key_code(word) != code) continue;
      const key_chars& k = chars[slot];
      uint8_t* record = keymap.data() + size_t(code) * keymap_record_size;
      record[keymap_plain] = fontin(k.plain);
      record[keymap_shift] = fontin(k.shift);
      // key_chars has no field for Caps Lock or the spare byte, so they take the Shift and
      // Option+Shift characters.
      record[keymap_caps_lock] = fontin(k.shift);
      record[keymap_option] = fontin(k.option);
      record[keymap_option_shift] = fontin(k.option_shift);
      record[keymap_spare] = fontin(k.option_shift);
      break;
    }
  }
  return keymap;
}

bool write_keymap_file(const std::string& path, const uint32_t* layout, const key_chars* chars) {
  const std::array<uint8_t, keymap_size> keymap = keymap_from_keys(layout, chars);
  return write_keymap_bytes(path, keymap.data(), keymap.size());
}

bool write_keymap_bytes(const std::string& path, const uint8_t* data, size_t size) {
  // A path ending in "/" names a folder and cannot be replaced by a file.
  if (path.empty() || path.back() == '/') return false;
  // The temporary file lies beside the file it replaces, so that renaming it is one step.
  std::string temporary = path + ".XXXXXX";
  // mkstemp replaces the X's in place, so from here on temporary holds the real name that rename
  // and unlink need.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool written = true;
  // One write may take only part: if 200 of 474 bytes go out, the next starts at 200 with 274
  // left. An interrupted write is tried again; a result of 0 counts as failure, which keeps the
  // loop from running forever.
  for (size_t done = 0; written && done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += size_t(n);
  }
  // A new file gets the permissions the user's mask gives, not mkstemp's owner-only ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 the file gets 0666 & ~022 = 0644.
  if (written && ::fchmod(fd, mode_t(0666) & ~mask) != 0) written = false;
  // The bytes are forced to disk before the rename, so that after a crash the name does not stand
  // for contents that were never stored.
  if (written && ::fsync(fd) != 0) written = false;
  // The descriptor is closed even after a failed write, and an error reported only at closing
  // still counts.
  if (::close(fd) != 0) written = false;
  // The rename is tried only when every step before it succeeded; otherwise the temporary file is
  // removed and path is untouched.
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// --- The keymap files delivered with the program ------------------------------------------

const char* const shipped_keymaps[shipped_keymap_count + 1] = {
    "de_DE_std.mkm", "de_DE_uni.mkm", "fr_FR_std.mkm", "fr_FR_uni.mkm",
    "it_IT_std.mkm", "it_IT_uni.mkm", "nl_BE_std.mkm", "nl_BE_uni.mkm", nullptr};

std::string shipped_keymap_path(const char* name) { return get_apl_path(shipped_keymaps_folder, name); }

namespace {

// The path with links, "." and ".." resolved as far as the file system has them.
std::string canonical_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  // When the file system cannot be asked, only the spelling is tidied: "a/./b/../c" becomes "a/c"
  // and links stay unresolved.
  if (error) return std::filesystem::path(path).lexically_normal().string();
  return p.string();
}

}  // namespace

bool is_shipped_keymap(const std::string& path) {
  if (path.empty()) return false;
  const std::string wanted = canonical_path(path);
  for (const char* const* name = shipped_keymaps; *name != nullptr; ++name) {
    const std::string shipped = shipped_keymap_path(*name);
    // Equal spelling settles it without asking the file system; otherwise both sides are compared
    // in resolved form.
    if (shipped == path || canonical_path(shipped) == wanted) return true;
  }
  return false;
}

std::string new_keymap_file_name(bool standard) {
  char name[64];
  // The longest result has 21 characters and its NUL, well within the 64 bytes.
  std::snprintf(name, sizeof name, "kova_keyboard%s.%s", standard ? "_std" : "_uni", "mkm");
  return name;
}

}  // namespace kova
