// The server task against a fake front end on the other end of a socket
// pair: output in 2005 with its buffering, the print width a reply brings,
// input through 2004 and 1004, the error colour, and the front end's
// requests served by the task's operations.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/clear.h"
#include "core/symbol_table.h"
#include "host/charset_codes.h"
#include "link/apl_task_server.h"
#include "link/link_codes.h"
#include "link_support.h"

namespace kova {
namespace {

namespace code = link::code;

// A packet as the fake front end saw it.
struct seen {
  uint16_t command = 0;
  // Integers and handles both land here in packet order, with other item types skipped, so ints[1]
  // is the second number of the packet and not necessarily item 1.
  std::vector<int32_t> ints;
  std::vector<std::string> strings;
  std::vector<unsigned> blobs;  // their lengths
};

// Copies the packet last received on the link, so the result stays good after the next packet
// arrives. Workspace entries and null items leave no trace in it; tests that care about those look
// at the receive buffer with link_item_at.
seen decode(APLLink& k) {
  seen s;
  const CSCommand* h = k.received();
  s.command = h->command;
  for (int i = 0; i < k.ItemCount(); ++i) {
    const link_item* it = link_item_at(k.receive_buffer(), i);
    if (it->type == link_integer || it->type == link_handle) s.ints.push_back(k.GetIntegerData(i));
    if (it->type == link_string) s.strings.emplace_back(k.GetCStringData(i));
    if (it->type == link_blob) s.blobs.push_back(it->count);
  }
  return s;
}

// The server task with the workspace operations a test needs.
struct test_server : APLTaskServer {
  explicit test_server(ws* w) : APLTaskServer(w) {}
  int pw = 80;
  std::vector<int> stops;
  // The workspace offset that GetSymbolWSEntry hands back whatever symbol is asked for.
  uint32_t ws_entry = 0;
  std::vector<uint8_t> display;  // the display array the operation gives
  void SetQuadPW(int width) override { pw = width; }
  int GetQuadPW() override { return pw; }
  // Sets only the flags of listed stops that lie below count and leaves the others as they came,
  // so a cap on the size also keeps this from writing past the array.
  int GetStopLines(const char*, bool* flags, int count) override {
    for (int s : stops)
      if (s < count) flags[s] = true;
    seen_stop_count = count;
    return 0;
  }
  int seen_stop_count = -1;
  array_ref GetSymbolWSEntry(symbol_ref) override { return ws_entry; }
  // Each call gives a fresh malloc block, so `display` itself stays intact between requests. The 0
  // put in *c is the code that leads the reply.
  char* GetSymbolDisplay(symbol_ref, int* c) override {
    *c = 0;
    auto* a = static_cast<char*>(std::malloc(display.size()));
    std::memcpy(a, display.data(), display.size());
    return a;
  }
  int GetObject(const char*, int mode, char** data, int* length, void*) override {
    seen_object_mode = mode;
    // Static, so the pointer handed out still holds when the reply is built after the return.
    static char text[] = "f";
    *data = text;
    *length = 1;
    return 0;
  }
  // Starts at a value no test asks for, so a mode of 0 proves that the operation was called with
  // 0. seen_stop_count starts at -1 for the same reason.
  int seen_object_mode = -2;
  int ListNames(int, char* buffer, int, int, int) override {
    buffer[0] = 'A';
    return 0;
  }
};

// A workspace, the server task on one end of a socket pair and the fake
// front end's link on the other.
struct server_fixture : ::testing::Test {
  server_fixture() : ctx(1u << 20), task(ctx.block()) {
    clear_ws(ctx.block());
    int fds[2];
    // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    task.link().Attach(fds[0]);
    front.Attach(fds[1]);
  }
  // Matters when an ASSERT leaves a test before finish(): destroying a thread that is still
  // joinable would terminate the program. After finish() the thread is joined already and only the
  // disconnect is left.
  ~server_fixture() override {
    front.Disconnect();
    if (peer.joinable()) peer.join();
  }

