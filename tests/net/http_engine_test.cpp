// The HTTP client engine: URL parsing, and the requests against the tests'
// server, which keeps the bytes of every request it was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http_client.h"
#include "http_server.h"

namespace kova {
namespace {

TEST(HttpUrlTest, ParsesHostPortAndResource) {
  struct row {
    const char* in;
    bool ok;
    const char* host;
    int port;
    const char* resource;
    const char* full;
  } rows[] = {
      {"http://host", true, "host", 80, "/", "http://host:80/"},
      {"host:8080/a/b?x=1", true, "host", 8080, "/a/b?x=1", "http://host:8080/a/b?x=1"},
      {"http://host/a:b", true, "host", 80, "/a:b", "http://host:80/a:b"},
      {"http://host:/p", true, "host", 0, "/p", "http://host:0/p"},
      {"http://host:80x/", false, "", 0, "", "http://host:80x/"},
      {"ftp://host/", false, "", 0, "", "ftp://host/"},
      {"HTTP://host/", false, "", 0, "", "HTTP://host/"},
  };
  VHTTPClient e;
  for (const row& r : rows) {
    std::string host, resource, full, name;
    int port = -1;
    ASSERT_EQ(e.ParseURL(r.in, host, port, resource, full, name), r.ok) << r.in;
    EXPECT_EQ(full, r.full) << r.in;
    // Host, name, port and resource have no promised value after a refusal, so they are compared
    // for accepted URLs only.
    if (!r.ok) continue;
    EXPECT_EQ(host, r.host) << r.in;
    EXPECT_EQ(name, r.host) << r.in;
    EXPECT_EQ(port, r.port) << r.in;
    EXPECT_EQ(resource, r.resource) << r.in;
  }
  std::string host, resource, full, name;
  int port = 0;
  // Host and resource each hold at most 255 characters. A host of 255 passes and one of 256 fails;
  // the last URL has a resource of "/" and 255 letters, which makes 256 and fails as well.
  EXPECT_TRUE(e.ParseURL("http://" + std::string(255, 'h') + "/", host, port, resource, full, name));
  EXPECT_FALSE(e.ParseURL("http://" + std::string(256, 'h') + "/", host, port, resource, full, name));
  EXPECT_FALSE(e.ParseURL("http://h/" + std::string(255, 'r'), host, port, resource, full, name));
  // Through a proxy the resource is the whole URL and the host name stays the real one.
  e.SetProxyAddress("proxy");
  e.SetProxyPort(3128);
  ASSERT_TRUE(e.ParseURL("http://h/x", host, port, resource, full, name));
  EXPECT_EQ(host, "proxy");
  EXPECT_EQ(port, 3128);
  // The port is written out even though the URL left it to the default of 80.
  EXPECT_EQ(resource, "http://h:80/x");
  EXPECT_EQ(name, "h");
}

TEST(HttpUrlTest, TimeOutIsKeptInWholeSecondsRoundedUp) {
  VHTTPClient e;
  EXPECT_EQ(e.GetTimeOut(), 10000);
  // The second number is what reads back: 1001 ms needs a second whole second and gives 2000,
  // while a negative time becomes 0.
  for (auto [ms, back] : {std::pair{1, 1000}, {0, 0}, {1001, 2000}, {1500, 2000}, {-1500, 0}}) {
    e.SetTimeOut(ms);
    EXPECT_EQ(e.GetTimeOut(), back) << ms;
  }
}

// One server process serves all tests of the suite, so its request count carries on from test to
// test. That is why the tests compare differences of count() and never its plain value. The client
// e is new for each test, with no settings left over.
struct HttpEngineTest : ::testing::Test {
  static void SetUpTestSuite() { server = new testing_net::http_server; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A fatal failure here keeps the test body from running, so no test talks to port 0.
  void SetUp() override { ASSERT_NE(server->port(), 0); }
  // A client of its own asks, so the reply, URL and error kept in e stay as the test left them.
  // The requests to /_count and /_req are not counted themselves; otherwise the differences below
  // would be too high.
  static int count() {
    VHTTPClient e;
    std::string type, body;
    e.DoGet(server->url("/_count"), type, body);
    return std::atoi(body.c_str());
  }
  // The bytes of the n-th request from the end (1: the latest).
  static std::string sent(int back = 1) {
    // Requests are numbered from 1. With 7 counted, back = 1 asks for number 7 and back = 2 for
    // number 6.
    VHTTPClient e;
    std::string type, body;
    e.DoGet(server->url("/_req/" + std::to_string(count() - back + 1)), type, body);
    return body;
  }
  static testing_net::http_server* server;
  VHTTPClient e;
  std::string type, body;
};
testing_net::http_server* HttpEngineTest::server = nullptr;

TEST_F(HttpEngineTest, GetSendsTheRequestLineAndFieldsInOrder) {
  // The CR and LF inside the referrer are dropped, so the rest of the text stays within the
  // Referer field and cannot begin a field of its own.
  e.SetReferrer("http://from/\r\nX-Evil: 1");
  EXPECT_EQ(e.DoGet(server->url("/x"), type, body), 200);
  EXPECT_EQ(type, "text/plain");
  EXPECT_EQ(body, "hello");
  EXPECT_EQ(e.GetURL(), server->url("/x"));
  // The status line loses its LF but keeps its CR; a comparison with GetLatestReply has to allow
  // for it.
  EXPECT_EQ(e.GetLatestReply(), "HTTP/1.0 200 OK\r");
  EXPECT_EQ(e.GetHeader(), "Content-Type: text/plain\r\n");
  // The Host field names the host without its port, although the server listens on an ephemeral
  // one.
  EXPECT_EQ(sent(), "GET /x HTTP/1.0\r\nUser-Agent: Mozilla/3.0 (compatible; KOVA)\r\n"
                    "Referer: http://from/X-Evil: 1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_FALSE(e.IsConnected());
}

TEST_F(HttpEngineTest, RedirectionsStopAfterFive) {
  const int before = count();
  EXPECT_EQ(e.DoGet(server->url("/chain/1"), type, body), 302);
  // The first request and five redirections make six. The sixth reply is again a 302, which is
  // returned as the result, and the URL kept is the one of that last request.
  EXPECT_EQ(count() - before, 6);
  EXPECT_EQ(e.GetURL(), server->url("/chain/6"));
  // A 3xx without a Location, or with redirections off, is the answer.
  EXPECT_EQ(e.DoGet(server->url("/noloc"), type, body), 301);
  e.SetAllowRedirects(false);
  EXPECT_EQ(e.DoGet(server->url("/chain/1"), type, body), 302);
  EXPECT_EQ(e.GetURL(), server->url("/chain/1"));
}

TEST_F(HttpEngineTest, BasicChallengeIsAnsweredOnceAndOnlyToItsHost) {
  const int before = count();
  EXPECT_EQ(e.DoGet(server->url("/basic"), type, body), 401);
  // The first request goes out without credentials; the 401 leads to one retry that carries them,
  // and a second 401 is the answer.
  EXPECT_EQ(count() - before, 2);
  EXPECT_EQ(sent(2).find("Authorization"), std::string::npos);
  EXPECT_NE(sent(1).find("\r\nHost: 127.0.0.1\r\nAuthorization: Basic Og==\r\n\r\n"), std::string::npos);
  e.SetUser("u");
  e.SetPassword("p\r\n");
  EXPECT_EQ(e.DoGet(server->url("/basic"), type, body), 401);
  // The credentials are "u:p" in Base64: the CR LF at the end of the password is removed before
  // the encoding.
  EXPECT_NE(sent(1).find("Authorization: Basic dTpw\r\n"), std::string::npos);
  // A Digest challenge is final.
  const int digest = count();
  EXPECT_EQ(e.DoGet(server->url("/digest"), type, body), 401);
  EXPECT_EQ(count() - digest, 1);
  // After the retry a redirection to another host carries no credentials.
  EXPECT_EQ(e.DoGet(server->url("/authaway"), type, body), 200);
  // The latest request is the redirected one, so the retry with credentials is the one before it.
  EXPECT_NE(sent(2).find("Authorization: Basic"), std::string::npos);
  EXPECT_EQ(sent(1).find("Authorization"), std::string::npos);
  EXPECT_NE(sent(1).find("Host: localhost\r\n"), std::string::npos);
}

TEST_F(HttpEngineTest, PostSendsTheQueryAsBodyOnce) {
  EXPECT_EQ(e.DoPost(server->url("/post?a=1&b=2"), type, body), 200);
  EXPECT_EQ(body, "a=1&b=2");
  // The query leaves the request line and becomes the body; the length of 7 is that of "a=1&b=2".
  EXPECT_EQ(sent(), "POST /post HTTP/1.0\r\nUser-Agent: Mozilla/3.0 (compatible; KOVA)\r\nContent-Length: 7\r\n"
                    "Host: 127.0.0.1\r\n\r\na=1&b=2");
  // A post is neither redirected nor retried with credentials.
  int before = count();
  EXPECT_EQ(e.DoPost(server->url("/chain/1"), type, body), 302);
  // A 401 to a post gives -1 with an error number of 0 and an empty header, so a caller cannot
  // tell it by the error number.
  EXPECT_EQ(e.DoPost(server->url("/basic"), type, body), -1);
  EXPECT_EQ(e.GetLatestErrorNum(), 0);
  EXPECT_EQ(e.GetHeader(), "");
  EXPECT_EQ(count() - before, 2);
}

TEST_F(HttpEngineTest, ProxyGetsTheWholeUrlAndTheRealHost) {
  // The tests' server plays the proxy, so "h" need not be a host that exists.
  e.SetProxyAddress("127.0.0.1");
  e.SetProxyPort(server->port());
  EXPECT_EQ(e.DoGet("http://h/x", type, body), 200);
  EXPECT_EQ(body, "hello");
  const std::string s = sent();
  EXPECT_EQ(s.substr(0, s.find("\r\n")), "GET http://h:80/x HTTP/1.0");
  EXPECT_NE(s.find("\r\nHost: h\r\n"), std::string::npos);
}

TEST_F(HttpEngineTest, CookiesHeadAndFailures) {
  EXPECT_EQ(e.DoGet(server->url("/cookies"), type, body), 200);
  EXPECT_EQ(e.GetCookie(), "first=1");
  e.SetAllowCookies(false);
  EXPECT_EQ(e.DoGet(server->url("/cookies"), type, body), 200);
  // With cookies off, the cookie of the earlier reply is gone too.
  EXPECT_EQ(e.GetCookie(), "");
  EXPECT_EQ(e.DoHead(server->url("/html"), type, body), 200);
  EXPECT_EQ(type, "text/html");
  // A HEAD reply has no body, so the header text is handed out in its place.
  EXPECT_EQ(body, e.GetHeader());
  EXPECT_EQ(sent().substr(0, 16), "HEAD /html HTTP/");
  // A URL that does not parse sends nothing.
  const int before = count();
  EXPECT_EQ(e.DoGet("ftp://127.0.0.1/", type, body), -1);
  EXPECT_EQ(e.GetLatestErrorNum(), net::neterr::bad_url);
  EXPECT_EQ(e.GetURL(), "ftp://127.0.0.1/");
  EXPECT_EQ(count(), before);
  // A reply beyond the room given fails instead of growing without bound.
  e.reply_limit = 100;
  EXPECT_EQ(e.DoGet(server->url("/png"), type, body), -1);
  EXPECT_EQ(e.GetLatestErrorNum(), net::neterr::too_large);
  // The same client goes on below, so the limit has to be lifted again.
  e.reply_limit = SIZE_MAX;
  // A silent server: -1 after the time-out.
  e.SetTimeOut(1000);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(e.DoGet(server->url("/silent"), type, body), -1);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(e.GetLatestErrorNum(), ETIMEDOUT);
  // The bounds are loose on purpose of timing: a one-second wait must show, but a busy machine may
  // add to it.
  EXPECT_GT(waited, 0.9);
  EXPECT_LT(waited, 3.0);
  // A time-out of 0 still waits a second: a reply 0.3 s late arrives, a silent
  // server is given up after the second.
  e.SetTimeOut(0);
  EXPECT_EQ(e.DoGet(server->url("/slow"), type, body), 200);
  EXPECT_EQ(body, "late");
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(e.DoGet(server->url("/silent"), type, body), -1);
  const double waited0 = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  EXPECT_GT(waited0, 0.9);
  EXPECT_LT(waited0, 3.0);
}

}  // namespace
}  // namespace kova
