// The link's packet reader over any bytes a peer might send: packets are read
// one after another until the link fails, and every reader is asked for every
// item. Nothing crashes or reads outside the packet, and whatever is accepted
// is sound: items inside the payload, arrays sound as workspace objects.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "../link/link_support.h"
#include "commands/workspace_file.h"
#include "fuzz_target.h"
#include "link/apl_link.h"

namespace {

using kova::test::raw_packet;

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const bool big : {false, true}) {
    raw_packet r(3000, big);
    r.integer(42).item(1, 24, 1, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}).item(2, 24, 1, {'a', 'b', 0});
    r.item(5, 32, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}).item(6, 24, 1, {});
    auto v = kova::test::int_vector({1, 2, 3});
    if (big) {
      for (size_t at : {4, 12, 16, 20, 24}) std::reverse(v.begin() + at, v.begin() + at + 4);
      std::swap(v[10], v[11]);
    }
    r.item(3, 48, 1, v);
    raw_packet attention(1036, big);
    attention.bytes[11] = 1;
    std::vector<uint8_t> stream = attention.bytes;
    stream.insert(stream.end(), r.bytes.begin(), r.bytes.end());
    raw_packet request(1013, big);
    request.item(2, 24, 1, {'X', 0}).integer(0);
    stream.insert(stream.end(), request.bytes.begin(), request.bytes.end());
    seeds.push_back(stream);
  }
  // A nested array of two character vectors.
  std::vector<uint8_t> nested(64, 0);  // header, shape, two offsets, then two items of 17 bytes
  const uint32_t length = static_cast<uint32_t>(nested.size()), two = 2, first = 24, second = 44, one = 1;
  std::memcpy(nested.data() + 4, &length, 4);
  nested[8] = 15;
  nested[10] = 4;
  std::memcpy(nested.data() + 12, &two, 4);
  std::memcpy(nested.data() + 16, &first, 4);
  std::memcpy(nested.data() + 20, &second, 4);
  for (uint32_t at : {first, second}) {
    const uint32_t l = 16 + 1;
    std::memcpy(nested.data() + at + 4, &l, 4);
    nested[at + 8] = 11;
    nested[at + 10] = 4;
    std::memcpy(nested.data() + at + 12, &one, 4);
    nested[at + 16] = 'q';
  }
  raw_packet n(3000);
  n.item(3, static_cast<uint32_t>(kova::link_item_size(nested.size())), 1, nested);
  seeds.push_back(n.bytes);
  return seeds;
}

// Every reader on every item; a failure of the link is an answer like any other.
void read_all(kova::APLLink& l, std::vector<uint8_t>& room) {
  const int n = l.ItemCount();
  for (int i = -1; i <= n; ++i) {
    auto attempt = [&](auto&& f) {
      try {
        f();
      } catch (kova::APLLink*) {
      }
    };
    attempt([&] { (void)l.GetIntegerData(i); });
    attempt([&] { (void)l.GetDoubleData(i); });
    attempt([&] {
      if (const char* s = l.GetCStringData(i)) (void)std::strlen(s);
    });
    attempt([&] {
      if (const uint8_t* a = l.GetWSEntryData(i)) {
        uint32_t length;
        std::memcpy(&length, a + 4, 4);
        if (!kova::wsfile::value_block_sound(a, length)) FuzzFailure("an unsound array accepted");
      }
    });
    attempt([&] {
      unsigned int length = 0;
      if (const uint8_t* b = l.GetBlobData(i, &length); b && length) room[0] = b[length - 1];
    });
    attempt([&] { (void)l.TransferWSEntry(i, room.data(), static_cast<long>(room.size())); });
  }
}

}  // namespace

const FuzzTarget kFuzzTarget{"link_packet", 1 << 16, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) FuzzFailure("no socket pair");
  int buffer = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fds[1], data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) FuzzFailure("the input did not fit the socket");
    done += static_cast<size_t>(n);
  }
  ::shutdown(fds[1], SHUT_WR);
  static std::vector<uint8_t> room(1 << 16);
  // One link for every input, as one link meets packet after packet.
  static kova::APLLink l;
  l.Attach(fds[0]);
  {
    try {
      for (;;) {
        l.WaitForData();
        const kova::CSCommand& h = *l.received();
        if (h.length > kova::link::max_payload || h.count < 0) FuzzFailure("an unsound header accepted");
        read_all(l, room);
      }
    } catch (kova::APLLink*) {
    }
  }
  l.Disconnect();
  ::close(fds[1]);
  return 0;
}
