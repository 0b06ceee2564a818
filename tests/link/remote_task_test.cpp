// The remote task against a fake interpreter on the other end of a socket
// pair: its operations as requests, its service of the interpreter's
// requests (session, input, the codes it does not serve), the files it keeps
// for the interpreter, and peers that send what no interpreter would.
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "core/primitives.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "link/apl_task_remote.h"
#include "link/link_codes.h"
#include "link_support.h"

namespace kova {
namespace {

namespace code = link::code;

// Text crosses the link in the internal character set, so the tests convert their literals byte by
// byte. This suits single-byte characters only.
std::vector<uint8_t> internal(const std::string& s) {
  std::vector<uint8_t> v;
  for (unsigned char c : s) v.push_back(fontin(c));
  return v;
}
// The same bytes as a string, for comparing output and for c_str() when a packet is built.
std::string internal_text(const std::string& s) {
  const auto v = internal(s);
  return std::string(v.begin(), v.end());
}

// The session: what was shown, lines to type.
struct fake_session final : session_sink {
  struct piece {
    std::vector<uint8_t> text;
    bool error;
  };
  // Copies the text and keeps each call as a piece of its own, so a test can check the error mark
  // of one piece and also how many calls were made.
  void append(const uint8_t* t, size_t n, bool error) override { shown.push_back({{t, t + n}, error}); }
  void prompt_begins() override {
    ++prompts;
    // The length of the output so far is the place where the prompt starts, since the prompt's
    // characters are appended after this call.
    prompt_at.push_back(all().size());
  }
  void caret_line(std::vector<uint8_t>& line) override { line = caret; }
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  int one_keystroke(apl_task&) override { return 65; }
  // Types one line for each call. False, when no lines are left, is the end of the input, on which
  // the task asks the interpreter to end. The line is removed before it is executed, so a call
  // made meanwhile would find the next one.
  bool poll_input(apl_task& task, int) override {
    if (lines.empty()) return false;
    const auto l = internal(lines.front());
    lines.pop_front();
    task.ExecuteInputLine(l.data(), l.size());
    return true;
  }
  std::string all() const {
    std::string s;
    for (const piece& p : shown) s.append(p.text.begin(), p.text.end());
    return s;
  }
  std::vector<piece> shown;
  std::vector<uint8_t> caret;
  std::deque<std::string> lines;
  int prompts = 0;
  std::vector<size_t> prompt_at;  // where in all() each prompt began
  // A session with a hard copy answers ⎕HC with 7 for code 1, else 24 as an error.
  bool has_printer = true;
  // With no printer the answer is left unset and the result is the error code; with one the result
  // is 0 and the answer counts.
  int quadhc(apl_task&, int32_t code, int32_t* answer) override {
    if (!has_printer) return 24;
    *answer = code == 1 ? 7 : 0;
    return 0;
  }
};

// The interpreter's end: a link of its own, driven by a script on a thread.
struct fake_interpreter {
  // The task owns the link on one end of the socket pair, and the script drives the other through
  // peer.
  fake_interpreter() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    auto front = std::make_unique<APLLink>();
    front->Attach(fds[0]);
    peer.Attach(fds[1]);
    task = std::make_unique<APLTaskRemote>(std::move(front), "example");
  }
  // Waits for the script before the members it uses are destroyed; destroying a thread that is
  // still joinable would end the process.
  ~fake_interpreter() { join(); }
  // Runs `script` against the task's end.
  void run(std::function<void(APLLink&)> script) {
    // One script at a time: the earlier one must be done with peer before the next may use it.
    join();
    thread = std::thread([this, script] {
      try {
        script(peer);
      } catch (APLLink*) {
        // A failing link throws a pointer to itself. It has to be caught here, because an
        // exception that leaves a thread's function ends the process.
        peer_failed = true;
      }
    });
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
  // Serves `n` requests of the task, answering each with `answer`, and
  // keeps their codes.
  void serve(int n, std::function<void(APLLink&, LINK_COMMAND_CODE)> answer) {
    // The script waits for exactly n requests, so n must match what the test's calls really send.
    // codes is filled on the script's thread and may be read only after join().
    run([this, n, answer](APLLink& k) {
      for (int i = 0; i < n; ++i) {
        const LINK_COMMAND_CODE c = k.AwaitCommand()->command;
        codes.push_back(c);
        // The response is open before answer runs, so answer only appends items; ReturnOK then
        // sends them.
        k.OpenResponse(0);
        answer(k, c);
        k.ReturnOK();
        k.CloseResponse();
      }
    });
  }
  APLLink peer;
  std::unique_ptr<APLTaskRemote> task;
  std::thread thread;
  std::vector<LINK_COMMAND_CODE> codes;
  bool peer_failed = false;
};

// AppendPacketData takes the value by address, so the parameter serves as the storage for
// literals.
void put_int(APLLink& k, int32_t v) { k.AppendPacketData(link_integer, &v); }

// The interpreter asks, the task serves it (here, on the test's stack), and
// the reply comes back to the interpreter's end.
struct exchange {
  explicit exchange(fake_interpreter& f) : f(f) {}
  // Sends a request built by `build` and waits for the reply; `after` reads it.
  void ask(LINK_COMMAND_CODE c, std::function<void(APLLink&)> build, std::function<void(APLLink&)> after) {
    // Both callbacks run on the script's thread. They may refer to the caller's locals because ask
    // returns only after the join, which also makes their results visible to the caller.
    f.run([c, build, after](APLLink& k) {
      k.OpenRequest(c, 0);
      if (build) build(k);
      k.SendRequest();
      after(k);
    });
    // Handles a single request on this thread. With none on its way it would wait, so the script
    // must send exactly one.
    f.task->ServeNext();
    f.join();
  }
  fake_interpreter& f;
};

// --- The operations ---------------------------------------------------------------

TEST(RemoteTask, OperationsAreOneRequestEach) {
  fake_interpreter f;
  APLTaskRemote& t = *f.task;
  // Each row: the operation, the code it sends, what the reply holds.
  f.serve(4, [](APLLink& k, LINK_COMMAND_CODE c) {
    // The four replies have different shapes: one integer, two integers, a packed integer and a
    // double.
    if (c == code::GetQuadPW) put_int(k, 72);
    if (c == code::CountNames) {
      put_int(k, 5);
      put_int(k, 2);
    }
    if (c == code::GetTimeFormat) put_int(k, (2 << 8) | 4 | 128);
    if (c == code::GetTaskSize) {
      const double d = 123456.0;
      k.AppendPacketData(link_double, &d);
    }
  });
  EXPECT_EQ(t.GetQuadPW(), 72);
  int second = 0;
  // One reply gives both numbers: the first item is the result and the second goes through the
  // pointer.
  EXPECT_EQ(t.CountNames(2, &second), 5);
  EXPECT_EQ(second, 2);
  // The reply word is 2 in the second byte, 4 in the low bits and the bit 128. The text takes them
  // in that order, the bit as 1: "241".
  EXPECT_STREQ(t.GetTimeFormat(), "241");
  EXPECT_EQ(t.GetTaskSize(), 123456.0);
  f.join();
  EXPECT_EQ(f.codes, (std::vector<LINK_COMMAND_CODE>{1007, 1011, 1010, 1001}));
}

TEST(RemoteTask, APrintWidthSetWhileBusyRidesTheNextOutputReply) {
  fake_interpreter f;
  fake_session s;
  f.task->set_sink(&s);
  f.task->SetQuadPW(100);
  // The width is only remembered. The script has not started yet, so a request sent here would lie
  // unread on the socket, and the poll would see it.
  EXPECT_EQ(f.peer.DataWaiting(0), false) << "nothing is sent while the interpreter works";
  std::vector<int32_t> widths;
  exchange e(f);
  for (int i = 0; i < 2; ++i)
    e.ask(
        code::FlushBuffer,
        [](APLLink& k) {
          k.AppendPacketData(link_string, internal_text("A B\r").c_str());
          put_int(k, 0);
        },
        [&](APLLink& k) { widths.push_back(k.GetIntegerData(0)); });
  // The reply to the first output carries the new width. It is then spent, and the second reply
  // says -1, no change.
  EXPECT_EQ(widths, (std::vector<int32_t>{100, -1}));
  EXPECT_EQ(s.all(), internal_text("A B\rA B\r"));
}

TEST(RemoteTask, AnOlderInterpreterIsNotAskedWhatItCannotServe) {
  fake_interpreter f;
  APLTaskRemote& t = *f.task;
  // A version-0 reply first: the peer's version is known from then on.
  f.serve(3, [](APLLink& k, LINK_COMMAND_CODE c) {
    // Overwrites the version in the header of the open reply, so the task takes this peer for a
    // version-0 one. It must happen before ReturnOK sends the header.
    k.sending()->version = 0;
    if (c == code::GetQuadIO) put_int(k, 1);
    if (c == code::GetSymbolType) put_int(k, 1);
    if (c == code::GetFunctionFlags) put_int(k, 0x80);  // negative as a byte: not editable
  });
  EXPECT_EQ(t.GetQuadIO(), 1);
  // From here on the task knows the version and answers with an error code of its own for what the
  // peer lacks. The script serves just three requests, so one sent by mistake would also upset the
  // codes compared below.
  EXPECT_EQ(t.CreateEmptyClass("C", ""), 68);
  EXPECT_EQ(t.SetMemberDetails("C.m", 1), 24);
  EXPECT_EQ(t.ReparentClass("C", "B"), 68);
  EXPECT_EQ(t.GetObjectClassName(3, nullptr), -1);
  // This one call sends two requests, 1021 for the symbol's type and 1022 for the function's
  // flags.
  EXPECT_FALSE(t.CanEditSymbol(44));
  f.join();
  EXPECT_EQ(f.codes, (std::vector<LINK_COMMAND_CODE>{1009, 1021, 1022})) << "1040 and the class codes are never sent";
}

TEST(RemoteTask, RepliesAreCutToTheCallersRoomAndTooLargeValuesStayHome) {
  fake_interpreter f;
  APLTaskRemote& t = *f.task;
  f.serve(3, [](APLLink& k, LINK_COMMAND_CODE c) {
    if (c != code::ListNames) put_int(k, 0);
    if (c == code::GetObjectClassName) k.AppendPacketData(link_string, std::string(150, 'C').c_str());
    // The reply of ListNames is the text alone; the other two begin with an integer.
    if (c == code::ListNames) k.AppendPacketData(link_string, "ABCDEFGHIJ");
  });
  EXPECT_EQ(t.GetQuadPW(), 0);  // the first reply tells the peer's version
  char name[200];
  EXPECT_EQ(t.GetObjectClassName(7, name), 0);
  // GetObjectClassName is not told the size of name, so it keeps to 99 characters and the
  // terminator. A caller must have room for 100 bytes.
  EXPECT_EQ(std::strlen(name), 99u);
  char names[5];
  t.ListNames(2, names, sizeof names, 10, 1);
  // Here the caller states its room: 5 bytes hold four characters and the terminator.
  EXPECT_STREQ(names, "ABCD");
  // A value longer than any packet may be is not sent.
  std::vector<uint8_t> huge = test::int_vector({1, 2, 3});
  // Only the length word says 70 MB; the vector really has 28 bytes. The size must therefore be
  // refused from that word alone, before a byte of the array is copied.
  const uint32_t claimed = 70u << 20;
  std::memcpy(huge.data() + 4, &claimed, 4);
  EXPECT_EQ(t.AssignVariable(huge.data(), "V", 0), 68);
  char options[100] = "";
  char* data = nullptr;
  unsigned int length = 0;
  EXPECT_EQ(t.GetArrayExport(huge.data(), 1, &data, &length, options), 68);
  // On this failure the options buffer, which the caller passed in, brings back the message.
  EXPECT_STREQ(options, "Not enough memory to complete operation");
  f.join();
  EXPECT_EQ(f.codes, (std::vector<LINK_COMMAND_CODE>{1007, 1050, 1012}));
  // Together with the codes above this shows that neither oversized value put anything on the
  // link.
  EXPECT_FALSE(f.peer.DataWaiting(0));
}

TEST(RemoteTask, AnArraysBytesAreTheReplysUntilTheNextCall) {
  fake_interpreter f;
  APLTaskRemote& t = *f.task;
  const std::vector<uint8_t> value = test::int_vector({4, 5, 6});
  f.serve(3, [&value](APLLink& k, LINK_COMMAND_CODE c) {
    if (c == code::GetSymbolWSEntry) k.AppendPacketData(link_wsentry, value.data());
    else if (c == code::GetNameWSEntry) k.AppendPacketData(link_wsentry, nullptr);
    else put_int(k, 0);
  });
  EXPECT_EQ(t.GetQuadPW(), 0);
  // The reference is not a pointer; ArrayBytes turns it into one, into the reply that is still in
  // the link's buffer. The bytes are compared before the next request, whose reply takes their
  // place.
  const array_ref ref = t.GetSymbolWSEntry(1234);
  ASSERT_NE(ref, 0u);
  const uint8_t* bytes = t.ArrayBytes(ref);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + value.size()), value);
  // A null item in the reply comes back as reference 0, and reference 0 has no bytes.
  EXPECT_EQ(t.GetNameWSEntry("NOTHING"), 0u);
  EXPECT_EQ(t.ArrayBytes(0), nullptr);
  f.join();
}

