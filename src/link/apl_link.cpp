/*
 * Carries request and reply packets over a TCP socket. A packet is opened in the send buffer,
 * grows by append calls that keep the header's length and item count in step, and leaves through
 * SendData; WaitForData reads one into the receive buffer, where the Get calls find its items.
 * Failures inside a link are thrown as a pointer to the link itself. Waits on a task's fiber yield
 * to other tasks without a time limit, while elsewhere the nested calls of one exchange share a
 * deadline. The listener at the end is independent of any link and keeps its socket in a global.
 */
#include "link/apl_link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_order.h"
#include "link/link_handshake.h"
#include "task/apl_task.h"

namespace kova {

namespace {

constexpr int32_t default_size = static_cast<int32_t>(link::default_buffer_size);
// The largest packet either buffer is ever made for.
constexpr int64_t max_packet = static_cast<int64_t>(link::max_payload + link::header_size);
// A wait on a task's fiber polls this long before it yields.
constexpr int task_slice_ms = 10;
// A main-side wait polls at most this long before it reads the clock again.
constexpr int main_slice_ms = 100;

int64_t real_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void real_sleep(long ms) {
  if (apl_task::running_task())
    task_sleep(ms);  // the task sleeps; the others run
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Both hooks serve every link in the process, so set_timing changes the clock and the sleep for
// all of them at once.
APLLink::clock_hook now_ms = real_now;
APLLink::sleep_hook sleep_ms = real_sleep;

bool on_task() { return apl_task::running_task() != nullptr; }

void no_delay(int s) {
  const int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // not a TCP socket: no matter
}

// The main-side limit of one exchange: set by the outermost operation.
struct exchange_scope {
  // A negative deadline means that no exchange is running. Only the scope that finds it so sets
  // the limit and clears it again, also when fail throws; scopes nested inside it, such as
  // SendData within SendRequest, use up the time that is left.
  explicit exchange_scope(int64_t& d) : deadline(d), owner(d < 0) {
    if (owner) deadline = now_ms() + APLLink::main_side_limit_ms;
  }
  ~exchange_scope() {
    if (owner) deadline = -1;
  }
  int64_t& deadline;
  bool owner;
};

}  // namespace

void APLLink::set_timing(clock_hook now, sleep_hook sleep) {
  now_ms = now ? now : real_now;
  sleep_ms = sleep ? sleep : real_sleep;
}

// --- Construction ----------------------------------------------------------------------

APLLink::APLLink() {
  default_send_ = static_cast<uint8_t*>(std::malloc(link::default_buffer_size));
  if (!default_send_) throw std::bad_alloc();
  // Appending and sending both read the header's length, so it must be 0 even before a first
  // OpenRequest.
  std::memset(default_send_, 0, link::header_size);
  send_ = default_send_;
  send_size_ = default_size;
}

APLLink::~APLLink() {
  Disconnect();
  // The current buffer may be the default one itself, and freeing it under both names would be a
  // double free.
  if (receive_ != default_receive_) std::free(receive_);
  std::free(default_receive_);
  if (send_ != default_send_) std::free(send_);
  std::free(default_send_);
}

// The thrown pointer is the link, so a handler catches APLLink* and must not delete it on that
// account. The socket stays as it was: a caller that wants it closed must call Disconnect.
void APLLink::fail() { throw this; }

// Brings the receive side back to its default buffer, making that on first use and freeing a
// larger one left by an earlier packet. Pointers that Get calls gave into the larger buffer end
// here.
void APLLink::make_default_receive() {
  if (!default_receive_) {
    default_receive_ = static_cast<uint8_t*>(std::malloc(link::default_buffer_size));
    if (!default_receive_) fail();
    std::memset(default_receive_, 0, link::header_size);
    receive_ = default_receive_;
    receive_size_ = default_size;
  } else if (receive_ != default_receive_) {
    std::free(receive_);
    receive_ = default_receive_;
    receive_size_ = default_size;
  }
}

// --- Connection ------------------------------------------------------------------------

void APLLink::Connect(const char* host, int port) {
  link_token token;
  std::string why;
  // The token is read before the other overload disconnects, so a failure here leaves an existing
  // connection untouched.
  if (!read_link_token(token, why)) fail();
  Connect(host, port, token);
}

void APLLink::Connect(const char* host, int port, const link_token& token) {
  Disconnect();
  make_default_receive();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) fail();
  sockaddr_in to{};
  // The AF_INET hint makes the result a sockaddr_in, so this copy fits. The lookup was given no
  // service, which is why the port is filled in afterwards.
  std::memcpy(&to, found->ai_addr, sizeof to);
  freeaddrinfo(found);
  to.sin_port = htons(static_cast<uint16_t>(port));
  for (int attempt = 1;; ++attempt) {
    // Each attempt takes a new socket, because the state of one whose connect has failed is
    // unspecified.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) fail();
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      socket_ = s;
      break;
    }
    ::close(s);
    // The test comes before the pause, so the last failed attempt reports at once.
    if (attempt == connect_attempts) fail();
    sleep_ms(1000);
  }
  no_delay(socket_);
  if (!front_handshake(*this, token)) {
    // fail alone would leave the socket open, and later calls would talk over a connection whose
    // handshake never finished.
    Disconnect();
    fail();
  }
}

