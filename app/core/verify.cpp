/*
 * Turns the manifest into a flat list of expected files, reads each one on the calling thread and
 * passes its blocks to a copy pool that only hashes. When the pool is gone, sizes and hashes are
 * compared with the manifest, then the folder is walked for files the list does not name. The
 * expected files, read problems, lane results and verdicts share one index, which is also the
 * pool's entry number, so their order must not change in between.
 */
#include "core/verify.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/copy_pool.h"
#include "core/exporter.h"
#include "core/sha256.h"

namespace {
// The unit of reading; a block that comes back shorter than this marks the end of the file.
constexpr size_t BLOCK_BYTES = 1 << 20;

// One file the manifest names and what it should hold.
struct expected_file {
  std::string path;  // relative
  uint64_t bytes = 0;
  // Tells a recorded 0 from an empty column, as both leave bytes at 0.
  bool size_known = false;
  std::string sha256;    // "" when the manifest has none
  bool required = true;  // a row with nothing written may have no file
};

// A column that is absent reads the same as one that is empty.
std::string value_of(const std::map<std::string, std::string>& row, const char* key) {
  const auto it = row.find(key);
  return it == row.end() ? "" : it->second;
}

// Lists each row's copy, followed by its exports, in manifest order. Rows without a usable
// destination path add no copy, but their exports still count.
std::vector<expected_file> expected_files(const manifest_contents& manifest) {
  std::vector<expected_file> files;
  for (const auto& row : manifest.rows) {
    const std::string folder = value_of(row, "folder");
    expected_file f;
    f.path = path_in_folder(value_of(row, "destination"), folder);
    f.sha256 = value_of(row, "sha256");
    const std::string bytes = value_of(row, "bytes");
    f.size_known = !bytes.empty();
    f.bytes = std::strtoull(bytes.c_str(), nullptr, 10);
    // A row with no hash and 0 or no bytes may lack its file without that counting as missing.
    f.required = !f.sha256.empty() || f.bytes > 0;
    if (!f.path.empty()) files.push_back(f);
    // What each exporter made of it, where it wrote a file.
    for (const artifact& a : exports_of_row(row)) {
      if (a.path.empty()) continue;
      // No size is taken over for an export, so only its hash is compared, if it has one. It stays
      // required: a path in the manifest means the file should be there.
      expected_file m;
      m.path = path_in_folder(a.path, folder);
      m.sha256 = a.sha256;
      files.push_back(m);
    }
  }
  return files;
}

// The program's own records at the top of the folder: manifests, reports,
// history, lock, and their temporary names.
bool own_record(const std::string& relative) {
  // Only names without a slash qualify: reclift-a at the top is skipped, sub/reclift-a is not.
  return relative.find('/') == std::string::npos && relative.rfind("reclift-", 0) == 0;
}

// Fills the block as far as the file goes, since one read may return less than asked. True with
// *got below want means the end of the file; false means a read error.
bool read_all(int fd, uint8_t* data, size_t want, size_t* got) {
  *got = 0;
  while (*got < want) {
    const ssize_t n = ::read(fd, data + *got, want - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

const char* verdict_text(file_verdict v) {
  switch (v) {
    case file_verdict::matches: return "matches";
    case file_verdict::changed: return "changed";
    case file_verdict::missing: return "missing";
    default: return "not in the manifest";
  }
}

// Drops whatever stood before the row's folder when the manifest was written:
// /mnt/a/Disk01_Part01/x.mp4 with folder Disk01_Part01 becomes Disk01_Part01/x.mp4.
std::string path_in_folder(const std::string& recorded, const std::string& folder_column) {
  if (!folder_column.empty()) {
    const std::string marker = "/" + folder_column + "/";
    // The last match counts, so a parent directory of the same name higher up is not taken. The
    // slashes on both sides keep the name from matching part of a longer one.
    const size_t at = recorded.rfind(marker);
    if (at != std::string::npos) return recorded.substr(at + 1);
    if (recorded.rfind(folder_column + "/", 0) == 0) return recorded;
  }
  // A row without a disk folder: the name alone, beside the manifest.
  return std::filesystem::path(recorded).filename().string();
}

// Differing or missing files do not make this false; they are verdicts in *out. *out is written
// only on success.
bool verify_files(const std::string& dest, const manifest_contents& manifest, unsigned jobs,
                  std::atomic<uint64_t>* bytes_read, files_verdict* out, std::string* error) {
  const int root = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    *error = "cannot open " + dest + ": " + std::strerror(errno);
    return false;
  }
  const std::vector<expected_file> files = expected_files(manifest);
  files_verdict v;
  v.files.resize(files.size());
  std::vector<std::string> read_problem(files.size());
  std::vector<lane_result> results(files.size());
  std::mutex results_mutex;
  // Counts in place of the caller's counter when bytes_read is null.
  std::atomic<uint64_t> local_count{0};
  {
    // The callbacks refer to results and its mutex, so those are declared outside this scope and
    // outlive the pool. The comparison further down reads results without the lock, so it has to
    // stay after the scope.
    copy_pool::callbacks cb;
    cb.open = [](size_t) { return copy_pool::HASH_ONLY; };
    cb.finish = [&](size_t entry, const lane_result& r) {
      std::lock_guard<std::mutex> held(results_mutex);
      results[entry] = r;
    };
    // hardware_concurrency may return 0 when it cannot tell, hence the minimum of two.
    const unsigned threads = jobs ? jobs : std::max(2u, std::thread::hardware_concurrency());
    copy_pool pool(files.size(), threads, true, BLOCK_BYTES, threads * 4, 4, cb,
                   bytes_read ? bytes_read : &local_count);
    for (size_t i = 0; i < files.size(); ++i) {
      v.files[i].path = files[i].path;
      // Opened below the folder, never through a link.
      const int fd = ::openat(root, files[i].path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        // A file that does not exist leaves the text empty, which the comparison turns into its
        // own wording. Other errors keep their reason, though the verdict is missing too.
        read_problem[i] = errno == ENOENT ? "" : std::strerror(errno);
        v.files[i].verdict = file_verdict::missing;
        auto held = pool.lock();
        // The lane is ended even though nothing was pushed, so no entry stays open in the pool.
        pool.end(i);
        continue;
      }
      for (;;) {
        uint8_t* block = nullptr;
        {
          // The lock covers only the fetching of a block and is released before the read, so a
          // slow disk does not hold up others who need the pool.
          auto held = pool.lock();
          while (!pool.block_free()) pool.wait_for_change(held);
          block = pool.take_block();
        }
        size_t got = 0;
        const bool ok = read_all(fd, block, BLOCK_BYTES, &got);
        auto held = pool.lock();
        if (!ok) read_problem[i] = std::string("read failed: ") + std::strerror(errno);
        // An empty read comes with an empty file or one whose size is a multiple of the block: 2
        // MiB takes two full blocks and then this. The unused block must go back, or the pool
        // would have one fewer.
        if (!ok || got == 0) {
          pool.give_back(block);
          break;
        }
        while (!pool.lane_has_room(i)) pool.wait_for_change(held);
        pool.push(i, block, got);
        // A short block was the last, which saves another read: 2.5 MiB ends here on its third
        // block.
        if (got < BLOCK_BYTES) break;
      }
      ::close(fd);
      // The lock taken inside the loop was released on leaving it, so it can be taken again here.
      auto held = pool.lock();
      pool.end(i);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    file_check& c = v.files[i];
    const expected_file& f = files[i];
    const lane_result& r = results[i];
    // The first test that fails decides verdict and detail: missing, read problem, size, then
    // hash. A file that passes all of them keeps the default, matches; with neither size nor hash
    // recorded, being readable is enough. Hashes are compared as text, so the manifest must spell
    // them as sha256_hash::hex does.
    if (c.verdict == file_verdict::missing) {
      if (!f.required && read_problem[i].empty()) {
        c.verdict = file_verdict::matches;
        c.detail = "nothing was written for it";
      } else {
        c.detail = read_problem[i].empty() ? "the file is not there" : read_problem[i];
      }
    } else if (!read_problem[i].empty()) {
      c.verdict = file_verdict::changed;
      c.detail = read_problem[i];
    } else if (f.size_known && r.bytes != f.bytes) {
      c.verdict = file_verdict::changed;
      c.detail = std::to_string(r.bytes) + " bytes, the manifest says " + std::to_string(f.bytes);
    } else if (!f.sha256.empty() && sha256_hash::hex(r.sha256) != f.sha256) {
      c.verdict = file_verdict::changed;
      c.detail = "SHA-256 " + sha256_hash::hex(r.sha256) + ", the manifest says " + f.sha256;
    }
  }
  std::set<std::string> named;
  for (const expected_file& f : files) named.insert(f.path);
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(dest, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Looks at the entry itself and not at a link's target, so a link to a directory is not passed
    // over as a directory.
    const std::filesystem::file_status st = it->symlink_status(ec);
    if (ec || std::filesystem::is_directory(st)) continue;
    const std::string relative = std::filesystem::relative(it->path(), dest, ec).string();
    if (ec || own_record(relative) || named.count(relative)) continue;
    // Extras go behind the manifest's files, past the indexes shared with files and results.
    v.files.push_back({relative, file_verdict::extra, "present but not in the manifest"});
  }
  ::close(root);
  if (ec) {
    *error = "cannot walk " + dest + ": " + ec.message();
    return false;
  }
  // Counted last, when the verdicts are settled and the extras are in the list.
  for (const file_check& c : v.files) {
    switch (c.verdict) {
      case file_verdict::matches: ++v.matched; break;
      case file_verdict::changed: ++v.changed; break;
      case file_verdict::missing: ++v.missing; break;
      case file_verdict::extra: ++v.extra; break;
    }
  }
  *out = std::move(v);
  return true;
}

// Counts of zero are left out: one changed, two extra and nine matching give "1 changed, 2 not in
// the manifest (9 match)".
std::string files_summary(const files_verdict& v) {
  if (v.all_match()) return std::to_string(v.matched) + " file(s) match the manifest";
  std::string out;
  const auto add = [&](size_t n, const char* what) {
    if (n) out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(v.changed, "changed");
  add(v.missing, "missing");
  add(v.extra, "not in the manifest");
  return out + " (" + std::to_string(v.matched) + " match)";
}
