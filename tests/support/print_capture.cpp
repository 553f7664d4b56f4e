/*
 * Registers a sink that appends each printed text to the object's string, until destruction
 * removes it.
 */
#include "print_capture.h"

#include "common/print.h"

namespace {
void append(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }
}  // namespace

print_capture::print_capture() { fs_set_print_sink(append, &text_); }

print_capture::~print_capture() { fs_set_print_sink(nullptr, nullptr); }
