// The report's handling of outside text: HTML and JSON escaping, the JSON
// writer's two layouts, base64 of previews, and reading a manifest back by
// column name.
#include <gtest/gtest.h>

#include <string>

#include "core/json_writer.h"
#include "core/manifest_reader.h"
#include "core/text_escape.h"

namespace {
struct escape_case {
  // The lambda at the end of the table turns this into the test's name suffix, so it must be
  // unique and made of letters, digits and underscores.
  const char* label;
  std::string in, html, json;
};

class ReportEscape : public testing::TestWithParam<escape_case> {};

TEST_P(ReportEscape, NoOutsideTextOpensMarkupOrBreaksJson) {
  const escape_case& c = GetParam();
  EXPECT_EQ(html_escape(c.in), c.html);
  EXPECT_EQ(json_quote(c.in), c.json);
}

// The UTF-8 bytes of U+FFFD, held as a std::string so that + can join it to the literals in the
// table.
const std::string FFFD = "\xEF\xBF\xBD";

// The controls literal is split after \x01 because a hex escape swallows any hex digits that
// follow, and b is one. The bytes C0 BC would decode to 3C, the < sign, if the overlong form were
// accepted. ED A0 80 would decode to the surrogate D800.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReportEscape,
    testing::Values(escape_case{"plain", "08.00.00-08.10.00[R][@3e][0].dav",
                                "08.00.00-08.10.00[R][@3e][0].dav", "\"08.00.00-08.10.00[R][@3e][0].dav\""},
                    escape_case{"markup", "<img src=x onerror='a'>&",
                                "&lt;img src=x onerror=&#39;a&#39;&gt;&amp;", "\"<img src=x onerror='a'>&\""},
                    escape_case{"quotes", "say \"hi\"\\", "say &quot;hi&quot;\\", "\"say \\\"hi\\\"\\\\\""},
                    escape_case{"controls",
                                std::string("a\x01"
                                            "b\nc",
                                            5),
                                "a" + FFFD + "b\nc", "\"a\\u0001b\\u000ac\""},
                    escape_case{"chinese", "\xE5\xBD\x95\xE5\x83\x8F", "\xE5\xBD\x95\xE5\x83\x8F",
                                "\"\xE5\xBD\x95\xE5\x83\x8F\""},
                    escape_case{"bad_utf8", "a\xFF\xC3", "a" + FFFD + FFFD, "\"a" + FFFD + FFFD + "\""},
                    escape_case{"overlong", "\xC0\xBC", FFFD + FFFD, "\"" + FFFD + FFFD + "\""},
                    escape_case{"surrogate", "\xED\xA0\x80", FFFD + FFFD + FFFD,
                                "\"" + FFFD + FFFD + FFFD + "\""}),
    [](const testing::TestParamInfo<escape_case>& info) { return info.param.label; });

// The verbs' objects stand on one line; the report's have one key a line,
// nested objects and arrays indented two spaces a level.
TEST(JsonWriter, LaysObjectsOutOnOneLineOrOneKeyALine) {
  EXPECT_EQ(json_object().number("disk", 0).text("name", "a\"b").flag("ok", false).done(),
            "{\"disk\": 0, \"name\": \"a\\\"b\", \"ok\": false}");
  EXPECT_EQ(json_object().done(), "{}");
  // The argument is the column of the closing brace, with keys two further in, so json_object(4)
  // puts its keys at column 6. Rows reach the array as finished text, so their 4 has to equal the
  // array's 2 plus one level.
  const std::vector<std::string> rows = {json_object(4).number("n", int64_t{-1}).texts("t", {}).done(),
                                         json_object(4).texts("t", {"x", "y"}).raw("z", "null").done()};
  // raw inserts its text unquoted, which is how the arrays get in. An empty array stays [] even
  // when an indent is given.
  EXPECT_EQ(json_object(0).raw("rows", json_array(rows, 2)).raw("none", json_array({}, 2)).done(),
            "{\n"
            "  \"rows\": [\n"
            "    {\n"
            "      \"n\": -1,\n"
            "      \"t\": []\n"
            "    },\n"
            "    {\n"
            "      \"t\": [\"x\", \"y\"],\n"
            "      \"z\": null\n"
            "    }\n"
            "  ],\n"
            "  \"none\": []\n"
            "}");
}

TEST(ReportBase64, PadsAsTheStandardSays) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  // The explicit length keeps the zero byte and the FF behind it, where a plain literal would end
  // at G. The last three bytes, 47 00 FF, give RwD/.
  EXPECT_EQ(base64(std::string("\x89PNG\0\xff", 6)), "iVBORwD/");
}

TEST(ManifestReader, ReadsNotesOffsetAndQuotedFieldsByName) {
  // The header has no offset column, so the offset must come from the note: -00:10:00 is -600
  // seconds. The header ends in CRLF, and a carriage return left on the last name would make the
  // lookup of extra fail. The blank line and the newline inside quotes must not add rows.
  const std::string text =
      "# clock offset -00:10:00 (real = recorder + offset), given as -00:10:00\n"
      "destination,sha256,status,extra\r\n"
      "\"/out/a,b \"\"x\"\".dav\",abc,ok\n"
      "\n"
      "\"/out/two\nlines.dav\",def,failed,1\n";
  manifest_contents m;
  std::string error;
  ASSERT_TRUE(parse_manifest(text, &m, &error)) << error;
  ASSERT_EQ(m.notes.size(), 1u);
  EXPECT_TRUE(m.offset.given);
  EXPECT_EQ(m.offset.seconds, -600);
  ASSERT_EQ(m.rows.size(), 2u);
  EXPECT_EQ(m.rows[0].at("destination"), "/out/a,b \"x\".dav");
  EXPECT_EQ(m.rows[0].at("status"), "ok");
  EXPECT_EQ(m.rows[0].count("extra"), 0u) << "a short row lacks the later columns";
  EXPECT_EQ(m.rows[1].at("destination"), "/out/two\nlines.dav");
  EXPECT_EQ(m.rows[1].at("extra"), "1");
}

TEST(ManifestReader, ReadsOffsetAndZoneFromTheirColumns) {
  // With no note line, the offset comes from the columns: +01:30:00 is 5400 seconds, which is also
  // 11:30 minus 10:00 in the given pair.
  const std::string text =
      "destination,status,recorder_zone,clock_offset,clock_offset_given\n"
      "/out/a.dav,ok,Europe/Berlin,+01:30:00,2024-03-14 10:00:00=2024-03-14 11:30:00\n";
  manifest_contents m;
  std::string error;
  ASSERT_TRUE(parse_manifest(text, &m, &error)) << error;
  EXPECT_TRUE(m.notes.empty());
  EXPECT_TRUE(m.offset.given);
  EXPECT_EQ(m.offset.seconds, 5400);
  EXPECT_EQ(m.offset.text, "2024-03-14 10:00:00=2024-03-14 11:30:00");
  EXPECT_EQ(m.recorder_zone, "Europe/Berlin");
  EXPECT_FALSE(parse_manifest("destination,clock_offset_given\n/out/a.dav,soon\n", &m, &error));
}

TEST(ManifestReader, RefusesWhatCannotBeAManifest) {
  manifest_contents m;
  std::string error;
  // In order: empty text, a note without a header, a header of one column, a quote left open, and
  // an offset note that does not parse.
  for (const char* text : {"", "# only a note\n", "destination\n", "destination,status\n\"/out/cut,ok\n",
                           "# clock offset +1 given as nonsense\ndestination,status\n"}) {
    // Emptied each round so that the message from the previous text cannot satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(parse_manifest(text, &m, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}
}  // namespace
