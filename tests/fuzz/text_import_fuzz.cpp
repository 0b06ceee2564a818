// The text reader over any bytes (the first byte picks the display-font
// encoding, UTF-16 or UTF-8): a character vector of at most a character a
// byte, never read past the text's length and its two zero bytes; what it
// makes is written again.
#include <string>
#include <vector>

#include "files/html_text.h"
#include "fuzz_target.h"
#include "import_check.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using import_check::seed;
  return {seed(0, "ab\r\ncd\ne"), seed(1, std::string("\xff\xfe" "a\0b\0", 6)),
          seed(1, std::string("\xfe\xff\0a\0", 5)), seed(2, "\xc3\xa4\xf0\x9f\x98\x80\x80\xe2\x8d"),
          seed(2, "\xc3(\xe2\x8d\xb4")};
}

}  // namespace

const FuzzTarget kFuzzTarget{"text_import", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr int codes[3] = {kova::conv::text, kova::conv::utf16, kova::conv::utf8};
  const int code = codes[data[0] % 3];
  const std::vector<char> text = import_check::text_of(data + 1, size - 1);
  kova::array_image image;
  char message[kova::conv::message_size] = {};
  if (kova::text_to_array(code, text.data(), size - 1, image, message, import_check::room) == 0) {
    import_check::check_image(image, true);
    if (kova::sub_type(image.get()) != kova::ty::character || kova::sub_count(image.get()) > size - 1)
      FuzzFailure("more characters than bytes");
    import_check::write_back(image);
  }
  if (message[kova::conv::message_size - 1] != 0) FuzzFailure("a message without its end");
  return 0;
}
