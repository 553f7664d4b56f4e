#include "recover_reference.h"

#include <algorithm>
#include <cstring>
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

// How a cluster's item ends the chain it belongs to.
enum class ending { onward, closed, open, lost, backward };

// Sectors of an area as the file system sees them: the cache's copy where
// it holds one (repairs made at mount stay in memory), else the disk's.
struct area_bytes {
  std::vector<uint8_t> bytes;
  std::vector<bool> readable;  // per sector
};

area_bytes read_area(const pdp_t& p, uint64_t offset, uint64_t sectors) {
  area_bytes a;
  a.bytes.assign(sectors * SECTOR_BYTES, 0);
  a.readable.assign(sectors, false);
  for (uint64_t s = 0; s < sectors; ++s) {
    const uint64_t at = p.start_sector + offset + s;
    uint8_t* to = a.bytes.data() + s * SECTOR_BYTES;
    if (const uint8_t* cached = peek_block(p.dev, at)) {
      std::memcpy(to, cached, SECTOR_BYTES);
      a.readable[s] = true;
    } else {
      a.readable[s] = try_read_sectors(p.dev, 1, at, to) == 0;
    }
  }
  return a;
}

// A directory copy: sixteen 32-byte items a sector, so cluster c's item
// is bytes c * 32 on.
struct dir_copy {
  area_bytes area;
  bool has(uint32_t c) const { return area.readable[c / L::ITEMS_PER_SECTOR]; }
  const uint8_t* raw(uint32_t c) const { return area.bytes.data() + uint64_t{c} * L::SIZE; }
  dir_item_t item(uint32_t c) const {
    dir_item_t d{};
    dir_item_decode(raw(c), &d);
    return d;
  }
};

bool is_start(const dir_item_t& d) {
  return d.item_type == L::TYPE_FIRST || d.item_type == L::TYPE_FIRST_SECOND;
}
bool is_file(const dir_item_t& d) { return is_start(d) || d.item_type == L::TYPE_NEXT; }

// Whether next is the item after prev (at cluster prev_at) in one file: a
// further item naming prev's cluster as its predecessor, of the same file,
// channel, type and media, one position on, and starting no earlier (but
// after a file start, whose time may be the damaged one).
bool comes_after(const dir_item_t& prev, uint32_t prev_at, const dir_item_t& next) {
  if (next.item_type != L::TYPE_NEXT || next.up_cluster_no != prev_at) return false;
  if (next.first_cluster_no != prev.first_cluster_no) return false;
  if (next.item_attr != prev.item_attr || next.item_attr2 != prev.item_attr2) return false;
  const uint32_t position = is_start(prev) ? 0 : prev.item_num;
  if (next.item_num != position + 1) return false;
  return is_start(prev) || time_cmp(next.start_time, prev.start_time) >= 0;
}

