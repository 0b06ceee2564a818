/*
 * Sends one mail message over SMTP. SendMessage copies the caller's fields into message_, has the
 * contents checked and built into one text, and then transact goes through RSET, MAIL FROM, RCPT
 * TO and DATA before SendText streams the text. CSMTPConnection keeps the last reply's code and
 * text, which the next reply overwrites, and commands are judged by that code. A connection opened
 * with DoConnect is reused and left open; otherwise SendMessage opens one and closes it itself.
 */
#include "net/mail/smtp.h"

#include <new>

namespace kova::mail {
namespace {

constexpr int no_number = -1;  // a failure that carries no error number
constexpr int result_ok = 0, result_failed = 3, result_not_ready = 5, result_close_failed = 68;
constexpr int greeting = 220, done = 250, will_forward = 251, start_data = 354;
constexpr size_t line_max = 1000;
constexpr size_t send_chunk = 1 << 18;

}  // namespace

// --- CSMTPConnection ---------------------------------------------------------------------

int CSMTPConnection::WaitResponse() {
  std::string text;
  int code = 0;
  const int rc = link.read_reply(text, code);
  // With nothing received the previous reply stays; a partial reply is kept along with the error.
  if (rc != 0 && text.empty()) return rc;
  lastCode = code;
  // The text after the code and one blank, without the final line end.
  lastText = text.size() > 4 ? text.substr(4) : std::string();
  // "250 OK\r\n" has become "OK\r\n" at this point and ends as "OK".
  if (lastText.size() >= 2 && lastText.compare(lastText.size() - 2, 2, "\r\n") == 0)
    lastText.resize(lastText.size() - 2);
  return rc;
}

int CSMTPConnection::Command(const std::string& line, int ok1, int ok2) {
  if (const int rc = link.send(line + "\r\n")) return rc;
  if (const int rc = WaitResponse()) return rc;
  // ok2 is 0 when there is no second code, and mustn't then match a lastCode of 0.
  return lastCode == ok1 || (ok2 && lastCode == ok2) ? 0 : no_number;
}

int CSMTPConnection::Open(const std::string& host) {
  if (link.connected()) return 0;
  int rc = link.open(host, port_);
  if (rc == 0) rc = WaitResponse();
  if (rc == 0 && lastCode != greeting) rc = no_number;
  if (rc == 0) rc = Command("HELO " + link.local_address(), done);
  // Closing after any failed step keeps the rule that an open link has passed the greeting and
  // HELO.
  if (rc != 0) link.close();
  return rc;
}

int CSMTPConnection::Close(bool keep_reply) {
  if (!link.connected()) return 0;
  // Saved first, since reading the reply to QUIT overwrites both; with keep_reply a 550 stays
  // visible instead of the server's farewell.
  const int code = lastCode;
  const std::string text = lastText;
  int rc = link.send("QUIT\r\n");
  if (rc == 0) rc = WaitResponse();
  if (keep_reply) {
    lastCode = code;
    lastText = text;
  }
  link.close();
  return rc;
}

int CSMTPConnection::SendText(const std::string& text) {
  std::string out;
  out.reserve(std::min(text.size(), send_chunk) + 16);
  bool line_start = true;
  auto flush = [&]() -> int {
    const int rc = link.send(out);
    out.clear();
    return rc;
  };
  // Line by line: each line's bytes go as one run.
  size_t k = 0;
  while (k < text.size()) {
    size_t end = k;
    bool eight_bit = false;
    while (end < text.size()) {
      const auto c = static_cast<unsigned char>(text[end]);
      if (c == '\r' || c == '\n') break;
      eight_bit |= c > 127;
      ++end;
    }
    // The server is already inside DATA, where no command can withdraw the message, so dropping
    // the link is what stops it from being accepted.
    if (eight_bit) {
      link.close();
      return mailerr::eight_bit;
    }
    if (end > k) {
      // A leading dot is doubled, ".x" going out as "..x": a lone "." would otherwise end the
      // message early.
      if (text[k] == '.') out += '.';
      out.append(text, k, end - k);
      line_start = false;
    }
    if (end < text.size()) {
      out += "\r\n";
      line_start = true;
      // CR LF is stepped over as one line end, and a lone CR or LF counts as one too.
      end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    }
    k = end;
    if (out.size() >= send_chunk)
      if (const int rc = flush()) {
        link.close();
        return rc;
      }
  }
  // An unfinished last line is ended first, so that the next string adds an empty line and then
  // the closing dot.
  if (!line_start) out += "\r\n";
  out += "\r\n.\r\n";
  if (const int rc = flush()) {
    link.close();
    return rc;
  }
  if (const int rc = WaitResponse()) return rc;
  return lastCode == done ? 0 : no_number;
}

// --- VSendMail ---------------------------------------------------------------------------

VSendMail::VSendMail(int port) : connection(port) { connection.link.timeout_seconds = default_timeout_seconds; }

VSendMail::~VSendMail() {
  if (connection.IsOpen()) connection.Close();
}

void VSendMail::SetTimeOut(int milliseconds) { connection.link.timeout_seconds = (milliseconds + 999) / 1000; }

// Host, user, password, the last error and the connection are left as they are, ready for another
// message.
void VSendMail::ClearMessage() {
  message_.ResetMembers();
  attachments.clear();
  Subject.clear();
  From.clear();
  To.clear();
  CC.clear();
  BCC.clear();
  ReplyTo.clear();
  Date.clear();
  Body.clear();
}

const std::string& VSendMail::GetLatestReply() {
  LatestReply = std::to_string(connection.GetLastResponseCode()) + " " + connection.GetLastResponse();
  return LatestReply;
}

const std::string& VSendMail::GetDate() {
  Date = message_.BuildDate();
  return Date;
}

void VSendMail::ConvertListToCommaString(const std::vector<std::string>* list, std::string& out) {
  out = list ? join_address_list(*list) : std::string();
}

std::string VSendMail::clean_address(const std::string& item) {
  std::string a = item;
  const size_t paren = a.find('(');
  if (paren != std::string::npos) {
    a.resize(paren);
  } else {
    // The ">" is looked for from the "<" onwards, so one standing earlier can't give a negative
    // length.
    const size_t open = a.find('<'), close = a.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) a = a.substr(open + 1, close - open - 1);
  }
  std::string out;
  for (char c : a)
    if (c != ' ') out += c;
  return out;
}

