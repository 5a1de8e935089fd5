// The path of the temporary file is kept in a static buffer, so that the handler needs
// nothing but unlink, signal and raise, which are safe in a signal handler.
#include "cli/temporary_file_cleanup.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace decolorize {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
static_assert(std::size(kSignals) == TemporaryFileCleanup::kSignalCount, "one saved action per signal");

// A longer path cannot be created (ENAMETOOLONG), so it needs no room here.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t haveTemporaryPath = 0;

void RemoveTemporaryAndReraise(int signalNumber) {
  if (haveTemporaryPath) {
    ::unlink(temporaryPath);
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // delivered, with its default action, once the handler returns
}

}  // namespace

TemporaryFileCleanup::TemporaryFileCleanup(int writeDelayMilliseconds)
    : writeDelayMilliseconds_(writeDelayMilliseconds) {
  struct sigaction cleanup {};
  cleanup.sa_handler = RemoveTemporaryAndReraise;
  sigemptyset(&cleanup.sa_mask);
  for (const int signalNumber : kSignals) sigaddset(&cleanup.sa_mask, signalNumber);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kSignals[i], &cleanup, nullptr) == 0;
  }
}

TemporaryFileCleanup::~TemporaryFileCleanup() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  haveTemporaryPath = 0;
}

void TemporaryFileCleanup::MayExist(const std::string& path) noexcept {
  haveTemporaryPath = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.size() >= sizeof temporaryPath) return;
  std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  haveTemporaryPath = 1;
}

void TemporaryFileCleanup::Created() noexcept {
  if (writeDelayMilliseconds_ <= 0) return;
  struct timespec rest {writeDelayMilliseconds_ / 1000, (writeDelayMilliseconds_ % 1000) * 1000000L};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void TemporaryFileCleanup::Gone() noexcept {
  haveTemporaryPath = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace decolorize
