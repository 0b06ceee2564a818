// Base64 (the standard alphabet with "=" padding) for mail attachments and
// for the credentials of HTTP basic authorization.
//
// The encoder writes lines of 128 characters when asked for line breaks and
// ends every output with CR LF, with or without them. The decoder skips
// every byte outside the alphabet, stops at the first "=", drops a started
// byte it cannot complete and never reports malformed input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kova {

class CPOP3Connection;
struct mime_part;

// The mail retriever: its Base64 coders here, in the network layer (HTTP
// uses them too); the rest is the mail library's (net/mail/pop3.cpp,
// net/mail/mail_digest.cpp).
class VGetMail {
 public:
  using bytes = std::vector<uint8_t>;
  // `out` is reset first; false, with no output, when `in` is missing or
  // the output cannot be allocated. The input stays the caller's.
  static bool Base64Encode(const bytes* in, std::unique_ptr<bytes>& out, bool line_breaks);
  static bool Base64Decode(const bytes* in, std::unique_ptr<bytes>& out);

  // The POP3 retriever (net/mail/pop3.h): the server's port, 110 unless given.
  explicit VGetMail(int port = 110);
  ~VGetMail();
  VGetMail(const VGetMail&) = delete;
  VGetMail& operator=(const VGetMail&) = delete;

  // The room a whole message may take (the workspace that is to hold it).
  size_t reply_limit = SIZE_MAX;
  void set_give_way(std::function<bool()> f);

  bool IsConnected() const;
  void SetMailHost(const std::string& s) { MailHost = s; }
  void SetUser(const std::string& s) { User = s; }
  void SetPassword(const std::string& s) { Password = s; }
  const std::string& GetMailHost() const { return MailHost; }
  const std::string& GetUser() const { return User; }
  const std::string& GetPassword() const { return Password; }
  void SetAttachPath(const std::string& name);
  const std::string& GetAttachPath() const { return AttachPath; }
  void SetDeleteOnRead(bool on) { DeleteOnRead = on; }
  bool GetDeleteOnRead() const { return DeleteOnRead; }
  void SetTimeOut(int milliseconds);
  int GetTimeOut() const;

  int DoConnect();
  int DoDisconnect();
  int GetCount();
  int GetSize();
  int GetSummary(int n);
  int GetMessage(int n);
  int DeleteMessage(int n);
  void Reset();

  std::string& GetID();
  std::string& GetHeader() { return Header; }
  std::string& GetSubject() { return Subject; }
  std::string& GetFrom() { return From; }
  std::string& GetTo() { return To; }
  std::string& GetCC() { return CC; }
  std::string& GetReplyTo() { return ReplyTo; }
  std::string& GetDate() { return Date; }
  std::string& GetLatestReply();
  const std::string& GetBodyAsText() const { return BodyAsText; }
  const std::string& GetBodyAsHTML() const { return BodyAsHTML; }
  const std::vector<std::string>& GetAttachments() const { return attachments_; }
  int GetLatestErrorNum() const { return latest_error_; }
  int GetCurrentMessage() const { return current_; }
  bool HasAttachment() const;
  void ResetMessageInfo();

  // The digest of a whole message (or part), recursively.
  void DigestMessage(const mime_part& p, int depth = 0);
  // The part's body, decoded when its transfer encoding is base64.
  static std::string DecodeData(const mime_part& p);
  bool SaveNormalAttachment(const mime_part& p);
  bool SaveAppleSingleAttachment(const mime_part& p);
  bool SaveAppleDoubleAttachment(const mime_part& p);
  bool SaveAppleSingleAttachment(const std::string& header, const std::string* data);
  // Whether every attachment of the last digest that was to be saved was.
  bool all_saved() const { return all_saved_; }

 private:
  int succeed() { return latest_error_ = 0; }
  void fail(int rc) { latest_error_ = rc ? rc : -1; }
  void take_header(const std::string& text);
  // Writes a new file in AttachPath named from `name`, with its forks, type
  // and creator; adds its path to the attachment list.
  bool save_file(const std::string& name, const std::string* data, const std::string* resource, uint32_t creator,
                 uint32_t type);

  std::unique_ptr<CPOP3Connection> connection_;
  int port_;
  std::string MailHost, User, Password;
  std::string AttachPath;
  bool DeleteOnRead = false;
  int latest_error_ = 0;
  int current_ = 0;
  std::string LatestReply;
  std::unique_ptr<mime_part> message_;
  std::vector<std::string> attachments_;
  std::string Subject, To, From, CC, ReplyTo, Date, Header, BodyAsText, BodyAsHTML, ID;
  bool all_saved_ = true;
};

}  // namespace kova
