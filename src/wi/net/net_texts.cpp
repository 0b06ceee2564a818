// Texts between the network objects and APL.
#include <vector>

#include "host/charset.h"
#include "marshal/marshal.h"
#include "wi/net/qwi_net.h"

namespace kova {

namespace {
constexpr uint8_t cr = 13, lf = 10;
}

// Each CR LF becomes one CR and other bytes go through fontin: "A", CR, LF, "B" shrinks from 4
// bytes to 3. The write position never passes the read position, so one buffer is enough.
size_t host_text_in_place(uint8_t* p, size_t n) {
  uint8_t* d = p;
  for (size_t k = 0; k < n; ++k) {
    if (p[k] == cr && k + 1 < n && p[k + 1] == lf) {
      *d++ = cr;
      ++k;
    } else {
      *d++ = fontin(p[k]);
    }
  }
  return static_cast<size_t>(d - p);
}

std::vector<uint8_t> host_text_image(const std::string& s) {
  std::string internal = s;
  internal.resize(host_text_in_place(reinterpret_cast<uint8_t*>(internal.data()), internal.size()));
  return qwi::text_image(internal);
}

// The buffer has room for the closing null.
int read_display_text(const uint8_t* value, std::string& out, uint32_t maximum) {
  std::vector<char> buffer(maximum + 1);
  if (const int rc = get_translated_text(value, buffer.data(), maximum)) return rc;
  out = buffer.data();
  return 0;
}

}  // namespace kova
