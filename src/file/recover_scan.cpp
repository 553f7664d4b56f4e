// The recover scan. Items are read in cluster order, a chunk of directory
// sectors at a time from both copies; each item either continues the chain
// whose last item links to it (down_cluster_no, with up_cluster_no, first
// cluster, channel, type, media, item number and time all agreeing) or
// starts a chain of its own. Links that point backwards (a chain that went
// on at the bottom of the partition) are joined after the pass, never
// into a cycle. A large directory area that lies in a file is split into
// parts scanned on worker threads, whose chains are joined at the seams to
// give what one pass gives. Whether a file start is listed follows what
// the listing's own time search reaches.
#include "file/recover_scan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/le.h"
#include "file/dir.h"
#include "file/dir_area_read.h"
#include "file/dir_item_layout.h"
#include "core_result.h"
#include "file/index.h"
#include "file/listing_reach.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace L = dir_item_layout;

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
// A split pass gives each worker at least this many clusters, and uses at
// most this many workers.
constexpr uint32_t PART_CLUSTERS_MIN = 1 << 17;
constexpr unsigned PARTS_MAX = 4;

enum class chain_end : uint8_t { link, closed, open, lost };

// Clusters first, first + step, ... up to last; step 0 while it holds one.
// Channels recorded side by side give each chain clusters at a fixed step,
// so a whole chain usually fits in a few of these.
struct cluster_steps {
  uint32_t first;
  uint32_t last;
  uint32_t step;
};

// Items are kept as their 32 raw bytes: the per-cluster path compares
// fields at their offsets and copies whole items, decoding nothing. What
// that path touches comes first, close together.
struct chain {
  uint32_t last_cluster;
  uint32_t count = 0;
  cluster_steps steps_now;  // the clusters kept last, still growing
  uint8_t last[L::SIZE];
  uint8_t copies = 0;   // qv_dir_copy bits
  bool listed = false;  // a listed file: no result, no clusters kept
  chain_end end = chain_end::link;
  std::vector<cluster_steps> steps;  // those before steps_now
  uint32_t head_cluster;
  uint8_t head[L::SIZE];
  uint32_t back_target = 0;  // a link to a cluster already passed
  uint32_t next = NONE;      // chain joined after this one
  bool has_prev = false;
};

inline bool is_file_item(const uint8_t* item) {
  const uint8_t t = get_u8(item, L::ITEM_TYPE);
  return t == L::TYPE_FIRST || t == L::TYPE_NEXT || t == L::TYPE_FIRST_SECOND;
}

inline bool is_first_item(const uint8_t* item) {
  const uint8_t t = get_u8(item, L::ITEM_TYPE);
  return t == L::TYPE_FIRST || t == L::TYPE_FIRST_SECOND;
}

// b is the successor that a (at a_clus) links to. The two attribute bytes
// hold exactly channel, media kind and record type, so they must be equal.
// Packed times order as plain numbers. A file's first item is not held to
// the time order: its successor names it as first cluster and predecessor
// already, and a damaged start time there would cut the file's head off.
inline bool continues(const uint8_t* a, uint32_t a_clus, const uint8_t* b) {
  const bool first = is_first_item(a);
  const uint32_t want_num = (first ? 0u : get_u16(a, L::ITEM_NUM)) + 1u;
  return get_u8(b, L::ITEM_TYPE) == L::TYPE_NEXT && get_u32(b, L::UP_CLUSTER_NO) == a_clus &&
         get_u32(b, L::FIRST_CLUSTER_NO) == get_u32(a, L::FIRST_CLUSTER_NO) &&
         get_u8(b, L::ITEM_ATTR) == get_u8(a, L::ITEM_ATTR) &&
         get_u8(b, L::ITEM_ATTR2) == get_u8(a, L::ITEM_ATTR2) && get_u16(b, L::ITEM_NUM) == want_num &&
         (first || get_u32(b, L::START_TIME) >= get_u32(a, L::START_TIME));
}

// Adds a cluster beyond the last one kept.
inline void keep_cluster(chain& c, uint32_t clus) {
  cluster_steps& s = c.steps_now;
  const uint32_t step = clus - s.last;
  if (step == s.step || s.step == 0) {
    s.step = step;
    s.last = clus;
    return;
  }
  c.steps.push_back(s);
  s = {clus, clus, 0};
}

