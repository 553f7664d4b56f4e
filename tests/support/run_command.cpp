/*
 * Runs a command line through popen, taking standard output from the pipe and standard error from
 * a file in a temporary directory. run_command only quotes and joins its arguments for run_shell.
 */
#include "run_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "temp_dir.h"

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so the quote is closed, escaped and reopened:
  // it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

command_result run_command(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += shell_quoted(arg) + " ";
  return run_shell(line);
}

command_result run_shell(const std::string& command_line) {
  temp_dir dir;
  // The braces keep a redirection of the line's own from being overridden.
  const std::string line = "{ " + command_line + " ; } 2>" + shell_quoted(dir.file("stderr"));
  command_result result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  // Read only after pclose has waited for the shell to end.
  std::ifstream err(dir.file("stderr"), std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  return result;
}
