#include "recover_reference.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "file/dir.h"
#include "file/dir_item_layout.h"
#include "file/index.h"
#include "file/listing_reach.h"
#include "volume/cache.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/pdp.h"

namespace L = dir_item_layout;

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
enum class ending { link, closed, open, lost };

struct ref_chain {
  uint32_t head_cluster = 0;
  dir_item_t head{};
  dir_item_t last{};
  std::vector<uint32_t> clusters;
  int copies = 0;
  ending end = ending::link;
  uint32_t back_target = 0;
  uint32_t next = NONE;
  bool has_prev = false;
  bool listed = false;
};

bool is_file(const dir_item_t& d) {
  return d.item_type == L::TYPE_FIRST || d.item_type == L::TYPE_NEXT || d.item_type == L::TYPE_FIRST_SECOND;
}
bool is_first(const dir_item_t& d) {
  return d.item_type == L::TYPE_FIRST || d.item_type == L::TYPE_FIRST_SECOND;
}

// Times must not go backwards, except from a file's first item.
bool follows(const dir_item_t& a, uint32_t a_clus, const dir_item_t& b) {
  const uint32_t want = (is_first(a) ? 0u : a.item_num) + 1u;
  return b.item_type == L::TYPE_NEXT && b.up_cluster_no == a_clus &&
         b.first_cluster_no == a.first_cluster_no && b.item_attr == a.item_attr &&
         b.item_attr2 == a.item_attr2 && b.item_num == want &&
         (is_first(a) || time_cmp(b.start_time, a.start_time) >= 0);
}

// One copy's item of a cluster, as the cache shows it, and its raw bytes;
// false when its sector cannot be read.
bool item_of(const pdp_t& p, uint64_t area, uint32_t clus, dir_item_t* item, uint8_t* raw) {
  uint8_t sector[SECTOR_BYTES];
  const uint64_t at = p.start_sector + area + clus / L::ITEMS_PER_SECTOR;
  bool ok = read_sectors(p.dev, 1, at, sector) == 0;
  if (const uint8_t* cached = peek_block(p.dev, at)) {
    std::memcpy(sector, cached, SECTOR_BYTES);
    ok = true;
  }
  if (ok) {
    std::memcpy(raw, sector + dir_item_offset(clus), L::SIZE);
    dir_item_decode(raw, item);
  }
  return ok;
}

// Items exist up to total_clus, as far as the first copy's area and the
// disk reach.
uint32_t items_end(const pdp_t& p) {
  uint64_t end = p.total_clus;
  for (uint32_t next_area : {p.second_dir, p.index_off, p.data_off}) {
    if (next_area > p.dir_off) end = std::min<uint64_t>(end, uint64_t{next_area - p.dir_off} * 16);
  }
  const uint64_t capacity = disk_capacity(static_cast<int>(p.dev));
  if (capacity != 0) {
    const uint64_t data = p.start_sector + p.data_off;
    end = std::min<uint64_t>(end, capacity <= data ? 0 : (capacity - data) / p.sec_pre_clus);
  }
  return static_cast<uint32_t>(end);
}

struct reference {
  reference(pdp_t* pdp, std::vector<uint32_t> not_reached)
      : p(pdp), end(items_end(*pdp)), unreached(std::move(not_reached)), spans(searchable_spans(pdp)) {}
  pdp_t* p;
  uint32_t end;
  std::vector<uint32_t> unreached;  // file starts no listing reaches
  std::vector<section_span> spans;
  std::vector<listed_candidate> candidates;
  std::vector<ref_chain> chains;
  std::map<uint32_t, uint32_t> waiting;  // target cluster -> chain
  std::map<uint32_t, uint32_t> lost_heads;
  std::vector<uint32_t> backward;

