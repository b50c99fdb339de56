// Runs a built command-line program of this project with its output captured, for the tests of
// the tools.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tallorex::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when the program could not be run or did not exit normally
  std::string out;
  std::string err;
};

// The path of a tool below the build tree's tools folder, e.g. "report/tallorex-report".
inline std::string ToolPath(const std::string& relative) {
  return std::string(TALLOREX_TOOLS_DIR) + "/" + relative;
}

// Runs `program` with `args` in `workingDirectory` (none: the current one). Standard output and
// error go to files, so that a long report cannot block the program on a full pipe.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workingDirectory = "") {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  ProgramRun run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = ReadTextFile(outPath);
  run.err = ReadTextFile(errPath);
  return run;
}

}  // namespace tallorex::test
