// Stand-in for the tokeniser: a line beginning with ) goes to the
// system-command hook; every other line is consumed without effect.
#include "core/immediate.h"
#include "core/tokeniser.h"
#include "host/charset_codes.h"

namespace kova {

int lexcal(const uint8_t* text, int32_t length, ws* w) {
  int32_t i = 0;
  while (i < length && text[i] == ch::blank) ++i;
  if (i < length && text[i] == ch::right_paren) return syscmd(text + i, static_cast<uint32_t>(length - i), w);
  return 0;
}

}  // namespace kova