  bool in_sections(uint32_t c) const {
    if (p->current_cluster != 0 && c >= p->rev_clus && c <= p->current_cluster) return true;
    return p->start_cluster2 != 0 && c >= p->start_cluster2 && c <= p->end_cluster2;
  }
  bool is_unreached(uint32_t c) const {
    return std::find(unreached.begin(), unreached.end(), c) != unreached.end();
  }
  bool listed_start(uint32_t c, const dir_item_t& item) {
    uint8_t byte = 0;
    if (span_of(spans, c) < 0 || p->index_off == 0 || !time_is_valid(item.start_time) || is_unreached(c) ||
        get_index_item_info(p, c, &byte) != 0)
      return false;
    const uint8_t state = index_state(byte);
    return (state == index_byte::STATE_FIRST || state == index_byte::STATE_FIRST_SECOND) &&
           index_channel(byte) == dir_item_channel(&item);
  }
  bool belongs_to_listed(const dir_item_t& piece) {
    const uint32_t f = piece.first_cluster_no;
    dir_item_t first;
    if (f < p->rev_clus || f >= end || get_dir_item_info(p, f, &first) != 0) return false;
    return is_first(first) && first.first_cluster_no == f &&
           dir_item_channel(&first) == dir_item_channel(&piece) &&
           dir_item_record_type(&first) == dir_item_record_type(&piece) &&
           dir_item_media(&first) == dir_item_media(&piece) &&
           time_cmp(first.start_time, piece.start_time) <= 0 && listed_start(f, first);
  }
  void link(uint32_t k, uint32_t c) {
    ref_chain& x = chains[k];
    const uint32_t down = x.last.down_cluster_no;
    if (down == 0) {
      x.end = ending::closed;
    } else if (down == L::DOWN_OPEN) {
      x.end = ending::open;
    } else if (down < p->rev_clus || down >= end) {
      x.end = ending::lost;
    } else if (down <= c) {
      x.end = ending::lost;
      x.back_target = down;
      backward.push_back(k);
    } else {
      x.end = waiting.emplace(down, k).second ? ending::link : ending::lost;
    }
  }
  void take(uint32_t c, const dir_item_t& item, int copy) {
    auto w = waiting.find(c);
    if (w != waiting.end()) {
      const uint32_t k = w->second;
      waiting.erase(w);
      ref_chain& x = chains[k];
      if (follows(x.last, x.clusters.back(), item)) {
        x.last = item;
        x.clusters.push_back(c);
        x.copies |= copy;
        link(k, c);
        return;
      }
      x.end = ending::lost;
    }
    if (!is_file(item)) return;
    const bool first = is_first(item);
    if (first ? item.first_cluster_no != c : item.first_cluster_no == c || item.item_num == 0) return;
    ref_chain x;
    x.head_cluster = c;
    x.head = x.last = item;
    x.clusters.push_back(c);
    x.copies = copy;
    x.listed = first && listed_start(c, item);
    if (x.listed) candidates.push_back({c, dir_item_channel(&item), item.start_time, false});
    chains.push_back(x);
    const auto k = static_cast<uint32_t>(chains.size() - 1);
    if (!first) lost_heads.emplace(c, k);
    link(k, c);
  }
  void join() {
    for (uint32_t k : backward) {
      auto found = lost_heads.find(chains[k].back_target);
      if (found == lost_heads.end()) continue;
      const uint32_t y = found->second;
      if (y == k || chains[y].has_prev || !follows(chains[k].last, chains[k].clusters.back(), chains[y].head))
        continue;
      bool cycle = false;
      for (uint32_t j = y; j != NONE; j = chains[j].next) cycle = cycle || j == k;
      if (cycle) continue;
      chains[k].next = y;
      chains[k].end = ending::link;
      chains[y].has_prev = true;
    }
  }
  void emit(uint32_t k, std::vector<recovered_chain>* out) {
    const ref_chain& head = chains[k];
    if (head.listed || (!is_first(head.head) && belongs_to_listed(head.head))) return;
    recovered_chain r;
    std::vector<uint32_t> clusters;
    int copies = 0;
    const ref_chain* tail = &head;
    for (uint32_t j = k; j != NONE; j = chains[j].next) {
      clusters.insert(clusters.end(), chains[j].clusters.begin(), chains[j].clusters.end());
      copies |= chains[j].copies;
      tail = &chains[j];
    }
    // Bytes that carry no date in any time are no recording.
    if (!time_is_valid(head.head.start_time) && !time_is_valid(tail->last.start_time) &&
        !time_is_valid(tail->last.end_time))
      return;
    for (uint32_t c : clusters) {
      if (!r.runs.empty() && r.runs.back().last + 1 == c) {
        r.runs.back().last = c;
      } else {
        r.runs.push_back({c, c});
      }
    }
    const auto count = static_cast<uint32_t>(clusters.size());
    const uint32_t spc = p->sec_pre_clus;
    const bool head_kept = is_first(head.head);
    const bool tail_kept = tail->end == ending::closed || tail->end == ending::open;
    qv_recovered& i = r.info;
    i.channel = dir_item_channel(&head.head);
    i.record_type = dir_item_record_type(&head.head);
    i.media = dir_item_media(&head.head);
    i.repeat = head.head.repeat;
    i.start_time = head.head.start_time;
    i.end_time = time_cmp(tail->last.end_time, tail->last.start_time) < 0 ? tail->last.start_time
                                                                          : tail->last.end_time;
    i.first_cluster = head.head_cluster;
    i.file_first_cluster = head.head.first_cluster_no;
    i.first_item_num = head_kept ? 0 : head.head.item_num;
    i.cluster_count = count;
    i.cluster_sectors = spc;
    const uint16_t end_length = tail->last.end_length;
    i.tail_sectors = tail->end == ending::closed && end_length > 0 && end_length <= spc ? end_length : spc;
    const uint64_t sectors = uint64_t{count - 1} * spc + i.tail_sectors;
    const uint64_t file_sector = uint64_t{i.first_item_num} * spc;
    const uint64_t header = head.head.head_length;
    i.head_skip = static_cast<uint32_t>(std::min(sectors, header > file_sector ? header - file_sector : 0));
    i.stream_offset = (file_sector > header ? file_sector - header : 0) * SECTOR_BYTES;
    i.bytes = (sectors - i.head_skip) * SECTOR_BYTES;
    i.completeness = head_kept ? (tail_kept ? QV_WHOLE : QV_TAIL_LOST)
                               : (tail_kept ? QV_HEAD_LOST : QV_PARTIAL);
    if (!head_kept) {
      i.reason = QV_HEAD_OVERWRITTEN;
    } else if (is_unreached(head.head_cluster)) {
      i.reason = QV_OUT_OF_TIME_ORDER;
    } else if (span_of(spans, head.head_cluster) >= 0) {
      i.reason = time_is_valid(head.head.start_time) ? QV_INDEX_LOST : QV_START_NOT_A_DATE;
    } else if (in_sections(head.head_cluster)) {
      i.reason = QV_SECTION_DAMAGED;
    } else if (p->restore_dropped_start2 != 0 && head.head_cluster >= p->restore_dropped_start2 &&
               head.head_cluster <= p->restore_dropped_end2) {
      i.reason = QV_CLEARED_BY_RESTORE;
    } else {
      i.reason = QV_GAP_BEHIND_HEAD;
    }
    i.dir_copy = copies;
    out->push_back(r);
  }
  // A span is doubtful where the first copy's items go back in the
  // listing's day order, or one cannot be read.
  void find_doubtful_spans() {
    for (section_span& s : spans) {
      uint32_t before = 0;
      for (uint32_t c = s.first; c <= s.last && !s.doubtful; ++c) {
        dir_item_t item{};
        uint8_t raw[L::SIZE];
        if (!item_of(*p, p->dir_off, c, &item, raw)) {
          s.doubtful = true;
          break;
        }
        const uint32_t key = listing_day_key(item.start_time);
        if (c > s.first && key < before) s.doubtful = true;
        before = key;
      }
    }
    for (listed_candidate& c : candidates) c.doubtful = spans[span_of(spans, c.cluster)].doubtful;
  }
};

