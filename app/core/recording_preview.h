// The first frame of a listed recording, for a host's preview, read from the
// recording's start through the adapter.
#pragma once
#include <string>

#include "core/adapter_io.h"
#include "core/recording_entry.h"

// Bytes of a recording's start a preview reads: enough for the first frames
// of a recorder's stream, and little enough to make on a UI thread.
constexpr size_t PREVIEW_READ_BYTES = 1 << 20;

// The first decodable frame of the recording as a PNG (at most 160 pixels
// across); false when the build has no FFmpeg, the recording does not open,
// is a recovered one, or FFmpeg does not recognise its start.
bool recording_preview_png(const recording_entry& entry, const adapter_io& io, std::string* png);
