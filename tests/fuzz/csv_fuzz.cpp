// The CSV and TSV reader over any text (the first byte picks the separator):
// it refuses or makes a matrix image whose every item lies inside it, never
// reading past the text's two zero bytes; what it makes is written again.
#include <string>
#include <vector>

#include "files/csv.h"
#include "fuzz_target.h"
#include "import_check.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using import_check::seed;
  return {seed(1, "1,2\r\n3,4\r\n"), seed(1, "1,,3\n \"a\"\"b\" ,x\r\n\"c\r\nd\",2.5e3"),
          seed(2, "1\t2,3\n4"), seed(1, " abc ,1\r\n\r\n-0.5,1E400,0x10,inf"), seed(1, "\"ab\"x,1")};
}

}  // namespace

const FuzzTarget kFuzzTarget{"csv", 1 << 12, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int code = data[0] % 2 == 0 ? kova::conv::tsv : kova::conv::csv;
  const std::vector<char> text = import_check::text_of(data + 1, size - 1);
  kova::array_image image;
  char message[kova::conv::message_size] = {};
  if (kova::csv_to_array(code, text.data(), image, message, import_check::room) == 0) {
    import_check::check_image(image, false);
    import_check::write_back(image);
  }
  if (message[kova::conv::message_size - 1] != 0) FuzzFailure("a message without its end");
  return 0;
}
