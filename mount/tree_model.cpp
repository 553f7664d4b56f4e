/*
 * Resolves absolute paths to nodes of a fixed folder hierarchy and serves listings, byte reads and
 * attributes from them. resolve walks a path one component at a time, asking the source for the
 * listings it needs; the cache maps keep each answer, even an empty one, for the life of the
 * model. open turns a resolved file into a numbered handle, which read and locate look up and
 * release drops. One mutex guards the caches and the handle table: resolve and the caching helpers
 * expect it held, while file_of takes it itself. Streams are read outside it, on a shared
 * reference to the open file.
 */
#include "tree_model.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/wall_time.h"

namespace {

constexpr const char* WORK_DIR_NAME = "DVRWorkDirectory";
constexpr const char* RECOVERED_NAME = "recovered";

// Components of an absolute path; false for a relative path or an empty
// component.
bool split_path(const std::string& path, std::vector<std::string>* parts) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  // "/" never enters the loop and gives no parts, which resolve takes as the root. A single
  // trailing slash is accepted too: after "/a/" start is 3, the size of the path. "/a//b" fails
  // because the second slash is found at start itself.
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end == start) return false;
    parts->push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// The channel number of a folder name written exactly as "%03d".
int parse_channel_folder(const std::string& name) {
  // Exactly three digits are required, so a channel has one spelling: "007" gives 7, while "7" and
  // "0007" give -1. No listed channel folder is below 1, so -1 matches none of them.
  if (name.size() != 3) return -1;
  int channel = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    channel = channel * 10 + (c - '0');
  }
  return channel;
}

}  // namespace

std::string partition_folder_name(partition_id p) {
  // Disk 0, part 1 gives "idea1"; disk 2, part 5 gives "idec5".
  return "ide" + std::string(1, static_cast<char>('a' + p.disk)) + std::to_string(p.part);
}

std::string channel_folder_name(int channel) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", channel);
  return text;
}

// Only one of the two members is in use. A null stream is what tells read, locate and attribute
// that the handle stands for the work-directory record.
struct tree_model::open_file {
  std::unique_ptr<source_stream> stream;  // a recording
  std::vector<uint8_t> bytes;             // the work-directory record
};

// Filled level by level as a path is walked, so the fields below the node's own level keep their
// defaults. The recovered pointer aims into the cached listing, which stays put because entries
// are never erased or changed once stored.
struct tree_model::resolved {
  tree_node node;
  std::string partition;  // folder name, when below the root
  std::string day;
  int channel = 0;
  const recovered_listing* recovered = nullptr;  // a recovered recording
};

tree_model::tree_model(tree_source& source, int64_t mount_time) : source_(source), mount_time_(mount_time) {
  // The source is asked for its partitions once, here. The map orders them by folder name, and
  // that is the order in which the root lists them.
  for (partition_id p : source_.partitions()) partitions_[partition_folder_name(p)] = p;
}

tree_model::~tree_model() { close_all(); }

int64_t tree_model::day_time(const std::string& day) const {
  // Starting from zero leaves the time of day at 00:00:00, since the name supplies only year,
  // month and day.
  civil_time t{};
  int64_t seconds = 0;
  if (std::sscanf(day.c_str(), "%d-%d-%d", &t.year, &t.month, &t.day) == 3 && wall_time_of(t, &seconds))
    return seconds;
  return mount_time_;  // a damaged start time can name month or day 0
}

// The returned reference survives later insertions because a std::map does not move its entries.
// The name must be a known partition, or at() throws; resolve checks this before any caching
// helper runs.
const std::vector<std::string>& tree_model::days_of(const std::string& partition_name) {
  auto it = days_.find(partition_name);
  if (it == days_.end())
    it = days_.emplace(partition_name, source_.days(partitions_.at(partition_name))).first;
  return it->second;
}

const std::vector<listed_recording>& tree_model::recordings_of(const std::string& partition_name,
                                                               const std::string& day, int channel) {
  // One flat key per folder, such as "idea1/2024-03-05/007".
  const std::string key = partition_name + "/" + day + "/" + channel_folder_name(channel);
  auto it = recordings_.find(key);
  if (it == recordings_.end())
    it = recordings_.emplace(key, source_.recordings(partitions_.at(partition_name), day, channel)).first;
  return it->second;
}

const std::vector<int>& tree_model::channels_of(const std::string& partition_name, const std::string& day) {
  const std::string key = partition_name + "/" + day;
  auto it = channels_.find(key);
  if (it != channels_.end()) return it->second;
  // Folder 000 (any channel) is left out: it would show every file twice.
  std::vector<int> channels;
  // The source has no call for the channels of a day, so each folder number is tried and those
  // with recordings are kept. The first request for a day thus costs up to max_channel() listings,
  // but it also fills recordings_, so opening the channels afterwards asks nothing new.
  for (int c = 1; c <= source_.max_channel(); ++c)
    if (!recordings_of(partition_name, day, c).empty()) channels.push_back(c);
  return channels_.emplace(key, std::move(channels)).first->second;
}