// Chains waiting for the cluster their last item links to; the first to
// link to a cluster keeps it. Links almost always reach a little ahead:
// those sit in a window indexed by cluster, the rare far ones in a map.
// Clusters are taken in ascending order and links only reach ahead, so a
// slot whose cluster has been taken is never asked for again and needs no
// clearing.
class link_table {
 public:
  // false when another chain already waits for target (> now).
  bool add(uint32_t target, uint32_t chain, uint32_t now) {
    if (target - now < WINDOW) {
      slot& s = near_[target % WINDOW];
      if (s.target == target || (!far_.empty() && far_.count(target) != 0)) return false;
      s = {target, chain};
      return true;
    }
    return far_.emplace(target, chain).second;
  }
  uint32_t peek(uint32_t clus) const {
    const slot& s = near_[clus % WINDOW];
    if (s.target == clus) return s.chain;
    if (far_.empty()) return NONE;
    auto it = far_.find(clus);
    return it == far_.end() ? NONE : it->second;
  }
  // The chain waiting for clus, no longer waiting; NONE when there is none.
  uint32_t take(uint32_t clus) {
    const slot& s = near_[clus % WINDOW];
    if (s.target == clus) return s.chain;
    return far_.empty() ? NONE : take_far(clus);
  }

 private:
  uint32_t take_far(uint32_t clus) {
    auto it = far_.find(clus);
    if (it == far_.end()) return NONE;
    const uint32_t chain = it->second;
    far_.erase(it);
    return chain;
  }

  static constexpr uint32_t WINDOW = 1 << 14;
  struct slot {
    uint32_t target = 0;
    uint32_t chain = NONE;
  };
  std::vector<slot> near_ = std::vector<slot>(WINDOW);
  std::unordered_map<uint32_t, uint32_t> far_;
};

// The parts of a split pass lie side by side and are written by different
// threads: each on cache lines of its own.
class alignas(64) scan {
 public:
  // unreached: file starts that look listed but that no listing reaches.
  scan(pdp_t* pdp, std::vector<section_span> spans, std::vector<uint32_t> unreached)
      : p_(pdp),
        rev_clus_(pdp->rev_clus),
        end_(recover_scan_end(pdp)),
        spans_(std::move(spans)),
        unreached_(std::move(unreached)) {}
  // The whole directory area in one piece.
  void pass();
  // Clusters lo..hi - 1 of a split pass (lo a multiple of 16), on a worker
  // thread: nothing here touches the cache but to look sectors up.
  void pass_part(const direct_area& area, int copies, uint32_t lo, uint32_t hi);
  // Takes the parts of a split pass over, in cluster order, joining the
  // chains that go on across the seams; false when a seam is one whose
  // outcome the parts cannot tell (only on damaged items), and the pass
  // has to be made in one piece.
  bool join_parts(std::vector<scan>& parts, const std::vector<uint32_t>& bounds);
  // The file starts counted as listed that no listing reaches, ascending.
  std::vector<uint32_t> unreached_starts_found();
  void emit_all(std::vector<recovered_chain>* out);

 private:
  template <class Reader>
  void pass_over(Reader& area, bool second, uint32_t lo, uint32_t hi);
  void note_order(uint32_t first_clus, uint32_t from, uint32_t to, const uint8_t* a);
  void take_sector(uint32_t first_clus, uint32_t from, uint32_t to, const uint8_t* a, const uint8_t* b);
  const uint8_t* pick(uint32_t clus, const uint8_t* a, const uint8_t* b, int* copy);
  void take(uint32_t clus, const uint8_t* item, int copy);
  void link_onwards(uint32_t index, uint32_t clus, uint32_t down);
  void start_chain(uint32_t clus, const uint8_t* raw, int copy);
  void append(uint32_t index, uint32_t clus, const uint8_t* item, int copy);
  void join_backward_links();
  void decide_listed();
  bool in_sections(uint32_t clus) const;
  bool unreached(uint32_t clus) const {
    return std::binary_search(unreached_.begin(), unreached_.end(), clus);
  }
  bool listed_start(uint32_t clus, const dir_item_t& item);
  bool belongs_to_listed(const dir_item_t& piece);
  bool emit(uint32_t index, recovered_chain* r);