int VSendMail::DoConnect() {
  const int rc = connection.Open(host());
  latestError = rc;
  return rc ? result_failed : result_ok;
}

int VSendMail::DoDisconnect() {
  if (!connection.IsOpen()) return result_ok;
  const int rc = connection.Close();
  latestError = rc;
  return rc ? result_close_failed : result_ok;
}

bool VSendMail::ready() const {
  if (message_.from.empty()) return false;
  if (message_.to.size() + message_.cc.size() + message_.bcc.size() > max_addresses) return false;
  bool fit = true;
  message_.for_each_body([&](const std::string& b) {
    size_t run = 0;
    for (char c : b) {
      if (static_cast<unsigned char>(c) > 127) fit = false;
      // Counts the bytes since the last line end: 1000 in a row pass, 1001 don't.
      run = c == '\r' || c == '\n' ? 0 : run + 1;
      if (run > line_max) fit = false;
    }
  });
  return fit;
}

int VSendMail::transact(const std::string& text) {
  // Clears whatever an earlier, broken-off message left on a reused connection.
  if (const int rc = connection.Command("RSET", done)) return rc;
  if (const int rc = connection.Command("MAIL FROM:<" + message_.from + ">", done)) return rc;
  for (const auto* list : {&message_.to, &message_.cc, &message_.bcc})
    for (const std::string& item : *list) {
      const std::string a = clean_address(item);
      if (a.empty()) continue;
      // One refused recipient stops the message for all of them, since DATA hasn't been sent yet.
      if (const int rc = connection.Command("RCPT TO:<" + a + ">", done, will_forward)) return rc;
    }
  if (const int rc = connection.Command("DATA", start_data)) return rc;
  return connection.SendText(text);
}

int VSendMail::SendMessage() {
  int rc = 0;
  std::string text;
  try {
    message_.ResetMembers();
    // Line breaks would start header lines of their own.
    auto addresses = [](const std::string& s) {
      std::vector<std::string> items = split_address_list(s);
      for (std::string& a : items) a = strip_line_breaks(a);
      return items;
    };
    message_.subject = strip_line_breaks(Subject);
    message_.from = strip_line_breaks(From);
    message_.to = addresses(To);
    message_.cc = addresses(CC);
    message_.bcc = addresses(BCC);
    message_.SetReplyTo(strip_line_breaks(ReplyTo).c_str());
    message_.StampNow(std::time(nullptr));
    rc = SetMessageContents(message_, Body, attachments);
    if (rc == 0) {
      if (!ready()) return result_not_ready;
      // Built in full before connecting, so running out of memory here can't leave a transaction
      // half done.
      text = message_.Build();
    }
  } catch (const std::bad_alloc&) {
    rc = mailerr::out_of_memory;
  }
  if (rc == 0) {
    const bool was_open = connection.IsOpen();
    if (!was_open) rc = connection.Open(host());
    if (rc == 0) rc = transact(text);
    // A connection opened here is closed here; after a failure the failing reply is kept over the
    // one to QUIT, for GetLatestReply.
    if (!was_open && connection.IsOpen()) connection.Close(rc != 0);
  }
  latestError = rc;
  return rc ? result_failed : result_ok;
}

}  // namespace kova::mail
