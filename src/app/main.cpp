// kova: the terminal session.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <langinfo.h>
#include <unistd.h>

#include "commands/libraries.h"
#include "commands/packaged_ws.h"
#include "commands/workspace_commands.h"
#include "core/clear.h"
#include "session/immediate.h"
#include "core/workspace.h"
#include "host/settings.h"
#include "link/apl_link.h"
#include "link/apl_task_remote.h"
#include "sysfn/database_calls.h"
#include "processors/processors.h"
#include "link/serve_main.h"
#include "task/console_task.h"
#include "wi/controls/qwi_controls.h"
#include "app/apl_children.h"
#include "wi/net/qwi_apl_task.h"
#include "wi/net/qwi_net.h"
#include "app/gui_host.h"
#include "task/session_entry.h"

#if defined(__SANITIZE_ADDRESS__)
// Once the windows' module is loaded, Qt's font and session-bus libraries
// keep caches until the process ends: a sanitizer build's leak checker
// passes over those libraries' own allocations.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
// Qt paints large areas with a pool of threads. The sanitizer's own record of
// those threads' dynamic thread-local blocks goes stale, and its leak check at
// exit then dies reading it, so that record is not kept: the check still scans
// every thread's stack and static thread-local storage.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {

constexpr unsigned long min_ws_kb = 200;        // 204800 bytes, the least a task is given

// The block of a size: the memory less the supervisor area and one word.
constexpr uint64_t block_for_bytes(uint64_t bytes) { return (bytes & ~uint64_t{3}) - kova::sup::size - 4; }
constexpr uint64_t block_for_kb(unsigned long kb) { return block_for_bytes(uint64_t{kb} * 1024); }

// The largest size whose block the 32-bit offsets reach.
constexpr unsigned long max_ws_kb = (uint64_t{kova::max_ws_size} + kova::sup::size + 4) / 1024;
static_assert(block_for_kb(max_ws_kb) <= kova::max_ws_size && block_for_kb(max_ws_kb + 1) > kova::max_ws_size);
static_assert(block_for_kb(min_ws_kb) >= kova::min_ws_size);

// The "wssize" setting, within the sizes a block can have.
unsigned long default_ws_kb() {
  const int kb = kova::settings().wssize;
  return kb >= static_cast<long>(min_ws_kb) && static_cast<unsigned long>(kb) <= max_ws_kb
             ? static_cast<unsigned long>(kb)
             : 20480;
}

void usage(std::FILE* f) {
  std::fprintf(f, "usage: kova [options] [-settings options ...] [workspace]\n"
               "  --ws SIZE   workspace size in KB (default %lu, %lu to %lu)\n", default_ws_kb(),
               min_ws_kb, max_ws_kb);
  std::fputs(
      "  --echo      write each input line after its prompt (a session log)\n"
      "  --serve     serve a front end over the link on 127.0.0.1 (-port N, -stay_alive)\n"
      "  --help      show this text\n"
      "The settings come from the settings file (KOVA Preferences in\n"
      "$XDG_CONFIG_HOME/kova) and the single-dash options (-wssize, -xrm ...).\n"
      "With a terminal the session is interactive; otherwise lines are read from\n"
      "standard input without prompts, and the session ends at end of input.\n",
      f);
}

// The program name a settings line may begin with: the last component of
// the name it was started by.
const char* program_name(const char* argv0) {
  if (!argv0 || !*argv0) return "kova";
  const char* slash = std::strrchr(argv0, '/');
  return slash && slash[1] ? slash + 1 : argv0;
}

bool parse_size(std::string_view s, unsigned long& kb) {
  if (s.empty() || s.size() > 10) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  kb = v;
  return true;
}

// Once the session's own task has ended, the tasks left behind (children that its
// APL objects let go, which end at their next wait for input) are interrupted, once,
// so that one busy in a loop comes to that wait: the session ends with its task.
void interrupt_the_rest(const kova::apl_task& session_task) {
  static bool done = false;
  if (done || session_task.state() != kova::apl_task::thread_state::finished) return;
  done = true;
  for (kova::apl_task* t = kova::apl_task::first_task(); t;) {
    kova::apl_task* next = t->next_task();
    t->request_quit();
    t->SetAttnPending(true);
    t = next;
  }
}

// The session once the windows' event loop drives it: a turn runs the
// tasks and hands a line read to `task` when it waits for one; the loop
// reads the console as it can be read, and never blocks on it.
struct hosted_session {
  kova::apl_task& task;
  kova::console_sink& console;
  bool in_turn = false;

  static hosted_session& of(void* context) { return *static_cast<hosted_session*>(context); }

