/*
 * Starts the program with posix_spawn, with standard input from /dev/null and its output and error
 * sent to run-out.txt and run-err.txt in the working folder. It polls every 10 ms until the
 * program ends, then reads both files back into the result.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `words`, which must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "run-out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, "run-err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProcessResult result;
  pid_t child;
  if (posix_spawn(&child, program.c_str(), &files, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    bool hung = false;
    for (int waited_ms = 0; !hung && waitpid(child, &status, WNOHANG) == 0; waited_ms += 10) {
      // 3000 polls of 10 ms reach 30000; then the child is killed and reaped, and `hung` ends the
      // loop.
      hung = waited_ms == 30000;
      if (hung) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
      }
      usleep(10000);
    }
    // A signal that ended it shows as a shell shows it: 128 + its number.
    result.exit_code = hung                ? kHung
                       : WIFEXITED(status) ? WEXITSTATUS(status)
                                           : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&files);
  result.out = ReadBytes("run-out.txt");
  result.err = ReadBytes("run-err.txt");
  return result;
}
