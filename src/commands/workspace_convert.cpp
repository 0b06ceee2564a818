// Conversion of images saved in another form.
#include "commands/workspace_convert.h"

#include <cstring>

namespace kova::wsfile {

namespace {

constexpr uint32_t io_name_word = 1032;       // ⎕IO's name word
constexpr uint32_t io_name = 0x034C696F;      // as this machine stores it
constexpr uint32_t io_name_swapped = 0x6F694C03;
constexpr uint32_t si_word = 332;             // 0: the state indicator is empty
constexpr uint32_t entry_size = 16;

uint32_t entry_at(uint32_t index) { return wsl::symtab + entry_size * index; }

}  // namespace

status convert_image(std::vector<uint8_t>& b, const ws* clear) {
  if (b.size() < wsl::user_symtab) return status::invalid;
  uint8_t* p = b.data();
  // The 24-bit layout: its first entry holds ⎕LX's counted name and kind.
  if (p[wsl::symtab] == 3 && (p[wsl::symtab + 4] & 0x7f) == 5) {
    const uint16_t old_si = static_cast<uint16_t>((p[si_word] << 8) | p[si_word + 1]);
    return old_si != 0 ? status::old_with_si : status::not_built;
  }
  if (rd32(p + io_name_word) == io_name_swapped) {
    const uint16_t si = static_cast<uint16_t>((p[si_word] << 8) | p[si_word + 1]);
    return si != 0 ? status::swapped_with_si : status::not_built;
  }
  if (rd32(p + io_name_word) != io_name) return status::invalid;
  const bool si_empty = rd16(p + si_word) == 0;
  // An image older than ⎕FC, ⎕PR and ⎕CS gains them: ⎕FC 0, ⎕PR blank, ⎕CS 7.
  if (p[entry_at(7) + 9] == 0) {
    if (!si_empty) return status::old_with_si;
    const uint32_t values[3] = {0, 32, 7};
    for (uint32_t i = 0; i < 3; ++i) {
      uint8_t* e = p + entry_at(7 + i);
      std::memcpy(e, reinterpret_cast<const uint8_t*>(clear) + entry_at(7 + i), entry_size);
      wr32(e + 4, values[i]);
      e[8] = 5;  // system variable
      e[9] = 3;
    }
  } else if (!si_empty) {
    const int16_t version = static_cast<int16_t>(rd16(p));
    if (version <= 699) return status::old_with_si;
  }
  std::memset(p + 646, 0, 12);  // no control-structure record of immediate execution
  return status::ok;
}

}  // namespace kova::wsfile
