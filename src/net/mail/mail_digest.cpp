/*
 * Splits the text of a mail message into a tree of parts, then walks the tree to keep its text and
 * HTML bodies and to write its attachments to files. parse_mime builds the tree first, recursing
 * into multipart bodies; DigestMessage then visits the parts in order and picks a handler by
 * content type and disposition. The attachment handlers decode a part, work out a file name and
 * all end in save_file, which creates the file in the AttachPath folder and records its path.
 * Results gather in the VGetMail object: the two bodies, `attachments_`, and `all_saved_`, which
 * turns false when a leaf attachment cannot be saved.
 */
#include "net/mail/mail_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/host_files.h"
#include "net/base64.h"
#include "net/mail/pop3.h"

namespace kova {
namespace {

// Changes ASCII letters only, so comparing header names does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (lower(a[k]) != lower(b[k])) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the line that starts at k (past its LF), or the text's end.
size_t line_end(std::string_view s, size_t k) {
  const size_t nl = s.find('\n', k);
  return nl == std::string_view::npos ? s.size() : nl + 1;
}

// A line without its CR LF or LF.
std::string_view bare(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Packs four characters with the first in the highest byte: "BINA" gives 0x42494E41. The array of
// 5 is four characters and the closing NUL, so a literal of another length does not compile.
constexpr uint32_t code(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}
constexpr uint32_t type_binary = code("BINA");
constexpr uint32_t creator_unknown = code("????");

// The header file's layout, every number big-endian.
namespace hf {
// The entry count is a 16-bit number at 24 and the table starts at 26; each entry of 12 bytes
// holds an id, an offset and a length of four bytes each. One entry therefore needs 26 + 12 = 38
// bytes.
constexpr uint32_t magic_single = 0x00051600, magic_double = 0x00051607, version = 0x00020000;
constexpr size_t entries_at = 24, first_entry = 26, entry_size = 12, least = 26, least_with_entry = 38;
constexpr uint32_t data_fork = 1, resource_fork = 2, real_name = 3, finder_info = 9;
constexpr size_t finder_info_least = 16;
}  // namespace hf

// Does no range check: the caller must know that four bytes from `at` lie inside the string.
uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}
uint16_t be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

// write may take only part of the bytes or be interrupted by a signal, so the loop goes on from
// where it stopped. A result of 0 counts as failure, since repeating it could loop without end.
bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

// --- Header fields and parameters ---------------------------------------------------------

std::string header_field(std::string_view header, std::string_view name) {
  size_t k = 0;
  while (k < header.size()) {
    const size_t e = line_end(header, k);
    const std::string_view line = bare(header.substr(k, e - k));
    // Moving on before the test lets `continue` reach the next line, and on a match leaves k at
    // the first possible continuation line.
    k = e;
    // The length test comes first because it makes line[name.size()] a valid index. The first
    // matching field wins, and a missing field gives the same empty string as an empty one.
    if (line.size() <= name.size() || line[name.size()] != ':' || !same_text(line.substr(0, name.size()), name))
      continue;
    std::string value(line.substr(name.size() + 1));
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
    // Continuation lines begin with white space: each joins with one blank.
    while (k < header.size() && (header[k] == ' ' || header[k] == '\t')) {
      const size_t f = line_end(header, k);
      std::string_view more = bare(header.substr(k, f - k));
      while (!more.empty() && (more.front() == ' ' || more.front() == '\t')) more.remove_prefix(1);
      value += ' ';
      value += more;
      k = f;
    }
    return value;
  }
  return {};
}

// A comma separates addresses only outside quotes, angle brackets and comments: `"A, B" <a>, c (d,
// e)` gives the two items `"A, B" <a>` and `c (d, e)`. Items are trimmed, and empty ones are
// dropped.
std::vector<std::string> address_list(std::string_view value) {
  std::vector<std::string> out;
  std::string item;
  bool quoted = false;
  int angle = 0, comment = 0;
  auto flush = [&] {
    const size_t a = item.find_first_not_of(" \t\r\n");
    const size_t b = item.find_last_not_of(" \t\r\n");
    if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
    item.clear();
  };
  for (char c : value) {
    if (c == '"' && comment == 0) quoted = !quoted;
    if (!quoted && c == '(') ++comment;
    // A stray closing mark must not take the depth below zero, or later commas would no longer
    // separate.
    if (!quoted && c == ')' && comment > 0) --comment;
    if (!quoted && comment == 0 && c == '<') ++angle;
    if (!quoted && comment == 0 && c == '>' && angle > 0) --angle;
    if (c == ',' && !quoted && angle == 0 && comment == 0) {
      flush();
      continue;
    }
    item += c;
  }
  flush();
  return out;
}

// The token must be followed by the end, white space or a semicolon, so "text/plain" matches
// "text/plain; charset=x" but not "text/plainer". A shorter value fails at its own NUL, before
// anything past it is read.
bool CheckHeaderString(const char* value, const char* token) {
  size_t k = 0;
  for (; token[k]; ++k)
    if (lower(value[k]) != lower(token[k])) return false;
  const char next = value[k];
  return next == 0 || next == '\t' || next == '\n' || next == '\r' || next == ' ' || next == ';';
}

const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// Compares the name at the start of each token and accepts it only if '=' follows, with blanks
// allowed around it; "filename*=x" is therefore passed over when "filename" is sought. `out` is
// untouched when the answer is false, and a value too long for it is cut to size - 1 bytes.
bool ReadParameter(const char* value, const char* name, char* out, int size) {
  const size_t n = std::strlen(name);
  auto separator = [](char c) { return is_space(c) || c == ';'; };
  for (const char* p = value; *p;) {
    // Each token's start: the value's, and each one after a separator.
    bool match = true;
    for (size_t k = 0; k < n && match; ++k) match = p[k] && lower(p[k]) == lower(name[k]);
    if (match) {
      const char* q = skip_space(p + n);
      if (*q == '=') {
        q = skip_space(q + 1);
        const char* start = q;
        const char* end = q;
        // A quoted value runs to the next quote, or to the end of the text if none follows; an
        // unquoted one stops at a blank, a control character or one of the listed marks.
        if (*q == '"') {
          start = q + 1;
          end = std::strchr(start, '"');
          if (!end) end = start + std::strlen(start);
        } else {
          while (static_cast<unsigned char>(*end) > 32 && !std::strchr("()<>@,;:\\\"/[]?=", *end)) ++end;
        }
        size_t len = static_cast<size_t>(end - start);
        if (size < 1) return true;
        if (len > static_cast<size_t>(size - 1)) len = static_cast<size_t>(size - 1);
        std::memcpy(out, start, len);
        out[len] = 0;
        return true;
      }
    }
    while (*p && !separator(*p)) ++p;
    while (*p && separator(*p)) ++p;
  }
  return false;
}

// Keeps what follows the last ':' or '/', so a name cannot lead out of the attachment folder, and
// drops everything but printable ASCII. "../a/.b" becomes "_.b". The result can be empty, for
// which save_file has its own name.
std::string MakeLegalFileName(const char* name) {
  const char* leaf = name;
  for (const char* p = name; *p; ++p)
    if (*p == ':' || *p == '/') leaf = p + 1;
  constexpr size_t most = 999;
  std::string out;
  for (const char* p = leaf; *p && out.size() < most; ++p)
    if (*p >= 32 && *p <= 126) out += *p;
  // A leaf beginning with "." would be hidden (or be "." or "..").
  if (!out.empty() && out[0] == '.') out.insert(0, 1, '_');
  return out;
}

// --- The parts of a message ---------------------------------------------------------------

mime_part parse_mime(std::string_view text, int depth) {
  mime_part p;
  // The header runs to the first empty line.
  size_t k = 0;
  bool split = false;
  while (k < text.size()) {
    const size_t e = line_end(text, k);
    if (bare(text.substr(k, e - k)).empty() && (e > k)) {
      p.header.assign(text.substr(0, k));
      p.body.assign(text.substr(e));
      p.has_body = true;
      split = true;
      break;
    }
    k = e;
  }
  if (!split) p.header.assign(text);
  p.content_type = header_field(p.header, "Content-Type");
  // The depth limit bounds the recursion: a part at the limit stays a leaf with its body
  // undivided.
  if (!p.has_body || depth >= mime_depth_max) return p;
  std::string lowered(p.content_type);
  for (char& c : lowered) c = lower(c);
  char boundary[1000];
  if (lowered.find("multipart") == std::string::npos || !ReadParameter(p.content_type.c_str(), "boundary", boundary, sizeof boundary) ||
      !*boundary)
    return p;
  const std::string delimiter = std::string("--") + boundary;
  const std::string_view body(p.body);
  // Each sub-part runs from the line after one delimiter line to the line end
  // before the next.
  size_t from = std::string_view::npos;
  for (size_t at = 0; at < body.size();) {
    const size_t e = line_end(body, at);
    const std::string_view line = bare(body.substr(at, e - at));
    if (line.substr(0, delimiter.size()) == delimiter) {
      const std::string_view rest = line.substr(delimiter.size());
      const bool last = rest.substr(0, 2) == "--";
      // Only blanks may follow the delimiter, or its closing "--". With the boundary "a", the line
      // "--ab" begins with the delimiter but is ordinary text.
      if (rest.find_first_not_of(" \t", last ? 2 : 0) == std::string_view::npos) {
        if (from != std::string_view::npos) {
          size_t stop = at;
          // The line break before a delimiter belongs to the delimiter and not to the part. The
          // tests against `from` keep an empty part from reaching back into the delimiter line
          // before it.
          if (stop > from && body[stop - 1] == '\n') --stop;
          if (stop > from && body[stop - 1] == '\r') --stop;
          p.parts.push_back(parse_mime(body.substr(from, stop - from), depth + 1));
        }
        if (last) break;
        from = e;
      }
    }
    at = e;
  }
  return p;
}

// --- The digest ---------------------------------------------------------------------------

std::string VGetMail::DecodeData(const mime_part& p) {
  // Only base64 is decoded; a body under another encoding is returned as received.
  if (!p.has_body) return {};
  const std::string encoding = header_field(p.header, "Content-Transfer-Encoding");
  if (!CheckHeaderString(encoding.c_str(), "base64")) return p.body;
  const bytes in(p.body.begin(), p.body.end());
  std::unique_ptr<bytes> out;
  // Bytes whose decoding finds no room stay as received.
  if (!Base64Decode(&in, out) || !out) return p.body;
  return std::string(out->begin(), out->end());
}

void VGetMail::DigestMessage(const mime_part& p, int depth) {
  if (!p.parts.empty()) {
    // If the pair cannot be saved as one file, control falls through to the loop and its parts are
    // digested one by one.
    if (CheckHeaderString(p.content_type.c_str(), "multipart/appledouble") && SaveAppleDoubleAttachment(p)) return;
    for (const mime_part& sub : p.parts) DigestMessage(sub, depth + 1);
    return;
  }
  const std::string disposition = header_field(p.header, "Content-Disposition");
  const char* type = p.content_type.c_str();
  // A part without a content type counts as plain text. Text marked as an attachment goes on to be
  // saved as a file.
  if ((!*type || CheckHeaderString(type, "text/plain")) && !CheckHeaderString(disposition.c_str(), "attachment")) {
    // Each further text part replaces the one before, so the last one visited is kept.
    if (p.has_body) BodyAsText = DecodeData(p);
    return;
  }
  if (CheckHeaderString(type, "text/html")) {
    if (p.has_body) BodyAsHTML = DecodeData(p);
    return;
  }
  if (CheckHeaderString(type, "application/applefile")) {
    if (!SaveAppleSingleAttachment(p)) all_saved_ = false;
    return;
  }
  if (CheckHeaderString(disposition.c_str(), "attachment") || CheckHeaderString(disposition.c_str(), "inline")) {
    if (!SaveNormalAttachment(p)) all_saved_ = false;
  }
}

// `data` may be null, which still creates an empty file, and a non-empty `resource` goes to a
// second file beside it with ".kvrs" added. The path enters `attachments_` only after both are
// written.
bool VGetMail::save_file(const std::string& name, const std::string* data, const std::string* resource, uint32_t creator,
                         uint32_t type) {
  std::string folder = host_process_filename(AttachPath.c_str(), 0);
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string base = folder + (name.empty() ? std::string("Attachment") : name);
  // Taken names get a number: "a.txt", then "a.txt.1", up to "a.txt.9999", after which the save
  // fails.
  constexpr int candidates = 10000;
  for (int k = 0; k < candidates; ++k) {
    const std::string path = k == 0 ? base : base + "." + std::to_string(k);
    if (path.size() >= PATH_MAX) return false;
    // O_EXCL makes the test for an existing name and the creation one step, so no other file is
    // overwritten even if one appears in between.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a name already taken moves on: any other answer refuses them all.
      if (errno == EEXIST) continue;
      return false;
    }
    bool ok = !data || write_all(fd, *data);
    // close stands first so that it runs even after a failed write, and its own result counts
    // because some write errors are reported only then.
    ok = ::close(fd) == 0 && ok;
    if (ok && resource && !resource->empty()) {
      const int rfd = ::open((path + ".kvrs").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
      ok = rfd >= 0 && write_all(rfd, *resource);
      if (rfd >= 0) ok = ::close(rfd) == 0 && ok;
      if (!ok) ::unlink((path + ".kvrs").c_str());
    }
    if (!ok) {
      ::unlink(path.c_str());
      return false;
    }
    // Type and creator are kept where the file system allows.
    SetFileCreatorAndType(path.c_str(), creator, type);
    attachments_.push_back(path);
    return true;
  }
  return false;
}

bool VGetMail::SaveNormalAttachment(const mime_part& p) {
  if (!p.parts.empty() || !p.has_body) return false;
  const std::string data = DecodeData(p);
  const std::string disposition = header_field(p.header, "Content-Disposition");
  char name[1000];
  if (disposition.empty() || !ReadParameter(disposition.c_str(), "filename", name, sizeof name))
    std::strcpy(name, "Attachment");
  return save_file(MakeLegalFileName(name), &data, nullptr, creator_unknown, type_binary);
}

bool VGetMail::SaveAppleSingleAttachment(const mime_part& p) {
  if (!p.has_body) return false;
  return SaveAppleSingleAttachment(DecodeData(p), nullptr);
}

// Takes exactly two parts, in either order. If neither is marked as the header, the second is
// tried as one and must pass the checks on its first bytes.
bool VGetMail::SaveAppleDoubleAttachment(const mime_part& p) {
  if (p.parts.size() != 2) return false;
  const bool first_is_header = CheckHeaderString(p.parts[0].content_type.c_str(), "application/applefile");
  const mime_part& header = p.parts[first_is_header ? 0 : 1];
  const mime_part& data = p.parts[first_is_header ? 1 : 0];
  if (!header.has_body) return false;
  const std::string bytes = DecodeData(data);
  return SaveAppleSingleAttachment(DecodeData(header), &bytes);
}

// A non-null `data` is the fork that came as a part of its own, and it takes precedence over a
// data fork inside the header.
bool VGetMail::SaveAppleSingleAttachment(const std::string& header, const std::string* data) {
  const uint64_t length = header.size();
  if (length < hf::least) return false;
  const uint32_t magic = be32(header, 0);
  if ((magic != hf::magic_single && magic != hf::magic_double) || be32(header, 4) != hf::version) return false;
  const uint16_t entries = be16(header, hf::entries_at);
  if (entries == 0 || length < hf::least_with_entry) return false;
  // A first entry that reaches past the end refuses the whole header, while a later one only ends
  // the loop below and keeps what was found so far.
  if (uint64_t{be32(header, hf::first_entry + 4)} + be32(header, hf::first_entry + 8) > length) return false;
  struct span {
    uint64_t at = 0, size = 0;
    bool found = false;
  } resource, data_fork, name, finder;
  for (uint32_t e = 0; e < entries; ++e) {
    const uint64_t d = hf::first_entry + uint64_t{e} * hf::entry_size;
    if (d + hf::entry_size > length) break;
    const uint32_t id = be32(header, d);
    const uint64_t at = be32(header, d + 4), size = be32(header, d + 8);
    // 64-bit sums: an offset near 2^32 cannot wrap into the file.
    if (at + size > length) break;
    const span s{at, size, true};
    // The first resource or data fork counts, but the last name and the last Finder information.
    if (id == hf::resource_fork && !resource.found) resource = s;
    if (id == hf::data_fork && !data && !data_fork.found) data_fork = s;
    if (id == hf::real_name) name = s;
    if (id == hf::finder_info) finder = s;
  }
  if (!name.found) return false;
  uint32_t type = 0, creator = 0;
  if (finder.found) {
    // Finder information too short for its type and creator is refused.
    if (finder.size < hf::finder_info_least) return false;
    // The size test above and the range test in the loop together keep both reads inside the
    // header.
    type = be32(header, finder.at);
    creator = be32(header, finder.at + 4);
  }
  if (type == 0) type = type_binary;
  if (creator == 0) creator = creator_unknown;
  // c_str() makes the name end at its first NUL, if it holds one.
  const std::string leaf = MakeLegalFileName(header.substr(name.at, name.size).c_str());
  std::string own_data;
  if (data_fork.found) own_data = header.substr(data_fork.at, data_fork.size);
  std::string fork;
  if (resource.found) fork = header.substr(resource.at, resource.size);
  // With no data from either source the pointer is null, and save_file creates an empty file to go
  // with the resource fork or the name alone.
  const std::string* bytes = data ? data : data_fork.found ? &own_data : nullptr;
  return save_file(leaf, bytes, resource.found ? &fork : nullptr, creator, type);
}

}  // namespace kova
