/*
 * Gives APL programs TCP/IP style sockets as window objects, and installs the makers of the
 * network classes. A Socket holds one descriptor and moves between none, connected and listening;
 * open, listen or taking over an accepted id leads out of none, and close_socket leads back. APL
 * sees small ids instead of descriptors, kept in a table for each QwiSystem that all its sockets
 * share. Waits go through net_give_way, so they can be broken off. Between calls
 * check_socket_events looks at the sockets and queues events, with pending flags that hold back a
 * repeat until the program has called accept or receive.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/frame.h"
#include "host/settings.h"
#include "marshal/marshal.h"
#include "net/connection.h"
#include "task/apl_task.h"
#include "wi/net/qwi_getmail.h"
#include "wi/net/qwi_net.h"
#include "wi/net/qwi_sendmail.h"

namespace kova {
namespace {

using namespace qwi;

namespace sid {
constexpr int32_t handle = 29;
constexpr int32_t status = 169;
constexpr int32_t type = 173;
constexpr int32_t timeout = 232;
constexpr int32_t port = 249;
constexpr int32_t family = 251;
constexpr int32_t protocol = 252;
constexpr int32_t close = 267;
constexpr int32_t open = 273;
constexpr int32_t send = 279;
constexpr int32_t listen = 346;
constexpr int32_t accept = 347;
constexpr int32_t receive = 348;
}  // namespace sid

namespace sev {
constexpr int32_t connect_request = 49;
constexpr int32_t receive = 50;
constexpr int32_t disconnect = 52;
}  // namespace sev

constexpr int32_t socket_class = 55;
// The state decides what is allowed: accept needs listening, receive needs connected, and listen
// needs none.
constexpr int32_t state_none = 0, state_connected = 1, state_listening = 2;
// Results that APL gets from open, send and listen; the errno behind a failure is in lastError,
// the second number of the status property.
constexpr int open_ok = 0, open_no_host = 1, open_failed = 3;
constexpr uint32_t host_max = 999;
constexpr uint32_t receive_room_min = 512;
constexpr int listen_backlog = 128;
// The longest single poll off the fiber, in milliseconds, and so about the longest delay before a
// quit or an attention is noticed there.
constexpr int slice_ms = 5;
constexpr int queued = 3;  // CheckUserEvent: the event was queued
constexpr uint32_t text_head = arr::shape + 4;  // a character vector's header

// Set when the first Socket is made: until then the event poll does nothing.
bool had_socket = false;

// The descriptors of a task's sockets as APL sees them: small ids from 1.
// An id that accept answered is free for one Socket to take through its
// handle property.
struct id_entry {
  int fd;
  // True from the start for sockets made by open and listen. An accepted one starts false, and
  // turns true when a Socket claims it.
  bool taken;
};
// The inner map is ordered by id, which new_id relies on to find the first gap.
std::unordered_map<const QwiSystem*, std::map<int32_t, id_entry>> socket_ids;

// Gives the lowest free id. With 1, 2 and 4 in use the walk counts past 1 and 2, meets 4 where it
// expects 3, and stops with 3. A released id is therefore soon used again.
int32_t new_id(const QwiSystem* sys, int fd, bool taken) {
  std::map<int32_t, id_entry>& t = socket_ids[sys];
  int32_t id = 1;
  for (const auto& [k, e] : t) {
    if (k != id) break;
    ++id;
  }
  t[id] = {fd, taken};
  return id;
}

void release_id(const QwiSystem* sys, int32_t id) {
  const auto at = socket_ids.find(sys);
  if (at == socket_ids.end()) return;
  at->second.erase(id);
  // The last id out takes the system's whole table with it, so no entry stays under the pointer of
  // a system without sockets.
  if (at->second.empty()) socket_ids.erase(at);
}

void shut(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace

// Called from every wait: true means go on, false means break off because of a quit or an enabled,
// pending attention. The check is made before the sleep, so as not to sleep in vain, and again
// after it, since the request may have come meanwhile. Off the task's own fiber it does not sleep,
// so the caller must do its own waiting; without a task it just says go on.
bool net_give_way(apl_task* task) {
  if (!task) return true;
  auto stop = [task] { return task->quit_requested() || (task->attention_on() && task->attention_pending()); };
  if (stop()) return false;
  if (task->on_own_fiber()) task->Sleep(1);
  return !stop();
}

QwiSocket::QwiSocket(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  had_socket = true;
}

QwiSocket::~QwiSocket() { close_socket(); }

void QwiSocket::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {sid::handle, sid::status, sid::type, sid::timeout, sid::port, sid::family, sid::protocol, sid::close,
                     sid::open, sid::send, sid::listen, sid::accept, sid::receive})
    props[id] = true;
  for (int32_t e : {sev::connect_request, sev::receive, sev::disconnect}) events[e] = true;
}

// May be called at any time, also twice: without a descriptor it only resets the fields. The id
// has to be released before id_ is set to -1, or its entry would stay in the table.
void QwiSocket::close_socket() {
  if (descriptor >= 0) {
    shut(descriptor);
    release_id(system_, id_);
  }
  descriptor = -1;
  id_ = -1;
  state = state_none;
}

int QwiSocket::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case sid::handle: return deliver(result, space, ints_image({descriptor < 0 ? -1 : id_}, {}));
    case sid::status: return deliver(result, space, ints_image({state, lastError}, {2}));
    case sid::type: return deliver(result, space, ints_image({type}, {}));
    case sid::timeout: return deliver(result, space, ints_image({timeout}, {}));
    case sid::port: return deliver(result, space, ints_image({port}, {}));
    case sid::family: return deliver(result, space, ints_image({family}, {}));
    case sid::protocol: return deliver(result, space, ints_image({protocol}, {}));
    case sid::close:
      close_socket();
      return return_empty_matrix(result);
    case sid::listen: {
      // Unlike open, which drops a held descriptor by itself, listen wants the socket closed
      // first.
      if (descriptor != -1 || state != state_none) return qerr::domain;
      return deliver(result, space, ints_image({listen()}, {}));
    }
    case sid::accept: return accept(result, space);
    case sid::receive: return receive(result, space);
    // These two need an argument and so run through SetProperty; the actions without one, close,
    // listen, accept and receive, run here and are refused there.
    case sid::open:
    case sid::send: return qerr::domain;
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiSocket::SetProperty(int32_t id, const uint8_t* value) {
  int32_t n = 0;
  switch (id) {
    case sid::handle: {
      // Takes over a connection that accept answered: the program sets the id on a fresh Socket,
      // which from then on owns the descriptor and closes it. An unknown id or one already taken
      // is refused, because two owners would both close the same descriptor.
      if (descriptor != -1) return qerr::domain;
      if (get_one_integer(value, &n) || n <= 0) return qerr::domain;
      const auto at = socket_ids.find(system_);
      if (at == socket_ids.end()) return qerr::domain;
      const auto e = at->second.find(n);
      if (e == at->second.end() || e->second.taken) return qerr::domain;
      e->second.taken = true;
      descriptor = e->second.fd;
      id_ = n;
      state = state_connected;
      lastError = 0;
      return 0;
    }
    case sid::status: return qerr::domain;
    case sid::type:
    case sid::timeout:
    case sid::port:
    case sid::family:
    case sid::protocol:
      // Only stores the number. family, type and protocol count at the next open or listen, the
      // port at the next listen, and the timeout at the next accept or receive.
      if (get_one_integer(value, &n)) return qerr::domain;
      (id == sid::type ? type : id == sid::timeout ? timeout : id == sid::port ? port : id == sid::family ? family : protocol) = n;
      return 0;
    case sid::open:
    case sid::send: {
      const int r = id == sid::open ? open(value) : send(value);
      // Negative values are argument errors and become the property's error code. Zero and above
      // are results: an unknown host gives 1, which is left in kept_aside as an integer scalar
      // while SetProperty itself reports success.
      if (r < 0) return -r;  // an error of the argument
      if (!system_) return qerr::no_memory;
      system_->kept_aside = std::make_unique<std::vector<uint8_t>>(ints_image({r}, {}));
      return 0;
    }
    case sid::close:
    case sid::listen:
    case sid::accept:
    case sid::receive: return qerr::domain;
    default: return QwiObj::SetProperty(id, value);
  }
}

// The result of open, or minus an error code of the argument.
int QwiSocket::open(const uint8_t* value) {
  // The argument is a nested vector of two items, host and port. All of it is checked before
  // close_socket, so a malformed argument leaves the present connection alone.
  if (sub_type(value) != ty::nested || sub_rank4(value) != 4) return -qerr::domain;
  if (sub_count(value) != 2) return -qerr::length;
  // One byte more than host_max, for the zero that ends the text getaddrinfo reads.
  std::vector<char> host(host_max + 1);
  if (const int rc = get_translated_text(sub_item(value, 0), host.data(), host_max)) return -rc;
  int32_t to_port = 0;
  if (const int rc = get_one_integer(sub_item(value, 1), &to_port)) return -rc;
  // A descriptor still held goes first.
  close_socket();
  // Non-blocking, so that connect returns at once with EINPROGRESS and the waiting is done where
  // it can give way.
  const int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
  if (fd < 0) {
    lastError = errno;
    return open_failed;
  }
  // The lookup in the socket's own family, so that the address fits it.
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = type;
  hints.ai_protocol = protocol;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.data(), nullptr, &hints, &list) != 0 || !list) {
    ::close(fd);
    // getaddrinfo has its own error codes that are not errno values, so every failed lookup is
    // reported as this one.
    lastError = EHOSTUNREACH;
    return open_no_host;
  }
  sockaddr_storage address{};
  // Only the first address of the list is tried. It is copied out with its length because
  // freeaddrinfo releases both.
  const socklen_t length = list->ai_addrlen;
  std::memcpy(&address, list->ai_addr, length);
  ::freeaddrinfo(list);
  // The lookup was given no service, so the port is still to be filled in, in network byte order
  // and at the place the address family has for it.
  const uint16_t net_port = htons(static_cast<uint16_t>(to_port));
  if (address.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&address)->sin_port = net_port;
  if (address.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = net_port;
  int rc = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    rc = errno;
    if (rc == EINPROGRESS) {
      rc = net::wait_ready(fd, POLLOUT, -1, [this] { return net_give_way(task_); });
      if (rc == 0) {
        // Writable only means that the attempt is over. SO_ERROR tells how it ended: 0 for
        // connected, else the errno, which lands in rc.
        socklen_t len = sizeof rc;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &rc, &len);
      } else if (rc == net::neterr::abandoned) {
        // abandoned is the network layer's own code; lastError gets an errno value in its place.
        rc = EINTR;
      }
    }
  }
  if (rc != 0) {
    lastError = rc;
    ::close(fd);
    return open_failed;
  }
  // The fields are set only now that the connection stands. On the failures above the socket stays
  // in the state none that close_socket left.
  descriptor = fd;
  id_ = new_id(system_, fd, true);
  state = state_connected;
  lastError = 0;
  return open_ok;
}

int QwiSocket::send(const uint8_t* value) {
  // A scalar or a vector of characters; a matrix has a sub_rank4 of 8 and is refused. The bytes go
  // out as they are, without translation.
  if (sub_type(value) != ty::character || sub_rank4(value) > 4) return -qerr::domain;
  lastError = 0;
  if (descriptor < 0) {
    lastError = EBADF;
    return open_failed;
  }
  const int rc = net::send_all(descriptor, sub_data(value), sub_count(value), -1, [this] { return net_give_way(task_); });
  if (rc != 0) {
    lastError = rc == net::neterr::abandoned ? EINTR : rc;
    return open_failed;
  }
  return 0;
}

int QwiSocket::listen() {
  const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    lastError = errno;
    return open_failed;
  }
  // errno is saved first, since shutdown and close may overwrite it.
  auto fail = [&] {
    lastError = errno;
    shut(fd);
    state = state_none;
    return open_failed;
  };
  const int one = 1;
  // Lets a restarted server bind its port again while old connections on it still linger in
  // TIME_WAIT.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Only this machine may connect unless the settings open every interface.
  address.sin_addr.s_addr = htonl(settings().socket_listen_all ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail();
  socklen_t length = sizeof address;
  // With port 0 the system picks a free one; reading the name back puts the real number in the
  // port property, where the program can find it.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) port = ntohs(address.sin_port);
  if (::listen(fd, listen_backlog) != 0) return fail();
  descriptor = fd;
  id_ = new_id(system_, fd, true);
  state = state_listening;
  return open_ok;
}

// Answers 0 when there is something to read, 1 when the time ran out or the wait was broken off,
// and otherwise an error code, which accept and receive recognise by its being above 1. A negative
// timeout waits without a deadline, and 0 looks exactly once.
int QwiSocket::wait_readable() {
  using steady = std::chrono::steady_clock;
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  // On the task's fiber the poll only looks: the sleeps between give way.
  const bool fiber = task_ && task_->on_own_fiber();
  for (;;) {
    long long left = slice_ms;
    if (timeout >= 0)
      left = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count());
    pollfd p{descriptor, POLLIN, 0};
    // Off the fiber a timeout of 12 is spent in polls of about 5, 5 and 2 ms. On the fiber the
    // poll returns at once and net_give_way does the sleeping, so that other work is not held up.
    const int r = ::poll(&p, 1, fiber ? 0 : static_cast<int>(std::min<long long>(left, slice_ms)));
    if (r > 0) return 0;
    if (r < 0) {
      lastError = errno;
      return errno == EINTR ? qerr::interrupt : qerr::no_memory;
    }
    if (timeout >= 0 && (left == 0 || steady::now() >= deadline)) return 1;
    if (!net_give_way(task_)) return 1;
  }
}

// Answers the new id, always above 0; 0 when no caller came in time; -1 when this socket is not
// listening or the call failed.
int QwiSocket::accept(uint8_t* result, uint32_t space) {
  if (descriptor == -1 || state != state_listening) return deliver(result, space, ints_image({-1}, {}));
  const int w = wait_readable();
  if (w > 1) return w;
  if (w == 1) return deliver(result, space, ints_image({0}, {}));
  const int fd = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
  // Lets poll_events announce the next caller.
  acceptPending = false;
  if (fd < 0) {
    lastError = errno;
    return deliver(result, space, ints_image({-1}, {}));
  }
  // The id enters the table untaken, and this Socket stays listening; the connection waits for
  // another Socket to claim it through handle.
  return deliver(result, space, ints_image({new_id(system_, fd, false)}, {}));
}

int QwiSocket::receive(uint8_t* result, uint32_t space) {
  // Keeps the subtraction of text_head below from wrapping around.
  if (space < receive_room_min) return qerr::ws_full;
  if (descriptor == -1 || state != state_connected) return qerr::domain;
  const int w = wait_readable();
  if (w > 1) return w;
  ssize_t n = 0;
  if (w == 0) {
    // The data is read straight into its final place behind the header. Rounding the room down to
    // a multiple of 4 guarantees that the padding added afterwards still fits.
    const size_t room = (space - text_head) & ~size_t{3};
    n = ::recv(descriptor, result + text_head, room, MSG_DONTWAIT);
    receivePending = false;
    if (n < 0) lastError = errno;
  } else {
    lastError = ETIMEDOUT;
  }
  const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  // The header of an empty text serves as a pattern, in which the total size and the length are
  // then replaced. For 10 bytes received the length is 10, the total is text_head + 12, and two
  // zero bytes fill the gap. A timeout, an error and a closed peer all give an empty text; the
  // first two set lastError.
  const std::vector<uint8_t> head = text_image({});
  std::memcpy(result, head.data(), text_head);
  const uint32_t total = text_head + ((count + 3) & ~3u);
  for (uint32_t k = text_head + count; k < total; ++k) result[k] = 0;
  std::memcpy(result + 4, &total, 4);
  std::memcpy(result + arr::shape, &count, 4);
  return 0;
}

// Looks without waiting. While an event is pending the socket is skipped altogether, so a closing
// peer is noticed only after the program has called receive for the data announced before.
void QwiSocket::poll_events() {
  if (descriptor < 0) return;
  const bool listening = state == state_listening && !acceptPending;
  const bool connected = state == state_connected && !receivePending;
  if (!listening && !connected) return;
  pollfd p{descriptor, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  if (listening) {
    if (CheckUserEvent(sev::connect_request) == queued) acceptPending = true;
    return;
  }
  char byte = 0;
  // Peeking leaves the byte for receive. A result of 0 is the end of the stream, and cannot come
  // while unread data remains.
  if (::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
    // The peer has gone: the socket closes with it.
    CheckUserEvent(sev::disconnect);
    close_socket();
    return;
  }
  if (CheckUserEvent(sev::receive) == queued) receivePending = true;
}

void check_socket_events(QwiSystem* system) {
  if (!had_socket || !system) return;
  // Only direct children of the system are looked at, and over a copy of the list, so a change to
  // the original does not disturb the loop.
  const std::vector<QwiObj*> children = system->children();
  for (QwiObj* c : children) {
    if (c->class_id() != socket_class) continue;
    if (auto* s = dynamic_cast<QwiSocket*>(c)) s->poll_events();
  }
}

namespace {
QwiObj* make_socket(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiSocket(task, name, parent);
}
QwiObj* make_http_client(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiHTTPClient(task, name, parent);
}
constexpr int32_t http_client_class = 58;
}  // namespace

// Fills the makers table for the network classes and hooks the event poll, so it has to run before
// a program creates one of these objects.
void install_net_objects() {
  QwiSystem::makers[socket_class] = make_socket;
  QwiSystem::makers[http_client_class] = make_http_client;
  install_sendmail_object();
  QwiSystem::event_poll = check_socket_events;
  // The mail objects.
  install_getmail_object();
}

}  // namespace kova