// Takes over a socket that is already connected: the link closes it on the next Disconnect or when
// it is destroyed. No handshake is run here.
void APLLink::Attach(int s) {
  Disconnect();
  make_default_receive();
  socket_ = s;
  no_delay(s);
}

void APLLink::Disconnect() {
  // Bytes read ahead belong to the old connection. Kept, they would be taken for the start of the
  // next one's first packet.
  ahead_at_ = ahead_end_ = 0;
  if (socket_ < 0) return;
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
  socket_ = -1;
}

// --- Waits and raw bytes ---------------------------------------------------------------

void APLLink::wait(short events, int64_t deadline) {
  if (socket_ < 0) fail();
  for (;;) {
    pollfd p{socket_, events, 0};
    int r;
    if (on_task()) {
      r = ::poll(&p, 1, task_slice_ms);
    } else {
      const int64_t left = deadline - now_ms();
      if (left <= 0) fail();
      r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, main_slice_ms)));
    }
    if (r > 0) return;  // ready, or hung up: the read or write tells which
    if (r < 0 && errno != EINTR) fail();
    if (r == 0 && on_task()) apl_task::Yield();
  }
}

// Outside an exchange each call gets a full limit of its own, counted from now.
int64_t APLLink::deadline() const { return deadline_ >= 0 ? deadline_ : now_ms() + main_side_limit_ms; }

