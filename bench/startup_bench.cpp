// Start-up of whole kova processes: `echo 1+1 | kova` at the default
// workspace size and at a large one, beside /bin/true in the same run so
// that the cost of starting any process is seen. The three commands are run
// in turn, many rounds, and each one's median wall time is reported with
// the large size's ratio to the default and each size's excess over
// /bin/true.
//
// With a second kova (another build, say) it runs in the same rounds at the
// default size, and the median of the round ratios KOVA / OTHER is reported.
//
// usage: bench_startup [KOVA] [ROUNDS] [OTHER_KOVA]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Wall seconds of one run of argv with stdin from `input` and stdout and
// stderr thrown away; negative when it could not run or did not succeed.
double run_once(const std::vector<const char*>& argv, const char* input) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  const double start = now();
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const double t = now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct command {
  const char* name;
  std::vector<const char*> argv;
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  const char* kova = argc > 1 ? argv[1] : KOVA_BINARY;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const char* other = argc > 3 ? argv[3] : nullptr;

  char input[] = "/tmp/kova_startup_bench_XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0 || write(fd, "1+1\n", 4) != 4) {
    std::perror("bench_startup: input file");
    return 1;
  }
  close(fd);

  std::vector<command> cmds = {
      {"/bin/true", {"/bin/true", nullptr}, {}},
      {"kova (default size)", {kova, nullptr}, {}},
      {"kova --ws 1000000", {kova, "--ws", "1000000", nullptr}, {}},
  };
  if (other) cmds.push_back({"other kova", {other, nullptr}, {}});
  int status = 0;
  for (int r = -5; r < rounds && status == 0; ++r) {  // five rounds of warm-up
    for (command& c : cmds) {
      const double t = run_once(c.argv, input);
      if (t < 0) {
        std::fprintf(stderr, "bench_startup: %s did not run cleanly\n", c.name);
        status = 1;
        break;
      }
      if (r >= 0) c.times.push_back(t);
    }
  }
  unlink(input);
  if (status) return status;

  std::printf("start-up, echo 1+1 | COMMAND, %d rounds (wall time, ms)\n", rounds);
  std::printf("  %-22s %8s %8s %8s\n", "command", "min", "median", "max");
  for (const command& c : cmds) {
    const auto [lo, hi] = std::minmax_element(c.times.begin(), c.times.end());
    std::printf("  %-22s %8.2f %8.2f %8.2f\n", c.name, *lo * 1e3, median(c.times) * 1e3, *hi * 1e3);
  }
  std::vector<double> ratio;
  for (int i = 0; i < rounds; ++i) ratio.push_back(cmds[2].times[i] / cmds[1].times[i]);
  const double base = median(cmds[0].times);
  std::printf("  large / default, median of the round ratios: %.3f\n", median(ratio));
  if (other) {
    std::vector<double> against;
    for (int i = 0; i < rounds; ++i) against.push_back(cmds[1].times[i] / cmds[3].times[i]);
    std::printf("  kova / other kova (default size), median of the round ratios: %.3f\n", median(against));
  }
  std::printf("  above /bin/true (medians): default %.2f ms, --ws 1000000 %.2f ms\n",
              (median(cmds[1].times) - base) * 1e3, (median(cmds[2].times) - base) * 1e3);
  return 0;
}
