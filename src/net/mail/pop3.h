// The POP3 mail retriever: a connection to a POP3 server (logging in under
// TLS when the server offers STLS), the message count, a message's size,
// unique identifier, header or whole text, deletions and their undoing, and
// the fields of the current message. A whole message is digested: its plain
// and HTML bodies are kept and its attachments saved into a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/base64.h"
#include "net/connection.h"
#include "net/mail/mail_digest.h"

namespace kova {

// The retriever itself is declared with its coders (net/base64.h).

// A POP3 conversation over the connection layer, keeping the last reply.
class CPOP3Connection {
 public:
  net::connection link;
  // The last reply: 1 when it began with "+", else 0; the rest of its first
  // line after the first blank; its data lines, for a multi-line reply.
  int status = 0;
  std::string text;
  std::string data;
  // The capabilities the server listed (CAPA), one a line.
  std::string capabilities;

  // Connects, reads the greeting, asks CAPA and, when STLS is listed, goes
  // on under TLS before USER and PASS. 0, -1 for a refusal, or an error number.
  int open(const std::string& host, int port, const std::string& user, const std::string& password,
           const std::string& ca_file);
  // QUIT, then the socket closes: 0 or an error number.
  int close();
  bool connected() const { return link.connected(); }
  // One command and its one-line reply: 0, -1 for a refusal, or an error number.
  int command(const std::string& line);
  // A command with a multi-line reply: its data lines (dot-unstuffed) in
  // `data`; more than `limit` bytes gives net::neterr::too_large.
  int multi_command(const std::string& line, size_t limit);
  // The header lines of message n ("TOP n 0").
  int GetOneHeader(unsigned long n, size_t limit) { return multi_command("TOP " + std::to_string(n) + " 0", limit); }
  int GetLastResponseCode() const { return status; }
  const std::string& GetLastResponse() const { return text; }

 private:
  int read_status();
};

}  // namespace kova
