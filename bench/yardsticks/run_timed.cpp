// Runs one command and reports what it cost: wall seconds, user plus system CPU seconds of
// the command and all it waited for, and its peak resident memory (ru_maxrss, KiB). The
// figures come from wait4's resource usage of the child itself, so that neither this runner
// nor the shell that started it is counted.
//
//   run_timed [-o REPORT] PROGRAM [ARGUMENTS...]
//
// The report is one line, "wall_s=W cpu_s=C maxrss_kib=M", on standard output or in REPORT.
// The command's standard streams are this runner's; PROGRAM is run by its path, with no
// search of PATH. The exit status is the command's (128 + the signal when one ended it), or
// 127 when it could not be started, 125 when this runner failed.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kRunnerFailed = 125;
constexpr int kCannotStart = 127;

double Seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

double Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int Usage() {
  std::fprintf(stderr, "usage: run_timed [-o REPORT] PROGRAM [ARGUMENTS...]\n");
  return kRunnerFailed;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string reportPath;
  if (first < argc && std::strcmp(argv[first], "-o") == 0) {
    if (first + 1 >= argc) return Usage();
    reportPath = argv[first + 1];
    first += 2;
  }
  if (first >= argc) return Usage();

  // Opened before the run, so that a report that cannot be written costs no measurement.
  std::FILE* report = stdout;
  if (!reportPath.empty()) {
    report = std::fopen(reportPath.c_str(), "w");
    if (report == nullptr) {
      std::fprintf(stderr, "run_timed: cannot write '%s': %s\n", reportPath.c_str(), std::strerror(errno));
      return kRunnerFailed;
    }
  }
  std::fflush(nullptr);  // nothing buffered may be written twice, by the child as well

  const double start = Now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "run_timed: cannot fork: %s\n", std::strerror(errno));
    return kRunnerFailed;
  }
  if (child == 0) {
    ::execv(argv[first], argv + first);
    std::fprintf(stderr, "run_timed: cannot run '%s': %s\n", argv[first], std::strerror(errno));
    ::_exit(kCannotStart);
  }

  int status = 0;
  rusage usage{};
  pid_t waited;
  do {
    waited = ::wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  const double wall = Now() - start;
  if (waited < 0) {
    std::fprintf(stderr, "run_timed: cannot wait for '%s': %s\n", argv[first], std::strerror(errno));
    return kRunnerFailed;
  }

  const double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  std::fprintf(report, "wall_s=%.6f cpu_s=%.6f maxrss_kib=%ld\n", wall, cpu, usage.ru_maxrss);
  if (std::fflush(report) != 0 || (report != stdout && std::fclose(report) != 0)) {
    std::fprintf(stderr, "run_timed: cannot write the report: %s\n", std::strerror(errno));
    return kRunnerFailed;
  }

  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kRunnerFailed;
}