  // The front end answers every request on a thread of its own: `answer`
  // builds the reply (nullptr: 2005 gets -1, anything else OK with 0).
  using answer_fn = std::function<void(APLLink&, const seen&)>;
  // Here the test thread drives `task` and the new thread owns `front`. The answers given by tests
  // capture locals by reference, so finish() has to join the thread before those locals go. Use
  // this or serve_requests() in one test, not both, as they share `peer`.
  void answer_requests(answer_fn answer = nullptr) {
    peer = std::thread([this, answer] {
      try {
        for (;;) {
          front.AwaitCommand();
          const seen s = decode(front);
          {
            std::lock_guard<std::mutex> g(m);
            // Logged before the reply goes out, so once a call on the task has its reply,
            // requests() already shows what it sent.
            log.push_back(s);
          }
          if (answer) {
            answer(front, s);
            continue;
          }
          front.OpenResponse(0);
          const int32_t v = s.command == code::FlushBuffer ? -1 : 0;
          front.AppendPacketData(link_integer, &v);
          front.ReturnOK();
        }
      } catch (APLLink*) {
      }
    });
  }
  // The server serves the front end's requests on a thread of its own.
  void serve_requests() {
    // The roles are turned round: this thread runs the task, while the test thread plays the front
    // end through ask(). A test sets the task's fields before it asks and reads them after the
    // reply, so the two do not touch them at once.
    peer = std::thread([this] {
      try {
        for (;;) task.DispatchFrontEnd(task.link().AwaitCommand());
      } catch (APLLink*) {
      }
    });
  }
  // Closing the task's end makes the link fail under the thread's loop, which then returns and can
  // be joined.
  void finish() {
    task.link().Disconnect();
    if (peer.joinable()) peer.join();
  }
  // Returns copies taken under the lock, so the thread may go on appending while a test looks at
  // them.
  std::vector<seen> requests(uint16_t command) {
    std::lock_guard<std::mutex> g(m);
    std::vector<seen> r;
    for (const seen& s : log)
      if (s.command == command) r.push_back(s);
    return r;
  }
  // A request of the front end and its reply.
  seen ask(uint16_t command, const std::function<void(APLLink&)>& items = nullptr, int size = 0) {
    front.OpenRequest(command, size);
    if (items) items(front);
    // Returns with the reply as the packet received, so decode() here, and front.received() in the
    // test afterwards, both read the reply.
    front.SendRequest();
    return decode(front);
  }
  // A user entry of the symbol table in use, as its handle.
  uint32_t some_entry() {
    ws* w = ctx.block();
    const uint32_t e = wsl::user_symtab + 2 * sym::entry_size;
    // The length of 1 makes this entry count as in use. The next entry, left without one, is
    // refused as a handle in the handle test below.
    w->at(e)[sym::f_length] = 1;
    return e;
  }

  // Declared before `task`, which is built on its block, so it is constructed first and destroyed
  // last.
  ws_context ctx;
  test_server task;
  APLLink front;
  std::thread peer;
  // Guards `log`, which the peer thread appends to and the test thread reads through requests().
  std::mutex m;
  std::vector<seen> log;
};

void put(APLLink& k, int32_t v) { k.AppendPacketData(link_integer, &v); }
void put(APLLink& k, const char* s) { k.AppendPacketData(link_string, s); }
// Has a name of its own because an unsigned handle passed to put() would convert to int32_t and
// travel as an integer item.
void put_handle(APLLink& k, uint32_t h) { k.AppendPacketData(link_handle, &h); }

TEST_F(server_fixture, OutputIsSentInPiecesOfAtMost512WithTrailingBlanksRemoved) {
  answer_requests();
  for (uint8_t c : {uint8_t{97}, uint8_t{32}, uint8_t{98}, uint8_t{32}, uint8_t{32}, uint8_t{32}}) task.csend(c);
  EXPECT_TRUE(requests(code::FlushBuffer).empty()) << "nothing goes before the buffer fills or is flushed";
  task.csend(ch::carriage_return);
  task.FlushBuffer();
  auto sent = requests(code::FlushBuffer);
  ASSERT_EQ(sent.size(), 1u);
  // The blank between the two letters stays; the three before the carriage return are gone.
  EXPECT_EQ(sent[0].strings[0], std::string("\x61\x20\x62\x0d"));
  EXPECT_EQ(sent[0].ints[0], 0) << "not overwritten";

  for (int i = 0; i < 600; ++i) task.csend(97);
  sent = requests(code::FlushBuffer);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].strings[0].size(), 512u);
  // The 512th character sent a piece without any flush, and 600 - 512 = 88 are still waiting.
  EXPECT_EQ(task.output_buffer().size(), 88u);
  task.FlushBuffer();
  finish();
}

