/*
 * Streams an image into libewf: open creates the handle and sets the format, media values and
 * header fields, write appends bytes in order, and finish adds the hashes and unreadable sectors
 * and closes. handle_ carries the libewf handle between the calls and stays set until finish has
 * closed it, so the destructor releases whatever an early failure left open.
 */
#include "core/ewf_image_writer.h"

#include <libewf.h>
#include <unistd.h>

namespace {
constexpr uint64_t SECTOR = 512;

libewf_handle_t* as_handle(void* h) { return static_cast<libewf_handle_t*>(h); }

// Turns libewf's error into text and frees it; the fixed text stands when there is no error object
// or it cannot be printed.
std::string take_message(libewf_error_t** error) {
  std::string text = "libewf failed";
  if (*error) {
    char message[512];
    if (libewf_error_sprint(*error, message, sizeof message) > 0) text = message;
    libewf_error_free(error);
  }
  return text;
}

// Always returns false, so a caller can report and leave in one return statement.
bool failed(const std::string& path, libewf_error_t** ewf_error, std::string* error) {
  *error = "cannot write " + path + ": " + take_message(ewf_error);
  return false;
}

// Lower-case hex to bytes; false when the text is not size bytes of hex.
bool hex_bytes(const std::string& hex, uint8_t* out, size_t size) {
  if (hex.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    for (char c : {hex[2 * i], hex[2 * i + 1]}) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      // Two digits make a byte: "a3" gives 10, then 10 * 16 + 3 = 163. Upper-case digits are
      // refused above.
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}
}  // namespace

ewf_image_writer::~ewf_image_writer() {
  if (!handle_) return;
  libewf_handle_t* handle = as_handle(handle_);
  libewf_handle_close(handle, nullptr);
  libewf_handle_free(&handle, nullptr);
}

bool ewf_image_writer::open(const std::string& stem, uint64_t media_bytes, const ewf_case_fields& fields,
                            std::string* error) {
  const std::string path = stem + ".E01";
  path_ = path;
  ::unlink(path.c_str());  // a run starts the image afresh
  libewf_error_t* ewf_error = nullptr;
  libewf_handle_t* handle = nullptr;
  if (libewf_handle_initialize(&handle, &ewf_error) != 1) return failed(path, &ewf_error, error);
  // Kept at once, so the destructor frees the handle when a later step here fails.
  handle_ = handle;
  // libewf adds the segment's extension to the name it is given.
  char* names[] = {const_cast<char*>(stem.c_str())};
  // Each call returns 1 on success and the chain stops at the first that does not, so ewf_error
  // describes that one.
  if (libewf_handle_open(handle, names, 1, LIBEWF_OPEN_WRITE, &ewf_error) != 1 ||
      libewf_handle_set_format(handle, LIBEWF_FORMAT_ENCASE6, &ewf_error) != 1 ||
      libewf_handle_set_media_size(handle, media_bytes, &ewf_error) != 1 ||
      libewf_handle_set_media_type(handle, LIBEWF_MEDIA_TYPE_FIXED, &ewf_error) != 1 ||
      libewf_handle_set_media_flags(handle, LIBEWF_MEDIA_FLAG_PHYSICAL, &ewf_error) != 1 ||
      libewf_handle_set_compression_values(handle, LIBEWF_COMPRESSION_NONE, 0, &ewf_error) != 1)
    return failed(path, &ewf_error, error);
  const struct {
    const char* name;
    const std::string& value;
  } header[] = {{"case_number", fields.case_number},
                {"evidence_number", fields.evidence_number},
                {"examiner_name", fields.examiner},
                {"notes", fields.notes}};
  for (const auto& h : header) {
    if (h.value.empty()) continue;
    if (libewf_handle_set_utf8_header_value(
            handle, reinterpret_cast<const uint8_t*>(h.name), std::char_traits<char>::length(h.name),
            reinterpret_cast<const uint8_t*>(h.value.data()), h.value.size(), &ewf_error) != 1)
      return failed(path, &ewf_error, error);
  }
  return true;
}

bool ewf_image_writer::write(const uint8_t* data, size_t length, std::string* error) {
  libewf_error_t* ewf_error = nullptr;
  while (length) {
    const ssize_t w = libewf_handle_write_buffer(as_handle(handle_), data, length, &ewf_error);
    // A short write advances and loops; zero counts as a failure too, or the loop might never end.
    if (w <= 0) return failed(path_, &ewf_error, error);
    data += w;
    length -= static_cast<size_t>(w);
  }
  return true;
}

bool ewf_image_writer::finish(const evidence_hashes& hashes, const std::vector<byte_run>& unreadable,
                              std::string* error) {
  libewf_handle_t* handle = as_handle(handle_);
  libewf_error_t* ewf_error = nullptr;
  uint8_t md5[16], sha1[20];
  // Checked before anything is stored: 32 digits for the MD5 and 40 for the SHA-1. The SHA-256 is
  // not passed to libewf.
  if (!hex_bytes(hashes.md5, md5, sizeof md5) || !hex_bytes(hashes.sha1, sha1, sizeof sha1)) {
    *error = "cannot write " + path_ + ": the image's hashes are missing";
    return false;
  }
  if (libewf_handle_set_md5_hash(handle, md5, sizeof md5, &ewf_error) != 1 ||
      libewf_handle_set_sha1_hash(handle, sha1, sizeof sha1, &ewf_error) != 1)
    return failed(path_, &ewf_error, error);
  for (const byte_run& r : unreadable) {
    // Rounds out to whole sectors: pos 1000 with size 100 gives first 1 and end 3, so sectors 1
    // and 2 are marked.
    const uint64_t first = r.pos / SECTOR, end = (r.pos + r.size + SECTOR - 1) / SECTOR;
    if (libewf_handle_append_acquiry_error(handle, first, end - first, &ewf_error) != 1)
      return failed(path_, &ewf_error, error);
  }
  if (libewf_handle_write_finalize(handle, &ewf_error) < 0) return failed(path_, &ewf_error, error);
  const int closed = libewf_handle_close(handle, &ewf_error);
  // Freed whether or not the close succeeded; clearing handle_ then keeps the destructor from
  // closing it a second time.
  libewf_handle_free(&handle, nullptr);
  handle_ = nullptr;
  if (closed != 0) return failed(path_, &ewf_error, error);
  return true;
}