  pdp_t* p_;
  const uint32_t rev_clus_;  // copies the per-cluster path keeps in registers
  const uint32_t end_;       // clusters from here on have no items to read
  std::vector<chain> chains_;
  link_table expected_;
  std::unordered_map<uint32_t, uint32_t> lost_heads_;  // first cluster of a headless chain -> chain
  std::vector<uint32_t> backward_;
  std::vector<section_span> spans_;
  std::vector<uint32_t> unreached_;
  std::vector<listed_candidate> candidates_;  // the chains counted as listed
  // Where the first copy's items go back in listing order (cluster, after
  // the one before it) and the sectors it cannot read (their first item).
  uint32_t last_key_ = 0;
  std::vector<uint32_t> out_of_order_;
  std::vector<uint32_t> unreadable_;
  // The first clusters of the sectors no copy could give, ascending: a
  // chain cut there goes on unseen by any listing.
  std::vector<uint32_t> lost_sectors_;
  bool item_lost(uint32_t clus) const {
    return std::binary_search(lost_sectors_.begin(), lost_sectors_.end(),
                              clus / L::ITEMS_PER_SECTOR * L::ITEMS_PER_SECTOR);
  }
  // A part of a split pass: whether a file start is listed (which reads the
  // index through the cache) is judged after the join, so every chain keeps
  // its clusters meanwhile.
  bool part_ = false;
  bool read_failed_ = false;
  unsigned parts_used_ = 1;          // parts of the pass taken over by join_parts
  std::vector<uint32_t> ambiguous_;  // the copies' items differ, both file items
  bool noted_ = false;               // the part's first item was read:
  bool first_readable_ = false;      // whether its sector could be read,
  uint32_t first_key_ = 0;           // and its listing key
};

bool scan::in_sections(uint32_t clus) const {
  const pdp_t& p = *p_;
  if (p.current_cluster != 0 && clus >= p.rev_clus && clus <= p.current_cluster) return true;
  return p.start_cluster2 != 0 && clus >= p.start_cluster2 && clus <= p.end_cluster2;
}

// A file start that a listing reaches: inside a section the time search
// takes in, with an index byte that marks a file start of its channel, a
// start time that is a date (the listing leaves out a recording whose start
// is none), and not found unreached by the listing itself.
bool scan::listed_start(uint32_t clus, const dir_item_t& item) {
  if (span_of(spans_, clus) < 0 || p_->index_off == 0 || !time_is_valid(item.start_time) || unreached(clus))
    return false;
  uint8_t byte = 0;
  if (get_index_item_info(p_, clus, &byte) != CORE_OK) return false;
  const uint8_t state = index_state(byte);
  return (state == index_byte::STATE_FIRST || state == index_byte::STATE_FIRST_SECOND) &&
         index_channel(byte) == dir_item_channel(&item);
}

// A headless piece whose file's first item is still in place and listed:
// the listing reads that file, piece included.
bool scan::belongs_to_listed(const dir_item_t& piece) {
  const uint32_t f = piece.first_cluster_no;
  if (f < p_->rev_clus || f >= end_) return false;
  dir_item_t first;
  if (get_dir_item_info(p_, f, &first) != CORE_OK) return false;
  return (first.item_type == L::TYPE_FIRST || first.item_type == L::TYPE_FIRST_SECOND) &&
         first.first_cluster_no == f && dir_item_channel(&first) == dir_item_channel(&piece) &&
         dir_item_record_type(&first) == dir_item_record_type(&piece) &&
         dir_item_media(&first) == dir_item_media(&piece) &&
         time_cmp(first.start_time, piece.start_time) <= 0 && listed_start(f, first);
}

void scan::start_chain(uint32_t clus, const uint8_t* raw, int copy) {
  dir_item_t item;
  dir_item_decode(raw, &item);
  const bool first = is_first_item(raw);
  // Items that contradict themselves start nothing.
  if (first ? item.first_cluster_no != clus : item.first_cluster_no == clus || item.item_num == 0) return;
  chain c;
  c.head_cluster = clus;
  std::memcpy(c.head, raw, L::SIZE);
  c.last_cluster = clus;
  std::memcpy(c.last, raw, L::SIZE);
  c.count = 1;
  c.copies = static_cast<uint8_t>(copy);
  c.listed = first && !part_ && listed_start(clus, item);
  if (c.listed) candidates_.push_back({clus, dir_item_channel(&item), item.start_time, false});
  c.steps_now = {clus, clus, 0};
  const auto index = static_cast<uint32_t>(chains_.size());
  chains_.push_back(std::move(c));
  if (!first) lost_heads_.emplace(clus, index);
  link_onwards(index, clus, item.down_cluster_no);
}

