/*
 * Assembles an outgoing mail as one string from a tree of entities, and turns attached files into
 * Base64 parts of that tree. SetMessageContents and AddAppleDoubleAttachment fill the tree;
 * CMailMessage::Build then walks it, each entity with parts choosing a boundary and having its
 * children write their bodies before their headers. That order matters, because a multipart's
 * header quotes the boundary that BuildBody stored in boundary_. Header fields pass through
 * header_line, which drops empty ones and folds long ones. Filling reports file and memory errors
 * as nonzero codes; building returns only text.
 */
#include "net/mail/mime_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "host/host_files.h"
#include "net/base64.h"

namespace kova::mail {
namespace {

constexpr size_t fold_at = 60;
constexpr const char* fold_lead = "\r\n     ";
// Must equal the number of blanks in fold_lead, since header_line counts them as part of the next
// output line.
constexpr size_t fold_blanks = 5;
constexpr size_t address_item_max = 255;
constexpr size_t content_type_max = 512;
constexpr const char* crlf = "\r\n";

constexpr uint32_t apple_double_magic = 0x00051607;
constexpr uint32_t apple_single_magic = 0x00051600;
constexpr uint32_t apple_version = 0x00020000;
constexpr size_t apple_filler = 16;
constexpr uint32_t entry_data_fork_none = 0;  // never written: the data travel apart
constexpr uint32_t entry_resource_fork = 2;
constexpr uint32_t entry_real_name = 3;
constexpr uint32_t entry_finder_info = 9;
// Magic (4), version (4), filler (16) and the entry count (2); the first descriptor starts here.
constexpr size_t apple_head = 26;
// Entry id, offset and length, four bytes each.
constexpr size_t apple_descriptor = 12;
constexpr size_t finder_info_size = 16;

// Indexed by tm_wday (0 is Sunday) and, below, by tm_mon (0 is January); fixed tables keep the
// names English whatever the locale.
constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One generator for the process, seeded on the first call; boundaries and message identifiers draw
// from the same sequence.
std::mt19937_64& random_source() {
  static std::mt19937_64 source{std::random_device{}()};
  return source;
}

// Most significant byte first, whatever the host's byte order: 0x00051607 is appended as 00 05 16
// 07.
void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Reads a whole file; a missing file reads as nothing when `missing_empty`.
int read_whole(const std::string& path, std::string& out, bool missing_empty) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return missing_empty && errno == ENOENT ? 0 : errno;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return e;
  }
  try {
    // The size is taken once: bytes added to the file after fstat are not read.
    out.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return mailerr::out_of_memory;
  }
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    // A signal can interrupt the read before any byte arrives; the same range is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return e;
    }
    // The file became shorter than fstat reported; the resize below cuts `out` to what was really
    // read.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  ::close(fd);
  return 0;
}

// The bytes in Base64 with line breaks.
int encode(const std::string& bytes, std::string& out) {
  const VGetMail::bytes in(bytes.begin(), bytes.end());
  std::unique_ptr<VGetMail::bytes> coded;
  if (!VGetMail::Base64Encode(&in, coded, true)) return mailerr::out_of_memory;
  out.assign(coded->begin(), coded->end());
  return 0;
}

// Formats twice, first only to measure, so a leaf of any length fits. `format` must take exactly
// two strings, the kind and then the leaf.
std::string with_name(const char* format, const char* kind, const std::string& leaf) {
  const int n = std::snprintf(nullptr, 0, format, kind, leaf.c_str());
  // One character more for the NUL that snprintf writes; the last resize removes it again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), format, kind, leaf.c_str());
  s.resize(static_cast<size_t>(n));
  return s;
}

// Whether a line of `text` begins with `delimiter`.
bool holds_line_starting(const std::string& text, const std::string& delimiter) {
  size_t at = 0;
  // `at` may equal the size, after a final line break, and compare accepts that position. CR and
  // LF each end a line, so a CR LF pair merely adds an empty line to test.
  while (at <= text.size()) {
    if (text.compare(at, delimiter.size(), delimiter) == 0) return true;
    const size_t next = text.find_first_of("\r\n", at);
    if (next == std::string::npos) return false;
    at = next + 1;
  }
  return false;
}

}  // namespace

std::string strip_line_breaks(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') s += c;
  return s;
}

// Empty text gives no items, but empty items between or after commas are kept: "a,,b" gives three
// and "a," gives two. Commas inside quotes split as well.
std::vector<std::string> split_address_list(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    items.push_back(text.substr(at, std::min(end - at, address_item_max)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return items;
}

// Blanks kept by split_address_list add to the separator: "a, b" splits into "a" and " b" and
// joins as "a,  b".
std::string join_address_list(const std::vector<std::string>& items) {
  std::string s;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) s += ", ";
    s += items[k];
  }
  return s;
}

