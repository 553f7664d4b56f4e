/*
 * Turns streams into lists of byte ranges on their source and decides the order in which they are
 * read. map_stream builds one plan per stream; read_schedule then hands out steps from many plans,
 * lowest sector first among those the caller can take. An entry moves from waiting_ to open_ with
 * its first step and leaves open_ with its last.
 */
#include "core/read_plan.h"

#include <algorithm>

namespace {
constexpr uint64_t SECTOR = 512;
constexpr size_t MAP_BYTES = 64 << 20;  // asked for per call; fewer when the runs run out
constexpr int MAX_RUNS = 64;
}  // namespace

entry_plan map_stream(const adapter_io& io, file_rec* stream) {
  entry_plan plan;
  if (!io.fmap || !io.direct_source || !io.bytes_left) return plan;
  qv_run runs[MAX_RUNS];
  bool direct = true;
  for (;;) {
    int used = 0;
    if (io.fmap(stream, MAP_BYTES, runs, MAX_RUNS, &used) == 0) break;
    for (int i = 0; i < used; ++i) {
      const qv_run& run = runs[i];
      if (run.sector == QV_RUN_FILL) {
        direct = false;
        continue;
      }
      // Recorded even if the plan turns out not to be direct, because key_of orders such entries
      // by it.
      if (plan.first_sector == 0 && plan.pieces.empty()) plan.first_sector = run.sector;
      int fd = -1;
      uint64_t offset = 0;
      if (!direct || io.direct_source(run.dev, run.sectors, run.sector, &fd, &offset) != 0) {
        direct = false;
        continue;
      }
      const uint64_t length = uint64_t{run.sectors} * SECTOR;
      // Runs that continue each other both in the source and in sectors become one piece. A piece
      // at sector 100, offset 51200, length 4096 is extended by a run at sector 108, offset 55296.
      stream_piece* back = plan.pieces.empty() ? nullptr : &plan.pieces.back();
      if (back && back->fd == fd && back->offset + back->length == offset &&
          back->sector + back->length / SECTOR == run.sector)
        back->length += length;
      else
        plan.pieces.push_back({run.sector, fd, offset, length});
    }
    if (!direct) break;
  }
  // Mapping that stops before the end of the stream is a chain the core
  // cannot follow further.
  plan.direct = direct && io.bytes_left(stream) == 0;
  if (!plan.direct) plan.pieces.clear();
  return plan;
}

read_schedule::read_schedule(const std::vector<entry_plan>& plans, size_t max_open)
    : plans_(plans), state_(plans.size()), max_open_(std::max<size_t>(max_open, 1)) {
  for (size_t i = 0; i < plans.size(); ++i) waiting_.insert({key_of(i), i});
}

uint64_t read_schedule::key_of(size_t entry) const {
  const entry_plan& p = plans_[entry];
  const entry_state& s = state_[entry];
  if (!p.direct || s.piece >= p.pieces.size()) return p.first_sector;
  return p.pieces[s.piece].sector + s.in_piece / SECTOR;
}

// The second argument of can_take tells whether the entry has started. After a yes the step is
// taken at once; wait changes nothing, so the call can be repeated.
read_schedule::next_result read_schedule::next(const std::function<bool(size_t, bool)>& can_take,
                                               read_step* out) {
  if (open_.empty() && waiting_.empty()) return next_result::done;
  // Candidates in ascending order: the started ones, and the lowest of those
  // not started (they all wait for the same thing, a free block).
  const std::pair<uint64_t, size_t>* fresh = waiting_.empty() || open_.size() >= max_open_
                                                 ? nullptr
                                                 : &*waiting_.begin();
  for (const auto& candidate : open_) {
    if (fresh && fresh->first < candidate.first) {
      if (can_take(fresh->second, false)) {
        *out = take(fresh->second);
        return next_result::step;
      }
      // Refused once, it is not asked again in this call; the remaining started entries still get
      // their turn.
      fresh = nullptr;
    }
    if (can_take(candidate.second, true)) {
      *out = take(candidate.second);
      return next_result::step;
    }
  }
  if (fresh && can_take(fresh->second, false)) {
    *out = take(fresh->second);
    return next_result::step;
  }
  return next_result::wait;
}

read_step read_schedule::take(size_t entry) {
  entry_state& s = state_[entry];
  const entry_plan& p = plans_[entry];
  // The key depends on the position in the plan, so the entry must leave its set before that
  // position moves, or it could not be found.
  if (s.started)
    open_.erase({key_of(entry), entry});
  else
    waiting_.erase({key_of(entry), entry});
  s.started = true;
  read_step step;
  step.entry = entry;
  step.stream_pos = s.stream_pos;
  if (!p.direct || s.piece >= p.pieces.size()) {
    // Through the core, or a recording without bytes: one step for all of it.
    step.whole = !p.direct;
    step.last = true;
    s.finished = true;
    return step;
  }
  const stream_piece& piece = p.pieces[s.piece];
  // A step never crosses a block boundary of the stream: if blocks were 1000 bytes, position 2300
  // would allow at most 700.
  const uint64_t to_block_end = PLAN_BLOCK_BYTES - s.stream_pos % PLAN_BLOCK_BYTES;
  step.fd = piece.fd;
  step.offset = piece.offset + s.in_piece;
  step.length = std::min(piece.length - s.in_piece, to_block_end);
  s.in_piece += step.length;
  s.stream_pos += step.length;
  if (s.in_piece == piece.length) {
    ++s.piece;
    s.in_piece = 0;
  }
  step.last = s.piece == p.pieces.size();
  if (step.last)
    s.finished = true;
  else
    open_.insert({key_of(entry), entry});
  return step;
}

// Takes an entry out of the schedule for good; repeating it, or dropping a finished entry, does
// nothing.
void read_schedule::drop(size_t entry) {
  entry_state& s = state_[entry];
  if (s.finished) return;
  if (s.started)
    open_.erase({key_of(entry), entry});
  else
    waiting_.erase({key_of(entry), entry});
  s.started = true;
  s.finished = true;
}