// Sends all n bytes or throws. MSG_NOSIGNAL turns a connection closed by the peer into an error
// return, where a SIGPIPE could otherwise end the process.
void APLLink::send_bytes(const uint8_t* p, size_t n) {
  if (socket_ < 0) fail();
  const int64_t until = deadline();
  while (n > 0) {
    // The socket can nearly always take the bytes at once: wait only when not.
    const ssize_t k = ::send(socket_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait(POLLOUT, until);
        continue;
      }
      if (errno == EINTR) continue;
      fail();
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
}

// Delivers exactly n bytes or throws. If 10 are wanted and 4 were read ahead, those 4 are copied,
// the wait follows, and a read of up to read_ahead_size bytes refills the read-ahead; the next
// turn copies the other 6 and leaves the surplus for the next call.
void APLLink::receive_bytes(uint8_t* p, size_t n) {
  if (socket_ < 0) fail();
  const int64_t until = deadline();
  for (;;) {
    // First what an earlier read brought beyond what it was asked for.
    const size_t have = std::min(n, ahead_end_ - ahead_at_);
    if (have) std::memcpy(p, ahead_.get() + ahead_at_, have);
    ahead_at_ += have;
    p += have;
    n -= have;
    if (n == 0) return;
    wait(POLLIN, until);
    // A short read goes through the read-ahead, so that a header and a
    // small payload come in one call; a long one straight to its place.
    const bool small = n < read_ahead_size;
    if (small && !ahead_) ahead_ = std::make_unique<uint8_t[]>(read_ahead_size);
    // This point is reached only with the read-ahead used up, since n would be 0 otherwise.
    // Refilling it therefore loses nothing, and reading straight into p keeps the bytes in order.
    const ssize_t k = small ? ::recv(socket_, ahead_.get(), read_ahead_size, MSG_DONTWAIT)
                            : ::recv(socket_, p, n, MSG_DONTWAIT);
    if (k == 0) fail();  // the peer closed the connection
    if (k < 0) {
      // A socket reported ready may still have nothing to give, so the loop goes back to waiting.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      fail();
    }
    if (small) {
      ahead_at_ = 0;
      ahead_end_ = static_cast<size_t>(k);
    } else {
      p += k;
      n -= static_cast<size_t>(k);
    }
  }
}

// --- Building --------------------------------------------------------------------------

void APLLink::choose_send_buffer(int64_t size) {
  // `size` is the whole packet with its header. Above the present buffer a new one is made, at or
  // below the default size the default returns, and in between a larger buffer is kept. Old
  // contents are not carried over, so this must run before the header is written. If no larger
  // buffer can be had, the default stays and the append that no longer fits fails.
  if (size > send_size_) {
    if (send_ != default_send_) {
      std::free(send_);
      send_ = default_send_;
      send_size_ = default_size;
    }
    // A packet above the cap could never be sent: as if it could not be had.
    if (size > max_packet) return;
    if (auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)))) {
      send_ = p;
      send_size_ = static_cast<int32_t>(size);
    }
  } else if (size <= default_size && send_ != default_send_) {
    std::free(send_);
    send_ = default_send_;
    send_size_ = default_size;
  }
}

void APLLink::OpenRequest(LINK_COMMAND_CODE code, int size) {
  choose_send_buffer(size);
  // Clearing the header sets length and count to 0, from which the append calls work out where the
  // next item goes.
  std::memset(send_, 0, link::header_size);
  CSCommand& h = *sending();
  h.word_size = link::word_size;
  h.version = link::protocol_version;
  h.command = code;
}

void APLLink::OpenResponse(int size) { OpenRequest(link::reply_ok, size); }

// Puts an item behind those already there. Room and count are checked before anything is written,
// so a failed append leaves the packet as it was. The tail up to the padded size is zeroed, or
// bytes of an earlier packet would go out with it.
void APLLink::append_item(LINK_PARAM type, uint32_t count, const void* data, uint64_t n) {
  CSCommand& h = *sending();
  const uint64_t size = link_item_size(n);
  const uint64_t at = link::header_size + uint64_t{h.length};
  if (at + size > static_cast<uint64_t>(send_size_) || h.count == INT16_MAX) fail();
  uint8_t* p = send_ + at;
  const link_item head{type, static_cast<uint32_t>(size), count, 0};
  std::memcpy(p, &head, sizeof head);
  if (n) std::memcpy(p + link::item_header_size, data, n);
  std::memset(p + link::item_header_size + n, 0, size - link::item_header_size - n);
  h.length += static_cast<uint32_t>(size);
  ++h.count;
}

void APLLink::AppendPacketData(LINK_PARAM type, const void* data) {
  if (type > link_handle) fail();
  // A null pointer travels as an item of its own type, which the string, entry and blob getters
  // turn back into a null pointer.
  if (!data) return append_item(link_null, 1, nullptr, 0);
  switch (type) {
    case link_integer:
    case link_handle: return append_item(type, 1, data, 4);
    case link_double: return append_item(type, 1, data, 8);
    // The terminating zero is sent too, so the receiver can use the text in place.
    case link_string: return append_item(type, 1, data, std::strlen(static_cast<const char*>(data)) + 1);
    // The remaining types are taken as workspace entries, which carry their own byte length in the
    // word at offset 4.
    default: return append_item(type, 1, data, rd32(static_cast<const uint8_t*>(data) + 4));
  }
}

void APLLink::AppendPacketBlob(const char* data, unsigned int length) {
  if (!data) return append_item(link_null, length, nullptr, 0);
  append_item(link_blob, length, data, length);
}

