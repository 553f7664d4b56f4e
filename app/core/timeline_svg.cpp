/*
 * Writes one SVG element into a string from top to bottom: styles, title, axis rows, midnight
 * lines, channel labels, bars and legend. The heights of the title, axes and rows are added up
 * first, and what stands below them is placed from those sums. Bars, ticks and midnight lines get
 * their horizontal position from the same plot mapping, so they line up. The width and
 * seconds-per-pixel functions use that plot width too, so spans merged by them fit the picture
 * drawn later.
 */
#include "core/timeline_svg.h"

#include <algorithm>
#include <cstdio>

#include "core/clock_offset.h"
#include "core/text_escape.h"

namespace {
constexpr int LABEL_WIDTH = 64;  // channel names left of the plot
constexpr int AXIS_HEIGHT = 20;  // one row of tick labels
constexpr int ROW_HEIGHT = 16;
// Bars start 2 pixels below the top of their 16-pixel row, which leaves 2 free below them.
constexpr int BAR_HEIGHT = 12;
constexpr int LEGEND_HEIGHT = 22;
constexpr int RIGHT_MARGIN = 40;  // room for the last tick label

// Tick steps from a minute to a month; the first that gives at most 10 ticks.
int64_t tick_step(int64_t span_seconds) {
  // The steps must ascend, for the first that fits is taken. An hour: 3600 / 60 = 60 and 3600 /
  // 300 = 12 are too many, 3600 / 900 = 4 fits, so ticks stand every 15 minutes.
  static const int64_t steps[] = {60,        300,        900,        1800,       3600,
                                  3 * 3600,  6 * 3600,   12 * 3600,  86400,      2 * 86400,
                                  7 * 86400, 14 * 86400, 30 * 86400, 90 * 86400, 365 * 86400};
  for (const int64_t step : steps)
    if (span_seconds / step <= 10) return step;
  // From eleven years on no step fits; ticks stay 365 days apart and their number grows with the
  // span.
  return steps[std::size(steps) - 1];
}

std::string tick_label(int64_t t, int64_t step, int64_t span_seconds) {
  const civil_time c = wall_fields_at(t);
  char text[32];
  // Steps of a day or more fall on midnights, so the time of day would say nothing. Shorter steps
  // need the date only when the window is longer than a day: two days give 6-hour steps, labelled
  // with month, day and time.
  if (step >= 86400)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  else if (span_seconds > 86400)
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", c.month, c.day, c.hour, c.minute);
  else
    std::snprintf(text, sizeof text, "%02d:%02d", c.hour, c.minute);
  return text;
}

std::string time_text(int64_t t) {
  const civil_time c = wall_fields_at(t);
  char text[20];
  format_civil_time(c, text);
  return text;
}

struct plot {
  int64_t from, to;
  int x0, width;
  // Maps a time to a pixel, cutting it to the window first, so a span that runs over an edge ends
  // at that edge. With from 0, to 3600, x0 64 and width 856, t = 1800 lands at 64 + 428 = 492. It
  // divides by to - from, so to must be greater than from.
  double x(int64_t t) const {
    const int64_t clamped = std::clamp(t, from, to);
    return x0 + static_cast<double>(clamped - from) * width / static_cast<double>(to - from);
  }
};

// The row shows recorder time plus shift, while the plot stays in recorder time. The caption goes
// into the markup as it is, so it has to be plain text without markup characters.
void axis_row(std::string& svg, const plot& p, int y, int64_t shift, const char* caption) {
  const int64_t span = p.to - p.from;
  const int64_t step = tick_step(span);
  // Ticks fall on whole steps of the clock the row shows.
  const int64_t shown_from = p.from + shift;
  // Rounds up to the next whole step: 1000 with step 300 gives 3 + 1 = 4 steps, 1200. Division
  // cuts towards zero, so a negative time with a remainder is already rounded up and gets no extra
  // step.
  int64_t tick = (shown_from / step + (shown_from % step > 0)) * step;
  char line[256];
  std::snprintf(line, sizeof line, "<text x=\"2\" y=\"%d\" class=\"c\">%s</text>\n", y + 13, caption);
  svg += line;
  for (; tick <= p.to + shift; tick += step) {
    // Back to recorder time for the position: with shift 90, the tick labelled for 1200 is drawn
    // at 1110.
    const double x = p.x(tick - shift);
    std::snprintf(line, sizeof line,
                  "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" class=\"t\"/>"
                  "<text x=\"%.1f\" y=\"%d\" class=\"l\">%s</text>\n",
                  x, y + 15, x, y + 20, x + 2, y + 12, tick_label(tick, step, span).c_str());
    svg += line;
  }
}
}  // namespace

