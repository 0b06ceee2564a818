// A whole session of the console front end over a script of input lines:
// the interpreter starts in the workspace of `ctx`, reads the lines from a
// file as piped input and ends at their end (or at )OFF). Gives what the
// session wrote, and leaves the workspace for the checks.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/clear.h"
#include "session/immediate.h"
#include "task/console_task.h"

namespace kova::testing_support {

inline std::string run_script(const std::string& script, ws_context& ctx) {
  char in_path[] = "/tmp/kova_script_in_XXXXXX";
  char out_path[] = "/tmp/kova_script_out_XXXXXX";
  const int in_fd = mkstemp(in_path);
  const int out_fd = mkstemp(out_path);
  EXPECT_EQ(write(in_fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  lseek(in_fd, 0, SEEK_SET);
  ctx.lines = std::make_unique<session_lines>();
  console_options o;
  o.in_fd = in_fd;
  o.out_fd = out_fd;
  {
    console_task task(o, ctx.block());
    try {
      apl(start_settings{}, ctx.block());
    } catch (const task_ended&) {
    }
  }
  std::string out(static_cast<size_t>(lseek(out_fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(out_fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  close(in_fd);
  close(out_fd);
  unlink(in_path);
  unlink(out_path);
  return out;
}

}  // namespace kova::testing_support
