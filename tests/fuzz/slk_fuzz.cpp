// The SLK reader over any text: it refuses or makes a matrix image whose
// every item lies inside it, never reading past the text's two zero bytes;
// what it makes is written again.
#include <string>
#include <vector>

#include "files/slk.h"
#include "fuzz_target.h"
#include "import_check.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  auto seed = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  return {seed("ID;P\r\nB;Y2;X2\r\nC;Y1;X1;K1\r\nC;X2;K2\r\nC;Y2;X1;K3\r\nE"),
          seed("B;Y9;X9;D2 3 3 4\nC;Y3;X4;K\"a;;b\x1bNHa\x1bNZZ\"\nF;Y4;X5\nC;K2.5\r\nE"),
          seed("c;y3;x1;k1\rc;x4;k-2E3\r\x1b :"), seed("B;X2\r\nC;Y1;X1;K1"), seed("C;Y1;X1;K\x1b")};
}

}  // namespace

const FuzzTarget kFuzzTarget{"slk", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> text = import_check::text_of(data, size);
  kova::array_image image;
  char message[kova::conv::message_size] = {};
  if (kova::slk_to_array(text.data(), image, message, import_check::room) == 0) {
    import_check::check_image(image, false);
    import_check::write_back(image);
  }
  if (message[kova::conv::message_size - 1] != 0) FuzzFailure("a message without its end");
  return 0;
}