TEST(RemoteTask, ObjectTimesAndStopLinesFromTheReply) {
  fake_interpreter f;
  APLTaskRemote& t = *f.task;
  // The reply is a count followed by that many line numbers; size is the number of flags the
  // caller offers.
  struct stop_row {
    std::vector<int32_t> reply;
    int size, result;
  };
  const std::vector<stop_row> stops = {
      {{2, 2, 7}, 10, 0}, {{1, 5}, 5, 20}, {{-1}, 5, 12}, {{0}, 5, 0}, {{1, -1}, 5, 20},
  };
  // The time travels as milliseconds since midnight: 12:34:56 is 45296 seconds, so 45296000.
  const uint32_t noon = ((12 * 60 + 34) * 60 + 56) * 1000;
  // The date word is month, day and two-digit year: 123199 is 12, 31, 99. Years up to 70 belong to
  // 2000 and later ones to 1900, hence 2070 beside 1971.
  const std::vector<std::pair<uint32_t, std::vector<uint16_t>>> dates = {
      {123199, {1999, 12, 31}}, {10105, {2005, 1, 1}}, {10170, {2070, 1, 1}}, {10171, {1971, 1, 1}}};
  size_t at = 0, date_at = 0;
  // All calls of the test go through this one script. It keeps its own place in each table, so the
  // calls below must follow the order of the rows.
  f.serve(static_cast<int>(stops.size() + dates.size()), [&](APLLink& k, LINK_COMMAND_CODE c) {
    if (c == code::GetStopLines) {
      for (int32_t v : stops[at].reply) put_int(k, v);
      ++at;
    } else {
      put_int(k, 0);
      k.AppendPacketData(link_string, "text");
      put_int(k, static_cast<int32_t>(noon));
      put_int(k, static_cast<int32_t>(dates[date_at++].first));
    }
  });
  for (const stop_row& r : stops) {
    // More flags than the largest size passed, so the checks of flags 2 and 7 stay inside the
    // array.
    bool flags[16] = {};
    EXPECT_EQ(t.GetStopLines("F", flags, r.size), r.result) << r.reply[0];
    if (r.result == 0 && r.reply[0] == 2) {
      EXPECT_TRUE(flags[2] && flags[7]);
      EXPECT_FALSE(flags[1] || flags[3]);
    }
  }
  for (const auto& [word, want] : dates) {
    uint16_t time[8];
    char* text = nullptr;
    int length = 0;
    EXPECT_EQ(t.GetObject("F", 0, &text, &length, time), 0);
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(length, 4);
    // Year, month and day are words 0, 1 and 3 of the time; hour, minute and second are words 4 to
    // 6. Word 2 is not compared.
    EXPECT_EQ((std::vector<uint16_t>{time[0], time[1], time[3]}), want) << word;
    EXPECT_EQ((std::vector<uint16_t>{time[4], time[5], time[6]}), (std::vector<uint16_t>{12, 34, 56}));
  }
}