  static int turn(void* context) {
    hosted_session& s = of(context);
    // A turn never runs inside another (a hand-over that waits in the
    // event loop): the loop looks again after the idle sleep.
    constexpr int idle_ms = 3 * 1000 / 60;
    if (s.in_turn) return idle_ms;
    s.in_turn = true;
    struct done {
      bool& flag;
      ~done() { flag = false; }
    } guard{s.in_turn};
    if (!kova::apl_task::first_task()) return -1;
    const int sleep_ticks = kova::apl_task::spend_time();
    if (!kova::apl_task::first_task()) return -1;
    interrupt_the_rest(s.task);
    const bool awaiting = s.task.IsAwaitingInput();
    if (!s.console.offer_input(s.task)) {
      // The end of the input ends the session as )OFF does.
      s.task.request_quit();
      s.task.ResumeAPL();
      return 0;
    }
    if (sleep_ticks == 0 || (awaiting && !s.task.IsAwaitingInput())) return 0;
    // Asleep as the tasks answer: until the next sleeper is due, at most
    // the idle sleep (an interrupt is seen by then).
    const int32_t wake = kova::apl_task::ticks_to_next_wake();
    const int ticks = wake >= 0 && wake < sleep_ticks ? wake : sleep_ticks;
    return ticks * 1000 / 60;
  }
  static bool wants_input(void* context) { return of(context).console.wants_input(); }
  static void input_ready(void* context) { of(context).console.input_ready(); }
};

// Drives the tasks from the idle loop until none is left, reading the
// console whenever `task` waits for a line. Once the session has windows,
// their event loop takes over.
void run_tasks(kova::apl_task& task, kova::console_sink& console) {
  while (kova::apl_task::first_task()) {
    const int sleep_ticks = kova::apl_task::spend_time();
    if (!kova::apl_task::first_task()) break;
    interrupt_the_rest(task);
    if (kova::gui_host::hosted()) {
      hosted_session session{task, console};
      kova::gui_host::run({&session, &hosted_session::turn, console.input_fd(), &hosted_session::wants_input,
                           &hosted_session::input_ready});
      return;
    }
    // Waits for the terminal: until a line comes while the task waits for
    // one, else for the idle sleep or until the next sleeper is due.
    int wait_ms = 0;
    if (sleep_ticks > 0) {
      const int32_t wake = kova::apl_task::ticks_to_next_wake();
      wait_ms = task.IsAwaitingInput() ? -1 : (wake < 0 ? sleep_ticks : wake) * 1000 / 60;
    }
    if (!console.poll_input(task, wait_ms)) {
      task.request_quit();
      task.ResumeAPL();
    }
  }
}

// The front end of an interpreter in another process: the console is the
// session of a remote task.
int run_remote(const kova::console_options& options, const std::string& host, int port,
               const std::string& start_ws) {
  kova::console_sink console(options);
  std::unique_ptr<kova::APLTaskRemote> task;
  try {
    task = std::make_unique<kova::APLTaskRemote>(host.c_str(), port);
  } catch (kova::APLLink*) {
    std::fprintf(stderr, "kova: cannot reach the interpreter at %s port %d\n", host.c_str(), port);
    return 1;
  }
  task->set_sink(&console);
  task->start_workspace_ = start_ws;
  kova::console_task::set_interrupt_target(task.get());
  kova::console_task::install_interrupt_handler();
  try {
    task->start_thread();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kova: cannot make the interpreter's task\n");
    return 1;
  }
  run_tasks(*task, console);
  kova::console_task::set_interrupt_target(nullptr);
  console.flush();
  if (kova::settings_changed()) kova::save_resources();
  return task->exit_status();
}

