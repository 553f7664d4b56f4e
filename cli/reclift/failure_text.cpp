/*
 * Turns the last core failure into a suffix that callers append to their own message.
 */
#include "failure_text.h"

#include "core_result.h"

std::string failure_suffix() {
  const core_failure f = qv_last_failure();
  if (f.result == CORE_OK) return "";
  char text[160];
  qv_failure_text(f, text, sizeof text);
  return std::string(": ") + text;
}
