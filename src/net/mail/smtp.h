// The mail sender: one outgoing message's fields, the files to attach and
// the server settings; it connects to an SMTP server, sends the message
// (HELO, no authentication) and disconnects. Results are small codes; the
// error number of the last operation and the server's last reply stay
// readable afterwards.
#pragma once

#include <string>
#include <vector>

#include "net/connection.h"
#include "net/mail/mime_build.h"

namespace kova::mail {

// The SMTP connection: the connection layer and the server's last reply.
class CSMTPConnection {
 public:
  explicit CSMTPConnection(int port) : port_(port) {}
  ~CSMTPConnection() = default;

  // Connects, reads the greeting (220) and says HELO (250): 0, an error
  // number, or -1 for an unexpected reply.
  int Open(const std::string& host);
  // QUIT (its reply read, whatever it says), then the connection closes: 0
  // or an error number. After a failure the failing reply stays the last
  // response (`keep_reply`).
  int Close(bool keep_reply = false);
  bool IsOpen() const { return link.connected(); }
  // One command line and its reply, which must have one of the codes: 0,
  // an error number, or -1.
  int Command(const std::string& line, int ok1, int ok2 = 0);
  // Reads a whole reply and keeps it as the last response.
  int WaitResponse();
  // The message text: line ends as CR LF, dot-stuffed, an empty line and
  // "." after it; then the server's answer (250). A byte above 127 drops
  // the connection (mailerr::eight_bit).
  int SendText(const std::string& text);

  int GetLastResponseCode() const { return lastCode; }
  const std::string& GetLastResponse() const { return lastText; }

  net::connection link;

 private:
  int port_;
  int lastCode = 0;
  std::string lastText;
};

class VSendMail {
 public:
  static constexpr int default_port = 25;
  static constexpr int default_timeout_seconds = 120;
  static constexpr int max_addresses = 100;

  explicit VSendMail(int port = default_port);
  ~VSendMail();
  VSendMail(const VSendMail&) = delete;
  VSendMail& operator=(const VSendMail&) = delete;

  bool IsConnected() const { return connection.IsOpen(); }

  void SetMailHost(const std::string& s) { MailHost = s; }
  void SetUser(const std::string& s) { User = s; }
  void SetPassword(const std::string& s) { Password = s; }
  void SetSubject(const std::string& s) { Subject = s; }
  void SetFrom(const std::string& s) { From = s; }
  void SetTo(const std::string& s) { To = s; }
  void SetCC(const std::string& s) { CC = s; }
  void SetBCC(const std::string& s) { BCC = s; }
  void SetReplyTo(const std::string& s) { ReplyTo = s; }
  void SetBody(const std::string& s) { Body = s; }
  const std::string& GetMailHost() const { return MailHost; }
  const std::string& GetUser() const { return User; }
  const std::string& GetPassword() const { return Password; }
  const std::string& GetSubject() const { return Subject; }
  const std::string& GetFrom() const { return From; }
  const std::string& GetTo() const { return To; }
  const std::string& GetCC() const { return CC; }
  const std::string& GetBCC() const { return BCC; }
  const std::string& GetReplyTo() const { return ReplyTo; }
  const std::string& GetBody() const { return Body; }

  void SetAttachments(const std::vector<std::string>& files) { attachments = files; }
  const std::vector<std::string>& GetAttachments() const { return attachments; }

  void SetTimeOut(int milliseconds);
  int GetTimeOut() const { return connection.link.timeout_seconds * 1000; }
  void set_give_way(net::give_way_fn f) { connection.link.give_way = std::move(f); }

  void ClearMessage();
  int GetLatestErrorNum() const { return latestError; }
  const std::string& GetLatestReply();
  const std::string& GetDate();

  int DoConnect();     // 0 or 3
  int SendMessage();   // 0, 3 or 5
  int DoDisconnect();  // 0 or 68

  CMailMessage& message() { return message_; }

  static void ConvertListToCommaString(const std::vector<std::string>* list, std::string& out);
  // The address an RCPT names: a comment "(…" and what follows it dropped,
  // else what stands between "<" and ">", and no blanks.
  static std::string clean_address(const std::string& item);

 private:
  // Whether the message may go: a sender, at most 100 addresses, bodies of
  // seven-bit lines of at most 1000 characters.
  bool ready() const;
  int transact(const std::string& text);
  std::string host() const { return MailHost.substr(0, 255); }

  CMailMessage message_;
  CSMTPConnection connection;
  std::string Subject, From, To, CC, BCC, ReplyTo, Date, Body, MailHost, User, Password, LatestReply;
  int latestError = 0;
  std::vector<std::string> attachments;
};

}  // namespace kova::mail
