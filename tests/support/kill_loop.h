// Starts a command again and again and kills it with SIGKILL at a random
// moment each time (20 to 220 ms after its start), as a power cut or an
// examiner's Ctrl-\ would: what a resumed run must survive.
#pragma once
#include <string>
#include <vector>

// The runs that the kill ended (not those that finished first); the
// command's output goes to /dev/null. seed makes the moments repeatable.
int kill_at_random_moments(const std::vector<std::string>& argv, int rounds, unsigned seed);