// Lets a caller write an item's data straight into the send buffer. The place assumes that every
// item before it takes 24 bytes: index 2 starts 48 bytes after the header. Length and count do not
// change yet; AppendParameterSize or AppendBlobSize must follow, and they go by the header's
// length, so the two places agree only if those earlier items were appended at that size.
uint8_t* APLLink::AllocateParameterBuffer(int index, int* room) {
  const int64_t at = static_cast<int64_t>(link::header_size) + int64_t{24} * std::max(index, 0);
  const int64_t data = at + static_cast<int64_t>(link::item_header_size);
  if (data + 8 > send_size_) fail();
  const link_item null_item{link_null, 24, 1, 0};
  std::memcpy(send_ + at, &null_item, sizeof null_item);
  if (room) *room = static_cast<int>(send_size_ - data - 8);
  return send_ + data;
}

// Completes an item whose data already stands in the buffer, finding its size from the data
// itself: a string by its terminating zero, an entry by its length word. Other types fail.
void APLLink::AppendParameterSize(LINK_PARAM type) {
  CSCommand& h = *sending();
  const uint64_t at = link::header_size + uint64_t{h.length};
  const uint64_t data = at + link::item_header_size;
  if (data + 8 > static_cast<uint64_t>(send_size_)) fail();
  const uint64_t space = static_cast<uint64_t>(send_size_) - data;
  uint64_t n;
  if (type == link_string) {
    // The search stops at the buffer's end, so a string without its zero fails here.
    const void* end = std::memchr(send_ + data, 0, space);
    if (!end) fail();
    n = static_cast<const uint8_t*>(end) - (send_ + data) + 1;
  } else if (type == link_wsentry) {
    n = rd32(send_ + data + 4);
  } else {
    fail();
  }
  const uint64_t size = link_item_size(n);
  // An entry's length word could claim more than the buffer holds, so the size is checked before
  // the padding is written.
  if (at + size > static_cast<uint64_t>(send_size_)) fail();
  const link_item head{type, static_cast<uint32_t>(size), 1, 0};
  std::memcpy(send_ + at, &head, sizeof head);
  std::memset(send_ + data + n, 0, size - link::item_header_size - n);
  h.length += static_cast<uint32_t>(size);
  ++h.count;
}

// The blob's bytes must already lie behind the place of the item header. Its exact length goes
// into the count, because the item size includes padding.
void APLLink::AppendBlobSize(unsigned int length) {
  CSCommand& h = *sending();
  const uint64_t at = link::header_size + uint64_t{h.length};
  const uint64_t size = link_item_size(length);
  if (at + size > static_cast<uint64_t>(send_size_)) fail();
  const link_item head{link_blob, static_cast<uint32_t>(size), length, 0};
  std::memcpy(send_ + at, &head, sizeof head);
  std::memset(send_ + at + link::item_header_size + length, 0, size - link::item_header_size - length);
  h.length += static_cast<uint32_t>(size);
  ++h.count;
}

// --- Sending ---------------------------------------------------------------------------

void APLLink::SendData() {
  exchange_scope scope(deadline_);
  send_bytes(send_, link::header_size + sending()->length);
}

void APLLink::SendRequest() {
  // Opened here so that sending and waiting for the answer share one limit; each would otherwise
  // start its own.
  exchange_scope scope(deadline_);
  SendData();
  WaitForData();
}

void APLLink::ReturnOK() { SendData(); }

// Turns the open packet into an error reply. Length and count stay, so items appended before are
// sent with it.
void APLLink::ReturnError(int code) {
  CSCommand& h = *sending();
  h.command = link::reply_error;
  h.error = static_cast<uint32_t>(code);
  SendData();
}

// Sends nothing. It takes the reply_ok mark off the send buffer; with the mark still there,
// SendAttentionPacket would set a flag in that header and send no packet.
void APLLink::CloseResponse() { sending()->command = link::reply_error; }

// --- Receiving -------------------------------------------------------------------------

void APLLink::MaybeByteSwapHeader() {
  auto& h = *reinterpret_cast<CSCommand*>(receive_);
  if (h.swap) swap_link_header(h);
}