// Folding replaces one white space character by the line break and blanks. For example, a
// Content-Type line for multipart/mixed at depth 1 is 75 characters long; the blank at index 30 is
// the last one within reach, so the first line ends after "multipart/mixed;" and the boundary goes
// on the second, which is 5 + 44 = 49 characters long.
std::string header_line(const std::string& name, const std::string& value) {
  size_t end = value.size();
  while (end > 0 && is_space(value[end - 1])) --end;
  if (end == 0) return {};
  const std::string line = name + ": " + value.substr(0, end);
  // Never broken inside the field's name and its ": ".
  const size_t first_break = name.size() + 2;
  std::string out;
  size_t at = 0;     // start of what is left of the line
  size_t lead = 0;   // blanks the current output line begins with
  while (lead + (line.size() - at) > fold_at) {
    // The last white space at or before the 60th character of this output line.
    size_t cut = std::string::npos;
    // The first output line can take 60 characters of text, later ones 55, because the five blanks
    // count.
    const size_t last = at + (fold_at - lead);
    for (size_t k = std::min(last, line.size() - 1); k > at && k > first_break; --k)
      if (is_space(line[k])) {
        cut = k;
        break;
      }
    // A run without white space is never split, so the remainder goes out whole even when it
    // exceeds the limit.
    if (cut == std::string::npos) break;
    out.append(line, at, cut - at);
    out += fold_lead;
    at = cut + 1;
    lead = fold_blanks;
  }
  out.append(line, at, std::string::npos);
  out += crlf;
  return out;
}

std::string format_mail_date(const std::tm& t, long gmt_offset_seconds) {
  char text[64];
  // The sign counts in the width of three, so 3600 gives "+01" and then "00"; -12600 is divided to
  // -3 and prints "-0300".
  std::snprintf(text, sizeof text, "%s, %u %s %u %02u:%02u:%02u %+03li00", weekdays[t.tm_wday % 7],
                static_cast<unsigned>(t.tm_mday), months[t.tm_mon % 12], static_cast<unsigned>(t.tm_year + 1900),
                static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec),
                gmt_offset_seconds / 3600);
  return text;
}

// The remainder keeps the number within six digits, padded with zeros: 42 on 1 Feb 2026 at
// 09:05:03 gives "<20260201090503.000042>".
std::string format_message_id(const std::tm& t, unsigned random) {
  char text[64];
  std::snprintf(text, sizeof text, "<%02u%02u%02u%02u%02u%02u.%6.6u>", static_cast<unsigned>(t.tm_year + 1900),
                static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday),
                static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec),
                random % 1000000u);
  return text;
}

// --- mime_entity ------------------------------------------------------------------------

void mime_entity::InitMembers() { ResetMembers(); }

// Destroys the parts owned here but leaves depth_ alone, since that is the entity's place in its
// parent and not its content.
void mime_entity::ResetMembers() {
  contentType.clear();
  boundary_.clear();
  mime_ = false;
  body.clear();
  body.shrink_to_fit();
  parts_.clear();
}

void mime_entity::SetContentType(const std::string& type) { contentType = type.substr(0, content_type_max); }

// Renumbers the whole subtree, because a container may be filled before it is attached: an
// AppleDouble container starts at depth 1 with parts at 2, and becomes 2 with parts at 3 once
// added to a message.
void mime_entity::set_depth(int depth) {
  depth_ = depth;
  for (auto& p : parts_) p->set_depth(depth + 1);
}

// `part` must not be null. A content type set beforehand is kept, which is how
// "multipart/appledouble" survives.
void mime_entity::AddPart(std::unique_ptr<CMIMEMessage> part) {
  part->set_depth(depth_ + 1);
  parts_.push_back(std::move(part));
  mime_ = true;
  if (contentType.empty()) contentType = "multipart/mixed";
}

void mime_entity::choose_boundary() {
  // Random for each message, and never the start of a line of any body in it.
  for (;;) {
    char text[64];
    // The depth in the text makes the boundaries of an entity and of the parts nested in it differ
    // even if the random numbers were equal.
    std::snprintf(text, sizeof text, "==_Boundary-%d.%016llx_==", depth_,
                  static_cast<unsigned long long>(random_source()()));
    boundary_ = text;
    const std::string delimiter = "--" + boundary_;
    bool clash = false;
    // Checks the bodies at every level below, since a matching line deep inside would end this
    // entity's part too early. A clash draws a new number.
    for_each_body([&](const std::string& b) { clash = clash || holds_line_starting(b, delimiter); });
    if (!clash) return;
  }
}

