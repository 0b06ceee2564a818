// Base64 (the standard alphabet with "=" padding) for mail attachments and
// for the credentials of HTTP basic authorization.
//
// The encoder writes lines of 128 characters when asked for line breaks and
// ends every output with CR LF, with or without them. The decoder skips
// every byte outside the alphabet, stops at the first "=", drops a started
// byte it cannot complete and never reports malformed input.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kova {

// The mail retriever's coders (the mail objects build the rest of the class).
class VGetMail {
 public:
  using bytes = std::vector<uint8_t>;
  // `out` is reset first; false, with no output, when `in` is missing or
  // the output cannot be allocated. The input stays the caller's.
  static bool Base64Encode(const bytes* in, std::unique_ptr<bytes>& out, bool line_breaks);
  static bool Base64Decode(const bytes* in, std::unique_ptr<bytes>& out);
};

}  // namespace kova
