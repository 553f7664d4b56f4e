// One print function for every diagnostic line of the core.
// Output goes to standard output unless the host installs a sink.
#pragma once
#include <cstdarg>

using fs_print_sink = void (*)(const char* text, void* context);

// printf-style; the formatted text is passed to the sink as one piece.
void fs_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fs_vprint(const char* format, va_list args);

// nullptr restores standard output.
void fs_set_print_sink(fs_print_sink sink, void* context);

// Convenience sink for hosts: writes to standard error.
void fs_print_to_stderr(const char* text, void* context);
