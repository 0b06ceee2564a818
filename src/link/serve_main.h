// `kova --serve`: an interpreter with no screen of its own, whose session is a
// front end in another process. It listens on 127.0.0.1 only, writes
// "listening on 127.0.0.1:N" to standard error, takes one peer that proves
// the token of the settings folder and runs a server task on its socket; it
// ends with the task's status, or 1 after a failure of the link, with one
// line on standard error. With `stay_alive` every peer is served in a
// process of its own and the listener takes the next one after each.
//
// The handshakes of all the connections that wait are carried on together
// in the listening process: a peer that answers the greeting wrongly, or not
// whole within 2 seconds, is closed, and at most 64 wait at once (one more
// closes the one that has waited longest). So an idle connection keeps no
// one else out, and no process is started for a peer that has not proved
// the token.
#pragma once

#include <functional>

#include "link/apl_task_server.h"

namespace kova {

struct serve_options {
  int port = 1134;          // 0: the system chooses
  bool stay_alive = false;
  double ws_bytes = 0;      // the task's memory
};

// `prepare` readies the task's workspace once its memory is there (the
// caller's per-interpreter services). Returns the process status.
int serve_main(interpreter_entry& entry, const start_settings& start, const serve_options& options,
               const std::function<void(APLTaskServer&)>& prepare);

}  // namespace kova