TEST(RemoteTask, TheStartTellsALocalHostByItsExactName) {
  for (const auto& [host, local] : std::vector<std::pair<std::string, int>>{
           {"localhost", 1}, {"LOCALHOST", 0}, {"127.0.0.1", 0}}) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    auto front = std::make_unique<APLLink>();
    front->Attach(fds[0]);
    APLTaskRemote t(std::move(front), host.c_str());
    APLLink peer;
    peer.Attach(fds[1]);
    // -1 is neither of the expected values, so a script that read no flag cannot pass for a remote
    // host.
    int32_t seen = -1;
    std::string ws;
    std::thread interp([&] {
      peer.AwaitCommand();
      // The start request carries the workspace name first and the local-host flag second.
      ws = peer.GetCStringData(0);
      seen = peer.GetIntegerData(1);
      peer.OpenResponse(0);
      peer.ReturnOK();
      peer.CloseResponse();
      // StartAPL goes on to serve the interpreter after its request is answered. The interpreter's
      // end of the session is what brings it back, as the exception task_ended.
      peer.OpenRequest(code::EndSession, 0);
      peer.SendRequest();
    });
    EXPECT_THROW(t.StartAPL("tools"), task_ended);
    interp.join();
    EXPECT_EQ(seen, local) << host;
    EXPECT_EQ(ws, "tools");
  }
}

// --- Serving the interpreter --------------------------------------------------------

TEST(RemoteTask, CodesTheFrontEndDoesNotServeAreNonce) {
  fake_interpreter f;
  exchange e(f);
  for (LINK_COMMAND_CODE c : {code::QwiGetPropertyInto, code::ExecuteExternalInto, LINK_COMMAND_CODE{2054},
                              LINK_COMMAND_CODE{1999}, link::attention}) {
    if (c == link::attention) continue;  // an attention packet is no request
    int32_t reply = 0, error = 0;
    e.ask(
        c, [](APLLink& k) { put_int(k, 0); },
        [&](APLLink& k) {
          // An unserved code still gets a reply, of command 3001 instead of 3000 and with the
          // error in the header. Without one the interpreter would wait for its answer.
          reply = k.received()->command;
          error = static_cast<int32_t>(k.received()->error);
        });
    EXPECT_EQ(reply, 3001) << c;
    EXPECT_EQ(error, 24) << c;
  }
  // The task goes on serving.
  int32_t width = 0;
  e.ask(
      code::FlushBuffer,
      [](APLLink& k) {
        k.AppendPacketData(link_string, "");
        put_int(k, 0);
      },
      [&](APLLink& k) { width = k.GetIntegerData(0); });
  EXPECT_EQ(width, -1);
}