const std::vector<uint8_t>& tree_model::work_dir_of(const std::string& partition_name) {
  auto it = work_dirs_.find(partition_name);
  if (it == work_dirs_.end()) {
    std::vector<uint8_t> record(WORK_DIR_BYTES);
    // A failed read is cached as an empty record. open then answers -EIO for this partition each
    // time, without trying the source again.
    if (!source_.work_dir(partitions_.at(partition_name), record.data())) record.clear();
    it = work_dirs_.emplace(partition_name, std::move(record)).first;
  }
  return it->second;
}

const std::vector<recovered_listing>& tree_model::recovered_of(const std::string& partition_name) {
  auto it = recovered_.find(partition_name);
  if (it == recovered_.end())
    it = recovered_.emplace(partition_name, source_.recovered(partitions_.at(partition_name))).first;
  return it->second;
}

// Below /ide<l><p>/recovered: days, channels and recordings of the recover
// scan. The folder itself is always there, so that the partition shows it
// without a scan; the scan runs when something below it is asked for.
std::optional<tree_model::resolved> tree_model::resolve_recovered(const std::vector<std::string>& parts,
                                                                  resolved r) {
  // parts[0] is the partition and parts[1] the recovered folder, so sizes 2, 3, 4 and 5 mean that
  // folder, a day, a channel and a recording.
  if (parts.size() > 5) return std::nullopt;
  r.node.kind = node_kind::recovered;
  if (parts.size() == 2) return r;
  const int channel = parts.size() > 3 ? parse_channel_folder(parts[3]) : 0;
  // A day or channel exists here only if some recording carries it, so one pass serves all depths:
  // the first record that matches as far as the path goes decides. For ".../2024-03-05/002",
  // records of other days or of channel 1 are skipped and the first one of channel 2 returns. If
  // nothing matches fully, the partly filled r is dropped.
  for (const recovered_listing& rec : recovered_of(r.partition)) {
    if (rec.day != parts[2]) continue;
    r.day = rec.day;
    r.node = {node_kind::recovered_day, 0, day_time(rec.day)};
    if (parts.size() == 2 + 1) return r;
    if (rec.channel != channel) continue;
    r.channel = channel;
    r.node.kind = node_kind::recovered_channel;
    if (parts.size() == 3 + 1) return r;
    if (rec.name != parts[4]) continue;
    r.node = {node_kind::recovered_recording, rec.size, rec.start};
    r.recovered = &rec;
    return r;
  }
  return std::nullopt;
}

std::optional<tree_model::resolved> tree_model::resolve(const std::string& path) {
  std::vector<std::string> parts;
  // Five components is the deepest path, a recovered recording; listed recordings end at four,
  // which is checked further down.
  if (!split_path(path, &parts) || parts.size() > 5) return std::nullopt;
  resolved r{{node_kind::root, 0, mount_time_}, {}, {}, 0, nullptr};
  if (parts.empty()) return r;

  // This check is what lets the helpers below use partitions_.at() without it throwing.
  if (partitions_.count(parts[0]) == 0) return std::nullopt;
  r.partition = parts[0];
  r.node.kind = node_kind::partition;
  if (parts.size() == 1) return r;

  if (parts.size() == 2 && parts[1] == WORK_DIR_NAME) {
    // The size is the fixed record length, given without reading the record. An unreadable one
    // therefore still shows in the folder and fails only at open.
    r.node = {node_kind::work_dir, WORK_DIR_BYTES, mount_time_};
    return r;
  }
  // Taken before the day listing, so a recovered path does not make the source list the
  // partition's days.
  if (parts[1] == RECOVERED_NAME) return resolve_recovered(parts, r);
  if (parts.size() > 4) return std::nullopt;
  const std::vector<std::string>& days = days_of(r.partition);
  bool day_listed = false;
  for (const std::string& d : days) day_listed = day_listed || d == parts[1];
  if (!day_listed) return std::nullopt;
  r.day = parts[1];
  r.node = {node_kind::day, 0, day_time(r.day)};
  if (parts.size() == 2) return r;

  r.channel = parse_channel_folder(parts[2]);
  bool channel_listed = false;
  // channels_of starts at 1, so folder "000" and malformed names, which parse to -1, are both
  // refused here.
  for (int c : channels_of(r.partition, r.day)) channel_listed = channel_listed || c == r.channel;
  if (!channel_listed) return std::nullopt;
  // Only the kind changes: a channel folder keeps the time of its day, as list_locked reports it
  // too.
  r.node.kind = node_kind::channel;
  if (parts.size() == 3) return r;

  for (const listed_recording& rec : recordings_of(r.partition, r.day, r.channel)) {
    if (rec.name == parts[3]) {
      r.node = {node_kind::recording, rec.size, rec.start};
      return r;
    }
  }
  return std::nullopt;
}

