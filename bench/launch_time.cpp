// Runs a command once and writes its wall time, peak memory and CPU time to
// a file, measured from just before it is spawned to when it is reaped: no
// shell and no timing program of its own between. For the start-up rows of
// bench/run, whose processes take a few milliseconds, less than starting
// /usr/bin/time from bash does.
//
//   launch_time -o FILE COMMAND [ARG...]
//
// FILE gets one line: wall seconds, peak RSS in KiB, user and system CPU
// seconds. The exit code is the command's (125 when it cannot be started,
// 128 + the signal that ended it).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
    std::fprintf(stderr, "usage: launch_time -o FILE COMMAND [ARG...]\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  pid_t pid = 0;
  const double start = Now();
  if (posix_spawnp(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
    std::perror(argv[3]);
    return 125;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    return 125;
  }
  const double wall = Now() - start;
  std::fprintf(out, "%.6f %ld %.6f %.6f\n", wall, usage.ru_maxrss, Seconds(usage.ru_utime),
               Seconds(usage.ru_stime));
  std::fclose(out);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