inline void scan::append(uint32_t index, uint32_t clus, const uint8_t* item, int copy) {
  chain& c = chains_[index];
  c.last_cluster = clus;
  std::memcpy(c.last, item, L::SIZE);
  ++c.count;
  c.copies = static_cast<uint8_t>(c.copies | copy);
  if (!c.listed) keep_cluster(c, clus);
  link_onwards(index, clus, get_u32(item, L::DOWN_CLUSTER_NO));
}

// Where the chain's last item, at clus, leads: down is its down_cluster_no.
inline void scan::link_onwards(uint32_t index, uint32_t clus, uint32_t down) {
  chain& c = chains_[index];
  if (down > clus && down < end_) {
    // another chain may already link there
    c.end = expected_.add(down, index, clus) ? chain_end::link : chain_end::lost;
  } else if (down == 0) {
    c.end = chain_end::closed;
  } else if (down == L::DOWN_OPEN) {
    c.end = chain_end::open;
  } else if (down < rev_clus_ || down >= end_) {
    c.end = chain_end::lost;  // out of range or into the reserved clusters
  } else {
    c.end = chain_end::lost;  // unless a join below finds its continuation
    c.back_target = down;
    backward_.push_back(index);
  }
}

// The item the scan takes for a cluster from the two copies' bytes (either
// nullptr where unreadable). The first copy is the live one; the second
// stands in where the first has no file item, or where only the second
// continues a chain.
const uint8_t* scan::pick(uint32_t clus, const uint8_t* a, const uint8_t* b, int* copy) {
  *copy = QV_FIRST_COPY;
  if (!b || !is_file_item(b) || (a && std::memcmp(a, b, L::SIZE) == 0)) return a;
  bool use_b = !a || !is_file_item(a);
  if (!use_b) {
    // The choice depends on the chain waiting here, which a part may not know.
    if (part_) ambiguous_.push_back(clus);
    if (const uint32_t w = expected_.peek(clus); w != NONE) {
      const chain& waiting = chains_[w];
      use_b = !continues(waiting.last, waiting.last_cluster, a) &&
              continues(waiting.last, waiting.last_cluster, b);
    }
  }
  if (!use_b) return a;
  *copy = QV_SECOND_COPY;
  return b;
}

// item is nullptr where no copy could be read; that ends a chain linking to it.
inline void scan::take(uint32_t clus, const uint8_t* item, int copy) {
  const uint32_t index = expected_.take(clus);
  if (index != NONE) {
    chain& c = chains_[index];
    if (item && continues(c.last, c.last_cluster, item)) {
      append(index, clus, item, copy);
      return;
    }
    c.end = chain_end::lost;  // the cluster was reused
  }
  if (item && is_file_item(item)) start_chain(clus, item, copy);
}

// Notes where items from..to of the first copy's sector whose first item is
// first_clus (nullptr where unreadable) go back in the listing's order.
inline void scan::note_order(uint32_t first_clus, uint32_t from, uint32_t to, const uint8_t* a) {
  if (!noted_) {
    noted_ = true;
    first_readable_ = a != nullptr;
    if (a) first_key_ = listing_day_key(get_u32(a + from * L::SIZE, L::START_TIME));
  }
  if (!a) {
    unreadable_.push_back(first_clus + from);
    last_key_ = 0;
    return;
  }
  for (uint32_t i = from; i < to; ++i) {
    const uint32_t key = listing_day_key(get_u32(a + i * L::SIZE, L::START_TIME));
    if (key < last_key_) out_of_order_.push_back(first_clus + i);
    last_key_ = key;
  }
}

// Items from..to (inside one sector) of the sector whose first item is
// first_clus, from the two copies' bytes of that sector. Where the copies
// agree byte for byte, the second adds nothing.
void scan::take_sector(uint32_t first_clus, uint32_t from, uint32_t to, const uint8_t* a, const uint8_t* b) {
  note_order(first_clus, from, to, a);
  if (!a && !b) lost_sectors_.push_back(first_clus);
  if (a && (!b || std::memcmp(a, b, SECTOR_BYTES) == 0)) {
    for (uint32_t i = from; i < to; ++i) take(first_clus + i, a + i * L::SIZE, QV_FIRST_COPY);
    return;
  }
  for (uint32_t i = from; i < to; ++i) {
    int copy = 0;
    const uint8_t* item = pick(first_clus + i, a ? a + i * L::SIZE : nullptr, b ? b + i * L::SIZE : nullptr,
                               &copy);
    take(first_clus + i, item, copy);
  }
}