// For a multipart, boundary_ must already have been chosen by BuildBody. The lower-case copy
// serves the test only; the type is written as it was set, and an empty type gives no line.
void mime_entity::content_type_line(std::string& out) const {
  std::string lower = contentType;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("multipart") != std::string::npos)
    out += header_line("Content-Type", contentType + "; boundary=\"" + boundary_ + "\"");
  else
    out += header_line("Content-Type", contentType);
}

// With parts present the entity's own `body` is not written. Each call on an entity with parts
// chooses a fresh boundary, so the header must be built after the body it belongs to.
void mime_entity::BuildBody(std::string& out) {
  if (parts_.empty()) {
    out += body;
    return;
  }
  choose_boundary();
  for (auto& p : parts_) {
    // This line break belongs to the delimiter and not to the preceding part, so a body need not
    // end with one of its own.
    out += crlf;
    out += "--";
    out += boundary_;
    out += crlf;
    // A part's own parts need their boundary before its header names it.
    std::string part_body;
    p->BuildBody(part_body);
    p->BuildHeader(out);
    out += crlf;
    out += part_body;
  }
  out += crlf;
  out += "--";
  out += boundary_;
  out += "--";
  out += crlf;
}

// --- CMIMEMessage -----------------------------------------------------------------------

void CMIMEMessage::InitMembers() { ResetMembers(); }

void CMIMEMessage::ResetMembers() {
  encoding.clear();
  disposition.clear();
  mime_entity::ResetMembers();
}

void CMIMEMessage::BuildHeader(std::string& out) const {
  content_type_line(out);
  out += header_line("Content-Transfer-Encoding", encoding);
  out += header_line("Content-Disposition", disposition);
}

// --- CMailMessage -----------------------------------------------------------------------

CMailMessage::CMailMessage() { StampNow(std::time(nullptr)); }

void CMailMessage::InitMembers() { ResetMembers(); }

// Afterwards the message has neither Date nor Message-Id until StampNow is called; a fixed GMT
// offset stays in force.
void CMailMessage::ResetMembers() {
  replyTo.clear();
  subject.clear();
  from.clear();
  to.clear();
  cc.clear();
  bcc.clear();
  messageId.clear();
  hasDate = false;
  mime_entity::ResetMembers();
}

// A fixed offset changes only the offset printed in the Date; the hours and minutes remain those
// of the local time zone.
void CMailMessage::StampNow(std::time_t when) {
  localtime_r(&when, &date);
  if (!fixedOffset) gmtOffset = date.tm_gmtoff;
  hasDate = true;
  messageId = format_message_id(date, static_cast<unsigned>(random_source()() % 1000000u));
}

std::string CMailMessage::BuildDate() const { return hasDate ? format_mail_date(date, gmtOffset) : std::string(); }

// `out` needs room for up to 64 bytes, the size of format_mail_date's buffer; without a date it
// receives just the NUL.
void CMailMessage::BuildDate(char* out) const { std::strcpy(out, BuildDate().c_str()); }

// The `bcc` addresses are left out, so the text does not reveal them. The MIME lines depend on
// parts being present: a content type set on a message without parts is not written.
void CMailMessage::BuildHeader(std::string& out) const {
  if (!parts_.empty()) {
    out += header_line("MIME-Version", "1.0");
    content_type_line(out);
  }
  out += header_line("Message-Id", messageId);
  out += header_line("Date", BuildDate());
  out += header_line("To", join_address_list(to));
  out += header_line("CC", join_address_list(cc));
  out += header_line("From", from);
  out += header_line("Subject", subject);
  out += header_line("ReplyTo", replyTo);
}

std::string CMailMessage::Build() {
  std::string text_body;
  // The body comes first because it chooses the boundary that BuildHeader writes.
  BuildBody(text_body);
  std::string out;
  out.reserve(text_body.size() + 1024);
  BuildHeader(out);
  out += crlf;
  out += text_body;
  return out;
}

// --- Attachments ------------------------------------------------------------------------

std::string resource_fork_path(const std::string& path) { return path + ".kvrs"; }

// Integers are big-endian and the entries' contents follow the descriptors without gaps. For the
// leaf "a.txt" and no resource fork, the two descriptors end at 26 + 24 = 50; the name is at 50
// with length 5, the Finder information at 55 with length 16, and the file is 71 bytes long.
std::string apple_header_file(bool apple_double, const std::string& leaf, const uint8_t (&finder_info)[16],
                              const std::string& resource_fork) {
  const uint32_t entries = resource_fork.empty() ? 2 : 3;
  std::string f;
  f.reserve(apple_head + apple_descriptor * entries + leaf.size() + finder_info_size + resource_fork.size());
  put32(f, apple_double ? apple_double_magic : apple_single_magic);
  put32(f, apple_version);
  f.append(apple_filler, '\0');
  f += static_cast<char>(entries >> 8);
  f += static_cast<char>(entries & 0xFF);
  uint32_t offset = static_cast<uint32_t>(apple_head + apple_descriptor * entries);
  // Each call advances `offset` by its length, so the contents must be appended below in the same
  // order as these calls.
  auto descriptor = [&](uint32_t id, size_t length) {
    put32(f, id);
    put32(f, offset);
    put32(f, static_cast<uint32_t>(length));
    offset += static_cast<uint32_t>(length);
  };
  descriptor(entry_real_name, leaf.size());
  descriptor(entry_finder_info, finder_info_size);
  if (!resource_fork.empty()) descriptor(entry_resource_fork, resource_fork.size());
  static_cast<void>(entry_data_fork_none);
  f += leaf;
  f.append(reinterpret_cast<const char*>(finder_info), finder_info_size);
  f += resource_fork;
  return f;
}