TEST(RemoteTask, SessionRequests) {
  fake_interpreter f;
  fake_session s;
  f.task->set_sink(&s);
  exchange e(f);
  // The error colour holds for the output after it.
  e.ask(code::SetErrorColour, [](APLLink& k) { put_int(k, 1); }, [](APLLink&) {});
  e.ask(
      code::FlushBuffer,
      [](APLLink& k) {
        k.AppendPacketData(link_string, internal_text("DOMAIN ERROR\r      ").c_str());
        put_int(k, 0);
      },
      [](APLLink&) {});
  // One piece only: the six blanks behind the line end may be the start of a prompt, so they are
  // held back rather than shown as output.
  ASSERT_EQ(s.shown.size(), 1u);
  EXPECT_TRUE(s.shown[0].error);
  EXPECT_EQ(s.all(), internal_text("DOMAIN ERROR\r")) << "the blanks after the line end wait";
  e.ask(code::SetErrorColour, [](APLLink& k) { put_int(k, 0); }, [](APLLink&) {});
  // The keystroke; an interrupt asked for while the interpreter works goes
  // to it at once; one that waits when the request comes answers 3.
  std::vector<int32_t> keys;
  std::vector<bool> marked;
  // The moments at which the interrupt is asked for: not at all, before the request is sent, and
  // after it has arrived but before it is served.
  enum { plain, while_busy, while_asked };
  for (const int when : {plain, while_busy, while_asked}) {
    // No request is waiting, so the interpreter counts as busy and the attention goes out at once
    // as a packet. The interpreter later finds it in front of the reply to its CGet, and
    // HadInterrupt tells so.
    if (when == while_busy) f.task->request_attention();
    f.run([&, when](APLLink& k) {
      if (when == while_busy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      k.OpenRequest(code::CGet, 0);
      k.SendRequest();
      keys.push_back(k.GetIntegerData(0));
      marked.push_back(k.HadInterrupt());
    });
    if (when == while_asked) {
      // Waits until the request lies unread on the task's end. Only then is the attention kept for
      // the reply, which carries 3 in place of the keystroke 65.
      while (!f.task->link().DataWaiting(1)) {
      }
      f.task->request_attention();
    }
    f.task->ServeNext();
    f.join();
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{65, 65, 3}));
  EXPECT_EQ(marked, (std::vector<bool>{false, true, false})) << "the interrupt while busy went as a packet";
  // Both interrupts were used up, one as a packet and one as the answer 3, so no later request may
  // see them again.
  EXPECT_FALSE(f.task->attention_pending());
  // The caret line, and the new workspace name.
  s.caret = internal(std::string(90, 'X'));
  size_t caret_length = 0;
  e.ask(code::GetCurLine, nullptr, [&](APLLink& k) { caret_length = std::strlen(k.GetCStringData(0)); });
  // The caret line is 90 characters long, and the reply is cut to 77.
  EXPECT_EQ(caret_length, 77u);
  e.ask(code::NewWSID, [](APLLink& k) { k.AppendPacketData(link_string, "TOOLS"); }, [](APLLink&) {});
  std::string name;
  f.task->GetWSName(name);
  EXPECT_EQ(name, "TOOLS");
  // An input request: the blanks held back are the prompt, and the line
  // typed goes back as 1004 with the step mode.
  e.ask(
      code::FlushBuffer,
      [](APLLink& k) {
        k.AppendPacketData(link_string, internal_text("2\r      ").c_str());
        put_int(k, 0);
      },
      [](APLLink&) {});
  // Queued before the request is served, since the fake session types it during ServeNext.
  s.lines.push_back("1+1");
  f.task->SetStepMode(2);
  int32_t mode = -1;
  std::string line;
  f.run([&](APLLink& k) {
    k.OpenRequest(code::Linein, 0);
    k.SendRequest();
    // The input request is answered first and empty. The line then comes as a request of the
    // task's own, so the script changes from asking to serving.
    k.AwaitCommand();
    EXPECT_EQ(k.received()->command, code::InputLine);
    mode = k.GetIntegerData(0);
    line = k.GetCStringData(1);
    k.OpenResponse(0);
    k.ReturnOK();
  });
  f.task->ServeNext();
  f.join();
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(line, internal_text("1+1"));
  // The prompt began once, from the blanks that were held back; the output requests before it
  // began none.
  EXPECT_EQ(s.prompts, 1);
  // At the end of the input the task asks the interpreter to end (1003).
  LINK_COMMAND_CODE after = 0;
  f.run([&](APLLink& k) {
    k.OpenRequest(code::Linein, 0);
    k.SendRequest();
    // No lines are left, so poll_input answers false and the next request is EndTask instead of a
    // line.
    after = k.AwaitCommand()->command;
    k.OpenResponse(0);
    k.ReturnOK();
  });
  f.task->ServeNext();
  f.join();
  EXPECT_EQ(after, code::EndTask);
}

TEST(RemoteTask, HardCopyRequestsAreAnsweredWithTheSessionsAnswer) {
  fake_interpreter f;
  fake_session s;
  f.task->set_sink(&s);
  exchange e(f);
  for (const bool printer : {true, false}) {
    s.has_printer = printer;
    int32_t reply = -1;
    e.ask(code::QuadHC, [](APLLink& k) { put_int(k, 1); }, [&](APLLink& k) { reply = k.GetIntegerData(0); });
    // Both come back as the integer of the reply: the session's answer 7 when it succeeds, and its
    // error code 24 when it does not.
    EXPECT_EQ(reply, printer ? 7 : 24) << printer;
  }
}