void scan::join_backward_links() {
  for (uint32_t index : backward_) {
    chain& x = chains_[index];
    auto found = lost_heads_.find(x.back_target);
    if (found == lost_heads_.end()) continue;
    const uint32_t y = found->second;
    if (y == index || chains_[y].has_prev || !continues(x.last, x.last_cluster, chains_[y].head)) continue;
    bool cycle = false;
    for (uint32_t k = y; k != NONE; k = chains_[k].next) {
      if (k == index) {
        cycle = true;
        break;
      }
    }
    if (cycle) continue;
    x.next = y;
    x.end = chain_end::link;
    chains_[y].has_prev = true;
  }
}

// The runs of consecutive clusters that the chains from index on hold, in
// chain order. Clusters of a fixed step above 1 are runs of their own.
std::vector<qv_cluster_run> runs_of(const std::vector<chain>& chains, uint32_t index) {
  size_t most = 0;
  for (uint32_t k = index; k != NONE; k = chains[k].next) {
    if (chains[k].listed) continue;
    for (const cluster_steps& s : chains[k].steps) most += s.step <= 1 ? 1 : (s.last - s.first) / s.step + 1;
    const cluster_steps& s = chains[k].steps_now;
    most += s.step <= 1 ? 1 : (s.last - s.first) / s.step + 1;
  }
  std::vector<qv_cluster_run> runs;
  runs.reserve(most);
  auto put = [&](uint32_t first, uint32_t last) {
    if (!runs.empty() && runs.back().last + 1 == first) {
      runs.back().last = last;
    } else {
      runs.push_back({first, last});
    }
  };
  auto put_steps = [&](const cluster_steps& s) {
    if (s.step <= 1) {
      put(s.first, s.last);
      return;
    }
    put(s.first, s.first);
    for (uint64_t c = uint64_t{s.first} + s.step; c <= s.last; c += s.step) {
      runs.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(c)});
    }
  };
  for (uint32_t k = index; k != NONE; k = chains[k].next) {
    if (chains[k].listed) continue;
    for (const cluster_steps& s : chains[k].steps) put_steps(s);
    put_steps(chains[k].steps_now);
  }
  return runs;
}

// The recording of the chains from index on, but for its runs; false when
// it is listed after all.
bool scan::emit(uint32_t index, recovered_chain* r) {
  const chain& head = chains_[index];
  if (head.listed) return false;
  // A piece whose predecessor's sector cannot be read is reached by no
  // listing, even of a file that is listed.
  bool cut = false;
  if (!is_first_item(head.head)) {
    dir_item_t piece;
    dir_item_decode(head.head, &piece);
    cut = piece.up_cluster_no >= rev_clus_ && piece.up_cluster_no < end_ && item_lost(piece.up_cluster_no);
    if (!cut && belongs_to_listed(piece)) return false;
  }
  int copies = 0;
  uint32_t count = 0;
  const chain* tail = &head;
  for (uint32_t k = index; k != NONE; k = chains_[k].next) {
    copies |= chains_[k].copies;
    count += chains_[k].count;
    tail = &chains_[k];
  }
  const uint32_t spc = p_->sec_pre_clus;
  dir_item_t first, last;
  dir_item_decode(head.head, &first);
  dir_item_decode(tail->last, &last);
  if (!recovered_times_hold_a_date(first.start_time, last.start_time, last.end_time)) return false;
  const bool head_kept = is_first_item(head.head);
  const bool tail_kept = tail->end == chain_end::closed || tail->end == chain_end::open;
  qv_recovered& i = r->info;
  i.channel = dir_item_channel(&first);
  i.record_type = dir_item_record_type(&first);
  i.media = dir_item_media(&first);
  i.repeat = first.repeat;
  i.start_time = first.start_time;
  i.end_time = time_cmp(last.end_time, last.start_time) < 0 ? last.start_time : last.end_time;
  i.first_cluster = head.head_cluster;
  i.file_first_cluster = first.first_cluster_no;
  i.first_item_num = head_kept ? 0 : first.item_num;
  i.cluster_count = count;
  i.cluster_sectors = spc;
  const uint16_t end_length = last.end_length;
  i.tail_sectors = tail->end == chain_end::closed && end_length > 0 && end_length <= spc ? end_length : spc;
  // The summary header fills the file's first head_length sectors, which
  // may reach past its first cluster.
  const uint64_t sectors = uint64_t{count - 1} * spc + i.tail_sectors;
  const uint64_t file_sector = uint64_t{i.first_item_num} * spc;
  const uint64_t header = first.head_length;
  i.head_skip = static_cast<uint32_t>(std::min(sectors, header > file_sector ? header - file_sector : 0));
  i.stream_offset = (file_sector > header ? file_sector - header : 0) * SECTOR_BYTES;
  i.bytes = (sectors - i.head_skip) * SECTOR_BYTES;
  i.completeness = head_kept ? (tail_kept ? QV_WHOLE : QV_TAIL_LOST)
                             : (tail_kept ? QV_HEAD_LOST : QV_PARTIAL);
  if (!head_kept) {
    i.reason = cut ? QV_DIRECTORY_UNREADABLE : QV_HEAD_OVERWRITTEN;
  } else if (unreached(head.head_cluster)) {
    i.reason = QV_OUT_OF_TIME_ORDER;
  } else if (span_of(spans_, head.head_cluster) >= 0) {
    i.reason = time_is_valid(first.start_time) ? QV_INDEX_LOST : QV_START_NOT_A_DATE;
  } else if (in_sections(head.head_cluster)) {
    i.reason = QV_SECTION_DAMAGED;
  } else if (p_->restore_dropped_start2 != 0 && head.head_cluster >= p_->restore_dropped_start2 &&
             head.head_cluster <= p_->restore_dropped_end2) {
    i.reason = QV_CLEARED_BY_RESTORE;
  } else {
    i.reason = QV_GAP_BEHIND_HEAD;
  }
  i.dir_copy = copies;
  return true;
}