int AddAppleDoubleAttachment(mime_entity& message, const char* name) {
  const std::string path = host_process_filename(name, 0);
  if (path.size() > PATH_MAX) return 0;
  if (const int rc = check_file_exists(path.c_str())) return rc;
  try {
    // Finder information: type and creator; flags, location and folder zero.
    uint8_t finder[finder_info_size] = {};
    uint32_t creator = 0, type = 0;
    if (GetFileCreatorAndType(path.c_str(), creator, type)) {
      for (int k = 0; k < 4; ++k) {
        // Type in bytes 0 to 3 and creator in 4 to 7, highest byte first; when the lookup fails,
        // both stay zero.
        finder[k] = static_cast<uint8_t>(type >> (24 - 8 * k));
        finder[4 + k] = static_cast<uint8_t>(creator >> (24 - 8 * k));
      }
    }
    std::string resource, data;
    // A missing resource file counts as an empty fork, while a missing data file is an error.
    if (const int rc = read_whole(resource_fork_path(path), resource, true)) return rc;
    if (const int rc = read_whole(path, data, false)) return rc;
    const size_t slash = path.find_last_of(":/");
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);

    std::unique_ptr<CMIMEMessage> data_part;
    if (!data.empty()) {
      data_part = std::make_unique<CMIMEMessage>();
      data_part->SetContentType(with_name("%s; name=\"%s\"", "application/octet-stream", leaf));
      data_part->SetDisposition(with_name("%s; filename=\"%s\"", "attachment", leaf).c_str());
      data_part->SetEncoding("base64");
      std::string coded;
      if (const int rc = encode(data, coded)) return rc;
      // Releases the raw bytes before the header file is built, so that only the Base64 copy stays
      // in memory.
      data.clear();
      data.shrink_to_fit();
      data_part->SetBody(std::move(coded));
    }
    // A file without data has no data part, and this one choice sets the magic number, the names
    // and the nesting. Only the AppleDouble header part has "%" before its name: "%a.txt" beside
    // "a.txt".
    const bool apple_double = data_part != nullptr;
    auto header_part = std::make_unique<CMIMEMessage>();
    header_part->SetContentType(
        with_name(apple_double ? "%s; name=\"%%%s\"" : "%s; name=\"%s\"", "application/applefile", leaf));
    header_part->SetDisposition(
        with_name(apple_double ? "%s; filename=\"%%%s\"" : "%s; filename=\"%s\"", "attachment", leaf).c_str());
    header_part->SetEncoding("base64");
    std::string coded;
    if (const int rc = encode(apple_header_file(apple_double, leaf, finder, resource), coded)) return rc;
    header_part->SetBody(std::move(coded));
    // Read and encoding errors have returned by now, so they leave `message` without a partial
    // attachment.
    if (apple_double) {
      auto container = std::make_unique<CMIMEMessage>();
      container->SetContentType("multipart/appledouble");
      container->AddPart(std::move(header_part));
      container->AddPart(std::move(data_part));
      message.AddPart(std::move(container));
    } else {
      message.AddPart(std::move(header_part));
    }
  } catch (const std::bad_alloc&) {
    return mailerr::out_of_memory;
  }
  return 0;
}

// Without files the text is the message's own body; with files it becomes the first part, without
// header lines, and empty text adds no part. Parts already in `message` stay, and they would keep
// a newly set body from being written, so a reused message has to be reset first. On an error, the
// files attached before it remain.
int SetMessageContents(mime_entity& message, const std::string& body_text, const std::vector<std::string>& files) {
  if (files.empty()) {
    message.SetBody(body_text);
    return 0;
  }
  if (!body_text.empty()) {
    auto first = std::make_unique<CMIMEMessage>();
    first->SetBody(body_text);
    message.AddPart(std::move(first));
  }
  for (const std::string& f : files)
    if (const int rc = AddAppleDoubleAttachment(message, f.c_str())) return rc;
  return 0;
}

}  // namespace kova::mail