TEST_F(server_fixture, AWidthInTheReplySetsThePrintWidthAndMinusOneLeavesIt) {
  int32_t width = 72;
  answer_requests([&](APLLink& k, const seen&) {
    k.OpenResponse(0);
    put(k, width);
    k.ReturnOK();
  });
  task.csend(97);
  task.FlushBuffer();
  EXPECT_EQ(task.pw, 72);
  // The answer reads `width` by reference, so the next reply carries -1. Changing it here is in
  // order because the peer is between requests.
  width = -1;
  task.csend(97);
  task.FlushBuffer();
  EXPECT_EQ(task.pw, 72);
  finish();
}

TEST_F(server_fixture, TheErrorColourIsSentOncePerChange) {
  answer_requests();
  task.SetErrorColour(true);
  task.SetErrorColour(true);
  EXPECT_EQ(requests(code::SetErrorColour).size(), 1u);
  task.SetErrorColour(false);
  auto sent = requests(code::SetErrorColour);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ints[0], 1);
  EXPECT_EQ(sent[1].ints[0], 0);
  finish();
}

TEST_F(server_fixture, ALineComesIn1004AfterRequestsServedWhileWaiting) {
  const std::string long_line(3000, 'x');
  int32_t version_seen = 0;
  answer_requests([&](APLLink& k, const seen& s) {
    k.OpenResponse(0);
    k.ReturnOK();
    if (s.command != code::Linein) return;
    // While the interpreter waits the front end asks about the workspace.
    k.OpenRequest(code::GetQuadPW, 0);
    k.SendRequest();
    // What lands in version_seen is the print width, 80 from test_server. The task has to serve
    // this request while it is still inside Linein, or the peer would never get on to sending the
    // line.
    version_seen = k.GetIntegerData(0);
    k.OpenRequest(code::InputLine, 4096);
    put(k, 0);
    put(k, long_line.c_str());
    k.SendRequest();
    EXPECT_EQ(k.received()->command, link::reply_ok);
  });
  const uint8_t* line = nullptr;
  int32_t length = 0;
  task.Linein(&line, &length);
  EXPECT_EQ(version_seen, 80) << "the request in the wait was served";
  // The 3000 characters sent come back cut to the first 2047.
  EXPECT_EQ(length, 2047);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line), 2047), long_line.substr(0, 2047));
  finish();
}

TEST_F(server_fixture, TheStepModeOfTheLineSetsTheSteppingFlag) {
  std::vector<int32_t> modes{1, 0, 3};
  // Moved on by the peer thread once per Linein, which keeps it in step with the loop over the
  // modes below.
  size_t next = 0;
  answer_requests([&](APLLink& k, const seen& s) {
    k.OpenResponse(0);
    k.ReturnOK();
    if (s.command != code::Linein) return;
    k.OpenRequest(code::InputLine, 0);
    put(k, modes[next++]);
    put(k, "1");
    k.SendRequest();
  });
  ws* w = ctx.block();
  const uint8_t* line = nullptr;
  int32_t length = 0;
  for (int32_t mode : modes) {
    // Starts with the low bit opposite to the one expected, so the test fails if the flag is left
    // alone. Mode 3 must still give 0x81: a nonzero mode sets that one bit and is not copied in.
    w->input_kind = static_cast<uint8_t>(mode == 0 ? 0x81 : 0x80);
    task.Linein(&line, &length);
    EXPECT_EQ(w->input_kind, mode == 0 ? 0x80 : 0x81) << "step mode " << mode << ": only the stepping bit changes";
  }
  finish();
}

TEST_F(server_fixture, CGetWithAnInterruptPendingAsksNothing) {
  answer_requests();
  task.request_attention();
  // The 3 comes from the task itself, as the default answer of the fake front end would have been
  // 0.
  EXPECT_EQ(task.CGet(), 3);
  EXPECT_TRUE(requests(code::CGet).empty());
  finish();
}