// Items lo..hi - 1, a chunk of directory sectors at a time.
template <class Reader>
void scan::pass_over(Reader& area, bool second, uint32_t lo, uint32_t hi) {
  if (lo >= hi) return;
  const uint64_t first = lo / L::ITEMS_PER_SECTOR, end = (hi - 1) / L::ITEMS_PER_SECTOR + 1;
  for (uint64_t sector = first; sector < end; sector += Reader::CHUNK) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(Reader::CHUNK, end - sector));
    const auto next = static_cast<uint32_t>(std::min<uint64_t>(Reader::CHUNK, end - sector - count));
    area.load(sector, count, next);
    for (uint64_t s = sector; s < sector + count; ++s) {
      const uint64_t base = s * L::ITEMS_PER_SECTOR;
      const auto from = static_cast<uint32_t>(std::max<uint64_t>(base, lo) - base);
      const auto to = static_cast<uint32_t>(std::min<uint64_t>(base + L::ITEMS_PER_SECTOR, hi) - base);
      take_sector(static_cast<uint32_t>(base), from, to, area.sector(0, s),
                  second ? area.sector(1, s) : nullptr);
    }
  }
}

// The second copy counts only where it lies whole inside its own area,
// before the index and the data.
bool second_copy_counts(const pdp_t& p) {
  const uint64_t dir_sectors = uint64_t{recover_scan_end(&p)} / L::ITEMS_PER_SECTOR + 1;
  const uint64_t end = p.index_off > p.second_dir ? std::min(p.index_off, p.data_off) : p.data_off;
  return p.second_dir != 0 && p.second_dir != p.dir_off && p.second_dir + dir_sectors <= end;
}

void scan::pass() {
  const bool second = second_copy_counts(*p_);
  dir_area_reader area(p_, second ? 2 : 1);
  pass_over(area, second, rev_clus_, end_);
  join_backward_links();
}

void scan::pass_part(const direct_area& direct, int copies, uint32_t lo, uint32_t hi) {
  part_ = true;
  part_reader area(p_, copies, direct);
  pass_over(area, copies == 2, lo, hi);
  read_failed_ = area.failed();
}

// Chains are made in the order of their first clusters.
uint32_t chain_at(const std::vector<chain>& chains, uint32_t clus) {
  auto it = std::lower_bound(chains.begin(), chains.end(), clus,
                             [](const chain& c, uint32_t x) { return c.head_cluster < x; });
  return it != chains.end() && it->head_cluster == clus ? static_cast<uint32_t>(it - chains.begin()) : NONE;
}

