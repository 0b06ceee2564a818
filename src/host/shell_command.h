// Host shell commands: ⎕HOST, )HOST and whoever else runs a command line.
//
// The command runs under the user's shell ($SHELL, or bash when it is not
// set) as `shell -c command`, in a process group of its own, with standard
// input at its end, standard output and standard error together in one pipe
// and no other open file of the interpreter. Its output is read without
// blocking; between reads the caller's session is asked whether the user
// interrupted, and the command is stopped (its whole process group killed)
// on an interrupt, on output that does not fit, and when it has printed
// nothing for longer than the time limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// What a command needs of the session it runs for.
class shell_session {
 public:
  virtual ~shell_session() = default;
  // Writes out what the session holds back: before the command runs, and
  // after it when its output went to the session.
  virtual void flush() {}
  // One line of the command's output, internal characters without its line
  // end (the session ends the line).
  virtual void line(const uint8_t* text, size_t length) = 0;
  // True when the user asked for an interrupt (while interrupts are taken).
  virtual bool interrupted() { return false; }
  // The session's line input is the command's while it runs (on), and the
  // session's again after it (off).
  virtual void command_running(bool /*on*/) {}
};

namespace shell {
constexpr size_t command_limit = 511;    // bytes of the command as the shell gets it (UTF-8)
constexpr int32_t no_room = -4;          // the output did not fit
constexpr int32_t too_long = -20;        // the command is longer than command_limit: never cut and run
constexpr int32_t failed = -68;          // no pipe, no process, the shell could not be run, or timed out
constexpr int32_t interrupted = -120;    // the user interrupted it
constexpr uint8_t skip_down = 85;        // ↓ and ↑ before a command are left out
constexpr uint8_t skip_up = 89;
}  // namespace shell

// Runs `command` (internal characters, `length` of them; the shell gets
// them in UTF-8). With capacity 0 the output goes to the session line by
// line as it arrives and the result is 0; otherwise it is stored at `output`
// in internal characters, line feeds as carriage returns, a last carriage
// return not counted, and the result is the number of characters stored.
// `timeout_seconds` limits the time without output (0: no limit). Negative
// results are the shell:: codes above; a time-out gives shell::failed.
int32_t exec_cmd(const uint8_t* command, size_t length, uint8_t* output, int32_t capacity,
                 uint32_t timeout_seconds, shell_session& session);

}  // namespace kova