// An item that can begin a chain: a file start naming itself as its file's
// first cluster, or a further item of another file, not at position 0.
bool can_begin(const dir_item_t& d, uint32_t c) {
  if (is_start(d)) return d.first_cluster_no == c;
  return d.item_type == L::TYPE_NEXT && d.first_cluster_no != c && d.item_num != 0;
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

// Bytes that carry no date in any time are no recording.
bool dated(const dir_item_t& head, const dir_item_t& tail) {
  return time_is_valid(head.start_time) || time_is_valid(tail.start_time) || time_is_valid(tail.end_time);
}

struct whole_scan {
  pdp_t* p;
  uint32_t lo, hi;  // the data clusters rev_clus .. the end of the items
  dir_copy first, second;
  bool second_counts = false;
  area_bytes index;
  std::vector<section_span> spans;

  // Per cluster, after the walk:
  std::vector<dir_item_t> item;      // the item taken
  std::vector<int> copy;             // which copy it came from (0: none)
  std::vector<bool> member;          // it belongs to a chain
  std::vector<uint32_t> prev, next;  // neighbours in the chain
  std::vector<ending> end;           // for a chain's last cluster
  // Per chain, by its first cluster: the chain its last item leads back to,
  // and whether another chain leads to it so.
  std::vector<uint32_t> joined_to;
  std::vector<bool> joined_from;

  explicit whole_scan(pdp_t* pdp) : p(pdp), lo(pdp->rev_clus), hi(items_end(*pdp)) {
    const uint64_t dir_sectors = uint64_t{hi} / L::ITEMS_PER_SECTOR + 1;
    first.area = read_area(*p, p->dir_off, dir_sectors);
    // The second copy counts only where it lies whole inside its own area.
    const uint64_t second_end = p->index_off > p->second_dir && p->index_off < p->data_off ? p->index_off
                                                                                           : p->data_off;
    second_counts = p->second_dir != 0 && p->second_dir != p->dir_off &&
                    p->second_dir + dir_sectors <= second_end;
    if (second_counts) second.area = read_area(*p, p->second_dir, dir_sectors);
    if (p->index_off != 0) index = read_area(*p, p->index_off, uint64_t{hi} / SECTOR_BYTES + 1);
    spans = searchable_spans(p);
    item.assign(hi, dir_item_t{});
    copy.assign(hi, 0);
    member.assign(hi, false);
    prev.assign(hi, NONE);
    next.assign(hi, NONE);
    end.assign(hi, ending::lost);
    joined_to.assign(hi, NONE);
    joined_from.assign(hi, false);
  }

  // Whether some span holds c, however the spans overlap.
  bool in_span(uint32_t c) const {
    for (const section_span& s : spans)
      if (c >= s.first && c <= s.last) return true;
    return false;
  }
  bool in_doubtful_span(uint32_t c, const std::vector<bool>& doubtful) const {
    for (size_t k = 0; k < spans.size(); ++k)
      if (c >= spans[k].first && c <= spans[k].last && doubtful[k]) return true;
    return false;
  }
  // Inside the partition's two time sections as its header gives them.
  bool in_sections(uint32_t c) const {
    if (p->current_cluster != 0 && c >= p->rev_clus && c <= p->current_cluster) return true;
    return p->start_cluster2 != 0 && c >= p->start_cluster2 && c <= p->end_cluster2;
  }

  // The walk: each cluster in turn takes the item of one copy, and joins the
  // chain that claimed it (the first whose last item led there) or begins
  // one of its own.
  void walk() {
    std::vector<uint32_t> claimed_by(hi, NONE);
    for (uint32_t c = lo; c < hi; ++c) {
      const uint32_t w = claimed_by[c];
      choose(c, w);
      if (w != NONE && copy[c] != 0 && comes_after(item[w], w, item[c])) {
        next[w] = c;
        prev[c] = w;
        member[c] = true;
      } else {
        if (w != NONE) end[w] = ending::lost;  // the cluster was taken for something else
        member[c] = copy[c] != 0 && is_file(item[c]) && can_begin(item[c], c);
      }
      if (!member[c]) continue;
      const uint32_t down = item[c].down_cluster_no;
      if (down == 0) {
        end[c] = ending::closed;
      } else if (down == L::DOWN_OPEN) {
        end[c] = ending::open;
      } else if (down < lo || down >= hi) {
        end[c] = ending::lost;
      } else if (down <= c) {
        end[c] = ending::backward;
      } else if (claimed_by[down] == NONE) {
        claimed_by[down] = c;
        end[c] = ending::onward;
      } else {
        end[c] = ending::lost;  // an earlier chain leads there
      }
    }
  }

  // The first copy holds the live items; the second is taken where the first
  // has no file item, or where only the second's item follows the chain
  // that claimed the cluster.
  void choose(uint32_t c, uint32_t claimer) {
    const bool a_ok = first.has(c);
    const bool b_ok = second_counts && second.has(c);
    const dir_item_t a = a_ok ? first.item(c) : dir_item_t{};
    const dir_item_t b = b_ok ? second.item(c) : dir_item_t{};
    bool take_b = false;
    if (b_ok && is_file(b) && !(a_ok && std::memcmp(first.raw(c), second.raw(c), L::SIZE) == 0)) {
      if (!a_ok || !is_file(a)) {
        take_b = true;
      } else if (claimer != NONE) {
        take_b = !comes_after(item[claimer], claimer, a) && comes_after(item[claimer], claimer, b);
      }
    }
    if (take_b) {
      item[c] = b;
      copy[c] = QV_SECOND_COPY;
    } else if (a_ok) {
      item[c] = a;
      copy[c] = QV_FIRST_COPY;
    }
  }

  uint32_t chain_head(uint32_t c) const {
    while (prev[c] != NONE) c = prev[c];
    return c;
  }

  // A chain whose last item leads back to an earlier cluster goes on there
  // when that cluster begins a chain without a file start of its own that
  // nothing leads to yet, whose first item follows, and the join closes no
  // loop.
  void join_backward() {
    for (uint32_t c = lo; c < hi; ++c) {
      if (!member[c] || end[c] != ending::backward) continue;
      const uint32_t target = item[c].down_cluster_no;
      const uint32_t from = chain_head(c);
      if (!member[target] || prev[target] != NONE || is_start(item[target]) || joined_from[target] ||
          target == from || !comes_after(item[c], c, item[target]))
        continue;
      bool loop = false;
      for (uint32_t k = target; k != NONE && !loop; k = joined_to[k]) loop = k == from;
      if (loop) continue;
      joined_to[from] = target;
      joined_from[target] = true;
      end[c] = ending::onward;
    }
  }

  // A file start the listing shows: in a searchable span, its start a date,
  // its index byte that of a file start of its channel, and not one the
  // listing was found to miss.
  bool listed(uint32_t c, const dir_item_t& d, const std::vector<uint32_t>& missed) const {
    if (!in_span(c) || p->index_off == 0 || !time_is_valid(d.start_time)) return false;
    if (std::find(missed.begin(), missed.end(), c) != missed.end()) return false;
    if (!index.readable[c / SECTOR_BYTES]) return false;
    const uint8_t byte = index.bytes[c];
    const uint8_t state = index_state(byte);
    return (state == index_byte::STATE_FIRST || state == index_byte::STATE_FIRST_SECOND) &&
           index_channel(byte) == dir_item_channel(&d);
  }

  // A chain without its file start, whose file's start is still in place
  // (the first copy) and listed: the listing reads it as part of that file.
  // Whether the cluster before a piece lies in a sector no copy gives.
  bool cut_before(const dir_item_t& piece) const {
    const uint32_t up = piece.up_cluster_no;
    return !is_start(piece) && up >= lo && up < hi && !first.has(up) && !(second_counts && second.has(up));
  }
  bool part_of_listed(const dir_item_t& piece, const std::vector<uint32_t>& missed) const {
    const uint32_t f = piece.first_cluster_no;
    if (f < lo || f >= hi || !first.has(f)) return false;
    const dir_item_t s = first.item(f);
    return is_start(s) && s.first_cluster_no == f && dir_item_channel(&s) == dir_item_channel(&piece) &&
           dir_item_record_type(&s) == dir_item_record_type(&piece) &&
           dir_item_media(&s) == dir_item_media(&piece) && time_cmp(s.start_time, piece.start_time) <= 0 &&
           listed(f, s, missed);
  }

  // The file starts that look listed but that the listing itself does not
  // show. Only spans the time search may misread need asking: those the
  // span check doubts, those whose first-copy items go back in the
  // listing's day order, and those with an item that cannot be read.
  std::vector<uint32_t> missed_starts() const {
    std::vector<bool> doubtful(spans.size());
    for (size_t k = 0; k < spans.size(); ++k) {
      const section_span& s = spans[k];
      doubtful[k] = s.doubtful;
      for (uint32_t c = std::max(s.first, lo); c <= s.last && c < hi && !doubtful[k]; ++c) {
        if (!first.has(c)) {
          doubtful[k] = true;
        } else if (c > s.first && c > lo && first.has(c - 1) &&
                   listing_day_key(first.item(c).start_time) <
                       listing_day_key(first.item(c - 1).start_time)) {
          doubtful[k] = true;
        }
      }
    }
    std::vector<listed_candidate> candidates;
    for (uint32_t c = lo; c < hi; ++c) {
      if (member[c] && prev[c] == NONE && is_start(item[c]) && listed(c, item[c], {}))
        candidates.push_back(
            {c, dir_item_channel(&item[c]), item[c].start_time, in_doubtful_span(c, doubtful)});
    }
    return unreached_starts(p, candidates);
  }

  // The recording that begins at head, worked out cluster by cluster.
  recovered_chain recording(uint32_t head, const std::vector<uint32_t>& missed) const {
    std::vector<uint32_t> clusters;
    int copies = 0;
    for (uint32_t part = head; part != NONE; part = joined_to[part]) {
      for (uint32_t c = part; c != NONE; c = next[c]) {
        clusters.push_back(c);
        copies |= copy[c];
      }
    }
    const uint32_t last = clusters.back();
    const dir_item_t& h = item[head];
    const dir_item_t& t = item[last];
    const uint32_t spc = p->sec_pre_clus;
    const bool head_kept = is_start(h);
    const bool tail_kept = end[last] == ending::closed || end[last] == ending::open;

    recovered_chain r;
    qv_recovered& i = r.info;
    i.channel = dir_item_channel(&h);
    i.record_type = dir_item_record_type(&h);
    i.media = dir_item_media(&h);
    i.repeat = h.repeat;
    i.start_time = h.start_time;
    i.end_time = time_cmp(t.end_time, t.start_time) >= 0 ? t.end_time : t.start_time;
    i.first_cluster = head;
    i.file_first_cluster = h.first_cluster_no;
    i.first_item_num = head_kept ? 0 : h.item_num;
    i.cluster_count = static_cast<uint32_t>(clusters.size());
    i.cluster_sectors = spc;
    // Only a closed file's last item says how much of its cluster is data.
    const bool cut = end[last] == ending::closed && t.end_length >= 1 && t.end_length <= spc;
    i.tail_sectors = cut ? t.end_length : spc;
    // Sector by sector of the file: those before head_length are its
    // summary header, the rest its stream.
    uint64_t header = 0, data = 0;
    uint64_t first_data_sector = NONE;  // of the file, the first stream sector here
    for (size_t j = 0; j < clusters.size(); ++j) {
      const uint64_t file_sector = (uint64_t{i.first_item_num} + j) * spc;
      const uint64_t sectors = j + 1 == clusters.size() ? i.tail_sectors : spc;
      const uint64_t header_here = h.head_length > file_sector
                                       ? std::min<uint64_t>(sectors, h.head_length - file_sector)
                                       : 0;
      header += header_here;
      data += sectors - header_here;
      if (first_data_sector == NONE && sectors > header_here) first_data_sector = file_sector + header_here;
    }
    i.head_skip = static_cast<uint32_t>(header);
    i.bytes = data * SECTOR_BYTES;
    i.stream_offset = first_data_sector == NONE ? 0 : (first_data_sector - h.head_length) * SECTOR_BYTES;
    i.completeness = head_kept && tail_kept ? QV_WHOLE
                     : head_kept            ? QV_TAIL_LOST
                     : tail_kept            ? QV_HEAD_LOST
                                            : QV_PARTIAL;
    i.reason = reason(head, h, head_kept, missed);
    i.dir_copy = copies;
    for (uint32_t c : clusters) {
      if (!r.runs.empty() && r.runs.back().last + 1 == c)
        r.runs.back().last = c;
      else
        r.runs.push_back({c, c});
    }
    return r;
  }

  // Why no listing shows it, the most telling cause first.
  int reason(uint32_t head, const dir_item_t& h, bool head_kept, const std::vector<uint32_t>& missed) const {
    if (!head_kept) return cut_before(h) ? QV_DIRECTORY_UNREADABLE : QV_HEAD_OVERWRITTEN;
    if (std::find(missed.begin(), missed.end(), head) != missed.end()) return QV_OUT_OF_TIME_ORDER;
    if (in_span(head)) return time_is_valid(h.start_time) ? QV_INDEX_LOST : QV_START_NOT_A_DATE;
    if (in_sections(head)) return QV_SECTION_DAMAGED;
    const bool restored = p->restore_dropped_start2 != 0 && head >= p->restore_dropped_start2 &&
                          head <= p->restore_dropped_end2;
    return restored ? QV_CLEARED_BY_RESTORE : QV_GAP_BEHIND_HEAD;
  }

  std::vector<recovered_chain> recordings() {
    walk();
    join_backward();
    const std::vector<uint32_t> missed = missed_starts();
    std::vector<recovered_chain> out;
    for (uint32_t c = lo; c < hi; ++c) {
      if (!member[c] || prev[c] != NONE || joined_from[c]) continue;
      if (is_start(item[c]) ? listed(c, item[c], missed)
                            : !cut_before(item[c]) && part_of_listed(item[c], missed))
        continue;
      recovered_chain r = recording(c, missed);
      if (dated(item[c], item[r.runs.back().last])) out.push_back(std::move(r));
    }
    std::sort(out.begin(), out.end(), [](const recovered_chain& x, const recovered_chain& y) {
      const int t = time_cmp(x.info.start_time, y.info.start_time);
      return t != 0 ? t < 0 : x.info.first_cluster < y.info.first_cluster;
    });
    return out;
  }
};

}  // namespace

std::vector<recovered_chain> recover_reference(pdp_t* p) {
  if (p->sec_pre_clus == 0 || p->rev_clus > p->total_clus) return {};
  return whole_scan(p).recordings();
}

// Both lists must already be in the same order, since recordings are compared position by
// position.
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
    // The field number in the message is the position in these arrays, counted from 0, so field 6
    // is first_cluster. Both arrays must keep the same order.
    for (size_t f = 0; f < std::size(gf); ++f) {
      if (gf[f] != wf[f]) {
        why << "recording " << n << " (first cluster " << w.first_cluster << "): field " << f << " is "
            << gf[f] << ", want " << wf[f];
        return why.str();
      }
    }
    const auto& gr = got[n].runs;
    const auto& wr = want[n].runs;
    // Goes up to the longer list, so a missing or surplus run counts as a difference too.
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