bool scan::join_parts(std::vector<scan>& parts, const std::vector<uint32_t>& bounds) {
  // Links still waiting, by target cluster; the first to link keeps it, as
  // in a pass in one piece (earlier parts registered theirs first).
  std::map<uint32_t, uint32_t> waiting;
  for (size_t k = 0; k < parts.size(); ++k) {
    scan& part = parts[k];
    if (part.read_failed_) return false;
    const auto base = static_cast<uint32_t>(chains_.size());
    std::sort(part.ambiguous_.begin(), part.ambiguous_.end());
    // Links into this part from earlier ones: the part started a chain of
    // its own at the target, unaware of the one waiting for it.
    for (auto it = waiting.lower_bound(bounds[k]); it != waiting.end() && it->first < bounds[k + 1];) {
      chain& x = chains_[it->second];
      const uint32_t y = chain_at(part.chains_, it->first);
      if (y == NONE || std::binary_search(part.ambiguous_.begin(), part.ambiguous_.end(), it->first))
        return false;
      chain& head = part.chains_[y];
      if (!is_first_item(head.head) && continues(x.last, x.last_cluster, head.head)) {
        x.next = base + y;
        head.has_prev = true;
      } else {
        x.end = chain_end::lost;
      }
      it = waiting.erase(it);
    }
    for (uint32_t i = 0; i < part.chains_.size(); ++i) {
      chain& c = part.chains_[i];
      if (c.end == chain_end::link && !waiting.emplace(get_u32(c.last, L::DOWN_CLUSTER_NO), base + i).second)
        c.end = chain_end::lost;
    }
    if (k > 0 && part.noted_ && part.first_readable_ && part.first_key_ < parts[k - 1].last_key_)
      out_of_order_.push_back(bounds[k]);
    for (chain& c : part.chains_) chains_.push_back(std::move(c));
    // A chain joined at the seam is never a lost head: join_backward_links
    // sees it has a predecessor.
    for (const auto& [clus, i] : part.lost_heads_) lost_heads_.emplace(clus, base + i);
    for (uint32_t i : part.backward_) backward_.push_back(base + i);
    out_of_order_.insert(out_of_order_.end(), part.out_of_order_.begin(), part.out_of_order_.end());
    unreadable_.insert(unreadable_.end(), part.unreadable_.begin(), part.unreadable_.end());
    lost_sectors_.insert(lost_sectors_.end(), part.lost_sectors_.begin(), part.lost_sectors_.end());
  }
  join_backward_links();
  decide_listed();
  parts_used_ = static_cast<unsigned>(parts.size());
  return true;
}

// The listed judgement of the chains that begin with a file's first item,
// in the order they were made.
void scan::decide_listed() {
  for (chain& c : chains_) {
    if (!is_first_item(c.head)) continue;
    dir_item_t item;
    dir_item_decode(c.head, &item);
    c.listed = listed_start(c.head_cluster, item);
    if (c.listed) candidates_.push_back({c.head_cluster, dir_item_channel(&item), item.start_time, false});
  }
}

std::vector<uint32_t> scan::unreached_starts_found() {
  for (uint32_t clus : out_of_order_) {
    const int k = span_of(spans_, clus);
    if (k >= 0 && clus > spans_[k].first) spans_[k].doubtful = true;
  }
  for (uint32_t clus : unreadable_) {
    // The sector's items up to the next sector's first.
    const uint32_t last = (clus / L::ITEMS_PER_SECTOR + 1) * L::ITEMS_PER_SECTOR - 1;
    for (section_span& s : spans_) {
      if (clus <= s.last && last >= s.first) s.doubtful = true;
    }
  }
  bool any = false;
  for (listed_candidate& c : candidates_) {
    c.doubtful = spans_[span_of(spans_, c.cluster)].doubtful;
    any = any || c.doubtful;
  }
  return any ? unreached_starts(p_, candidates_) : std::vector<uint32_t>();
}

void scan::emit_all(std::vector<recovered_chain>* out) {
  std::vector<uint32_t> heads;
  for (uint32_t k = 0; k < chains_.size(); ++k) {
    recovered_chain r;
    if (chains_[k].has_prev || !emit(k, &r)) continue;
    out->push_back(std::move(r));
    heads.push_back(k);
  }
  // The runs are most of the work (one a cluster where channels were
  // recorded side by side): a split pass builds them on as many threads.
  std::atomic<size_t> next{0};
  auto build = [&] {
    for (size_t i; (i = next++) < heads.size();) (*out)[i].runs = runs_of(chains_, heads[i]);
  };
  {
    std::vector<std::thread> workers;
    for (unsigned k = 1; k < parts_used_; ++k) {
      try {
        workers.emplace_back(build);
      } catch (const std::system_error&) {
        break;  // the threads there are do the rest
      }
    }
    build();
    for (std::thread& t : workers) t.join();
  }
  std::sort(out->begin(), out->end(), [](const recovered_chain& x, const recovered_chain& y) {
    const int t = time_cmp(x.info.start_time, y.info.start_time);
    return t != 0 ? t < 0 : x.info.first_cluster < y.info.first_cluster;
  });
}

