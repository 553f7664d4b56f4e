// The byte-exact copy as an artifact: what the worker wrote and hashed while
// it copied, under the name the recording has on the recorder.
#include "core/dest_tree.h"
#include "core/exporter.h"

namespace {
// A status without a case of its own counts as failed.
artifact_status status_of(copy_status s) {
  switch (s) {
    case copy_status::ok: return artifact_status::ok;
    case copy_status::suspect: return artifact_status::suspect;
    case copy_status::partial: return artifact_status::partial;
    case copy_status::cancelled: return artifact_status::cancelled;
    default: return artifact_status::failed;
  }
}

// Builds the artifact from the copy report alone, so nothing is read or hashed again.
class copy_export : public exporter {
 public:
  const char* name() const override { return "copy"; }
  const char* title() const override { return "Copy"; }
  const char* extension() const override { return ""; }
  artifact make(const export_input& input) const override {
    const copy_report& r = input.copy;
    artifact a;
    a.exporter = name();
    // A copy that wrote no file keeps an empty path.
    if (!r.written_path.empty() && r.item) {
      const size_t slash = r.written_path.rfind('/');
      // Takes the file name only: "/out/x/a.bin" gives "a.bin". Without a slash, npos + 1 wraps to
      // 0 and the whole text is kept.
      a.path = dest_subfolder_for(r.item->entry) + "/" + r.written_path.substr(slash + 1);
    }
    a.bytes = r.bytes_copied;
    // An empty sha256 marks a copy that was not hashed.
    if (r.hashed) a.sha256 = sha256_hash::hex(r.sha256);
    a.status = status_of(r.status);
    a.reason = r.reason;
    a.holes = r.holes;
    for (const byte_range& h : r.holes) a.unreadable_bytes += h.length;
    return a;
  }
};
}  // namespace

const exporter& copy_exporter() {
  static const copy_export e;
  return e;
}