int tree_model::lookup(const std::string& path, tree_node* out) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::optional<resolved> r = resolve(path);
  if (!r) return -ENOENT;
  *out = r->node;
  return 0;
}

int tree_model::list(const std::string& path, std::vector<std::string>* names) {
  std::lock_guard<std::mutex> guard(mutex_);
  return list_locked(path, names, nullptr);
}

int tree_model::list_nodes(const std::string& path, std::vector<std::string>* names,
                           std::vector<tree_node>* nodes) {
  std::lock_guard<std::mutex> guard(mutex_);
  return list_locked(path, names, nodes);
}

// Each name with the node its path looks up, made from the folder's own
// listing rather than by looking every name up again.
int tree_model::list_locked(const std::string& path, std::vector<std::string>* names,
                            std::vector<tree_node>* nodes) {
  // The caller holds the mutex. A path that does not resolve leaves the output vectors as they
  // were; a file path clears them before -ENOTDIR.
  std::optional<resolved> r = resolve(path);
  if (!r) return -ENOENT;
  names->clear();
  if (nodes) nodes->clear();
  // Both vectors grow together, so nodes[i] belongs to names[i]. The nodes built below must stay
  // the same as those resolve makes for the same path, or a listing and a lookup would disagree.
  auto add = [&](std::string name, tree_node node) {
    names->push_back(std::move(name));
    if (nodes) nodes->push_back(node);
  };
  switch (r->node.kind) {
    case node_kind::root:
      for (const auto& [name, id] : partitions_) add(name, {node_kind::partition, 0, mount_time_});
      return 0;
    case node_kind::partition:
      for (const std::string& day : days_of(r->partition)) add(day, {node_kind::day, 0, day_time(day)});
      add(WORK_DIR_NAME, {node_kind::work_dir, WORK_DIR_BYTES, mount_time_});
      add(RECOVERED_NAME, {node_kind::recovered, 0, mount_time_});
      return 0;
    case node_kind::day:
      for (int c : channels_of(r->partition, r->day))
        add(channel_folder_name(c), {node_kind::channel, 0, r->node.mtime});
      return 0;
    case node_kind::channel:
      for (const listed_recording& rec : recordings_of(r->partition, r->day, r->channel))
        add(rec.name, {node_kind::recording, rec.size, rec.start});
      return 0;
    case node_kind::recovered:
    case node_kind::recovered_day:
    case node_kind::recovered_channel:
      // In the scan's start-time order, each name once.
      {
        // One set is enough because a call lists a single level: days, channels or recording
        // names. It only filters repeats, so the scan's order is kept: days A, A, B give A, B. Of
        // two recordings with the same name the first is shown, the same one resolve_recovered
        // finds.
        std::set<std::string> seen;
        for (const recovered_listing& rec : recovered_of(r->partition)) {
          if (r->node.kind == node_kind::recovered) {
            if (seen.insert(rec.day).second) add(rec.day, {node_kind::recovered_day, 0, day_time(rec.day)});
          } else if (rec.day != r->day) {
            continue;
          } else if (r->node.kind == node_kind::recovered_day) {
            const std::string name = channel_folder_name(rec.channel);
            if (seen.insert(name).second) add(name, {node_kind::recovered_channel, 0, r->node.mtime});
          } else if (rec.channel == r->channel && seen.insert(rec.name).second) {
            add(rec.name, {node_kind::recovered_recording, rec.size, rec.start});
          }
        }
      }
      return 0;
    default: return -ENOTDIR;
  }
}

int tree_model::open(const std::string& path, bool for_writing, uint64_t* handle) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::optional<resolved> r = resolve(path);
  // A write request gets -EROFS even for a path that does not exist, because nothing could be
  // created there either.
  if (!r) return for_writing ? -EROFS : -ENOENT;
  if (for_writing) return -EROFS;
  auto file = std::make_shared<open_file>();
  switch (r->node.kind) {
    case node_kind::work_dir:
      file->bytes = work_dir_of(r->partition);
      if (file->bytes.empty()) return -EIO;
      break;
    case node_kind::recording: {
      // Cuts off the partition folder, as the source expects: in "/idea1/2024-03-05/007/x" the
      // slash found is at 6, so the rest starts at 7 with "2024-03-05/007/x".
      const std::string relative = path.substr(path.find('/', 1) + 1);
      file->stream = source_.open(partitions_.at(r->partition), relative);
      if (!file->stream) return -EIO;
      break;
    }
    case node_kind::recovered_recording:
      file->stream = source_.open_recovered(partitions_.at(r->partition), *r->recovered);
      if (!file->stream) return -EIO;
      break;
    default: return -EISDIR;
  }
  *handle = next_handle_++;
  // Stored only after the file has opened, so a failure uses up no number. Numbers count up from 1
  // and are not taken again after a release.
  handles_[*handle] = std::move(file);
  return 0;
}