unsigned parts_for(const pdp_t& p, unsigned parts) {
  if (parts != 0) return parts;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t end = recover_scan_end(&p);
  const uint32_t clusters = end > p.rev_clus ? end - p.rev_clus : 0;
  return std::max(1u, std::min({PARTS_MAX, cores, clusters / PART_CLUSTERS_MIN}));
}

// One pass over the directory area: split over worker threads where it is
// large and lies whole in a file, else (or when the seams cannot be
// joined) in one piece.
scan run_pass(pdp_t* pdp, const std::vector<section_span>& spans, const std::vector<uint32_t>& unreached,
              unsigned parts) {
  const int copies = second_copy_counts(*pdp) ? 2 : 1;
  const unsigned n = parts_for(*pdp, parts);
  direct_area direct;
  const uint32_t end = recover_scan_end(pdp);
  if (n > 1 && find_direct_area(pdp, copies, end, &direct)) {
    // Seams on sector bounds, so no sector belongs to two parts.
    std::vector<uint32_t> bounds = {pdp->rev_clus};
    const uint64_t clusters = end - pdp->rev_clus;
    for (unsigned k = 1; k < n; ++k) {
      const auto b = static_cast<uint32_t>((pdp->rev_clus + clusters * k / n) / L::ITEMS_PER_SECTOR *
                                           L::ITEMS_PER_SECTOR);
      if (b > bounds.back()) bounds.push_back(b);
    }
    bounds.push_back(end);
    std::vector<scan> split;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) split.emplace_back(pdp, spans, unreached);
    {
      std::vector<std::thread> workers;
      for (size_t k = 1; k < split.size(); ++k) {
        auto work = [&split, &direct, &bounds, copies, k] {
          split[k].pass_part(direct, copies, bounds[k], bounds[k + 1]);
        };
        try {
          workers.emplace_back(work);
        } catch (const std::system_error&) {
          work();  // no thread to be had: this part in line
        }
      }
      split[0].pass_part(direct, copies, bounds[0], bounds[1]);
      for (std::thread& t : workers) t.join();
    }
    scan joined(pdp, spans, unreached);
    if (joined.join_parts(split, bounds)) return joined;
  }
  scan whole(pdp, spans, unreached);
  whole.pass();
  return whole;
}
}  // namespace

uint32_t recover_scan_end(const pdp_t* p) {
  uint64_t end = p->total_clus;
  // The first copy's area ends where the next system area begins.
  uint64_t area_end = UINT64_MAX;
  for (uint32_t off : {p->second_dir, p->index_off, p->data_off}) {
    if (off > p->dir_off) area_end = std::min<uint64_t>(area_end, off);
  }
  if (area_end != UINT64_MAX) end = std::min(end, (area_end - p->dir_off) * L::ITEMS_PER_SECTOR);
  const uint64_t capacity = disk_capacity(static_cast<int>(p->dev & 0xFFFF));
  const uint64_t data_start = p->start_sector + p->data_off;
  if (capacity != 0 && p->sec_pre_clus != 0)
    end = std::min(end, capacity > data_start ? (capacity - data_start) / p->sec_pre_clus : 0);
  return static_cast<uint32_t>(end);
}

bool recovered_times_hold_a_date(uint32_t head_start, uint32_t tail_start, uint32_t tail_end) {
  return time_is_valid(head_start) || time_is_valid(tail_start) || time_is_valid(tail_end);
}

int recover_scan(pdp_t* pdp, std::vector<recovered_chain>* out, unsigned parts) {
  out->clear();
  if (pdp->sec_pre_clus == 0 || pdp->rev_clus > pdp->total_clus) return FILE_CLUSTER_OUT_OF_RANGE;
  const std::vector<section_span> spans = searchable_spans(pdp);
  std::vector<uint32_t> unreached;
  {
    scan first = run_pass(pdp, spans, {}, parts);
    unreached = first.unreached_starts_found();
    if (unreached.empty()) {
      first.emit_all(out);
      return CORE_OK;
    }
  }
  // Those file starts are not listed after all: scan again, keeping their chains.
  scan again = run_pass(pdp, spans, unreached, parts);
  again.emit_all(out);
  return CORE_OK;
}