// Output reaches the link in pieces cut anywhere (a full buffer, the
// interpreter's periodic flush), so a prompt may come in several 2005s.
TEST(RemoteTask, APromptInPiecesIsStillThePrompt) {
  struct row {
    std::vector<std::string> pieces;
    std::string output, prompt;  // shown before the prompt began, and after
  };
  // A prompt here is a line start, then blanks or a bracketed number followed by blanks. "[12" is
  // held until "x" shows it is output, "ab[1]   " does not start a line, and "[1]" with no blanks
  // after it is shown as output once input is asked for.
  const row rows[] = {
      {{"2\r[1]", "   "}, "2\r", "[1]   "},
      {{"2\r[", "1", "]    "}, "2\r", "[1]    "},
      {{"   ", "   "}, "", "      "},
      {{"[12", "x\r"}, "[12x\r", ""},
      {{"ab[1]   "}, "ab[1]   ", ""},
      {{"2\r[1]"}, "2\r[1]", ""},
  };
  for (const row& r : rows) {
    fake_interpreter f;
    fake_session s;
    f.task->set_sink(&s);
    exchange e(f);
    for (const std::string& piece : r.pieces)
      e.ask(
          code::FlushBuffer,
          [&](APLLink& k) {
            k.AppendPacketData(link_string, internal_text(piece).c_str());
            put_int(k, 0);
          },
          [](APLLink&) {});
    // An empty line is still a line: the task sends it as a request, which the script below waits
    // for after its Linein.
    s.lines.push_back("");
    f.run([](APLLink& k) {
      k.OpenRequest(code::Linein, 0);
      k.SendRequest();
      k.AwaitCommand();
      k.OpenResponse(0);
      k.ReturnOK();
    });
    f.task->ServeNext();
    f.join();
    const std::string all = s.all();
    // No mark: the prompt begins where the output ends.
    ASSERT_LE(s.prompt_at.size(), 1u) << r.pieces[0];
    // Without a mark the whole text is output and the part behind it is empty, so the two
    // comparisons below serve both cases.
    const size_t at = s.prompt_at.empty() ? all.size() : s.prompt_at[0];
    EXPECT_EQ(all.substr(0, at), internal_text(r.output)) << r.pieces[0];
    EXPECT_EQ(all.substr(at), internal_text(r.prompt)) << r.pieces[0];
  }
}

// ⎕NA calls the interpreter asks for run in this process, through its own
// external-call layer.
TEST(RemoteTask, ExternalCallsRunOnTheFrontEnd) {
  fake_interpreter f;
  exchange e(f);
  // A single integer as an array object: the length 16 at byte 4, the type, no dimensions, and the
  // value at byte 12, where a vector would have its element count.
  std::vector<uint8_t> minus42(16, 0);
  wr32(minus42.data() + 4, 16);
  minus42[arr::type] = ty::integer;
  wr32(minus42.data() + 12, static_cast<uint32_t>(-42));
  struct row {
    std::string descriptor;
    bool right;
    int32_t result;
    int32_t value;  // the integer answer when the result is 0
  };
  const row rows[] = {
      {"I4 libc.so.6|abs I4", true, 0, 42},
      {"I4 libc.so.6|abs I4", false, 92, 0},  // arguments declared, none given
      {"libc.so.6|srand U4", true, 1, 0},     // no result
  };
  for (const row& r : rows) {
    int32_t result = -1, value = 0, items = 0;
    e.ask(
        code::ExecuteExternal,
        [&](APLLink& k) {
          k.AppendPacketData(link_wsentry, nullptr);
          // The right argument is the second array; a null item says there is none. The left
          // argument is null in all rows.
          k.AppendPacketData(link_wsentry, r.right ? minus42.data() : nullptr);
          k.AppendPacketData(link_string, internal_text(r.descriptor).c_str());
        },
        [&](APLLink& k) {
          items = k.ItemCount();
          result = k.GetIntegerData(0);
          if (result == 0) {
            const uint8_t* a = k.GetWSEntryData(1);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a[arr::type], ty::integer);
            value = static_cast<int32_t>(rd32(a + 12));
          }
        });
    EXPECT_EQ(result, r.result) << r.descriptor;
    // The value travels as a second item only when the result is 0. With any other code the reply
    // holds the integer alone, so a reader must look at the code before it asks for item 1.
    EXPECT_EQ(items, r.result == 0 ? 2 : 1) << r.descriptor;
    EXPECT_EQ(value, r.value) << r.descriptor;
  }
  // A library that cannot be loaded is an error the interpreter raises.
  int32_t missing = 0;
  e.ask(
      code::ExecuteExternal,
      [&](APLLink& k) {
        k.AppendPacketData(link_wsentry, nullptr);
        k.AppendPacketData(link_wsentry, minus42.data());
        k.AppendPacketData(link_string, internal_text("I4 kova-no-such-library.so|abs I4").c_str());
      },
      [&](APLLink& k) { missing = k.GetIntegerData(0); });
  EXPECT_NE(missing, 0);
  // 1 is excluded as well, because it means a call that ran and gave no result, as in the row for
  // srand.
  EXPECT_NE(missing, 1);
}

TEST(RemoteTask, HostCommandsAnswerWithTheirOutput) {
  fake_interpreter f;
  exchange e(f);
  struct row {
    std::string command;
    bool text;
  };
  // The second command, 600 digits, is refused for its length and shows the form of a failed
  // reply.
  for (const row& r : std::vector<row>{{"echo 42", true}, {std::string(600, '1'), false}}) {
    int32_t result = -999;
    int items = 0;
    std::string out;
    e.ask(
        code::ExecuteCommand,
        [&](APLLink& k) {
          k.AppendPacketData(link_string, internal_text(r.command).c_str());
          put_int(k, 0);
        },
        [&](APLLink& k) {
          items = k.ItemCount();
          result = k.GetIntegerData(0);
          // The text is read only if it is there, since asking for an item past the count fails
          // the link.
          if (items > 1) out = k.GetCStringData(1);
        });
    if (r.text) {
      EXPECT_EQ(result, 2);
      // The line end that echo prints after 42 is not part of the answer.
      EXPECT_EQ(out, internal_text("42"));
    } else {
      EXPECT_LT(result, 0) << "a command too long to run";
      EXPECT_EQ(items, 1) << "a failed command carries only the integer";
    }
  }
}

// --- Files ---------------------------------------------------------------------------