void APLLink::MaybeByteSwapParameters() {
  if (check_packet(receive_) != packet_fault::ok) fail();
  reinterpret_cast<CSCommand*>(receive_)->swap = 0;  // in our order now
}

// Reads one whole packet, passing over attention packets that come before it. An interrupt seen in
// any of those headers is remembered and put into the final packet's flags, where HadInterrupt
// finds it.
void APLLink::WaitForData() {
  exchange_scope scope(deadline_);
  make_default_receive();
  bool attention = false;
  CSCommand* h;
  for (;;) {
    receive_bytes(receive_, link::header_size);
    MaybeByteSwapHeader();
    h = reinterpret_cast<CSCommand*>(receive_);
    if (h->flags & link::attention_flag) attention = true;
    if (h->command != link::attention) break;
    if (h->length != 0) fail();  // an attention packet is a header alone
  }
  // The header is checked before its length decides how much to allocate and read.
  if (check_link_header(*h) != packet_fault::ok) fail();
  const uint64_t total = link::header_size + uint64_t{h->length};
  if (total > static_cast<uint64_t>(receive_size_)) {
    auto* p = static_cast<uint8_t*>(std::malloc(total));
    if (!p) fail();
    std::memcpy(p, receive_, link::header_size);
    // The buffer replaced here is the default one, which default_receive_ still holds, so nothing
    // is lost. The header pointer has to be taken anew because the packet has moved.
    receive_ = p;
    receive_size_ = static_cast<int32_t>(total);
    h = reinterpret_cast<CSCommand*>(receive_);
  }
  receive_bytes(receive_ + link::header_size, h->length);
  if (attention) h->flags |= link::attention_flag;
  peer_version_ = h->version;
  peer_is_64_bit_ = h->word_size == 8;
  // The items can be checked only when the whole payload is in, and no getter should run before
  // that.
  MaybeByteSwapParameters();
}

// The pointer leads into the receive buffer and holds until the next packet or attention check
// overwrites it.
CSCommand* APLLink::AwaitCommand() {
  WaitForData();
  return reinterpret_cast<CSCommand*>(receive_);
}

bool APLLink::DataWaiting(int timeout_ms) {
  // Bytes read ahead have left the socket, so poll would not report a packet that is already here.
  if (ahead_at_ < ahead_end_) return true;
  if (socket_ < 0) fail();
  pollfd p{socket_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0 && errno != EINTR) fail();
  return r > 0;
}

int APLLink::ItemCount() const { return receive_ ? received()->count : 0; }

const link_item* APLLink::item(int i) {
  if (!receive_) fail();
  const link_item* it = link_item_at(receive_, i);
  if (!it) fail();
  return it;
}

namespace {
const uint8_t* data_of(const link_item* it) { return reinterpret_cast<const uint8_t*>(it) + link::item_header_size; }
}  // namespace

int32_t APLLink::GetIntegerData(int i) {
  const link_item* it = item(i);
  // Handles are accepted too, as GetHandleData reads through this method.
  if (it->type != link_integer && it->type != link_handle) fail();
  int32_t v;
  std::memcpy(&v, data_of(it), 4);
  return v;
}

uint32_t APLLink::GetHandleData(int i) { return static_cast<uint32_t>(GetIntegerData(i)); }

double APLLink::GetDoubleData(int i) {
  const link_item* it = item(i);
  if (it->type != link_double) fail();
  double v;
  std::memcpy(&v, data_of(it), 8);
  return v;
}

const char* APLLink::GetCStringData(int i) {
  const link_item* it = item(i);
  if (it->type == link_null) return nullptr;
  if (it->type != link_string) fail();
  return reinterpret_cast<const char*>(data_of(it));
}

const uint8_t* APLLink::GetWSEntryData(int i) {
  const link_item* it = item(i);
  if (it->type == link_null) return nullptr;
  if (it->type != link_wsentry) fail();
  return data_of(it);
}

// For a null item the length given back is 0, even if the sender recorded another count in it.
const uint8_t* APLLink::GetBlobData(int i, unsigned int* length) {
  const link_item* it = item(i);
  if (it->type == link_null) {
    if (length) *length = 0;
    return nullptr;
  }
  if (it->type != link_blob) fail();
  if (length) *length = it->count;
  return data_of(it);
}

