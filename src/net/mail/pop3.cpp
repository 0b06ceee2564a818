/*
 * Carries out a POP3 session in two layers. CPOP3Connection sends a command line, reads the status
 * line into `status` and `text` and, for a multi-line reply, fills `data`; VGetMail then parses
 * those fields into counts, sizes and message headers. Errors come up as -1 or an error number,
 * which VGetMail hands to fail() before it returns a result of its own. GetSummary and GetMessage
 * set `current_`, and GetSize and GetID ask the server about that message, so one of the first two
 * has to succeed before them.
 */
#include "net/mail/pop3.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "host/host_files.h"
#include "host/host_paths.h"
#include "host/settings.h"

namespace kova {
namespace {

constexpr int refused = -1;  // a reply that did not begin with "+"
constexpr size_t connection_string_max = 255;
constexpr int first_timeout_seconds = 120;
constexpr int domain_error = 12;
constexpr int file_error = 68;
constexpr int open_failed = 3;

std::string first(const std::string& s) { return s.substr(0, connection_string_max); }

// Whether a CAPA listing names `word` as a line of its own (its first word).
bool lists_capability(const std::string& listing, const std::string& word) {
  size_t k = 0;
  while (k < listing.size()) {
    size_t e = listing.find('\n', k);
    if (e == std::string::npos) e = listing.size();
    std::string line = listing.substr(k, e - k);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::string name = line.substr(0, line.find(' '));
    // Equal lengths are required as well, so "STLSX" can't pass for "STLS" whatever
    // CheckHeaderString makes of the longer string.
    if (name.size() == word.size() && CheckHeaderString(name.c_str(), word.c_str())) return true;
    k = e + 1;
  }
  return false;
}

}  // namespace

// --- The conversation ---------------------------------------------------------------------

int CPOP3Connection::read_status() {
  std::string line;
  // A failed read leaves no stale reply behind: GetLatestReply then gives "0 " and nothing more.
  if (const int rc = link.read_line(line)) {
    status = 0;
    text.clear();
    return rc;
  }
  status = !line.empty() && line[0] == '+' ? 1 : 0;
  // "+OK 3 1200" leaves "3 1200" in `text`; a reply without a blank leaves it empty.
  const size_t blank = line.find(' ');
  text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  return status ? 0 : refused;
}

int CPOP3Connection::command(const std::string& line) {
  if (!link.connected()) return ENOTCONN;
  // Cleared before sending, so after a one-line reply or a refusal `data` doesn't still hold an
  // earlier listing.
  data.clear();
  if (const int rc = link.send(line + "\r\n")) return rc;
  return read_status();
}

int CPOP3Connection::multi_command(const std::string& line, size_t limit) {
  // A refusal has no data lines after it; reading on would wait for lines that don't come.
  if (const int rc = command(line)) return rc;
  return link.read_data_lines(data, limit);
}

int CPOP3Connection::open(const std::string& host, int port, const std::string& user, const std::string& password,
                          const std::string& ca_file) {
  if (const int rc = link.open(host, port)) return rc;
  int rc = read_status();
  // USER and PASS go under TLS whenever the server offers it.
  if (rc == 0 && multi_command("CAPA", 1 << 16) == 0) {
    // Copied now because the STLS command below clears `data`.
    capabilities = data;
    if (lists_capability(capabilities, "STLS")) {
      // A refused STLS ends the login: rc becomes -1 and neither USER nor PASS is sent.
      rc = command("STLS");
      if (rc == 0) rc = link.start_tls(host, ca_file);
    }
  }
  // The result of CAPA isn't kept in rc, so a link lost there shows up here: USER is skipped and
  // the PASS command then returns ENOTCONN.
  if (rc == 0 && link.connected()) rc = command("USER " + user);
  if (rc == 0) rc = command("PASS " + password);
  // Any failure past the connect closes the link, so once this returns an open link means that the
  // login went through.
  if (rc) link.close();
  return rc;
}

int CPOP3Connection::close() {
  if (!link.connected()) return 0;
  // A POP3 server carries out the marked deletions at QUIT; the socket closes afterwards even when
  // this fails.
  const int rc = command("QUIT");
  link.close();
  return rc;
}

// --- The retriever ------------------------------------------------------------------------

VGetMail::VGetMail(int port)
    : connection_(std::make_unique<CPOP3Connection>()), port_(port), message_(std::make_unique<mime_part>()) {
  connection_->link.timeout_seconds = first_timeout_seconds;
  AttachPath = get_home_path(nullptr);
  ResetMessageInfo();
}

VGetMail::~VGetMail() { connection_->close(); }

bool VGetMail::IsConnected() const { return connection_->connected(); }
int VGetMail::GetTimeOut() const { return connection_->link.timeout_seconds * 1000; }
void VGetMail::set_give_way(std::function<bool()> f) { connection_->link.give_way = std::move(f); }

void VGetMail::SetAttachPath(const std::string& name) { AttachPath = host_process_filename(name.c_str(), 0); }

void VGetMail::SetTimeOut(int milliseconds) {
  // Rounds up to whole seconds: 1500 becomes 2, which GetTimeOut reports as 2000. The sum is taken
  // in 64 bits so that it can't overflow near the top of int.
  connection_->link.timeout_seconds = static_cast<int>((static_cast<long long>(milliseconds) + 999) / 1000);
}

void VGetMail::ResetMessageInfo() {
  current_ = 0;
  *message_ = mime_part{};
  message_->has_body = true;
  attachments_.clear();
  for (std::string* s : {&Subject, &To, &From, &CC, &ReplyTo, &Date, &Header, &BodyAsText, &BodyAsHTML, &ID})
    s->clear();
}

int VGetMail::DoConnect() {
  if (IsConnected()) return 0;
  const int rc =
      connection_->open(first(MailHost), port_, first(User), first(Password), settings().mail_ca_file);
  if (rc) {
    fail(rc);
    return open_failed;
  }
  succeed();
  return 0;
}

int VGetMail::DoDisconnect() {
  if (!IsConnected()) return 0;
  if (const int rc = connection_->close()) {
    fail(rc);
    return file_error;
  }
  return succeed();
}

int VGetMail::GetCount() {
  const int rc = connection_->multi_command("LIST", reply_limit);
  // A refusal counts no message, and is no failure.
  if (rc == refused) {
    succeed();
    return 0;
  }
  if (rc) {
    fail(rc);
    return -1;
  }
  succeed();
  int n = 0;
  for (char c : connection_->data) n += c == '\n';
  return n;
}

int VGetMail::GetSize() {
  if (current_ == 0) return -1;
  if (const int rc = connection_->command("LIST " + std::to_string(current_))) {
    fail(rc);
    return -1;
  }
  succeed();
  // "+OK n size"
  const std::string& t = connection_->text;
  const size_t blank = t.find(' ');
  return blank == std::string::npos ? -1 : std::atoi(t.c_str() + blank + 1);
}

void VGetMail::take_header(const std::string& text) {
  *message_ = parse_mime(text);
  Header = message_->header;
  Subject = header_field(Header, "Subject");
  From = header_field(Header, "From");
  for (auto [field, out] : {std::pair{"To", &To}, std::pair{"CC", &CC}}) {
    out->clear();
    for (const std::string& a : address_list(header_field(Header, field))) {
      if (!out->empty()) *out += ", ";
      *out += a;
    }
  }
  ReplyTo = header_field(Header, "ReplyTo");
  Date = header_field(Header, "Date");
}

int VGetMail::GetSummary(int n) {
  if (n < 1) return domain_error;
  // Reset before the request, so a failed fetch leaves no current message rather than the old one.
  ResetMessageInfo();
  if (const int rc = connection_->GetOneHeader(static_cast<unsigned long>(n), reply_limit)) {
    fail(rc);
    return file_error;
  }
  take_header(connection_->data);
  message_->has_body = false;
  message_->body.clear();
  current_ = n;
  succeed();
  return 0;
}

int VGetMail::GetMessage(int n) {
  if (n < 1) return domain_error;
  ResetMessageInfo();
  // Without an open connection the call makes its own and closes it again at the end; the QUIT
  // sent there also makes a DELE take effect.
  const bool own = !IsConnected();
  if (own && DoConnect() != 0) return file_error;
  int rc = connection_->multi_command("RETR " + std::to_string(n), reply_limit);
  if (rc == 0) {
    std::string text = std::move(connection_->data);
    connection_->data.clear();
    take_header(text);
    current_ = n;
    succeed();
    // Assumed until the digest shows otherwise. With DeleteOnRead set, a false value becomes a
    // refusal in place of the DELE, and the call returns 68 although the fields are filled.
    all_saved_ = true;
    try {
      DigestMessage(*message_);
    } catch (const std::bad_alloc&) {
      // Memory ran out while decoding: the digest ends here.
      all_saved_ = false;
      rc = ENOMEM;
    }
    // The message leaves the server only when everything of it was kept.
    if (DeleteOnRead && rc == 0) rc = all_saved_ ? connection_->command("DELE " + std::to_string(n)) : refused;
  }
  if (rc) fail(rc);
  if (own) connection_->close();
  return rc ? file_error : 0;
}

int VGetMail::DeleteMessage(int n) {
  if (n < 1) return domain_error;
  // DELE marks the message; Reset can still take the mark back until the session ends with QUIT.
  if (const int rc = connection_->command("DELE " + std::to_string(n))) {
    fail(rc);
    return file_error;
  }
  return succeed();
}

void VGetMail::Reset() {
  if (const int rc = connection_->command("RSET"))
    fail(rc);
  else
    succeed();
}

std::string& VGetMail::GetID() {
  if (current_ == 0) {
    ID = "-1";
    return ID;
  }
  if (const int rc = connection_->command("UIDL " + std::to_string(current_))) {
    fail(rc);
    ID.clear();
    return ID;
  }
  succeed();
  // "+OK n id"
  const std::string& t = connection_->text;
  const size_t blank = t.find(' ');
  ID = blank == std::string::npos ? std::string() : t.substr(blank + 1);
  return ID;
}

std::string& VGetMail::GetLatestReply() {
  LatestReply = std::to_string(connection_->status) + " " + connection_->text;
  return LatestReply;
}

// Judged by the top-level content type alone; the attachment list isn't consulted.
bool VGetMail::HasAttachment() const { return CheckHeaderString(message_->content_type.c_str(), "multipart/mixed"); }

}  // namespace kova