TEST_F(server_fixture, RequestsTheServerDoesNotKnowAreRefusedWith24) {
  serve_requests();
  // 2005 is a request the server sends to the front end; coming the other way it is as unknown as
  // 1100.
  for (uint16_t c : {uint16_t{1100}, uint16_t{1999}, uint16_t{2005}}) {
    const seen r = ask(c);
    EXPECT_EQ(r.command, link::reply_error) << c;
    EXPECT_EQ(front.received()->error, 24u) << c;
  }
  // And it goes on serving.
  EXPECT_EQ(ask(code::GetQuadPW).ints, std::vector<int32_t>{80});
  finish();
}

TEST_F(server_fixture, GetObjectWithOneItemIsOptionZero) {
  serve_requests();
  const seen r = ask(code::GetObject, [](APLLink& k) { put(k, "f"); });
  EXPECT_EQ(task.seen_object_mode, 0);
  ASSERT_EQ(r.ints.size(), 3u);
  EXPECT_EQ(r.strings, std::vector<std::string>{"f"});
  ask(code::GetObject, [](APLLink& k) {
    put(k, "f");
    put(k, 2);
  });
  EXPECT_EQ(task.seen_object_mode, 2);
  finish();
}

TEST_F(server_fixture, StopLinesAreTheSetFlagsAndTheSizeIsCapped) {
  serve_requests();
  task.stops = {2, 7};
  seen r = ask(code::GetStopLines, [](APLLink& k) {
    put(k, "f");
    put(k, 10);
  });
  // The number of lines set comes first, then the lines: two of them, 2 and 7.
  EXPECT_EQ(r.ints, (std::vector<int32_t>{2, 2, 7}));
  ask(code::GetStopLines, [](APLLink& k) {
    put(k, "f");
    put(k, 10000);
  });
  // The 10000 asked for is cut to 4096 before the operation is called.
  EXPECT_EQ(task.seen_stop_count, 4096);
  finish();
}

TEST_F(server_fixture, ArraysOver10MBAreNotSent) {
  serve_requests();
  const uint32_t e = some_entry();
  // A block whose length word says 20 MB: only its length is read.
  ws* w = ctx.block();
  const uint32_t at = 40000;
  // 20u << 20 is 20,971,520, far more than the 1u << 20 the workspace was made with, so the length
  // has to be checked before anything is copied.
  const uint32_t big = 20u << 20;
  std::memcpy(w->at(at) + 4, &big, 4);
  task.ws_entry = at;
  seen r = ask(code::GetSymbolWSEntry, [&](APLLink& k) { put_handle(k, e); });
  EXPECT_EQ(r.command, link::reply_ok);
  ASSERT_EQ(front.ItemCount(), 1);
  EXPECT_EQ(link_item_at(front.receive_buffer(), 0)->type, link_null);

  task.display.assign(32, 0);
  std::memcpy(task.display.data() + 4, &big, 4);
  r = ask(code::GetSymbolDisplay, [&](APLLink& k) { put_handle(k, e); });
  // Here the refusal shows as code 104 in front of the null item, whereas the workspace entry
  // above gave a plain OK with a null item alone.
  EXPECT_EQ(r.ints, std::vector<int32_t>{104});
  EXPECT_EQ(link_item_at(front.receive_buffer(), 1)->type, link_null);
  // A small one goes.
  task.display = test::int_vector({1, 2, 3});
  r = ask(code::GetSymbolDisplay, [&](APLLink& k) { put_handle(k, e); });
  EXPECT_EQ(r.ints, std::vector<int32_t>{0});
  EXPECT_EQ(link_item_at(front.receive_buffer(), 1)->type, link_wsentry);
  finish();
}

