// Runs reclift-cli (or any command line) through the shell and collects
// its standard output, standard error and exit status.
#pragma once
#include <string>
#include <vector>

struct command_result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, -1 when the command did not exit normally
};

// Quotes every argument for the shell.
command_result run_command(const std::vector<std::string>& argv);
// Runs a whole shell command line as it is (environment settings,
// redirections of its own); standard error is collected unless the line
// redirects it.
command_result run_shell(const std::string& command_line);
// Single quotes for the shell around a text that may hold quotes itself.
std::string shell_quoted(const std::string& text);
