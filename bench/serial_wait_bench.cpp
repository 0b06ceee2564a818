// The serial device's wait for input: a kova process reads a pseudo-terminal
// that stays silent, five reads of a one-second timeout each, beside the same
// session without the reads (start-up and the rest of the session), in the
// same run. Reported: the processor time the five seconds of waiting cost,
// as a share of one core. The waiting task sleeps; it does not spin.
//
// usage: bench_serial_wait [KOVA] [ROUNDS]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

struct run_times {
  double wall = -1, cpu = -1;
};

// One kova session reading `script`; its wall and processor seconds.
run_times run_once(const char* kova, const std::string& script) {
  char input[] = "/tmp/kova_serial_bench_XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0 || write(fd, script.data(), script.size()) != ssize_t(script.size())) return {};
  close(fd);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  const char* argv[] = {kova, nullptr};
  run_times r;
  const double start = now();
  pid_t pid;
  const int rc = posix_spawn(&pid, kova, &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc == 0) {
    int status = 0;
    rusage use{};
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    r.wall = now() - start;
    r.cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r = {};
  }
  unlink(input);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* kova = argc > 1 ? argv[1] : KOVA_BINARY;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  int master = -1, slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("bench_serial_wait: openpty");
    return 1;
  }
  const std::string open_device = "'" + std::string(name) + "' ⍈[1000] 3 6\n13 10 1000 0 0 0 ⍈[1000] 3 6\n";
  std::string reads;
  for (int i = 0; i < 5; ++i) reads += "X←⍇[1000] 3 6 0 0\n";
  const std::string with_reads = open_device + reads + ")OFF\n";
  const std::string without = open_device + ")OFF\n";
  std::vector<double> waits, cpus;
  for (int i = 0; i < rounds; ++i) {
    const run_times a = run_once(kova, with_reads);
    const run_times b = run_once(kova, without);
    if (a.wall < 0 || b.wall < 0) {
      std::fprintf(stderr, "bench_serial_wait: kova did not run\n");
      return 1;
    }
    waits.push_back(a.wall - b.wall);
    cpus.push_back(a.cpu - b.cpu);
  }
  const double wait = median(waits), cpu = median(cpus);
  std::printf("five silent 1 s reads: waited %.2f s, processor %.4f s: %.2f%% of a core (target under 5%%)\n", wait,
              cpu, 100 * std::max(cpu, 0.0) / wait);
  close(master);
  close(slave);
  return 0;
}