struct temp_folder {
  temp_folder() {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char t[] = "/tmp/kova-remote-XXXXXX";
    path = ::mkdtemp(t);
  }
  // The form with an error code does not throw, as a destructor must not, so a folder that cannot
  // be removed does not end the test run.
  ~temp_folder() { { std::error_code ignored; std::filesystem::remove_all(path, ignored); } }
  std::string path;
};

std::string file_text(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RemoteFiles, AWorkspaceOfTwoPiecesAndALittleIsReadInThree) {
  temp_folder dir;
  const std::string ws = dir.path + "/big.aws";
  // The size is 2105444 bytes, read as 1052672, 1052672 and 100.
  const size_t piece = 1052672, size = 2 * piece + 100;
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
  // The stream is a temporary, closed and so written out at the end of the statement, before the
  // task opens the file.
  std::ofstream(ws, std::ios::binary) << bytes;
  fake_interpreter f;
  exchange e(f);
  int32_t handle = 0, code_open = -1;
  e.ask(code::ReadWSOpen, [&](APLLink& k) { k.AppendPacketData(link_string, ws.c_str()); },
        [&](APLLink& k) {
          code_open = k.GetIntegerData(0);
          handle = k.GetIntegerData(1);
        });
  ASSERT_EQ(code_open, 0);
  // The interpreter's reader: pieces of at most 1052672 bytes.
  std::string got;
  std::vector<int32_t> codes;
  for (size_t left = size; left > 0;) {
    // The reader asks for no more than is left, so the end of the file is not met and each reply
    // has code 0.
    const int32_t want = static_cast<int32_t>(std::min(left, piece));
    e.ask(code::ReadFile,
          [&](APLLink& k) {
            put_int(k, handle);
            put_int(k, want);
          },
          [&](APLLink& k) {
            codes.push_back(k.GetIntegerData(0));
            unsigned int n = 0;
            const uint8_t* d = k.GetBlobData(1, &n);
            // The blob lies in the link's receive buffer and is copied out before the next request
            // reuses it.
            got.append(reinterpret_cast<const char*>(d), n);
          });
    left -= static_cast<size_t>(want);
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(got == bytes);
  // Past the end: code 5 with what there was (nothing).
  e.ask(code::ReadFile,
        [&](APLLink& k) {
          put_int(k, handle);
          put_int(k, 10);
        },
        [&](APLLink& k) {
          codes.push_back(k.GetIntegerData(0));
          // The blob item is present even when it holds no bytes, so a reader can ask for item 1
          // without checking first.
          EXPECT_EQ(k.ItemCount(), 2);
        });
  EXPECT_EQ(codes.back(), 5);
  int32_t closed = -1;
  e.ask(code::CloseFile, [&](APLLink& k) { put_int(k, handle); }, [&](APLLink& k) { closed = k.GetIntegerData(0); });
  EXPECT_EQ(closed, 0);
  // The task counts the streams it gave out; closing by handle must also take the stream out of
  // that count.
  EXPECT_EQ(f.task->open_streams(), 0u);
}

TEST(RemoteFiles, AWorkspaceIsWrittenBesideItsNameAndRenamedIntoPlace) {
  temp_folder dir;
  const std::string ws = dir.path + "/tools.aws";
  std::ofstream(ws) << "old";
  fake_interpreter f;
  exchange e(f);
  int32_t result = -1, handle = 0;
  std::string final_path, temporary;
  // The reply has four items: the result, the stream handle, the final path, and the temporary
  // path that the stream really writes to.
  e.ask(code::WriteWSOpen, [&](APLLink& k) { k.AppendPacketData(link_string, ws.c_str()); },
        [&](APLLink& k) {
          result = k.GetIntegerData(0);
          handle = k.GetIntegerData(1);
          final_path = k.GetCStringData(2);
          temporary = k.GetCStringData(3);
        });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(final_path, ws);
  // The last character of the name becomes "~", so the temporary file lies in the same folder and
  // can be renamed into place.
  EXPECT_EQ(temporary, dir.path + "/tools.aw~");
  auto simple = [&](LINK_COMMAND_CODE c, std::function<void(APLLink&)> build) {
    // Starts at -99, a value no request here answers with, so an answer that was not read cannot
    // look like success.
    int32_t r = -99;
    e.ask(c, build, [&](APLLink& k) { r = k.GetIntegerData(0); });
    return r;
  };
  EXPECT_EQ(simple(code::WriteFile,
                   [&](APLLink& k) {
                     put_int(k, handle);
                     k.AppendPacketBlob("new image", 9);
                   }),
            0);
  EXPECT_EQ(file_text(ws), "old") << "the old workspace stands until the rename";
  // The stream is closed before the file is read or renamed, so that all its bytes have reached
  // the disk.
  EXPECT_EQ(simple(code::CloseFile, [&](APLLink& k) { put_int(k, handle); }), 0);
  EXPECT_EQ(file_text(temporary), "new image");
  EXPECT_EQ(simple(code::Rename,
                   [&](APLLink& k) {
                     k.AppendPacketData(link_string, temporary.c_str());
                     k.AppendPacketData(link_string, final_path.c_str());
                   }),
            0);
  EXPECT_EQ(file_text(ws), "new image");
  // The rename moved the file over the old workspace; no second copy stays behind.
  EXPECT_NE(::access(temporary.c_str(), F_OK), 0);
}

TEST(RemoteFiles, HandlesNeverIssuedAndMissingFiles) {
  temp_folder dir;
  fake_interpreter f;
  exchange e(f);
  auto first_two = [&](LINK_COMMAND_CODE c, std::function<void(APLLink&)> build) {
    std::vector<int32_t> r;
    e.ask(c, build, [&](APLLink& k) {
      // Takes at most two items, so the comparisons below also show how many came: a failed
      // ReadFile answers with its code alone and has no blob.
      for (int i = 0; i < std::min(2, k.ItemCount()); ++i) r.push_back(k.GetIntegerData(i));
    });
    return r;
  };
  using v = std::vector<int32_t>;
  // A stream handle or descriptor never given out touches no file; fd 0
  // is open in this process but was never issued.
  EXPECT_EQ(first_two(code::ReadFile, [](APLLink& k) { put_int(k, 77); put_int(k, 10); }), v{3});
  // The number 1 is an open descriptor of this process but not a handle of the task. Stream
  // requests refuse it with 3, where the descriptor requests below answer -1.
  EXPECT_EQ(first_two(code::WriteFile, [](APLLink& k) { put_int(k, 1); k.AppendPacketBlob("x", 1); }), v{3});
  EXPECT_EQ(first_two(code::CloseFile, [](APLLink& k) { put_int(k, 0); }), v{3});
  EXPECT_EQ(first_two(code::Read, [](APLLink& k) { put_int(k, 0); put_int(k, 10); }), v{-1});
  EXPECT_EQ(first_two(code::Close, [](APLLink& k) { put_int(k, 1); }), v{-1});
  // The four integers are the descriptor, the high and low halves of the position, and where to
  // count from. The answer is a position in two halves too, so a failure is -1 twice.
  EXPECT_EQ(first_two(code::LSeek, [](APLLink& k) { for (int i : {2, 0, 0, 0}) put_int(k, i); }), (v{-1, -1}));
  EXPECT_EQ(first_two(code::Resize, [](APLLink& k) { for (int i : {2, 0, 0, 0, 0}) put_int(k, i); }), v{104});
  EXPECT_EQ(first_two(code::SizeWS, [&](APLLink& k) { k.AppendPacketData(link_string, (dir.path + "/none").c_str()); }),
            (v{-1, -1}));
  EXPECT_EQ(first_two(code::ReadWSOpen, [&](APLLink& k) { k.AppendPacketData(link_string, (dir.path + "/none").c_str()); }),
            (v{1, 0}));
  EXPECT_EQ(first_two(code::OpenFile,
                      [&](APLLink& k) {
                        k.AppendPacketData(link_string, (dir.path + "/x").c_str());
                        k.AppendPacketData(link_string, "rw; rm");
                      }),
            (v{3, 0}))
      << "a mode that is no stream mode";
  // A stream opened: a seek past 32 bits fails without moving it.
  const std::string seq = dir.path + "/seq";
  std::ofstream(seq) << "0123456789";
  const v opened = first_two(code::OpenFile, [&](APLLink& k) {
    k.AppendPacketData(link_string, seq.c_str());
    k.AppendPacketData(link_string, "rb");
  });
  ASSERT_EQ(opened[0], 0);
  const int32_t h = opened[1];
  // The position is given as high and low halves, so 1 and 0 ask for 2^32. The seek to 4 after it
  // works on the same stream.
  EXPECT_EQ(first_two(code::SeekFile, [&](APLLink& k) { put_int(k, h); put_int(k, 1); put_int(k, 0); }), v{3});
  EXPECT_EQ(first_two(code::SeekFile, [&](APLLink& k) { put_int(k, h); put_int(k, 0); put_int(k, 4); }), v{0});
  std::string rest;
  e.ask(code::ReadFile, [&](APLLink& k) { put_int(k, h); put_int(k, 100); },
        [&](APLLink& k) {
          // 100 bytes were asked for and six are left: code 5 tells that the end was reached, and
          // the bytes that were there still come.
          EXPECT_EQ(k.GetIntegerData(0), 5);
          unsigned int n = 0;
          const uint8_t* d = k.GetBlobData(1, &n);
          rest.assign(reinterpret_cast<const char*>(d), n);
        });
  EXPECT_EQ(rest, "456789");
  // The size comes in two halves behind the code-free form of the reply: 0 and 10 are ten bytes.
  EXPECT_EQ(first_two(code::SizeWS, [&](APLLink& k) { k.AppendPacketData(link_string, seq.c_str()); }), (v{0, 10}));
  // The last failure's text.
  std::string text;
  e.ask(code::ErrorText, nullptr, [&](APLLink& k) { text = k.GetCStringData(0); });
  // Only its presence is checked, since the wording depends on the system.
  EXPECT_FALSE(text.empty());
}

TEST(RemoteFiles, NativeFilesThroughTheDescriptorsGivenOut) {
  temp_folder dir;
  fake_interpreter f;
  exchange e(f);
  const std::string p = dir.path + "/native";
  int32_t fd = -1;
  e.ask(code::Create, [&](APLLink& k) { k.AppendPacketData(link_string, p.c_str()); put_int(k, 0600); },
        [&](APLLink& k) { fd = k.GetIntegerData(0); });
  // The descriptor is the only item needed from the reply; the requests that follow name the file
  // by it alone.
  ASSERT_GE(fd, 0);
  int32_t n = 0;
  e.ask(code::Write, [&](APLLink& k) { put_int(k, fd); put_int(k, 5); k.AppendPacketBlob("hello", 5); },
        [&](APLLink& k) { n = k.GetIntegerData(0); });
  EXPECT_EQ(n, 5);
  std::vector<int32_t> at;
  // A move to byte 1 from the start, the position again in two halves, of which the reply repeats
  // the result as 0 and 1.
  e.ask(code::LSeek, [&](APLLink& k) { for (int i : {fd, 0, 1, SEEK_SET}) put_int(k, i); },
        [&](APLLink& k) { at = {k.GetIntegerData(0), k.GetIntegerData(1)}; });
  EXPECT_EQ(at, (std::vector<int32_t>{0, 1}));
  std::string got;
  e.ask(code::Read, [&](APLLink& k) { put_int(k, fd); put_int(k, 100); },
        [&](APLLink& k) {
          unsigned int len = 0;
          // A native read gives the number of bytes it got, here 4 of the 100 asked for. Reaching
          // the end is no error code as it is for a stream.
          EXPECT_EQ(k.GetIntegerData(0), 4);
          const uint8_t* d = k.GetBlobData(1, &len);
          got.assign(reinterpret_cast<const char*>(d), len);
        });
  EXPECT_EQ(got, "ello");
  e.ask(code::Close, [&](APLLink& k) { put_int(k, fd); }, [&](APLLink& k) { n = k.GetIntegerData(0); });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(f.task->open_descriptors(), 0u);
  e.ask(code::Close, [&](APLLink& k) { put_int(k, fd); }, [&](APLLink& k) { n = k.GetIntegerData(0); });
  // The number was taken off the list of those given out at the first close. Closing it again must
  // not reach the system, which may have given the same number to another file.
  EXPECT_EQ(n, -1) << "closed once";
}

TEST(RemoteFiles, FolderListingsAsCharacterMatrices) {
  temp_folder dir;
  std::ofstream(dir.path + "/alpha") << "a";
  std::ofstream(dir.path + "/be.aqf") << "b";
  // A name that starts with "._" is left out of the listings below, which show three entries for
  // the folder's four.
  std::ofstream(dir.path + "/._alpha") << "sidecar";
  ::mkdir((dir.path + "/sub").c_str(), 0700);
  fake_interpreter f;
  exchange e(f);
  // The listing's rows, sorted (a folder lists in its own order), or the
  // result code when it is not 0.
  auto listing = [&](const std::string& folder, int32_t flag) {
    std::vector<std::string> rows;
    e.ask(code::QuadLib,
          [&](APLLink& k) {
            k.AppendPacketData(link_string, folder.c_str());
            put_int(k, flag);
          },
          [&](APLLink& k) {
            const int32_t r = k.GetIntegerData(0);
            if (r != 0) {
              rows.push_back("code " + std::to_string(r));
              return;
            }
            const uint8_t* a = k.GetWSEntryData(1);
            ASSERT_NE(a, nullptr);
            ASSERT_EQ(a[arr::type], ty::character);
            ASSERT_EQ(rd32(a) , 0u);
            uint16_t rank4 = 0;
            std::memcpy(&rank4, a + arr::rank4, 2);
            // The field holds four times the number of dimensions: 8 for a matrix, 4 for a vector.
            ASSERT_EQ(rank4, 8);
            const uint32_t n = rd32(a + arr::shape), m = rd32(a + arr::shape + 4);
            // The object is its header, two shape words and the characters, rounded up to a
            // multiple of 4: for 3 by 6, the 18 characters take 20 bytes.
            EXPECT_EQ(rd32(a + 4), arr::shape + 8 + ((n * m + 3) & ~3u));
            rows.push_back(std::to_string(n) + " by " + std::to_string(m));
            // The characters lie row after row with no terminators, so row i starts at i × m.
            for (uint32_t i = 0; i < n; ++i) rows.emplace_back(a + arr::shape + 8 + i * m, a + arr::shape + 8 + (i + 1) * m);
            // The sort begins after the first entry, which holds the dimensions and must stay in
            // front.
            std::sort(rows.begin() + 1, rows.end());
          });
    return rows;
  };
  using v = std::vector<std::string>;
  const std::string blank(1, static_cast<char>(ch::blank));
  // Files and folders, names in the internal set padded to the longest;
  // component files only, without their extension; nothing to open.
  EXPECT_EQ(listing(dir.path, 0), (v{"3 by 6", internal_text("alpha") + blank, internal_text("be.aqf"), internal_text("sub") + blank + blank + blank}));
  EXPECT_EQ(listing(dir.path, 1), (v{"1 by 2", internal_text("be")}));
  // A folder that does not exist is answered with code 0 and an empty matrix, not with an error.
  EXPECT_EQ(listing(dir.path + "/none", 0), v{"0 by 0"});
  EXPECT_EQ(listing(dir.path + "/sub", 7), v{"0 by 0"}) << "any flag but 0 lists component files";
}

// --- Peers that are not sound -------------------------------------------------------

TEST(RemoteTask, ABadInterpreterPacketIsALinkFailure) {
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Refused from the header alone: the length plus 32 would wrap around to 0 in 32 bits.
  auto huge = [] {
    test::raw_packet p(2005);
    p.put32(4, 0xFFFFFFE0u);
    return p.bytes;
  };
  auto odd_size = [] {
    test::raw_packet p(2005);
    p.item(2, 28, 1, {'a', 0});
    return p.bytes;
  };
  auto wrong_type = [] {
    test::raw_packet p(2005);
    // The packet itself is well formed; it fails only when the service of 2005 asks for text in
    // item 0.
    p.integer(5).integer(0);  // an integer where the text should be
    return p.bytes;
  };
  auto missing_item = [] {
    test::raw_packet p(2007);
    // Also a well-formed packet, but the service of 2007 asks for an item past its count.
    p.integer(5);  // the line is missing
    return p.bytes;
  };
  for (const row& r : std::vector<row>{{"payload of 2^32-32", huge()},
                                       {"item size not a multiple of 8", odd_size()},
                                       {"an item of the wrong type", wrong_type()},
                                       {"an item missing", missing_item()}}) {
    auto link = std::make_unique<APLLink>();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    link->Attach(fds[0]);
    APLTaskRemote t(std::move(link), "example");
    ::send(fds[1], r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
    bool failed = false;
    try {
      t.ServeNext();
    } catch (APLLink* l) {
      // The pointer thrown must be the task's own link, since that is how a catcher knows which
      // connection has failed.
      failed = l == &t.link();
    }
    EXPECT_TRUE(failed) << r.what;
    ::close(fds[1]);
  }
}

TEST(RemoteTask, OnItsFiberABadPeerEndsTheTaskWithStatusOne) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto link = std::make_unique<APLLink>();
  link->Attach(fds[0]);
  // The reply to 1002, then a packet that claims 4 GB.
  test::raw_packet ok(3000), bad(2005);
  bad.put32(4, 0xFFFFFFE0u);
  std::vector<uint8_t> bytes = ok.bytes;
  bytes.insert(bytes.end(), bad.bytes.begin(), bad.bytes.end());
  // Both packets are on the socket before the task starts. It takes the first as the answer to its
  // start request and meets the second when it begins to serve.
  ASSERT_EQ(::send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  auto* t = new APLTaskRemote(std::move(link), "example");
  t->start_thread();
  // Gives the fiber its turns from the main side; the limit keeps a task that does not finish from
  // hanging the test.
  for (int i = 0; i < 1000 && t->state() != apl_task::thread_state::finished; ++i) apl_task::spend_time();
  EXPECT_EQ(t->state(), apl_task::thread_state::finished);
  // On a fiber the failure has no caller to reach, so the task ends itself and the status is what
  // remains of it.
  EXPECT_EQ(t->exit_status(), 1);
  // The finished task is not freed by itself; the test still reads its state and status and then
  // deletes it.
  delete t;
  ::close(fds[1]);
}

}  // namespace
}  // namespace kova
