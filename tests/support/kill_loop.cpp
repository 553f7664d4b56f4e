/*
 * Forks and runs the command round after round, kills each run after a random wait and counts
 * those that a signal ended.
 */
#include "kill_loop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

int kill_at_random_moments(const std::vector<std::string>& argv, int rounds, unsigned seed) {
  std::mt19937 random(seed);
  int killed = 0;
  for (int round = 0; round < rounds; ++round) {
    const pid_t pid = fork();
    if (pid < 0) return killed;
    if (pid == 0) {
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
      execv(args[0], args.data());
      _exit(127);
    }
    // The remainder is 0 to 199, so the wait is 20 to 219 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run that finished first stays a zombie until waitpid, so its pid is still valid for kill
    // and its status shows a normal exit, which is not counted.
    if (WIFSIGNALED(status)) ++killed;
  }
  return killed;
}
