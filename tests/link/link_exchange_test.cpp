// The exchange over a link: the version test, packets read in pieces,
// attention, the buffers, replies built in place, the waits on a task's
// fiber and on the main side, connecting and the listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/clear.h"
#include "link/apl_link.h"
#include "link/link_handshake.h"
#include "link_support.h"
#include "task/apl_task.h"

namespace kova {
namespace {

using test::link_fails;
using test::link_pair;
using test::raw_packet;

// Byte 10 of the header holds the version. raw_packet writes 2 there, so the byte is set after
// construction. The reply has no items: 32 bytes carry it whole.
std::vector<uint8_t> reply_with_version(uint8_t version) {
  raw_packet r(3000);
  r.bytes[10] = version;
  return r.bytes;
}

TEST(LinkExchange, ServicesFollowThePeersVersion) {
  link_pair p;
  struct row {
    LINK_COMMAND_CODE code;
    // One column for each version the link may believe its peer to have; v0 is the answer while no
    // packet has come yet.
    bool v0, v1, v2, v7;
  };
  // The codes sit on both sides of each boundary: 1038 is served from the start and 1039 from
  // version 1, while 2052 needs version 2. Codes such as 1056, 2054 and 999 stay refused even at
  // version 7.
  const std::vector<row> rows = {
      {1000, true, true, true, true},   {1038, true, true, true, true},   {1036, true, true, true, true},
      {1039, false, true, true, true},  {1055, false, true, true, true},  {2051, true, true, true, true},
      {2052, false, false, true, true}, {2053, false, false, true, true}, {1056, false, false, false, false},
      {3000, false, false, false, false}, {2054, false, false, false, false}, {999, false, false, false, false},
  };
  for (const row& r : rows) EXPECT_EQ(p.link.LinkImplementsService(r.code), r.v0) << r.code << " before any packet";
  // The same link reads all three replies, so each new version must replace the one before.
  // Version 7 stands for a peer newer than this side, and its column equals that of version 2 in
  // each row.
  for (const uint8_t v : {1, 2, 7}) {
    p.write_raw(reply_with_version(v));
    p.link.WaitForData();
    EXPECT_EQ(p.link.GetRemoteProtocolVersion(), v);
    for (const row& r : rows)
      EXPECT_EQ(p.link.LinkImplementsService(r.code), v == 1 ? r.v1 : v == 2 ? r.v2 : r.v7)
          << r.code << " at version " << int(v);
  }
}

TEST(LinkExchange, AHeaderReadInPiecesIsAssembled) {
  link_pair p;
  raw_packet r(3000);
  r.integer(1234).item(2, 24, 1, {'o', 'k', 0});
  std::thread writer([&] {
    size_t at = 0;
    // The packet is 32 + 24 + 24 = 80 bytes. The first three pieces (10 + 10 + 12) make up the
    // header, the fourth ends 4 bytes short of the integer item's end, and the last brings the
    // remaining 28.
    for (size_t piece : {10, 10, 12, 20, 28}) {
      p.write_raw(std::vector<uint8_t>(r.bytes.begin() + at, r.bytes.begin() + at + piece));
      at += piece;
      // The pause gives the reader time to take each piece by itself; sent back to back they could
      // merge in the socket and arrive as one read.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  p.link.WaitForData();
  writer.join();
  EXPECT_EQ(p.link.received()->command, 3000);
  EXPECT_EQ(p.link.GetIntegerData(0), 1234);
  EXPECT_STREQ(p.link.GetCStringData(1), "ok");
}

TEST(LinkExchange, AttentionPacketsBeforeAReplyMarkIt) {
  link_pair p;
  raw_packet attention(1036);
  // Byte 11 is the flags byte, and its bit 0 marks attention; raw_packet leaves it 0.
  attention.bytes[11] = 1;
  raw_packet reply(3000);
  reply.integer(5);
  p.write_raw(attention.bytes);
  p.write_raw(attention.bytes);
  p.write_raw(reply.bytes);
  // One wait passes over both attention packets and returns with the reply behind them. Two are
  // sent so that a link that skips just one would stop at the wrong packet.
  p.link.WaitForData();
  EXPECT_EQ(p.link.received()->command, 3000);
  EXPECT_TRUE(p.link.HadInterrupt());
  EXPECT_EQ(p.link.GetIntegerData(0), 5);
  // The same bytes again: the mark belongs to the one reply that followed the attention packets,
  // not to the link from then on.
  p.write_raw(reply.bytes);
  p.link.WaitForData();
  EXPECT_FALSE(p.link.HadInterrupt()) << "the next reply alone is not marked";
}

TEST(LinkExchange, ALargeReplyTakesABufferOfItsOwnForOnePacket) {
  link_pair p;
  raw_packet big(3000);
  const uint32_t n = 2u << 20;
  big.item(5, static_cast<uint32_t>(link_item_size(n)), n, std::vector<uint8_t>(n, 0x5A));
  // The packet is larger than a socket is likely to hold, so send would block until the link
  // reads. Writing on the test's own thread could therefore hang before WaitForData is reached.
  std::thread writer([&] { p.write_raw(big.bytes); });
  p.link.WaitForData();
  writer.join();
  EXPECT_FALSE(p.link.receive_is_default());
  // The buffer made for a large packet has exactly the packet's size, header included.
  EXPECT_EQ(p.link.receive_size(), static_cast<int32_t>(big.bytes.size()));
  unsigned int length = 0;
  const uint8_t* data = p.link.GetBlobData(0, &length);
  ASSERT_EQ(length, n);
  EXPECT_EQ(data[n - 1], 0x5A);
  // A header alone is enough to bring the default buffer back, which also ends the use of the
  // large one: data must not be read after this wait.
  p.write_raw(raw_packet(3000).bytes);
  p.link.WaitForData();
  EXPECT_TRUE(p.link.receive_is_default());
  EXPECT_EQ(p.link.receive_size(), static_cast<int32_t>(link::default_buffer_size));
}

TEST(LinkExchange, TheSendBufferGrowsForOnePacketOrStaysWhenItCannot) {
  APLLink l;
  // The second argument is the size asked for the buffer; 3 MB is more than the default, so the
  // link takes a buffer of exactly that size.
  l.OpenRequest(1034, 3 << 20);
  EXPECT_FALSE(l.send_is_default());
  EXPECT_EQ(l.send_size(), 3 << 20);
  l.OpenRequest(1001, 0);
  EXPECT_TRUE(l.send_is_default()) << "the next ordinary packet goes back to the default";
  l.OpenRequest(1034, 0x7FFFFFFF);  // more than any packet may be
  EXPECT_TRUE(l.send_is_default());
  // OpenRequest does not throw for a size it cannot grant. The caller keeps the default buffer,
  // and an item too large for it fails later, when it is appended.
  EXPECT_EQ(l.send_size(), static_cast<int32_t>(link::default_buffer_size));
}

TEST(LinkExchange, AttentionWhileAReplyIsBuiltRidesTheReply) {
  link_pair p;
  const int32_t one = 1;
  p.link.OpenResponse(0);
  p.link.AppendPacketData(link_integer, &one);
  // The reply is open and holds one item, so the attention becomes bit 0 of that reply's flags. A
  // packet sent now would reach the peer ahead of the reply.
  p.link.SendAttentionPacket();
  EXPECT_EQ(p.waiting(), 0u) << "nothing is sent";
  p.link.ReturnOK();
  // A header and one 24-byte integer item: the flag adds no bytes to the reply.
  const auto b = p.read_raw(32 + 24);
  EXPECT_EQ(reinterpret_cast<const CSCommand*>(b.data())->flags & 1, 1);
  p.link.CloseResponse();
  p.link.SendAttentionPacket();  // no reply under construction now: a packet of its own
  EXPECT_EQ(reinterpret_cast<const CSCommand*>(p.read_raw(32).data())->command, 1036);
}

TEST(LinkExchange, CheckAttentionPacketPollsWithoutWaiting) {
  link_pair p;
  EXPECT_FALSE(p.link.CheckAttentionPacket());
  raw_packet attention(1036);
  attention.bytes[11] = 1;
  p.write_raw(attention.bytes);
  // The check also takes the packet off the socket; otherwise the request written next would stay
  // hidden behind it.
  EXPECT_TRUE(p.link.CheckAttentionPacket());
  raw_packet request(1001);
  p.write_raw(request.bytes);
  EXPECT_TRUE(link_fails(p.link, [&] { p.link.CheckAttentionPacket(); })) << "a request while computing";
}

TEST(LinkExchange, AResultIsBuiltInPlaceBehindItsInteger) {
  link_pair p;
  p.link.OpenResponse(0);
  int room = 0;
  // The data goes where the second item's data will lie, before the first item exists. The offset
  // 72 is the header (32), one integer item (24) and the item header of the result (16), so item 0
  // has to be a 24-byte item.
  uint8_t* at = p.link.AllocateParameterBuffer(1, &room);
  EXPECT_EQ(at - p.link.send_buffer(), 32 + 24 + 16);
  EXPECT_EQ(room, static_cast<int>(link::default_buffer_size) - 72 - 8);
  // Nine bytes: the eight characters and the terminator, from which the length of the string is
  // found later.
  std::memcpy(at, "in place", 9);
  const int32_t result = 0;
  // The order matters: the integer fills the gap left in front of the data, and only then does
  // AppendParameterSize write the item header around the bytes already in place.
  p.link.AppendPacketData(link_integer, &result);
  p.link.AppendParameterSize(link_string);
  p.link.ReturnOK();
  // The peer's reading of it.
  link_pair q;
  // The string item takes 16 + 9 = 25 bytes, rounded up to 32.
  q.write_raw(p.read_raw(32 + 24 + 32));
  q.link.WaitForData();
  EXPECT_EQ(q.link.GetIntegerData(0), 0);
  EXPECT_STREQ(q.link.GetCStringData(1), "in place");
  // An array, and a blob.
  p.link.OpenResponse(0);
  at = p.link.AllocateParameterBuffer(1, &room);
  const auto vec = test::int_vector({4, 5, 6, 7});
  std::memcpy(at, vec.data(), vec.size());
  p.link.AppendPacketData(link_integer, &result);
  p.link.AppendParameterSize(link_wsentry);
  // The array's own length word gives its size: 16 + 4 × 4 = 32 bytes, so its item is 48 bytes and
  // the payload 24 + 48 = 72.
  EXPECT_EQ(p.link.sending()->length, 24u + 16 + 32);
  // A double cannot be closed this way: the call accepts the string and array types above and
  // fails the link for this one.
  EXPECT_TRUE(link_fails(p.link, [&] { p.link.AppendParameterSize(link_double); }));
  p.link.OpenResponse(0);
  p.link.AllocateParameterBuffer(1, &room);
  p.link.AppendPacketData(link_integer, &result);
  // A blob carries no length of its own, so the caller states it. Only the item header at 32 + 24
  // = 56 is checked, which is why no data is written.
  p.link.AppendBlobSize(9);
  const auto& blob = *reinterpret_cast<const link_item*>(p.link.send_buffer() + 56);
  EXPECT_EQ(blob.type, 5u);
  EXPECT_EQ(blob.size, 32u);
  EXPECT_EQ(blob.count, 9u);
}

TEST(LinkExchange, TransferWSEntryNeedsRoomForTheWholeArray) {
  link_pair p;
  const auto big = test::int_vector(std::vector<int32_t>(1246, 3));  // 5000 bytes
  ASSERT_EQ(big.size(), 5000u);
  raw_packet r(3000);
  r.item(3, static_cast<uint32_t>(link_item_size(5000)), 1, big).item(6, 24, 1, {}).item(5, 24, 4, {1, 2, 3, 4});
  p.write_raw(r.bytes);
  p.link.WaitForData();
  std::vector<uint8_t> out(8192, 0xEE);
  // 4096 bytes cannot hold the 5000 of the array. The answer is 4 and the buffer keeps its 0xEE
  // fill, so a caller can retry with more room.
  EXPECT_EQ(p.link.TransferWSEntry(0, out.data(), 4096), 4);
  EXPECT_EQ(out[0], 0xEE) << "nothing copied";
  EXPECT_EQ(p.link.TransferWSEntry(1, out.data(), 4096), 28) << "a null item";
  // Room for exactly the array's length is enough; the padding of its item is not counted.
  EXPECT_EQ(p.link.TransferWSEntry(0, out.data(), 5000), 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5000), big);
}

TEST(LinkExchange, APeerThatClosesFailsTheLink) {
  link_pair p;
  // With 20 of 32 header bytes read, the link is waiting for 12 more when the connection ends;
  // this must be a failure and not an endless wait.
  p.write_raw(std::vector<uint8_t>(20, 0));  // part of a header
  p.close_peer();
  EXPECT_TRUE(link_fails(p.link, [&] { p.link.WaitForData(); }));
  // Writing to a closed connection is a failure of the link, not a signal
  // that ends the process.
  p.link.OpenRequest(1001, 0);
  EXPECT_TRUE(link_fails(p.link, [&] { p.link.SendData(); }));
  APLLink unconnected;
  EXPECT_TRUE(link_fails(unconnected, [&] { unconnected.SendData(); }));
}

// The clock of the main-side limit, driven by hand: each reading is ten
// seconds later.
int64_t fake_now = 0;
// Only the differences between readings matter, so fake_now is not reset. After the first reading,
// three more make 30 seconds pass.
int64_t ten_seconds_a_reading() { return fake_now += 10000; }

struct timing_reset {
  // Runs also when an ASSERT leaves the test early. The timing functions are shared by all links,
  // so a fake left in place would change the tests that follow.
  ~timing_reset() { APLLink::set_timing(nullptr, nullptr); }
};

TEST(LinkExchange, AnExchangeFromTheMainSideGivesUpAfter30Seconds) {
  timing_reset reset;
  APLLink::set_timing(ten_seconds_a_reading, nullptr);
  link_pair p;
  p.link.OpenRequest(1001, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(link_fails(p.link, [&] { p.link.SendRequest(); })) << "no reply comes";
  // Measured with the real clock: the wait must notice the faked 30 seconds soon, without sleeping
  // through real ones.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(p.read_raw(32)[12], 1001 & 0xFF) << "the request went out";
}

std::vector<long> slept;
// Stands in for the sleep, so the attempts follow each other at once and the test can compare the
// pauses asked for.
void record_sleep(long ms) { slept.push_back(ms); }

TEST(LinkExchange, ConnectToAClosedPortTriesTwelveTimesASecondApart) {
  timing_reset reset;
  slept.clear();
  APLLink::set_timing(nullptr, record_sleep);
  // A port that nothing listens on: bound, never listened, closed.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then tells which one it was.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t n = sizeof at;
  getsockname(s, reinterpret_cast<sockaddr*>(&at), &n);
  ::close(s);
  APLLink l;
  link_token token{};
  EXPECT_TRUE(link_fails(l, [&] { l.Connect("127.0.0.1", ntohs(at.sin_port), token); }));
  EXPECT_EQ(slept, std::vector<long>(11, 1000)) << "12 attempts, 11 seconds between them";
  // A failed connect leaves no socket behind in the link.
  EXPECT_EQ(l.socket(), -1);
  // The .invalid domain is reserved and has no hosts, so this fails at the name and not at the
  // connection.
  EXPECT_TRUE(link_fails(l, [&] { l.Connect("no-such-host.invalid", 1134, token); }));
}

TEST(LinkExchange, TheListenerTakesLoopbackPeersAndConnectShakesHands) {
  ASSERT_EQ(open_listener(0), 0);
  const int port = listener_port();
  ASSERT_GT(port, 0);
  sockaddr_in at{};
  socklen_t n = sizeof at;
  getsockname(listener_socket, reinterpret_cast<sockaddr*>(&at), &n);
  EXPECT_EQ(ntohl(at.sin_addr.s_addr), INADDR_LOOPBACK) << "bound to loopback only";
  EXPECT_EQ(wait_for_client_connection(), -1) << "nobody within a second";
  link_token token;
  token.fill(0x42);
  bool served = false;
  // Connect and serve_handshake each wait for the other's bytes, so the two sides need a thread
  // each. The server waits for a client just once, and ends quietly if none comes in time.
  std::thread server([&] {
    const int s = wait_for_client_connection();
    if (s < 0) return;
    APLLink side;
    side.Attach(s);
    served = serve_handshake(side, token);
    if (!served) return;
    side.WaitForData();
    const int32_t answer = side.GetIntegerData(0) + 1;
    side.OpenResponse(0);
    side.AppendPacketData(link_integer, &answer);
    side.ReturnOK();
    side.CloseResponse();
  });
  APLLink front;
  front.Connect("127.0.0.1", port, token);
  const int32_t question = 41;
  front.OpenRequest(1008, 0);
  front.AppendPacketData(link_integer, &question);
  front.SendRequest();
  EXPECT_EQ(front.GetIntegerData(0), 42);
  // served is written on the server's thread, so it may be read only after the join.
  server.join();
  EXPECT_TRUE(served);
  close_listener();
  EXPECT_EQ(listener_socket, -1);
}

// Two tasks on one thread, each end of a link: their waits yield, so each
// gets its turn and the exchange completes.
struct fiber_task final : apl_task_local {
  fiber_task(ws* w, std::function<void()> b) : apl_task_local(nullptr, w), body(std::move(b)) {}
  // Runs on the task's fiber, so waits inside body see a current task and yield. The bodies below
  // refer to locals of the test, which must outlive the tasks.
  void Run() override { body(); }
  std::function<void()> body;
};

// Both ends live on one thread: if either wait blocked the thread, the other task could never run
// to send what it waits for.
TEST(LinkExchange, WaitsOnATasksFiberYieldToTheOthers) {
  ws_context a(1u << 20), b(1u << 20);
  clear_ws(a.block());
  clear_ws(b.block());
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  APLLink front, server;
  front.Attach(fds[0]);
  server.Attach(fds[1]);
  std::vector<int32_t> answers;
  fiber_task asker(a.block(), [&] {
    for (int32_t i = 0; i < 3; ++i) {
      front.OpenRequest(1007, 0);
      front.AppendPacketData(link_integer, &i);
      front.SendRequest();
      answers.push_back(front.GetIntegerData(0));
    }
  });
  fiber_task answerer(b.block(), [&] {
    for (int k = 0; k < 3; ++k) {
      server.AwaitCommand();
      const int32_t v = server.GetIntegerData(0) * 10;
      server.OpenResponse(0);
      server.AppendPacketData(link_integer, &v);
      server.ReturnOK();
      server.CloseResponse();
    }
  });
  asker.start_thread();
  answerer.start_thread();
  // The main side hands out turns until both tasks have ended. The limit of 1000 passes turns an
  // exchange that stalls into a failed comparison instead of a hang.
  for (int pass = 0; pass < 1000 && !(asker.ended() && answerer.ended()); ++pass) apl_task::Yield();
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 10, 20}));
}

}  // namespace
}  // namespace kova
