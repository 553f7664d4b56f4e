// The end of a line that reports a failed core call: ": " and the thread's
// failure (its message, the sectors and the partition that failed), or
// nothing when the core noted none.
#pragma once
#include <string>

std::string failure_suffix();
