// "Press any key to continue . . ." on a terminal: the terminal is put into raw mode for
// one key press and restored afterwards, also when the wait is ended by a signal.
#include "cli/console_pause.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

namespace decolorize {
namespace {

constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kRestoredSignalCount = std::size(kRestoredSignals);

struct termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;

// Restores the terminal and ends the process the way the signal would have.
void RestoreAndReraise(int signalNumber) {
  if (terminalSaved) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

void WaitForKeyPress() {
  if (!::isatty(STDIN_FILENO)) {
    return;
  }
  std::fputs("Press any key to continue . . . ", stdout);
  std::fflush(stdout);

  if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
    return;
  }
  terminalSaved = 1;
  struct sigaction restore {};
  restore.sa_handler = RestoreAndReraise;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[kRestoredSignalCount];
  for (size_t i = 0; i < kRestoredSignalCount; ++i) {
    ::sigaction(kRestoredSignals[i], &restore, &previous[i]);
  }

  struct termios raw = savedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
  terminalSaved = 0;
  for (size_t i = 0; i < kRestoredSignalCount; ++i) {
    ::sigaction(kRestoredSignals[i], &previous[i], nullptr);
  }
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace decolorize
