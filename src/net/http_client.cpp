/*
 * Turns a URL into an HTTP/1.0 request, sends it over a fresh connection and splits the reply into
 * status, header fields and body. DoGetOrHead and DoPost both parse the URL, clear the previous
 * reply's state, build a message and pass it to exchange; the GET and HEAD side repeats these
 * steps for redirections and for one Basic retry. The status goes to `connection` and the field
 * lines to `header`, where the request methods read them to choose the next step.
 * ResetResponseInfo has to run before exchange, because a failed exchange can leave those fields
 * as it found them.
 */
#include "net/http_client.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "net/base64.h"

namespace kova {
namespace {

constexpr const char* user_agent = "Mozilla/3.0 (compatible; KOVA)";
constexpr const char* scheme = "http://";
constexpr size_t scheme_length = 7;
constexpr size_t longest_part = 255;  // a host, a resource, a proxy's full URL
constexpr int default_port = 80;
constexpr int most_redirections = 5;
constexpr size_t header_room = 1 << 16;  // the most read ahead for a header

// A CR or LF inside a value would end its line early and begin a new header line, so the URL, the
// referrer and the credentials pass through here before a request is built.
std::string without_crlf(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out.push_back(c);
  return out;
}

bool starts_with_nocase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  // tolower is defined for unsigned char values and EOF, so a byte of 0x80 or more must be cast
  // first where char is signed.
  for (size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(s[k])) != std::tolower(static_cast<unsigned char>(prefix[k])))
      return false;
  return true;
}

}  // namespace

// Values go in as they stand, so whoever fills the message has to strip CR and LF. The empty line
// that ends the header is added by exchange.
std::string CHTTPMessage::BuildHeader() const {
  std::string h = "User-Agent: " + userAgent + "\r\n";
  if (!body.empty()) h += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (!referer.empty()) h += "Referer: " + referer + "\r\n";
  if (!host.empty()) h += "Host: " + host + "\r\n";
  if (!authorization.empty()) h += "Authorization: " + authorization + "\r\n";
  return h;
}

VHTTPClient::VHTTPClient() {
  connection.link.timeout_seconds = 10;
  ResetResponseInfo();
}

VHTTPClient::~VHTTPClient() {
  if (connection.GetServerState() == 1) connection.link.close();
}

void VHTTPClient::SetUser(const std::string& s) { user = without_crlf(s); }
void VHTTPClient::SetPassword(const std::string& s) { password = without_crlf(s); }
void VHTTPClient::SetReferrer(const std::string& s) { referrer = without_crlf(s); }

void VHTTPClient::ResetResponseInfo() {
  cookie.clear();
  latestReply.clear();
  header.clear();
  latestErrorNum = 0;
  connection.ResetResponse();
}

// Host, port, resource and host name are written only on success, while `full_url` takes the given
// text first, so after a refusal the caller's URL still shows what was asked. "host/a" gives port
// 80, resource "/a" and a full URL with the scheme and ":80" spelled out.
bool VHTTPClient::ParseURL(const std::string& in, std::string& host, int& port, std::string& resource,
                           std::string& full_url, std::string& host_name) const {
  const std::string given = in;  // `in` may be `full_url` itself
  full_url = given;
  std::string p = given;
  if (p.compare(0, scheme_length, scheme) == 0) {
    p.erase(0, scheme_length);
  } else if (p.find("://") != std::string::npos) {
    return false;
  }
  // A missing mark counts as the end of the text. In "host/a:b" the slash comes first, so the
  // colon belongs to the resource and no port is read.
  const size_t colon = std::min(p.find(':'), p.size());
  const size_t slash = std::min(p.find('/'), p.size());
  const bool has_port = slash > colon;
  const size_t host_end = has_port ? colon : slash;
  if (host_end > longest_part) return false;
  const std::string h = p.substr(0, host_end);
  int pt = default_port;
  if (has_port) {
    const char* digits = p.c_str() + colon + 1;
    char* end = nullptr;
    const unsigned long v = std::strtoul(digits, &end, 10);
    // The number must reach exactly to the slash, or to the end of the text without one:
    // "host:80x/" stops at the x and is refused.
    if (end != p.c_str() + slash) return false;
    pt = static_cast<int>(v);
  }
  const std::string r = slash < p.size() ? p.substr(slash) : std::string("/");
  if (r.size() > longest_part) return false;
  const std::string full = std::string(scheme) + h + ":" + std::to_string(pt) + r;
  std::string out_host = h, out_resource = r;
  // Through a proxy the connection goes to the proxy and the request line carries the full URL;
  // `host_name` keeps the real host for the Host line. The limit of 255 then covers the full URL
  // too, so a long resource accepted directly can be refused here.
  if (!proxyAddress.empty()) {
    if (proxyAddress.size() > longest_part) return false;
    if (full.size() > longest_part) return false;
    out_host = proxyAddress;
    pt = proxyPort;
    out_resource = full;
  }
  host = out_host;
  port = pt;
  resource = out_resource;
  full_url = full;
  host_name = h;
  return true;
}