// An item of the wrong type throws, whereas a null item and an entry larger than `room` come back
// as 28 and 4, with nothing written to the destination.
int APLLink::TransferWSEntry(int i, uint8_t* destination, long room) {
  const uint8_t* p = GetWSEntryData(i);
  if (!p) return 28;
  const uint32_t length = rd32(p + 4);
  if (room < 0 || length > static_cast<unsigned long>(room)) return 4;
  std::memcpy(destination, p, length);
  return 0;
}

bool APLLink::HadInterrupt() const { return receive_ && (received()->flags & link::attention_flag); }

// --- Attention -------------------------------------------------------------------------

void APLLink::SendAttentionPacket() {
  CSCommand& h = *sending();
  if (h.command == link::reply_ok) {
    h.flags |= link::attention_flag;  // the reply carries it
    return;
  }
  exchange_scope scope(deadline_);
  // The packet is made in the send buffer itself, so the header of a request being built there is
  // lost.
  std::memset(send_, 0, link::header_size);
  h.command = link::attention;
  h.flags = link::attention_flag;
  h.word_size = link::word_size;
  h.version = link::protocol_version;
  send_bytes(send_, link::header_size);
}

// Looks for an interrupt without waiting: false when nothing has come, true for an attention. The
// header is read over the start of the receive buffer, so data of the last packet must have been
// used or copied before this call.
bool APLLink::CheckAttentionPacket() {
  if (socket_ < 0) fail();
  if (ahead_at_ == ahead_end_) {
    pollfd p{socket_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r == 0) return false;
    if (r < 0) return errno == EINTR ? false : (fail(), false);
  }
  exchange_scope scope(deadline_);
  make_default_receive();
  receive_bytes(receive_, link::header_size);
  MaybeByteSwapHeader();
  const CSCommand& h = *received();
  // Only a header alone may come while this side computes: anything with a
  // payload would leave the rest of a packet in the stream.
  if (h.length == 0 && (h.command == link::attention || (h.flags & link::attention_flag))) return true;
  fail();
}

// A peer of version 1 has 1055 but not 2052; a code outside these ranges is refused for every
// version.
bool APLLink::LinkImplementsService(LINK_COMMAND_CODE code) const {
  const int v = std::min(peer_version_, 2);
  if ((code >= 1000 && code <= 1038) || (code >= 2000 && code <= 2051)) return true;
  if (code >= 1039 && code <= 1055) return v >= 1;
  if (code == 2052 || code == 2053) return v >= 2;
  return false;
}

// --- The listener ----------------------------------------------------------------------

int listener_socket = -1;

// Listens on the loopback address only. With port 0 the system picks a free port, which
// listener_port then reports. The reuse options must be set before bind to have an effect on it.
int open_listener(int port) {
  listener_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_socket < 0) return -1;
  const int one = 1;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (setsockopt(listener_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      setsockopt(listener_socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
      ::bind(listener_socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener_socket, 128) != 0) {
    ::close(listener_socket);
    listener_socket = -1;
    return -1;
  }
  return 0;
}

int listener_port() {
  sockaddr_in at{};
  socklen_t n = sizeof at;
  if (listener_socket < 0 || getsockname(listener_socket, reinterpret_cast<sockaddr*>(&at), &n) != 0) return -1;
  return ntohs(at.sin_port);
}

// Waits up to a second for a client. A timeout, an interrupted poll and a failure all give -1, so
// a caller may simply ask again. The accepted socket belongs to the caller, who can hand it to
// Attach.
int wait_for_client_connection() {
  if (listener_socket < 0) return -1;
  pollfd p{listener_socket, POLLIN, 0};
  if (::poll(&p, 1, 1000) <= 0) return -1;
  return ::accept4(listener_socket, nullptr, nullptr, SOCK_CLOEXEC);
}

void close_listener() {
  if (listener_socket < 0) return;
  ::shutdown(listener_socket, SHUT_RDWR);
  ::close(listener_socket);
  listener_socket = -1;
}

}  // namespace kova
