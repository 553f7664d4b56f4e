// reclift-cli timeline: which channels recorded when over a search window,
// as spans of back-to-back recordings: one line a span, the spans as JSON, or
// the picture as SVG.
#include <cstdio>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "core/replace_file.h"
#include "core/timeline.h"
#include "core/timeline_svg.h"
#include "json_text.h"
#include "search_filter.h"

namespace {
// The buffer holds 19 characters and the terminator, the length of "2024-01-31 08:00:00".
std::string time_text(int64_t t) {
  char text[20];
  format_civil_time(wall_fields_at(t), text);
  return text;
}

// Takes "--svg FILE" out of args.
int take_svg_arg(verb_args* args, std::string* svg_path) {
  // The remaining arguments gather in rest and replace *args only on success, so after a usage
  // error the caller's list is unchanged. If --svg is repeated, the last file wins.
  verb_args rest;
  for (size_t i = 0; i < args->size(); ++i) {
    if ((*args)[i] != "--svg") {
      rest.push_back((*args)[i]);
      continue;
    }
    if (i + 1 >= args->size() || (*args)[i + 1].empty()) return usage_error("--svg needs a file");
    *svg_path = (*args)[++i];
  }
  *args = std::move(rest);
  return EXIT_OK;
}

// The channel is counted from 0 inside and from 1 in the output, as in the CH column of the text
// lines.
std::string span_json(const timeline_span& s) {
  return json_object()
      .number("channel", s.channel + 1)
      .text("start", time_text(s.start))
      .text("end", time_text(s.end))
      .number("recordings", s.recordings)
      .text("state", span_state_text(s.states))
      .done();
}

// Walks the disk once and turns each entry into a bar, then has the index join the bars into
// spans. Nothing is printed during the walk, because a span can take in recordings from several
// pages.
int run_timeline(const verb_args& given) {
  verb_args args = given;
  std::string svg_path;
  if (const int status = take_svg_arg(&args, &svg_path)) return status;
  search_filter filter;
  if (const int status = parse_search_filter(args, true, false, &filter)) return status;
  std::vector<timeline_bar> bars;
  std::vector<std::string> suspects;
  // first is the position of the page's first entry in the whole result, so entry 3 of a page that
  // starts at 500 gets number 503. The numbers therefore run on across pages.
  const int status = run_search_filter(filter, [&](const recording_entry* page, int count, size_t first) {
    for (int i = 0; i < count; ++i) {
      bars.push_back(bar_of_entry(page[i], static_cast<uint32_t>(first + static_cast<size_t>(i))));
      std::string note = suspect_line(page[i]);
      if (!note.empty()) suspects.push_back(std::move(note));
    }
  });
  for (const std::string& note : suspects) std::fprintf(stderr, "%s\n", note.c_str());
  // Only a usage error stops here. After other failures the spans of what was found are still
  // shown, and the status is returned at the end.
  if (status == EXIT_USAGE) return status;

  timeline_index index;
  // The bars are moved into the index, so bars must not be used after this; the channels and spans
  // below come from the index.
  index.assign(std::move(bars));
  timeline_picture picture;
  picture.from = filter.request.query_start;  // wall-clock seconds already
  picture.to = filter.request.query_end;
  picture.channels = index.channels();
  picture.offset_given = filter.offset.given;
  picture.offset_seconds = filter.offset.seconds;
  picture.title = "Disk" + std::to_string(filter.request.disk_position + 1) + " " + time_text(picture.from) +
                  " - " + time_text(picture.to);

  if (!svg_path.empty()) {
    std::vector<timeline_span> spans;
    // The picture asks for spans with the seconds of one pixel, while the listings below ask with
    // 0. The two sets can differ, which is why each is computed on its own.
    const int64_t pixel = timeline_pixel_seconds(picture);
    for (const int channel : index.channels())
      index.spans_in(channel, picture.from, picture.to, pixel, &spans);
    std::string error;
    // A picture that cannot be written ends the run before any span is listed, so --svg with
    // --json then prints no JSON.
    if (!replace_file(svg_path, timeline_svg(picture, spans), &error)) {
      std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
      return EXIT_FAILED;
    }
  }
  std::vector<timeline_span> spans;
  for (const int channel : index.channels()) index.spans_in(channel, picture.from, picture.to, 0, &spans);
  // --svg alone prints no spans, --json prints them with or without --svg, and the text lines
  // appear only when neither is given.
  if (filter.json) {
    std::vector<std::string> objects;
    for (const timeline_span& s : spans) objects.push_back(span_json(s));
    print_json_array(objects);
  } else if (svg_path.empty()) {
    for (const timeline_span& s : spans)
      std::printf("CH%03d\t%s\t%s\t%u\t%s\n", s.channel + 1, time_text(s.start).c_str(),
                  time_text(s.end).c_str(), s.recordings, span_state_text(s.states).c_str());
  }
  if (std::fflush(stdout) != 0) return EXIT_FAILED;
  return status;
}

const verb_registration registration(
    "timeline",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME [--svg FILE] [--json] "
    "[--clock-offset OFFSET]: which channels recorded when: one line per span of back-to-back "
    "recordings (channel, start, end, recordings, state), the spans as JSON, or the picture as SVG",
    run_timeline);
}  // namespace