// Kept alive by the caller should the handle be released meanwhile.
std::shared_ptr<tree_model::open_file> tree_model::file_of(uint64_t handle) {
  // Takes the mutex itself, so it must not be called with the mutex held: std::mutex is not
  // recursive.
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}

ssize_t tree_model::read(uint64_t handle, uint64_t offset, void* buffer, size_t n) {
  const std::shared_ptr<open_file> file = file_of(handle);
  if (!file) return -EBADF;
  if (!file->stream) {
    // Reading at or past the end gives 0 bytes. The test also keeps the subtraction below from
    // wrapping around.
    if (offset >= file->bytes.size()) return 0;
    n = std::min<uint64_t>(n, file->bytes.size() - offset);
    std::memcpy(buffer, file->bytes.data() + offset, n);
    return static_cast<ssize_t>(n);
  }
  const uint64_t length = file->stream->length();
  if (offset >= length) return 0;
  // With a length of 1000, a read of 400 at 900 is cut to 100. After this the full n must arrive.
  n = std::min<uint64_t>(n, length - offset);
  // A short read would look like the end of the file: a failure is EIO.
  ssize_t got = file->stream->read(offset, buffer, n);
  return got == static_cast<ssize_t>(n) ? got : -EIO;
}

ssize_t tree_model::locate(uint64_t handle, uint64_t offset, size_t n, std::vector<file_piece>* pieces) {
  pieces->clear();
  const std::shared_ptr<open_file> file = file_of(handle);
  if (!file) return -EBADF;
  if (!file->stream) return -ENOTSUP;
  const uint64_t length = file->stream->length();
  if (offset >= length) return 0;
  // The same cut as in read, so both give the same count for the same request. -ENOTSUP tells the
  // caller to fall back to read.
  n = std::min<uint64_t>(n, length - offset);
  return file->stream->locate(offset, n, pieces) ? static_cast<ssize_t>(n) : -ENOTSUP;
}

void tree_model::release(uint64_t handle) {
  // Declared before the guard so that it is destroyed after it: if this was the last reference,
  // the stream closes with the mutex already free. A read in progress holds its own reference and
  // delays the close until it ends.
  std::shared_ptr<open_file> file;
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  file = std::move(it->second);
  handles_.erase(it);
}

void tree_model::close_all() {
  // Outlives the guard for the same reason as in release: the streams close after the mutex is
  // free.
  std::map<uint64_t, std::shared_ptr<open_file>> closing;
  std::lock_guard<std::mutex> guard(mutex_);
  closing.swap(handles_);
}

size_t tree_model::open_handles() {
  std::lock_guard<std::mutex> guard(mutex_);
  return handles_.size();
}

std::vector<std::string> tree_model::attribute_names(const std::string& path) {
  tree_node node;
  if (lookup(path, &node) != 0 ||
      (node.kind != node_kind::recording && node.kind != node_kind::recovered_recording))
    return {};
  return {"user.reclift.state", "user.reclift.reason", "user.reclift.holes"};
}

int tree_model::attribute(const std::string& path, const std::string& name, std::string* value) {
  tree_node node;
  // Comes first so that a missing path gives -ENOENT, not -ENODATA. The mutex cannot be held
  // across this method, since lookup, open, file_of and release each take it.
  if (const int rc = lookup(path, &node); rc != 0) return rc;
  const std::vector<std::string> names = attribute_names(path);
  // Folders and the work-directory record have no names, so they stop here and only recordings are
  // opened.
  if (std::find(names.begin(), names.end(), name) == names.end()) return -ENODATA;
  uint64_t handle = 0;
  if (const int rc = open(path, false, &handle); rc != 0) return rc;
  std::shared_ptr<open_file> file = file_of(handle);
  // The state is copied out, so the handle can be released before the value is picked. The null
  // test covers a close_all from another thread in between.
  const stream_state s = file && file->stream ? file->stream->state() : stream_state{};
  release(handle);
  *value = name == "user.reclift.state" ? s.state : name == "user.reclift.reason" ? s.reason : s.holes;
  return 0;
}
