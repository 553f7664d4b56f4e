#include "core/report_render.h"

#include "core/text_escape.h"

namespace {
// Builds one JSON object, key by key, in order.
class json_object {
 public:
  explicit json_object(int indent) : pad_(static_cast<size_t>(indent), ' ') {}
  json_object& text(const char* key, const std::string& value) { return raw(key, json_quote(value)); }
  json_object& number(const char* key, uint64_t value) { return raw(key, std::to_string(value)); }
  json_object& flag(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  json_object& texts(const char* key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i) list += (i ? ", " : "") + json_quote(values[i]);
    return raw(key, list + "]");
  }
  json_object& raw(const char* key, const std::string& value) {
    body_ += (body_.empty() ? "\n" : ",\n") + pad_ + "  " + json_quote(key) + ": " + value;
    return *this;
  }
  std::string done() const { return "{" + body_ + "\n" + pad_ + "}"; }

 private:
  std::string pad_;
  std::string body_;
};

template <typename T, typename F>
std::string array(const std::vector<T>& items, int indent, F each) {
  if (items.empty()) return "[]";
  const std::string pad(static_cast<size_t>(indent) + 2, ' ');
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ",\n" : "\n") + pad + each(items[i]);
  return out + "\n" + std::string(static_cast<size_t>(indent), ' ') + "]";
}
}  // namespace

std::string report_json(const report& r) {
  json_object top(0);
  top.raw("case", json_object(2)
                      .text("case", r.case_fields.case_name)
                      .text("examiner", r.case_fields.examiner)
                      .text("notes", r.case_fields.notes)
                      .done())
      .text("program_version", r.program_version)
      .text("host", r.host)
      .text("work_started", r.work_started)
      .text("work_ended", r.work_ended)
      .text("time_rule", WALL_CLOCK_RULE)
      .raw("clock_offset", r.offset.given ? json_object(2)
                                                .text("offset", format_offset(r.offset.seconds))
                                                .raw("seconds", std::to_string(r.offset.seconds))
                                                .text("given_as", r.offset.text)
                                                .done()
                                          : "null")
      .raw("recorder_zone", r.zone.given ? json_quote(r.zone.text) : "null")
      .raw("drives", array(r.drives, 2,
                           [](const report_drive& d) {
                             return json_object(4)
                                 .number("disk", static_cast<uint64_t>(d.disk + 1))
                                 .text("kind", d.kind)
                                 .text("path", d.path)
                                 .text("model", d.model)
                                 .text("serial", d.serial)
                                 .texts("pieces", d.pieces)
                                 .text("stored_md5", d.stored_md5)
                                 .text("stored_sha1", d.stored_sha1)
                                 .number("bytes", d.bytes)
                                 .text("access", d.access)
                                 .text("sha256", d.sha256)
                                 .text("hash_problem", d.hash_problem)
                                 .done();
                           }))
      .raw("partitions", array(r.partitions, 2,
                               [](const report_partition& p) {
                                 return json_object(4)
                                     .number("disk", static_cast<uint64_t>(p.disk + 1))
                                     .number("partition", static_cast<uint64_t>(p.partition))
                                     .number("first_sector", p.first_sector)
                                     .number("sectors", p.sectors)
                                     .flag("mounted", p.mounted)
                                     .text("first_time", p.first_time)
                                     .text("last_time", p.last_time)
                                     .text("real_first_time", p.real_first_time)
                                     .text("real_last_time", p.real_last_time)
                                     .flag("wrapped", p.wrapped)
                                     .number("error_flag", p.error_flag)
                                     .texts("findings", p.findings)
                                     .done();
                               }))
      .raw("recordings", array(r.recordings, 2,
                               [](const report_recording& rec) {
                                 return json_object(4)
                                     .text("name", rec.name)
                                     .text("destination", rec.destination)
                                     .text("source", rec.source)
                                     .text("disk", rec.disk)
                                     .number("partition", static_cast<uint64_t>(rec.partition))
                                     .number("channel", static_cast<uint64_t>(rec.channel))
                                     .text("type", rec.type)
                                     .text("start", rec.start)
                                     .text("end", rec.end)
                                     .text("real_start", rec.real_start)
                                     .text("real_end", rec.real_end)
                                     .text("utc_start", rec.utc_start)
                                     .text("utc_end", rec.utc_end)
                                     .number("bytes", rec.bytes)
                                     .text("sha256", rec.sha256)
                                     .text("status", rec.status)
                                     .text("reason", rec.reason)
                                     .text("playable", rec.playable)
                                     .text("playable_sha256", rec.playable_sha256)
                                     .text("playable_status", rec.playable_status)
                                     .flag("preview", !rec.preview_png.empty())
                                     .done();
                               }))
      .text("manifest", r.manifest_path)
      .text("manifest_sha256", r.manifest_sha256)
      .texts("problems", r.problems);
  return top.done() + "\n";
}