TEST_F(server_fixture, AVariableFromThePeerIsAssignedDescribedAndExported) {
  serve_requests();
  const std::vector<uint8_t> v = test::int_vector({1, 2, 3});
  seen r = ask(code::AssignVariable, [&](APLLink& k) {
    put(k, "V");
    k.AppendPacketData(link_wsentry, v.data());
    put(k, -1);
  });
  EXPECT_EQ(r.command, link::reply_ok);
  EXPECT_EQ(r.ints, std::vector<int32_t>{0});

  // The name's details, then its value, which is the array assigned.
  r = ask(code::GetNameInformation, [&](APLLink& k) {
    put(k, "V");
    put(k, 1);
  });
  ASSERT_EQ(r.ints.size(), 10u);
  EXPECT_EQ(r.ints[0], 0);
  EXPECT_EQ(r.ints[1], 3);  // a variable
  ASSERT_EQ(front.ItemCount(), 12);
  const uint8_t* value = front.GetWSEntryData(11);
  ASSERT_NE(value, nullptr);
  // The first four bytes are left out of the comparison; from the length word at offset 4 on,
  // everything must match.
  EXPECT_EQ(std::vector<uint8_t>(value + 4, value + v.size()), std::vector<uint8_t>(v.begin() + 4, v.end()));
  r = ask(code::GetNameInformation, [&](APLLink& k) {
    put(k, "V");
    put(k, 0);
  });
  // With 0 as the second item the value is left off, so 11 items come instead of 12.
  EXPECT_EQ(front.ItemCount(), 11);

  // The export as text, and a form there is none of: a null item.
  r = ask(code::GetArrayExport, [&](APLLink& k) {
    put(k, 5);
    k.AppendPacketData(link_wsentry, v.data());
  });
  ASSERT_EQ(front.ItemCount(), 3);
  EXPECT_EQ(r.ints, std::vector<int32_t>{0});
  unsigned int n = 0;
  const uint8_t* text = front.GetBlobData(2, &n);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), n).substr(0, 5), "1 2 3");
  r = ask(code::GetArrayExport, [&](APLLink& k) {
    put(k, 4000);
    k.AppendPacketData(link_wsentry, v.data());
  });
  ASSERT_EQ(r.ints.size(), 1u);
  EXPECT_NE(r.ints[0], 0);
  EXPECT_EQ(link_item_at(front.receive_buffer(), 2)->type, link_null);

  finish();
}

TEST_F(server_fixture, HandlesAndBufferSizesFromThePeerAreChecked) {
  serve_requests();
  const uint32_t e = some_entry();
  struct row {
    uint32_t handle;
    bool served;
  };
  // Only the start of an entry in use is served. Refused are an address inside an entry, the start
  // of symtab, a tiny number, an entry with no length, and a value just under 2^32.
  for (const row& r : {row{e, true}, row{e + 4, false}, row{wsl::symtab, false}, row{1, false},
                       row{wsl::user_symtab + 3 * sym::entry_size, false}, row{0xfffffff0u, false}}) {
    const seen s = ask(code::GetSymbolName, [&](APLLink& k) { put_handle(k, r.handle); });
    EXPECT_EQ(s.command == link::reply_ok, r.served) << r.handle;
  }
  struct list {
    int32_t width, count;
    bool served;
  };
  // The products are the point: 65536 x 32768 is 2^31 and 46341 x 46341 is 2,147,488,281, both
  // just over the largest int32_t, 2,147,483,647. A size computed in 32 bits would turn negative.
  for (const list& l : {list{10, 3, true}, list{65536, 32768, false}, list{-1, 5, false}, list{46341, 46341, false}}) {
    const seen s = ask(code::ListNames, [&](APLLink& k) {
      put(k, 1);
      put(k, l.width);
      put(k, l.count);
    });
    EXPECT_EQ(s.command == link::reply_ok, l.served) << l.width << " x " << l.count;
  }
  finish();
}

