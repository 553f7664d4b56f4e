/*
 * Formats messages and hands the text to the installed sink, or to stdout when none is set. The
 * sink and its context are plain globals set without a lock.
 */
#include "common/print.h"

#include <cstdio>
#include <string>

namespace {
fs_print_sink g_sink = nullptr;
void* g_context = nullptr;
}  // namespace

void fs_set_print_sink(fs_print_sink sink, void* context) {
  g_sink = sink;
  g_context = context;
}

void fs_print_to_stderr(const char* text, void*) { std::fputs(text, stderr); }

void fs_vprint(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets a copy and args stays usable for the
  // second.
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  std::string text;
  const char* out = small;
  // The length excludes the terminator: 511 characters fit in the array, 512 need the string.
  if (static_cast<size_t>(length) >= sizeof small) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    out = text.c_str();
  }
  if (g_sink) {
    g_sink(out, g_context);
  } else {
    std::fputs(out, stdout);
  }
}

void fs_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fs_vprint(format, args);
  va_end(args);
}
