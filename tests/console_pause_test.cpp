// The wait for a key on a terminal, seen through a pseudo-terminal: the prompt, the wait
// for exactly one key press, and the terminal's settings restored afterwards, also when
// the wait is ended by Ctrl-C.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cli/console_pause.h"

namespace decolorize {
namespace {

// Reads what the child prints until `expected` has appeared or a few seconds have passed.
std::string ReadUntil(int master, const std::string& expected) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

struct PausedChild {
  pid_t pid;
  int master;
};

PausedChild StartPausedChild() {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    WaitForKeyPress();
    _exit(0);
  }
  return {pid, master};
}

bool IsCanonicalWithEcho(int master) {
  termios settings{};
  tcgetattr(master, &settings);
  return (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO);
}

TEST(ConsolePauseTest, WaitsForOneKeyOnATerminal) {
  const PausedChild child = StartPausedChild();
  ASSERT_GT(child.pid, 0);
  EXPECT_NE(ReadUntil(child.master, "Press any key to continue . . .").find("Press any key to continue . . ."),
            std::string::npos);
  // Still waiting: no key has been pressed.
  usleep(200 * 1000);
  EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0);
  EXPECT_FALSE(IsCanonicalWithEcho(child.master));

  ASSERT_EQ(write(child.master, "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(IsCanonicalWithEcho(child.master));
  close(child.master);
}

TEST(ConsolePauseTest, CtrlCEndsTheWaitAndRestoresTheTerminal) {
  const PausedChild child = StartPausedChild();
  ASSERT_GT(child.pid, 0);
  ReadUntil(child.master, "Press any key");
  usleep(100 * 1000);
  ASSERT_EQ(write(child.master, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(IsCanonicalWithEcho(child.master));
  close(child.master);
}

TEST(ConsolePauseTest, DoesNotWaitWithoutATerminal) {
  // Under the test runner standard input is redirected; make sure of it for this check.
  const pid_t pid = fork();
  if (pid == 0) {
    int fds[2];
    if (pipe(fds) != 0) _exit(2);
    dup2(fds[0], STDIN_FILENO);
    alarm(5);  // a wait on the pipe would never end
    WaitForKeyPress();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace decolorize
