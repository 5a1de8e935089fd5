// Runs the built program as a script would: arguments, a working folder, standard input from
// /dev/null, and standard output and error collected.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace decolorize {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The command argv (its program's path first) in the folder cwd, with the variables of
// environment ("NAME=value") set over the test's own.
inline ToolRun RunCommand(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::vector<std::string>& environment = {}) {
  const std::filesystem::path outPath = cwd.parent_path() / (cwd.filename().string() + ".out");
  const std::filesystem::path errPath = cwd.parent_path() / (cwd.filename().string() + ".err");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

// The program with the arguments (after its name) in the folder cwd.
inline ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& cwd) {
  std::vector<std::string> argv = {DECOLORIZE_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv, cwd);
}

}  // namespace decolorize
