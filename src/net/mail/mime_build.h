// Outgoing mail: the message and its MIME parts as they go on the wire.
//
// A message is a header, an empty line and a body. Without parts the body
// is the text as given; with parts it is each part after a delimiter line
// and its own header lines, closed by the final delimiter. Attached files
// travel as AppleDouble (a header file part beside a data part, both in a
// "multipart/appledouble" container) or, for a file without data, as one
// AppleSingle part, so that the receiver can rebuild the file with its type,
// creator and resource fork.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace kova::mail {

// Error numbers of the mail layer beyond the system's and the connection's.
namespace mailerr {
constexpr int out_of_memory = 10101;  // a fork, header file or encoding that cannot be held
constexpr int eight_bit = 10102;      // a byte above 127 met while the text is sent
}  // namespace mailerr

// The text with every CR and LF taken out (header values, addresses).
std::string strip_line_breaks(const std::string& text);

// An address list: the text split at every comma, items of at most 255
// characters, blanks kept.
std::vector<std::string> split_address_list(const std::string& text);
// The items joined by ", ".
std::string join_address_list(const std::vector<std::string>& items);

// One header line: name, ": ", the value without trailing white space, CR LF;
// lines over 60 characters folded at white space with CR LF and five
// blanks. An empty value gives no line (the empty text).
std::string header_line(const std::string& name, const std::string& value);

// The Date text: "Sun, 1 Feb 2026 09:05:03 +0100", the offset in whole
// hours (truncated toward zero) and two zeros.
std::string format_mail_date(const std::tm& local, long gmt_offset_seconds);
// The Message-Id text, "<yyyymmddhhmmss.nnnnnn>".
std::string format_message_id(const std::tm& local, unsigned random);

// What messages and parts share: a content type, nested parts separated by
// a boundary, a body.
class mime_entity {
 public:
  virtual ~mime_entity() = default;
  virtual void InitMembers();
  virtual void ResetMembers();
  // Appends the entity's header lines to `out`.
  virtual void BuildHeader(std::string& out) const = 0;

  void SetContentType(const std::string& type);
  const std::string& GetContentType() const { return contentType; }
  // Appends a part (owned from now on): the MIME flag is set and, when no
  // content type is set yet, "multipart/mixed".
  void AddPart(std::unique_ptr<class CMIMEMessage> part);
  const std::vector<std::unique_ptr<CMIMEMessage>>& parts() const { return parts_; }
  void SetBody(std::string bytes) { body = std::move(bytes); }
  const std::string& GetBody() const { return body; }
  int depth() const { return depth_; }
  bool mime() const { return mime_; }
  const std::string& boundary() const { return boundary_; }

  // Appends the body as it goes on the wire: the body text, or the parts
  // with their delimiters. Picks this entity's boundaries first.
  void BuildBody(std::string& out);
  // Every byte of the bodies, this one's and its parts': calls `each` with
  // each body text.
  template <class F>
  void for_each_body(F&& each) const;

 protected:
  // The Content-Type line, with the boundary for a multipart type.
  void content_type_line(std::string& out) const;

  std::string contentType;
  std::string body;
  std::vector<std::unique_ptr<CMIMEMessage>> parts_;
  int depth_ = 1;
  bool mime_ = false;
  std::string boundary_;

 private:
  void set_depth(int depth);
  void choose_boundary();
};

// One part: a content type, a transfer encoding and a disposition.
class CMIMEMessage : public mime_entity {
 public:
  void InitMembers() override;
  void ResetMembers() override;
  void BuildHeader(std::string& out) const override;
  void SetDisposition(const char* text) { disposition = text ? text : ""; }
  const char* GetDisposition() const { return disposition.c_str(); }
  void SetEncoding(const char* text) { encoding = text ? text : ""; }
  const char* GetEncoding() const { return encoding.c_str(); }

 private:
  std::string disposition;
  std::string encoding;
};

// The message: its addresses, subject, date and identifier besides.
class CMailMessage : public mime_entity {
 public:
  // The date and identifier are those of the moment of construction.
  CMailMessage();
  void InitMembers() override;
  void ResetMembers() override;
  void BuildHeader(std::string& out) const override;
  void SetReplyTo(const char* text) { replyTo = text ? text : ""; }
  const char* GetReplyTo() const { return replyTo.c_str(); }
  // The Date text, empty when the message holds no date.
  void BuildDate(char* out) const;
  std::string BuildDate() const;
  // Gives the message the date and an identifier of `when` (a sending).
  void StampNow(std::time_t when);
  // A fixed offset from GMT for the date, in seconds (tests); else the
  // local time's.
  void set_gmt_offset(long seconds) {
    fixedOffset = true;
    gmtOffset = seconds;
  }

  std::string subject, from;
  std::vector<std::string> to, cc, bcc;

  // The whole message: header, empty line, body.
  std::string Build();

 private:
  std::string replyTo;
  bool hasDate = false;
  std::tm date{};
  long gmtOffset = 0;
  bool fixedOffset = false;
  std::string messageId;
};

template <class F>
void mime_entity::for_each_body(F&& each) const {
  each(body);
  for (const auto& p : parts_) p->for_each_body(each);
}

// The header file of an attachment: AppleDouble (with data elsewhere) or
// AppleSingle, its entries the name, the 16 bytes of Finder information and,
// when not empty, the resource fork.
std::string apple_header_file(bool apple_double, const std::string& leaf, const uint8_t (&finder_info)[16],
                              const std::string& resource_fork);

// The resource fork of a file on this host: the resource file beside it.
std::string resource_fork_path(const std::string& path);

// Appends the parts of one attached file, named as the APL program names it,
// to `message`: 0, or the file system's error number (the file missing or
// unreadable), or mailerr::out_of_memory. A path beyond the host's length
// limit is passed over silently.
int AddAppleDoubleAttachment(mime_entity& message, const char* name);

// Fills the body and parts of a message from a body text and the attached
// files: 0 or the first attachment's error.
int SetMessageContents(mime_entity& message, const std::string& body_text, const std::vector<std::string>& files);

}  // namespace kova::mail