void VHTTPClient::SetupMessage(CHTTPMessage& message, const std::string& host_name, bool with_authorization) const {
  message.userAgent = user_agent;
  message.referer = referrer;
  message.host = without_crlf(host_name);
  if (!with_authorization) return;
  const std::string text = user + ":" + password;
  const VGetMail::bytes credentials(text.begin(), text.end());
  std::unique_ptr<VGetMail::bytes> coded;
  // When the encoding fails the request still goes out, without an Authorization line.
  if (!VGetMail::Base64Encode(&credentials, coded, false)) return;
  std::string value(coded->begin(), coded->end());
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  message.authorization = "Basic " + value;
}

// `value` is written only on a match, so callers pass an empty string or clear it first. Lines are
// split at LF and a CR before it is cut, so both line endings work.
bool VHTTPClient::FindField(const std::string& name, const std::string& text, std::string& value) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (starts_with_nocase(line, name.c_str()) && line.compare(name.size(), 2, ": ") == 0) {
      value = line.substr(name.size() + 2);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      return true;
    }
    at = end + 1;
  }
  return false;
}

int VHTTPClient::exchange(const char* method, const std::string& host, int port, const std::string& resource,
                          const CHTTPMessage& message, std::string& body, bool room) {
  net::connection& link = connection.link;
  int rc = link.open(host, port);
  if (rc == 0) {
    std::string request = std::string(method) + " " + without_crlf(resource) + " HTTP/1.0\r\n";
    request += message.BuildHeader();
    request += "\r\n";
    request += message.body;
    rc = link.send(request);
  }
  std::string reply;
  // With the header in, a Content-Length sets the room once for the whole reply.
  if (rc == 0) rc = link.read_until("\r\n\r\n", header_room);
  if (rc == 0) {
    // `head` refers to the link's own buffer and changes with consume, so the status code, the
    // type and the copy of the header are all taken before that call.
    const std::string& head = link.buffered();
    const size_t end = head.find("\r\n\r\n");
    std::string length;
    bool in_room = false;
    if (end != std::string::npos && FindField("Content-Length", head.substr(0, end + 2), length)) {
      const unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
      const bool fits = n <= reply_limit && n + end + 4 <= reply_limit;
      // A successful reply's body can go straight into the caller's room.
      const size_t first_space = head.find(' ');
      const int code = first_space < end ? std::atoi(head.c_str() + first_space + 1) : 0;
      if (room && body_room && fits && code >= 200 && code <= 299 && head.compare(0, 5, "HTTP/") == 0) {
        std::string type;
        FindField("Content-Type", head.substr(0, end + 2), type);
        if (uint8_t* at = body_room(code, type, static_cast<size_t>(n))) {
          reply.assign(head, 0, end + 4);
          link.consume(end + 4);
          rc = link.read_into(at, static_cast<size_t>(n), &body_length);
          in_room = true;
          // The reply is read to the end of the stream: bytes past the length the header
          // gave make the body the whole rest, as without the room.
          std::string extra;
          if (rc == 0) rc = link.read_to_end(extra, reply_limit - static_cast<size_t>(n) - end - 4);
          if (rc == 0 && extra.empty()) {
            // `reply` holds just the header here, so the body string ends up empty. `body_length`
            // can be less than the announced length if the peer closed early.
            body_in_room = true;
          } else if (rc == 0) {
            // The room has been written to although `body_in_room` stays false, so the caller must
            // go by that flag and not by having been asked for room.
            reply.append(reinterpret_cast<const char*>(at), body_length);
            reply += extra;
            body_length = 0;
          }
        }
      }
      if (!in_room && fits) reply.reserve(static_cast<size_t>(n) + end + 4 + 1);
    }
    if (!in_room) rc = link.read_to_end(reply, reply_limit);
  }
  link.close();
  if (rc != 0) return rc;
  // The status line, the header lines, an empty line, the body.
  const size_t first_lf = reply.find('\n');
  if (first_lf == std::string::npos || reply.compare(0, 5, "HTTP/") != 0) return net::neterr::bad_reply;
  connection.lastResponse = reply.substr(0, first_lf);
  const size_t space = connection.lastResponse.find(' ');
  if (space == std::string::npos) return net::neterr::bad_reply;
  connection.lastResponseCode = std::atoi(connection.lastResponse.c_str() + space + 1);
  // The search starts at the CR of the status line, so a reply without fields is split too: the
  // mark is then found at first_lf - 1 and `header` comes out empty. The reply begins with
  // "HTTP/", so first_lf is at least 5 and the subtraction cannot wrap.
  size_t head_end = reply.find("\r\n\r\n", first_lf - 1);
  size_t body_at = 0;
  if (head_end != std::string::npos) {
    body_at = head_end + 4;
    head_end += 2;  // the last field keeps its CR LF
  } else if ((head_end = reply.find("\n\n", first_lf)) != std::string::npos) {
    body_at = head_end + 2;
    head_end += 1;
  } else {
    // Without an empty line everything after the status line counts as header, and the body is
    // empty.
    head_end = body_at = reply.size();
  }
  header = head_end > first_lf + 1 ? reply.substr(first_lf + 1, head_end - first_lf - 1) : std::string();
  reply.erase(0, body_at);
  body.swap(reply);
  return 0;
}