// The files of the front end's machine: a workspace read in pieces, a
// workspace written to a temporary file and renamed, the error text.
TEST_F(server_fixture, AWorkspaceTravelsInPiecesThatFitTheBuffer) {
  const unsigned long piece = APLTaskServer::transfer_piece;
  unsigned long file_size = 2 * piece + 10;
  int32_t write_code = 0;
  std::vector<char> data(piece);
  answer_requests([&](APLLink& k, const seen& s) {
    // Room for a whole piece of data plus the items that go with it.
    k.OpenResponse(static_cast<int>(piece) + 4096);
    switch (s.command) {
      case code::ReadWSOpen:
      case code::OpenFile:
        put(k, 0);
        put(k, 7);
        break;
      case code::ReadFile: {
        const unsigned long want = static_cast<unsigned long>(s.ints[1]);
        const unsigned long give = std::min(want, file_size);
        // file_size serves as the bytes still unread and falls with each read. A read that gets
        // all it wanted has code 0, a shorter one code 5.
        file_size -= give;
        put(k, give < want ? 5 : 0);
        k.AppendPacketBlob(data.data(), static_cast<unsigned>(give));
        break;
      }
      case code::WriteWSOpen:
        put(k, 0);
        put(k, 9);
        put(k, "/ws/a.aws");
        put(k, "/ws/a.aw~");
        break;
      case code::WriteFile: put(k, write_code); break;
      case code::SizeWS:
        put(k, -1);
        put(k, -1);
        break;
      case code::ErrorText: put(k, "No such file\r\n"); break;
      default: put(k, 0);
    }
    k.ReturnOK();
  });
  std::vector<char> into(2 * piece + 10);
  EXPECT_EQ(task.ReadWS("a", into.size(), into.data()), 0);
  auto reads = requests(code::ReadFile);
  // Pieces of `piece`, `piece` and 10 bytes; the last request asks only for what is left.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[2].ints[1], 10);
  EXPECT_EQ(requests(code::CloseFile).size(), 1u);

  // A file that ends in the second piece: code 5 there, and the read is done.
  file_size = piece + 5;
  EXPECT_EQ(task.ReadWS("a", into.size(), into.data()), 0);
  // Three reads from before and two now: a full piece, then 5 bytes with code 5. That code ends
  // the reading, is not passed on as an error, and no third piece is asked for.
  EXPECT_EQ(requests(code::ReadFile).size(), 5u);

  EXPECT_EQ(task.WriteWS("a", piece + 1, reinterpret_cast<const unsigned char*>(into.data())), 0);
  auto writes = requests(code::WriteFile);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].blobs, std::vector<unsigned>{static_cast<unsigned>(piece)});
  EXPECT_EQ(writes[1].blobs, std::vector<unsigned>{1u});
  auto renames = requests(code::Rename);
  ASSERT_EQ(renames.size(), 1u);
  // The data went to the second name of the WriteWSOpen reply, and only after the last piece is it
  // renamed to the first.
  EXPECT_EQ(renames[0].strings, (std::vector<std::string>{"/ws/a.aw~", "/ws/a.aws"}));

  // A write that fails leaves the temporary file: no rename.
  write_code = 3;
  EXPECT_EQ(task.WriteWS("a", 10, reinterpret_cast<const unsigned char*>(into.data())), 3);
  EXPECT_EQ(task.file_error(), -2);
  // Still the one rename of the successful write above.
  EXPECT_EQ(requests(code::Rename).size(), 1u);

  EXPECT_EQ(task.SizeWS("missing"), -1);
  char text[256];
  task.ErrorText(text, sizeof text);
  // The carriage return and line feed that end the reply are taken off.
  EXPECT_STREQ(text, "No such file");
  finish();
}

// No fixture and so no server task. Each entry point then has a fallback value of its own, and
// they differ: remote_size_ws gives 0, where SizeWS above passed on the front end's -1.
TEST(RemoteEntryPoints, WithoutAServerTaskNothingIsSent) {
  char buffer[600];
  int a = 0, b = 0;
  EXPECT_EQ(remote_read_ws("a", 10, buffer), 7);
  EXPECT_EQ(remote_size_ws("a"), 0);
  EXPECT_EQ(remote_write_ws("a", 1, reinterpret_cast<const unsigned char*>(buffer)), 3);
  EXPECT_EQ(remote_open_seq("a"), 3);
  EXPECT_EQ(remote_create("a", 0), -1);
  EXPECT_EQ(remote_read(1, buffer, 1), -1);
  EXPECT_EQ(remote_lock(1, 0, 0, 0, 0, buffer), 24);
  EXPECT_EQ(remote_nreadtype("a", buffer, &a, &b, 600), 24);
}

}  // namespace
}  // namespace kova