std::vector<recovered_chain> reference_pass(pdp_t* p, std::vector<uint32_t> unreached,
                                            std::vector<uint32_t>* found_unreached) {
  std::vector<recovered_chain> out;
  reference ref(p, std::move(unreached));
  const uint64_t dir_sectors = uint64_t{ref.end} / L::ITEMS_PER_SECTOR + 1;
  const uint64_t second_end = p->index_off > p->second_dir && p->index_off < p->data_off ? p->index_off
                                                                                         : p->data_off;
  const bool second = p->second_dir != 0 && p->second_dir != p->dir_off &&
                      p->second_dir + dir_sectors <= second_end;
  for (uint32_t c = p->rev_clus; c < ref.end; ++c) {
    dir_item_t a{}, b{};
    uint8_t raw_a[L::SIZE], raw_b[L::SIZE];
    const bool has_a = item_of(*p, p->dir_off, c, &a, raw_a);
    const bool has_b = second && item_of(*p, p->second_dir, c, &b, raw_b);
    // The second copy stands in where the first has no file item, or where
    // only the second continues the chain waiting for this cluster.
    bool use_b = false;
    if (has_b && is_file(b) && !(has_a && std::memcmp(raw_a, raw_b, L::SIZE) == 0)) {
      use_b = !has_a || !is_file(a);
      auto w = ref.waiting.find(c);
      if (!use_b && w != ref.waiting.end()) {
        const ref_chain& x = ref.chains[w->second];
        use_b = !follows(x.last, x.clusters.back(), a) && follows(x.last, x.clusters.back(), b);
      }
    }
    ref.take(c, use_b ? b : (has_a ? a : dir_item_t{}), use_b ? QV_SECOND_COPY : QV_FIRST_COPY);
  }
  ref.join();
  if (found_unreached) {
    ref.find_doubtful_spans();
    *found_unreached = unreached_starts(p, ref.candidates);
    if (!found_unreached->empty()) return out;
  }
  for (uint32_t k = 0; k < ref.chains.size(); ++k) {
    if (!ref.chains[k].has_prev) ref.emit(k, &out);
  }
  std::sort(out.begin(), out.end(), [](const recovered_chain& x, const recovered_chain& y) {
    const int t = time_cmp(x.info.start_time, y.info.start_time);
    return t != 0 ? t < 0 : x.info.first_cluster < y.info.first_cluster;
  });
  return out;
}

}  // namespace