// The session reads and writes UTF-8 whatever the locale: when the user's
// character type is another, the line editor is given a UTF-8 one that the
// machine has. False when there is none.
bool utf8_characters() {
  auto is_utf8 = [] {
    const char* set = ::nl_langinfo(CODESET);
    return set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
  };
  if (is_utf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr && is_utf8()) return true;
  std::setlocale(LC_CTYPE, "");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the character type: the line editor shows UTF-8 through it, and
  // nothing else here depends on the locale.
  std::setlocale(LC_CTYPE, "");
  // Every task gets its window objects' System object.
  kova::install_window_objects();
  kova::install_window_controls();
  kova::install_terminal_children();
  kova::install_net_objects();
  kova::console_options options;
  unsigned long ws_kb = 0;
  bool ws_given = false;
  bool serve = false;
  // The single-dash options and a workspace name go to the settings, with
  // the argument after each option that takes one.
  std::vector<const char*> setting_args{program_name(argv[0])};
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!a.starts_with("--")) {
      setting_args.push_back(argv[i]);
      if (kova::option_takes_value(a) && i + 1 < argc) setting_args.push_back(argv[++i]);
      continue;
    }
    if (a == "--help") {
      usage(stdout);
      return 0;
    }
    if (a == "--serve") {
      serve = true;
      continue;
    }
    if (a == "--echo") {
      options.echo = true;
      continue;
    }
    if (a == "--ws" || a.starts_with("--ws=")) {
      std::string_view value;
      if (a == "--ws") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "kova: --ws needs a size in KB\n");
          return 2;
        }
        value = argv[++i];
      } else {
        value = a.substr(5);
      }
      if (!parse_size(value, ws_kb) || ws_kb < min_ws_kb || ws_kb > max_ws_kb) {
        std::fprintf(stderr, "kova: bad workspace size '%.*s' (KB, %lu to %lu)\n", static_cast<int>(value.size()),
                     value.data(), min_ws_kb, max_ws_kb);
        return 2;
      }
      ws_given = true;
      continue;
    }
    std::fprintf(stderr, "kova: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }
  options.interactive = ::isatty(0) && ::isatty(1);
  if (options.interactive && !utf8_characters()) {
    std::fprintf(stderr, "kova: no UTF-8 locale on this machine: the line editor shows only ASCII characters "
                         "(install one, C.UTF-8 say)\n");
  }

  // A program inside an application bundle that carries a workspace starts
  // that workspace: with the size it records (a size outside the sizes a
  // block can have, or 0, leaves the setting's), loaded by the first input
  // line, with nothing written before it. It reads no settings file.
  const int64_t packaged_kb = kova::check_packaged_ws();
  if (packaged_kb != 0) kova::resource_state().packaged = true;

  kova::initialise_default_resources();
  if (kova::process_resources(static_cast<int>(setting_args.size()), setting_args.data()) != 0) return 1;
  kova::validate_resources();
  if (!ws_given) ws_kb = default_ws_kb();

  kova::start_settings start = kova::start_settings_from_prefs();
  const kova::kova_settings& set = kova::settings();
  std::string start_ws;
  if (packaged_kb != 0) {
    kova::packaged().is_packaged_ws = true;
    if (!ws_given && packaged_kb >= static_cast<int64_t>(min_ws_kb) && packaged_kb <= static_cast<int64_t>(max_ws_kb))
      ws_kb = static_cast<unsigned long>(packaged_kb);
    start_ws = "pack";
  } else if (set.loadws.find_first_not_of(' ') != std::string::npos) {
    // The workspace the settings name is loaded at the first prompt.
    start_ws = set.loadws;
  }
  start.start_workspace = start_ws.c_str();

  if (serve) {
    // The session is a front end in another process.
    kova::session_entry entry;
    kova::serve_options so;
    so.port = set.port;
    so.stay_alive = set.stay_alive;
    so.ws_bytes = static_cast<double>(ws_kb) * 1024;
    return kova::serve_main(entry, start, so, [](kova::APLTaskServer& task) {
      kova::ws_context& ctx = kova::context_of(task.GetWSBase());
      ctx.lines = std::make_unique<kova::session_lines>();
      kova::install_database_layer();
      kova::install_processor_service();
    });
  }

  // The session's windows come when a request first needs them.
  kova::gui_host::install();

  // -host: this program is the front end of an interpreter elsewhere.
  if (set.default_apl == 2 && !set.host.empty()) return run_remote(options, set.host, set.port, start_ws);

  // One local task over the console, driven from the idle loop.
  kova::console_sink console(options);
  kova::session_entry entry;
  kova::apl_task_local task(&console, &entry, start);
  task.AllocateTaskMemory(static_cast<double>(ws_kb) * 1024);
  if (!task.GetWSBase()) {
    std::fprintf(stderr, "kova: cannot get %lu KB for the workspace\n", ws_kb);
    return 1;
  }
  kova::ws_context& ctx = kova::context_of(task.GetWSBase());
  ctx.lines = std::make_unique<kova::session_lines>();
  ctx.terminal_session = options.interactive;
  if (kova::packaged().is_packaged_ws) ctx.packaged_start = kova::pks::pending;
  kova::console_task::set_interrupt_target(&task);
  kova::console_task::install_interrupt_handler();
  kova::install_database_layer();
  kova::install_processor_service();
  try {
    task.start_thread();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kova: cannot make the interpreter's task\n");
    return 1;
  }
  run_tasks(task, console);
  kova::release_children();
  kova::console_task::set_interrupt_target(nullptr);
  console.flush();
  // The settings changed while the session ran go back to the file.
  if (kova::settings_changed()) kova::save_resources();
  return task.exit_status();
}
