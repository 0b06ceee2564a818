// Incoming messages: the parts of a received message (header, body and
// sub-parts, split at the delimiter lines of a multipart's boundary), the
// reading of header fields and of their parameters, and the header-token
// match the digest tests content types, encodings and dispositions with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

// One message or part as received.
struct mime_part {
  std::string header;        // the header lines as received, each with its line end
  std::string content_type;  // the Content-Type field's value (empty when there is none)
  std::string body;
  bool has_body = false;
  std::vector<mime_part> parts;
};

// Parts nest at most this deep; a multipart deeper down is kept whole as a
// body of its own.
constexpr int mime_depth_max = 32;

// Splits a message (or part) into its header and body and, for a multipart
// with a boundary, its sub-parts.
mime_part parse_mime(std::string_view text, int depth = 0);

// The value of the header field `name` (compared without regard to case) at
// the start of a header line, continuation lines joined to it each by one
// blank; empty when the field is missing.
std::string header_field(std::string_view header, std::string_view name);

// The addresses of an address list (To, CC), each trimmed, split at the
// commas outside quotes, angle brackets and comments.
std::vector<std::string> address_list(std::string_view value);

// The value begins with `token` (without regard to case), followed by the
// end, a tab, LF, CR, a blank or ";".
bool CheckHeaderString(const char* value, const char* token);
// Past blanks, tabs, CR and LF.
const char* skip_space(const char* p);

// Reads the parameter `name` of a header value into `out` (at most size - 1
// characters and a NUL): false when there is none.
bool ReadParameter(const char* value, const char* name, char* out, int size);

// A file name fit for the host: what follows the last ":" or "/", printable
// characters only, at most 999 of them; a name beginning with "." gets "_"
// before it.
std::string MakeLegalFileName(const char* name);

}  // namespace kova