int VHTTPClient::DoGetOrHead(const std::string& in, std::string& content_type, std::string& body, bool is_get) {
  url = without_crlf(in);
  bool authorize = false, retried = false;
  int redirections = 0;
  std::string asked_host;  // where the credentials were asked for
  int asked_port = 0;
  for (;;) {
    content_type.clear();
    body.clear();
    std::string host, resource, host_name;
    int port = 0;
    const bool parsed = ParseURL(url, host, port, resource, url, host_name);
    ResetResponseInfo();
    if (!parsed) {
      latestErrorNum = net::neterr::bad_url;
      return -1;
    }
    // Credentials go only to the host and port that asked for them.
    const bool send_credentials = authorize && host_name == asked_host && port == asked_port;
    CHTTPMessage message;
    SetupMessage(message, host_name, send_credentials);
    // The request after the challenge is going out now, so a second 401 is returned as the final
    // reply instead of starting another round.
    if (authorize) retried = true;
    std::string reply_body;
    body_in_room = false;
    body_length = 0;
    if (const int rc = exchange(is_get ? "GET" : "HEAD", host, port, resource, message, reply_body, is_get)) {
      latestErrorNum = rc;
      return -1;
    }
    const int code = connection.lastResponseCode;
    std::string location, challenge;
    // The counter is tested before it grows: five redirections are followed, and a sixth 3xx reply
    // is returned as it is, like one without a Location line.
    if (code >= 300 && code <= 399 && allowRedirects && redirections < most_redirections &&
        FindField("Location", header, location)) {
      url = without_crlf(location);
      ++redirections;
      continue;
    }
    if (code == 401 && !retried && FindField("WWW-Authenticate", header, challenge) &&
        starts_with_nocase(challenge, "basic")) {
      authorize = true;
      asked_host = host_name;
      asked_port = port;
      continue;
    }
    FindField("Content-Type", header, content_type);
    std::string c;
    // Cookies of replies that led to another round are not kept, since those rounds continue
    // before reaching this point.
    if (allowCookies && FindField("Set-Cookie", header, c)) cookie = c;
    if (is_get)
      body.swap(reply_body);
    else
      body = header;
    latestErrorNum = 0;
    return code;
  }
}

// Everything after the first '?' is taken out of the URL and sent as the request body:
// "host/f?a=1" posts "a=1" to "/f". A 3xx reply is returned to the caller, not followed.
int VHTTPClient::DoPost(const std::string& in, std::string& content_type, std::string& body) {
  content_type.clear();
  body.clear();
  const std::string given = without_crlf(in);
  const size_t q = given.find('?');
  url = q == std::string::npos ? given : given.substr(0, q);
  const std::string data = q == std::string::npos ? std::string() : given.substr(q + 1);
  std::string host, resource, host_name;
  int port = 0;
  const bool parsed = ParseURL(url, host, port, resource, url, host_name);
  ResetResponseInfo();
  if (!parsed) {
    latestErrorNum = net::neterr::bad_url;
    return -1;
  }
  CHTTPMessage message;
  SetupMessage(message, host_name, false);
  message.body = data;
  std::string reply_body;
  if (const int rc = exchange("POST", host, port, resource, message, reply_body)) {
    latestErrorNum = rc;
    return -1;
  }
  const int code = connection.lastResponseCode;
  std::string challenge;
  // This -1 comes with latestErrorNum still 0 from the reset and lastResponseCode at 401, which
  // tells it apart from a bad URL or a failed exchange.
  if (code == 401 && FindField("WWW-Authenticate", header, challenge) && starts_with_nocase(challenge, "basic")) {
    header.clear();
    cookie.clear();
    return -1;
  }
  FindField("Content-Type", header, content_type);
  std::string c;
  if (allowCookies && FindField("Set-Cookie", header, c)) cookie = c;
  body.swap(reply_body);
  latestErrorNum = 0;
  return code;
}

}  // namespace kova
