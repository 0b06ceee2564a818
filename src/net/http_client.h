// The HTTP client behind the HTTPClient window object: HTTP/1.0 GET, HEAD
// and POST of "http://" URLs, one connection per request read to the end
// of the stream, redirections followed up to five times, one retry after a
// Basic challenge, an optional proxy. Every request is synchronous; its
// waits are bounded by the time-out in whole seconds.
#pragma once

#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/connection.h"

namespace kova {

// The connection of the client: a connection per request, and the status
// code and status line of the latest reply.
class CHTTPConnection {
 public:
  net::connection link;
  int32_t lastResponseCode = -1;
  std::string lastResponse;
  int GetServerState() const { return link.connected() ? 1 : 0; }
  void ResetResponse() {
    lastResponseCode = -1;
    lastResponse.clear();
  }
  int32_t GetLastResponseCode() const { return lastResponseCode; }
  const std::string& GetLastResponse() const { return lastResponse; }
};

// A request's header fields beyond the request line.
class CHTTPMessage {
 public:
  std::string userAgent, referer, host, authorization, body;
  // The header: User-Agent, Content-Length (for a body), then Referer,
  // Host and Authorization when not empty; each line ends CR LF.
  std::string BuildHeader() const;
};

class VHTTPClient {
 public:
  VHTTPClient();
  ~VHTTPClient();
  VHTTPClient(const VHTTPClient&) = delete;
  VHTTPClient& operator=(const VHTTPClient&) = delete;

  // Texts lose their CR and LF characters: none reaches the wire.
  void SetUser(const std::string& s);
  void SetPassword(const std::string& s);
  void SetReferrer(const std::string& s);
  void SetProxyAddress(const std::string& s) { proxyAddress = s; }
  void SetProxyPort(int p) { proxyPort = p; }
  void SetAllowCookies(bool b) { allowCookies = b; }
  void SetAllowRedirects(bool b) { allowRedirects = b; }
  // Milliseconds, kept as whole seconds rounded up (a negative value: no limit).
  void SetTimeOut(int ms) { connection.link.timeout_seconds = (ms + 999) / 1000; }
  int GetTimeOut() const { return connection.link.timeout_seconds * 1000; }

  const std::string& GetUser() const { return user; }
  const std::string& GetReferrer() const { return referrer; }
  const std::string& GetURL() const { return url; }
  const std::string& GetCookie() const { return cookie; }
  const std::string& GetHeader() const { return header; }
  const std::string& GetProxyAddress() const { return proxyAddress; }
  int GetProxyPort() const { return proxyPort; }
  int GetLatestErrorNum() const { return latestErrorNum; }
  bool GetAllowCookies() const { return allowCookies; }
  bool GetAllowRedirects() const { return allowRedirects; }
  const std::string& GetLatestReply() {
    latestReply = connection.GetLastResponse();
    return latestReply;
  }
  bool IsConnected() const { return connection.GetServerState() == 1; }
  void ResetResponseInfo();

  // Parses `in` into the connection's host, port and resource, the
  // normalised URL and the real host name (see the class comment).
  bool ParseURL(const std::string& in, std::string& host, int& port, std::string& resource, std::string& full_url,
                std::string& host_name) const;
  void SetupMessage(CHTTPMessage& message, const std::string& host_name, bool with_authorization) const;

  // The status code of the final reply, or -1 (latestErrorNum tells why).
  int DoGet(const std::string& in, std::string& content_type, std::string& body) {
    return DoGetOrHead(in, content_type, body, true);
  }
  int DoHead(const std::string& in, std::string& content_type, std::string& body) {
    return DoGetOrHead(in, content_type, body, false);
  }
  int DoGetOrHead(const std::string& in, std::string& content_type, std::string& body, bool is_get);
  int DoPost(const std::string& in, std::string& content_type, std::string& body);

  // The value of the first header line "name: value" (name in any case).
  static bool FindField(const std::string& name, const std::string& header, std::string& value);

  // Lets the caller's side run during the waits (see net::connection).
  void set_give_way(net::give_way_fn f) { connection.link.give_way = std::move(f); }
  // The most bytes a reply may have; more fails with neterr::too_large.
  size_t reply_limit = SIZE_MAX;
  // Where the body of a GET's successful reply goes when the caller holds
  // room for it: asked, once the header is in, with the status, the content
  // type and the length the header gives; null keeps the body in the string
  // the request fills. `body_in_room` then tells how many bytes came.
  using body_room_fn = std::function<uint8_t*(int code, const std::string& content_type, size_t length)>;
  body_room_fn body_room;
  bool body_in_room = false;
  size_t body_length = 0;

  CHTTPConnection connection;
  std::string user, url, referrer, cookie, proxyAddress, latestReply, header;
  int32_t proxyPort = 0;
  int32_t latestErrorNum = 0;
  bool allowCookies = true;
  bool allowRedirects = true;

 private:
  std::string password;
  // Sends one request and reads its reply: 0, or an error number; `body`
  // receives the reply body.
  int exchange(const char* method, const std::string& host, int port, const std::string& resource,
               const CHTTPMessage& message, std::string& body, bool room = false);
};

}  // namespace kova