// File starts that the listing does not reach after all are found after a
// first pass; a second pass keeps their chains.
std::vector<recovered_chain> recover_reference(pdp_t* p) {
  if (p->sec_pre_clus == 0 || p->rev_clus > p->total_clus) return {};
  std::vector<uint32_t> unreached;
  std::vector<recovered_chain> out = reference_pass(p, {}, &unreached);
  return unreached.empty() ? out : reference_pass(p, unreached, nullptr);
}

std::string recover_difference(const std::vector<recovered_chain>& got,
                               const std::vector<recovered_chain>& want) {
  std::ostringstream why;
  if (got.size() != want.size()) {
    why << got.size() << " recordings, want " << want.size();
    return why.str();
  }
  for (size_t n = 0; n < got.size(); ++n) {
    const qv_recovered& g = got[n].info;
    const qv_recovered& w = want[n].info;
    const uint64_t gf[] = {
        g.channel,          g.record_type,       g.media,           g.repeat,
        g.start_time,       g.end_time,          g.first_cluster,   g.file_first_cluster,
        g.first_item_num,   g.cluster_count,     g.cluster_sectors, g.head_skip,
        g.tail_sectors,     g.stream_offset,     g.bytes,           uint64_t(g.completeness),
        uint64_t(g.reason), uint64_t(g.dir_copy)};
    const uint64_t wf[] = {
        w.channel,          w.record_type,       w.media,           w.repeat,
        w.start_time,       w.end_time,          w.first_cluster,   w.file_first_cluster,
        w.first_item_num,   w.cluster_count,     w.cluster_sectors, w.head_skip,
        w.tail_sectors,     w.stream_offset,     w.bytes,           uint64_t(w.completeness),
        uint64_t(w.reason), uint64_t(w.dir_copy)};
    for (size_t f = 0; f < std::size(gf); ++f) {
      if (gf[f] != wf[f]) {
        why << "recording " << n << " (first cluster " << w.first_cluster << "): field " << f << " is "
            << gf[f] << ", want " << wf[f];
        return why.str();
      }
    }
    const auto& gr = got[n].runs;
    const auto& wr = want[n].runs;
    for (size_t r = 0; r < std::max(gr.size(), wr.size()); ++r) {
      if (r >= gr.size() || r >= wr.size() || gr[r].first != wr[r].first || gr[r].last != wr[r].last) {
        why << "recording " << n << " (first cluster " << w.first_cluster << "): run " << r << " differs of "
            << gr.size() << " / " << wr.size();
        return why.str();
      }
    }
  }
  return {};
}
