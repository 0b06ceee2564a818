// The HTTPClient and Socket window objects, made in a System object of
// their own: their properties, their methods' results and errors, and the
// sockets' event poll.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "http_server.h"
#include "task/apl_task.h"
#include "core/clear.h"
#include "wi/net/qwi_net.h"

namespace kova {
namespace {

using image = std::vector<uint8_t>;
using qwi::ints_image;
using qwi::nested_image;
using qwi::text_image;

// Expected texts go through the same conversion as the arguments; bytes that must arrive
// unconverted are written without it.
std::string internal(const std::string& s) { return qwi::display_to_internal(s.c_str()); }
image text(const std::string& display) { return text_image(internal(display)); }
// The empty shape makes a scalar, where {2} would make a vector of two items.
image num(int32_t v) { return ints_image({v}, {}); }

// An array image as a short text: numbers with blanks, characters as they
// are (internal codes), a nested vector as its items in parentheses.
std::string show(const uint8_t* v) {
  // An empty item shows as "()", so a nested pair of an empty vector and zero reads "()(0)". Types
  // other than character and nested are read as 32-bit integers.
  const uint8_t t = sub_type(v);
  const uint64_t n = sub_count(v);
  const uint8_t* d = sub_data(v);
  std::string s;
  if (t == ty::character) return std::string(reinterpret_cast<const char*>(d), n);
  if (t == ty::nested) {
    for (uint64_t i = 0; i < n; ++i) s += "(" + show(sub_item(v, i)) + ")";
    return s;
  }
  for (uint64_t i = 0; i < n; ++i) {
    int32_t x = 0;
    // Copied and not cast, so the data need not be aligned for an int32_t.
    std::memcpy(&x, d + 4 * i, 4);
    s += (i ? " " : "") + std::to_string(x);
  }
  return s;
}

struct QwiNetFixture : ::testing::Test {
  // Installed before a test body runs, as make() creates the objects by class name.
  void SetUp() override { install_net_objects(); }
  QwiSystem sys{nullptr};
  // Creates the object through the System object and looks it up by name. The cast gives null if
  // there is no such child or it has another class, so tests check the pointer before they use it.
  template <class T>
  T* make(const char* name, const char* cls) {
    const image v = text(cls);
    EXPECT_EQ(sys.QwiNew(internal(name).c_str(), "", v.data()), 0);
    return dynamic_cast<T*>(sys.child(internal(name).c_str()));
  }
  // A property read: its value shown, or "E" and the error code.
  std::string get(QwiObj* o, int32_t id, uint32_t space = 1 << 16) {
    // The space passed on is the buffer's real size; a test gives a small one to see the error for
    // lack of room.
    image r(space);
    const int rc = o->GetProperty(id, r.data(), space);
    return rc ? "E" + std::to_string(rc) : show(r.data());
  }
  // A property set or a method with an argument: its result shown, "" for
  // none, or "E" and the error code.
  std::string set(QwiObj* o, int32_t id, const image& v) {
    // A result is handed back through kept_aside, so it is emptied first; otherwise the result of
    // an earlier call would be shown for one that gives none.
    sys.kept_aside.reset();
    const int rc = o->SetProperty(id, v.data());
    if (rc) return "E" + std::to_string(rc);
    return sys.kept_aside ? show(sys.kept_aside->data()) : "";
  }
};

namespace hp {
// Settings and methods share one range of numbers and go through the same two calls: get, post and
// head are run with set() and the URL as the value.
constexpr int32_t style = 13, status = 169, user = 230, password = 231, timeout = 232, header = 244, serverreply = 248,
                  proxy = 253, referrer = 254, cookie = 255, url = 256, get = 349, post = 350, head = 351;
}
namespace sp {
// Methods without an argument (close, listen, accept, receive) are run by reading them with get();
// open and send need a value and go through set().
constexpr int32_t handle = 29, status = 169, type = 173, timeout = 232, port = 249, family = 251, protocol = 252,
                  close = 267, open = 273, send = 279, listen = 346, accept = 347, receive = 348;
}
constexpr int32_t on_connect_request = 49, on_receive = 50, on_disconnect = 52;

using QwiHttpClientTest = QwiNetFixture;
using QwiSocketTest = QwiNetFixture;

TEST_F(QwiHttpClientTest, SettingsReadBackAndRefuseWhatTheyMust) {
  auto* h = make<QwiHTTPClient>("H", "HTTPClient");
  ASSERT_NE(h, nullptr);
  // The values of a new object, before anything is set.
  struct row {
    int32_t id;
    std::string value;
  } fresh[] = {{hp::style, "3"}, {hp::timeout, "10000"}, {hp::proxy, "()(0)"}, {hp::url, ""}, {hp::status, "0 0"}};
  for (const row& r : fresh) EXPECT_EQ(get(h, r.id), r.value) << r.id;
  // The rows run in order on one object, so each starts from the state the last one left. Style
  // keeps 0 to 3: 4 reads back as 0 and 7 as 3. A timeout goes up to whole seconds: 1500 becomes
  // 2000 and 1 becomes 1000, while 0 stays. A password is accepted but reads back empty.
  struct change {
    int32_t id;
    image value;
    std::string result;
    std::string read;
  } changes[] = {
      {hp::style, num(0), "", "0"},
      {hp::style, num(4), "", "0"},
      {hp::style, num(7), "", "3"},
      {hp::timeout, num(1500), "", "2000"},
      {hp::timeout, num(1), "", "1000"},
      {hp::timeout, num(0), "", "0"},
      {hp::proxy, nested_image({text("host"), num(8080)}, {2}), "", "(" + internal("host") + ")(8080)"},
      {hp::proxy, ints_image({}, {0}), "", "()(0)"},
      {hp::proxy, nested_image({text("host"), num(8080)}, {2}), "", "(" + internal("host") + ")(8080)"},
      {hp::proxy, text(""), "", "()(0)"},
      {hp::proxy, text("host"), "E12", "()(0)"},
      {hp::proxy, nested_image({text("host"), num(8080), num(1)}, {3}), "E20", "()(0)"},
      {hp::password, text("secret"), "", ""},
      {hp::user, text("me"), "", internal("me")},
      {hp::status, ints_image({0, 0}, {2}), "E12", "0 0"},
      {hp::cookie, text("c"), "E12", ""},
      {hp::url, text("http://x/"), "E12", ""},
  };
  // The value is read back after a refusal too, to show that a refused set leaves the old one in
  // place.
  for (const change& c : changes) {
    EXPECT_EQ(set(h, c.id, c.value), c.result) << c.id << " " << show(c.value.data());
    EXPECT_EQ(get(h, c.id), c.read) << c.id << " " << show(c.value.data());
  }
}

TEST_F(QwiHttpClientTest, RequestsGiveCodeTypeAndBody) {
  testing_net::http_server server;
  ASSERT_NE(server.port(), 0);
  auto* h = make<QwiHTTPClient>("H", "HTTPClient");
  ASSERT_NE(h, nullptr);
  // What a text body should become: converted to internal codes, with a CR alone at each line end.
  const std::string page = internal("<p>") + "\r" + internal("hi</p>");
  std::string png;
  // All 256 byte values, so any conversion or line end change in a binary body would show.
  for (int k = 0; k < 256; ++k) png.push_back(static_cast<char>(k));
  // A result has three items: code, content type and body. The type decides about conversion, and
  // its case counts: "text/html" is converted, "Text/html" comes back raw with its CR LF. A reply
  // without a type is converted as text. For head, the third item holds the header lines.
  struct row {
    int32_t method;
    std::string path;
    std::string shown;
  } rows[] = {
      {hp::get, "/html", "(200)(" + internal("text/html") + ")(" + page + ")"},
      {hp::get, "/Html", "(200)(" + internal("Text/html") + ")(<p>\r\nhi</p>)"},
      {hp::get, "/png", "(200)(" + internal("image/png") + ")(" + png + ")"},
      // A length in the header: the body is received in its place, still read to the end.
      {hp::get, "/sized", "(200)(" + internal("text/html") + ")(" + page + ")"},
      {hp::get, "/sizedpng", "(200)(" + internal("image/png") + ")(" + png + ")"},
      {hp::get, "/over", "(200)(" + internal("text/plain") + ")(" + internal("abcdef") + ")"},
      {hp::get, "/under", "(200)(" + internal("text/plain") + ")(" + internal("abc") + ")"},
      {hp::get, "/plain", "(200)()(" + internal("a") + "\r" + internal("b") + ")"},
      {hp::post, "/post?a=1&b=2", "(200)(" + internal("text/plain") + ")(" + internal("a=1&b=2") + ")"},
      {hp::head, "/html", "(200)(" + internal("text/html") + ")(" + internal("Content-Type: text/html") + "\r)"},
  };
  for (const row& r : rows) EXPECT_EQ(set(h, r.method, text(server.url(r.path))), r.shown) << r.path;
  // These properties describe the latest request, which is the head request of the last row.
  EXPECT_EQ(get(h, hp::header), internal("Content-Type: text/html") + "\r");
  EXPECT_EQ(get(h, hp::serverreply), internal("HTTP/1.0 200 OK") + "\r");
  EXPECT_EQ(get(h, hp::url), internal(server.url("/html")));
  EXPECT_EQ(get(h, hp::status), "0 0");
  // A reply beyond the room the workspace has is WS FULL.
  h->engine().reply_limit = 100;
  // The image has 256 bytes and the limit is 100.
  EXPECT_EQ(set(h, hp::get, text(server.url("/png"))), "E4");
  // Lifted again, as the requests below use the same engine.
  h->engine().reply_limit = SIZE_MAX;
  // CR and LF of a referrer never reach the wire.
  EXPECT_EQ(set(h, hp::referrer, text_image(internal("a") + "\r\n" + internal("X-Evil: 1"))), "");
  EXPECT_EQ(set(h, hp::get, text(server.url("/x"))), "(200)(" + internal("text/plain") + ")(" + internal("hello") + ")");
  // A second client asks the server what it received: the number from /_count picks the request
  // that /_req/ returns, here the one for /x with its referrer.
  VHTTPClient probe;
  std::string type, body;
  probe.DoGet(server.url("/_count"), type, body);
  probe.DoGet(server.url("/_req/" + body), type, body);
  // With CR and LF gone, both pieces stand in one Referer line, and the next check makes sure that
  // no header line of its own begins there.
  EXPECT_NE(body.find("\r\nReferer: aX-Evil: 1\r\nHost:"), std::string::npos);
  EXPECT_EQ(body.find("\r\nX-Evil"), std::string::npos);
  // Nothing listens on a port just closed.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one and getsockname tells which. Once the socket is
  // closed, a connection to that port is refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  // A failed connection is a result with code -1 and empty items, not an error; the system's error
  // number is in the status.
  EXPECT_EQ(set(h, hp::get, text(closed)), "(-1)()()");
  EXPECT_EQ(get(h, hp::status), "0 " + std::to_string(ECONNREFUSED));
}

TEST_F(QwiSocketTest, EdgeCasesOfOneObject) {
  auto* s = make<QwiSocket>("S", "Socket");
  ASSERT_NE(s, nullptr);
  struct row {
    int32_t id;
    std::string value;
  } fresh[] = {{sp::handle, "-1"}, {sp::status, "0 0"}, {sp::family, "2"}, {sp::type, "1"},
               {sp::protocol, "0"}, {sp::timeout, "-1"}};
  for (const row& r : fresh) EXPECT_EQ(get(s, r.id), r.value) << r.id;
  // -1 says the socket is not listening. A listening one with nobody waiting gives 0, as seen
  // further down.
  EXPECT_EQ(get(s, sp::accept), "-1");
  EXPECT_EQ(get(s, sp::receive), "E12");
  // The same call as above in a buffer of 500 bytes: the lack of room is reported before the state
  // of the socket.
  EXPECT_EQ(get(s, sp::receive, 500), "E4");
  EXPECT_EQ(set(s, sp::send, num(65)), "E12");
  // Sending text on a closed socket is no error but result 3, with the reason in the second item
  // of status. A number instead of text, as above, is refused outright.
  EXPECT_EQ(set(s, sp::send, text("A")), "3");
  EXPECT_EQ(get(s, sp::status), "0 " + std::to_string(EBADF));
  EXPECT_EQ(get(s, sp::close), "");
  // 0 is a valid descriptor number in POSIX, and still it cannot be set as a handle.
  for (int32_t h : {0, -1, 5}) EXPECT_EQ(set(s, sp::handle, num(h)), "E12") << h;
  // Open needs a nested pair of host and port: a plain text gives 12, three items give 20, and
  // reading it like a method without argument gives 12.
  EXPECT_EQ(set(s, sp::open, text("host")), "E12");
  EXPECT_EQ(set(s, sp::open, nested_image({text("host"), num(1), num(2)}, {3})), "E20");
  EXPECT_EQ(get(s, sp::open), "E12");
  EXPECT_EQ(set(s, sp::listen, num(1)), "E12");
  // Listening on port 0: the system's choice of port.
  s = make<QwiSocket>("L", "Socket");
  EXPECT_EQ(set(s, sp::port, num(0)), "");
  // With no timeout, the accept below returns at once with 0 instead of waiting for a client.
  EXPECT_EQ(set(s, sp::timeout, num(0)), "");
  EXPECT_EQ(get(s, sp::listen), "0");
  // The first item of status is the state: 0 closed, 1 connected, 2 listening.
  EXPECT_EQ(get(s, sp::status), "2 0");
  // After listen the property holds the port the system chose, no longer the 0 that was set.
  const int port = std::stoi(get(s, sp::port));
  EXPECT_GT(port, 0);
  EXPECT_EQ(get(s, sp::listen), "E12");
  EXPECT_EQ(get(s, sp::accept), "0");
  EXPECT_EQ(set(s, sp::handle, num(1)), "E12");  // held
  // A closed port refuses; a name that does not exist is not found.
  auto* c = make<QwiSocket>("C", "Socket");
  // Closing the listener frees its port, so the connection tried next is refused.
  EXPECT_EQ(get(s, sp::close), "");
  EXPECT_EQ(set(c, sp::open, nested_image({text("127.0.0.1"), num(port)}, {2})), "3");
  // A failed open leaves the object closed, without a descriptor.
  EXPECT_EQ(get(c, sp::handle), "-1");
  EXPECT_EQ(get(c, sp::status), "0 " + std::to_string(ECONNREFUSED));
  // The name is looked up in a child without a network (where it may have
  // one of its own, as root), so that no resolver is asked.
  const pid_t child = fork();
  if (child == 0) {
    unshare(CLONE_NEWNET);
    // A check that fails in the child would not count in the parent, so the outcome is carried by
    // the exit code.
    const bool ok = set(c, sp::open, nested_image({text("nosuch.invalid"), num(80)}, {2})) == "1" &&
                    get(c, sp::handle) == "-1" && get(c, sp::status).substr(0, 2) == "0 ";
    // _exit leaves without running destructors or exit handlers, which belong to the parent's test
    // run.
    _exit(ok ? 0 : 1);
  }
  // If waitpid fails, -1 stays in place and does not read as a normal exit, so the test fails.
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(QwiSocketTest, TwoSocketsTalkAndRaiseTheirEvents) {
  auto* server = make<QwiSocket>("L", "Socket");
  auto* client = make<QwiSocket>("C", "Socket");
  auto* taker = make<QwiSocket>("T", "Socket");
  ASSERT_TRUE(server && client && taker);
  for (auto [o, e] : {std::pair<QwiObj*, int32_t>{server, on_connect_request}, {taker, on_receive}, {taker, on_disconnect}})
    ASSERT_EQ(o->AddCallback(e, text("X").data()), 0);
  set(server, sp::timeout, num(2000));
  set(taker, sp::timeout, num(2000));
  ASSERT_EQ(get(server, sp::listen), "0");
  // No port was set on this server either, so the one to connect to is read back.
  const int32_t port = std::stoi(get(server, sp::port));
  // The system completes the connection from the listen queue before accept is called, which lets
  // one thread play both sides.
  EXPECT_EQ(set(client, sp::open, nested_image({text("127.0.0.1"), num(port)}, {2})), "0");
  EXPECT_EQ(get(client, sp::status), "1 0");
  // One onConnectRequest until accept is called.
  for (int k = 0; k < 3; ++k) check_socket_events(&sys);
  EXPECT_EQ(sys.queued(), 1);
  EXPECT_EQ(sys.queued_event(0).event, on_connect_request);
  // Accept gives a number above zero and does not open the server itself; the number is then set
  // as the handle of another socket, which takes the connection over.
  const std::string id = get(server, sp::accept);
  EXPECT_GT(std::stoi(id), 0);
  EXPECT_EQ(set(taker, sp::handle, num(std::stoi(id))), "");
  EXPECT_EQ(get(taker, sp::handle), id);
  EXPECT_EQ(get(taker, sp::status), "1 0");
  auto* other = make<QwiSocket>("O", "Socket");
  // A connection belongs to one object at a time.
  EXPECT_EQ(set(other, sp::handle, num(std::stoi(id))), "E12");  // taken already
  // 'A' goes as its internal code; one onReceive per receive call.
  EXPECT_EQ(set(client, sp::send, text("A")), "0");
  for (int k = 0; k < 3; ++k) check_socket_events(&sys);
  // Nothing takes events off the queue, so onConnectRequest is still at 0 and three polls added a
  // single onReceive at 1.
  EXPECT_EQ(sys.queued(), 2);
  EXPECT_EQ(sys.queued_event(1).event, on_receive);
  // Received bytes are not converted: the sender put the internal code on the wire, and it is that
  // code which arrives.
  EXPECT_EQ(get(taker, sp::receive), internal("A"));
  EXPECT_EQ(std::string(1, static_cast<char>(fontin('A'))), internal("A"));
  // The peer closes: onDisconnect, and the socket closes with it.
  EXPECT_EQ(get(client, sp::close), "");
  check_socket_events(&sys);
  // Looked up at the end of the queue, since the events from before are still ahead of it.
  EXPECT_EQ(sys.queued_event(sys.queued() - 1).event, on_disconnect);
  // Nobody called close on this socket; the poll did it when it found the peer gone.
  EXPECT_EQ(get(taker, sp::handle), "-1");
  EXPECT_EQ(get(taker, sp::status).substr(0, 2), "0 ");
}

// A peer on a thread: a listening socket on the loopback that takes one
// connection and then reads it to the end, or closes it at once.
struct peer {
  // The members are set in this order, and the thread starts last, when the listener is ready and
  // the port is known.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  size_t received = 0;
  std::thread thread;
  // With read false, the connection is closed as soon as it is accepted.
  explicit peer(bool read) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ::listen(listener, 1);
    port = ntohs(a.sin_port);
    // The thread uses this object by pointer, so the object must stay in place until the join. The
    // count of bytes has no lock and may be read only after it.
    thread = std::thread([this, read] {
      // Blocks until somebody connects; without a connection the join in the destructor would
      // never return.
      const int fd = ::accept(listener, nullptr, nullptr);
      char buffer[65536];
      ssize_t n = 0;
      while (read && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received += static_cast<size_t>(n);
      ::close(fd);
    });
  }
  ~peer() {
    // A test may have joined already, and joining twice would throw.
    if (thread.joinable()) thread.join();
    ::close(listener);
  }
};

TEST_F(QwiSocketTest, SendGoesOutWholeAndAGonePeerIsAResult) {
  auto* c = make<QwiSocket>("C", "Socket");
  {
    peer reader(true);
    ASSERT_EQ(set(c, sp::open, nested_image({text("127.0.0.1"), num(reader.port)}, {2})), "0");
    // 8 MiB, far more than socket buffers usually take at once, so send has to go on while the
    // reader empties them.
    const std::string big(8 << 20, 'z');
    EXPECT_EQ(set(c, sp::send, text_image(big)), "0");
    // Open again: the descriptor held goes first, so the reader sees the end.
    EXPECT_EQ(set(c, sp::open, nested_image({text("nosuch.invalid"), num(1)}, {2})), "1");
    // The reader ends only when the connection is closed. The failed open above has done that, and
    // after the join the count is final.
    reader.thread.join();
    EXPECT_EQ(reader.received, big.size());
  }
  peer closer(false);
  ASSERT_EQ(set(c, sp::open, nested_image({text("127.0.0.1"), num(closer.port)}, {2})), "0");
  // After this join the peer has surely closed its end.
  closer.thread.join();
  std::string r;
  // The first sends can still succeed, as the system accepts the data before the peer's reset
  // comes back. So it is tried up to 50 times, until the result is 3.
  for (int k = 0; k < 50 && r != "3"; ++k) r = set(c, sp::send, text_image(std::string(65536, 'x')));
  EXPECT_EQ(r, "3");
  // The state stays 1, as a failed send does not close the socket. Which of the two errors is seen
  // depends on when the reset arrives. That the test gets here shows SIGPIPE did not end the
  // process.
  const std::string status = get(c, sp::status);
  EXPECT_TRUE(status == "1 " + std::to_string(EPIPE) || status == "1 " + std::to_string(ECONNRESET)) << status;
}

// Runs a given function as the body of a task and hands it the task itself, so the body can set
// the task up and create objects for it.
struct fiber_task final : apl_task_local {
  fiber_task(ws* w, std::function<void(fiber_task&)> b) : apl_task_local(nullptr, w), body(std::move(b)) {}
  void Run() override { body(*this); }
  std::function<void(fiber_task&)> body;
};

// A receive that waits on a task's fiber: the main side and another task
// run meanwhile, and an attention request ends the wait at once.
TEST_F(QwiSocketTest, AWaitingReceiveGivesWayAndEndsAtAttention) {
  // It reads but never sends, so a receive on the other end finds nothing and has to wait. Its
  // thread ends when the task closes the socket.
  peer quiet(true);
  // Each task gets a workspace of its own, cleared before the task is made.
  ws_context a(1u << 20), b(1u << 20);
  clear_ws(a.block());
  clear_ws(b.block());
  std::string got = "not yet";
  bool done = false;
  int other_ran = 0;
  fiber_task t(a.block(), [&](fiber_task& self) {
    self.set_attn_on(true);
    // Made with the running task as its first argument instead of through make(), and living on
    // the fiber until the body ends.
    QwiSocket s(&self, "S", &sys);
    set(&s, sp::open, nested_image({text("127.0.0.1"), num(quiet.port)}, {2}));
    set(&s, sp::timeout, num(10000));
    // Its timeout of 10 seconds is longer than the 5 the main side waits below, so an end by
    // timeout cannot pass for an end by attention.
    got = get(&s, sp::receive);
    done = true;
    get(&s, sp::close);
  });
  fiber_task other(b.block(), [&](fiber_task&) {
    // Yields on each pass, and so counts how often it got its turn while the receive was waiting.
    while (!done) {
      ++other_ran;
      apl_task::Yield();
    }
  });
  t.start_thread();
  other.start_thread();
  int passes = 0;
  // Lets the tasks run and sleeps 5 ms each time, stopping early once the receive is over. 300 ms
  // are 60 passes; had the receive held the thread, done would be set after the first yield and
  // the count would stay at 1.
  auto turn = [&](int ms) {
    for (int waited = 0; waited < ms && !done; waited += 5, ++passes) {
      apl_task::Yield();
      ::poll(nullptr, 0, 5);
    }
  };
  turn(300);
  EXPECT_FALSE(done);
  EXPECT_GT(passes, 20) << "the main side turned during the wait";
  EXPECT_GT(other_ran, 10) << "another task ran during the wait";
  t.request_attention();
  const auto asked = std::chrono::steady_clock::now();
  turn(5000);
  EXPECT_TRUE(done);
  // Measured from the request, since turn() returns as soon as the receive has ended and does not
  // use up its 5 seconds.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 0.5);
  // An interrupted receive gives an empty text: neither an error code nor the "not yet" from the
  // start.
  EXPECT_EQ(got, "");
  for (int k = 0; k < 100 && (t.state() != apl_task::thread_state::finished ||
                              other.state() != apl_task::thread_state::finished); ++k)
    turn(5);
}

}  // namespace
}  // namespace kova