// Bars and legend both take their colours here, so they cannot drift apart. Letters without a case
// of their own share the light grey.
const char* type_colour(char type) {
  switch (type) {
    case 'R': return "#3b73b9";  // regular
    case 'A': return "#d1403a";  // alarm
    case 'M': return "#e69a28";  // motion
    case 'C': return "#3a9a5b";  // card number
    case 'H': return "#8a5ab5";
    case '*': return "#5c5c5c";  // several types in one span
    default: return "#8c8c8c";
  }
}

int timeline_plot_width(const timeline_picture& picture) {
  // The default 960 leaves 960 - 64 - 40 = 856. The floor of 100 keeps the width positive for
  // narrow pictures, as timeline_pixel_seconds divides by it.
  return std::max(100, picture.width - LABEL_WIDTH - RIGHT_MARGIN);
}

int64_t timeline_pixel_seconds(const timeline_picture& picture) {
  // Whole seconds, rounded down: a day over 856 pixels gives 100, and a window shorter than 856
  // seconds gives 0.
  return std::max<int64_t>(0, (picture.to - picture.from) / timeline_plot_width(picture));
}

std::string timeline_svg(const timeline_picture& picture, const std::vector<timeline_span>& spans) {
  // The window is made at least one second long, or plot::x would divide by zero when to is not
  // after from.
  const plot p{picture.from, std::max(picture.to, picture.from + 1), LABEL_WIDTH,
               timeline_plot_width(picture)};
  const int axes = picture.offset_given ? 2 : 1;
  const int title_height = picture.title.empty() ? 0 : 18;
  // With a title, two axes and four channels the rows start at 18 + 40 = 58 and the picture is 58
  // + 64 + 22 = 144 high.
  const int rows_top = title_height + axes * AXIS_HEIGHT;
  const int rows = static_cast<int>(picture.channels.size());
  const int height = rows_top + rows * ROW_HEIGHT + LEGEND_HEIGHT;
  char line[512];
  std::string svg;
  std::snprintf(line, sizeof line,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"timeline\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"10\">\n",
                picture.width, height, picture.width, height);
  svg += line;
  // The hatch is half-clear white stripes, so the type colour below still shows. Inline in a page,
  // the class names and the id hatch count for the whole page, not just for this picture.
  svg +=
      "<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
      "patternTransform=\"rotate(45)\"><rect width=\"3\" height=\"6\" fill=\"#ffffff\" opacity=\"0.6\"/>"
      "</pattern></defs>\n"
      "<style>.t{stroke:#999}.l{fill:#333}.c{fill:#333;font-weight:bold}.g{stroke:#ddd}"
      ".r{stroke:#000;stroke-width:1.2;fill-opacity:0.35}.ri{stroke:#000;stroke-width:1.2;"
      "stroke-dasharray:3 2;fill-opacity:0.35}</style>\n";
  if (!picture.title.empty()) {
    std::snprintf(line, sizeof line, "<text x=\"2\" y=\"13\" class=\"c\">%s</text>\n",
                  html_escape(picture.title).c_str());
    svg += line;
  }
  axis_row(svg, p, title_height, 0, "recorder");
  if (picture.offset_given) axis_row(svg, p, title_height + AXIS_HEIGHT, picture.offset_seconds, "real");
  if (picture.day_lines) {
    // The first midnight at or after the window's start, rounded up as in axis_row.
    const int64_t first = (p.from / 86400 + (p.from % 86400 > 0)) * 86400;
    for (int64_t day = first; day < p.to; day += 86400) {
      std::snprintf(line, sizeof line, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" class=\"g\"/>\n",
                    p.x(day), rows_top, p.x(day), rows_top + rows * ROW_HEIGHT);
      svg += line;
    }
  }
  for (int row = 0; row < rows; ++row) {
    std::snprintf(line, sizeof line, "<text x=\"2\" y=\"%d\">CH%03d</text>\n",
                  rows_top + row * ROW_HEIGHT + 12, picture.channels[static_cast<size_t>(row)] + 1);
    svg += line;
  }
  for (const timeline_span& span : spans) {
    const auto at = std::find(picture.channels.begin(), picture.channels.end(), span.channel);
    // Without this test plot::x would clamp an outside span to the edge, and the minimum width
    // below would draw it there as a false bar.
    if (at == picture.channels.end() || span.end < p.from || span.start > p.to) continue;
    const int y = rows_top + static_cast<int>(at - picture.channels.begin()) * ROW_HEIGHT + 2;
    const double x = p.x(span.start);
    // At least a pixel wide, so short recordings stay visible: 60 seconds in a 30-day window would
    // be about 0.02 pixels.
    const double w = std::max(1.0, p.x(span.end) - x);
    // A merged span can hold both recovered states; the dashed outline of the incomplete one wins.
    const char* outline = (span.states & BAR_RECOVERED_INCOMPLETE) ? " class=\"ri\""
                          : (span.states & BAR_RECOVERED_WHOLE)    ? " class=\"r\""
                                                                   : "";
    // The title element is what a browser shows on hover. It gives the span's full times, even
    // where the bar is cut at the window's edge.
    std::snprintf(line, sizeof line,
                  "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\"%s>"
                  "<title>CH%03d %s - %s, %u recording%s, %s</title></rect>\n",
                  x, y, w, BAR_HEIGHT, type_colour(span.type), outline, span.channel + 1,
                  time_text(span.start).c_str(), time_text(span.end).c_str(), span.recordings,
                  span.recordings == 1 ? "" : "s", span_state_text(span.states).c_str());
    svg += line;
    // Drawn after the bar and at the same place, so it lies on top. One suspect or partial
    // recording hatches the whole merged span.
    if (span.states & (BAR_SUSPECT | BAR_PARTIAL)) {
      std::snprintf(line, sizeof line,
                    "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"url(#hatch)\"/>\n", x, y,
                    w, BAR_HEIGHT);
      svg += line;
    }
  }
  // The legend: the record types, then the marks.
  const int ly = rows_top + rows * ROW_HEIGHT + 6;
  int lx = 2;
  static const std::pair<char, const char*> types[] = {{'R', "regular"}, {'A', "alarm"}, {'M', "motion"},
                                                       {'C', "card"},    {'H', "H"},     {'*', "several"}};
  for (const auto& [letter, name] : types) {
    std::snprintf(line, sizeof line,
                  "<rect x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"%s\"/>"
                  "<text x=\"%d\" y=\"%d\">%s</text>\n",
                  lx, ly, type_colour(letter), lx + 13, ly + 9, name);
    svg += line;
    // Six types at 70 pixels each put the first mark at 2 + 420 = 422 and the recovered one at
    // 542.
    lx += 70;
  }
  std::snprintf(line, sizeof line,
                "<rect x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"#888\"/>"
                "<rect x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"url(#hatch)\"/>"
                "<text x=\"%d\" y=\"%d\">suspect or partial</text>"
                "<rect x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"#888\" class=\"r\"/>"
                "<text x=\"%d\" y=\"%d\">recovered</text>\n",
                lx, ly, lx, ly, lx + 13, ly + 9, lx + 120, ly, lx + 133, ly + 9);
  svg += line;
  svg += "</svg>\n";
  return svg;
}
