// The INI reader and the language lookup, on small files written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/ini.h"
#include "base/program_folder.h"
#include "base/translate.h"
#include "temp_dir.h"

namespace {
// Runs the INI functions at three levels: a lookup in text held in memory, the same lookup on
// files written to a temporary folder, and the classes and calls built on top of it. The
// parameterised table fixes the parsing rules, and the file tests add decoding, defaults and
// number conversion. The language file is process-wide state, so the tests that set it share a
// fixture that clears it afterwards. Files are written in binary mode, so line ends and byte-order
// marks arrive unchanged, and the stream closes at the end of its statement, before a test reads
// the file.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// UTF-16LE with its byte-order mark, from ASCII and two-byte UTF-8 text.
std::string utf16le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first: U+641C becomes 1C 64.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

struct lookup_case {
  // Becomes the suffix of the test's name, so it must be unique in the table and free of blanks
  // and punctuation.
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: not found
};

class IniLookup : public testing::TestWithParam<lookup_case> {};

TEST_P(IniLookup, FindsTheValueTheProfileCallsWouldFind) {
  const lookup_case& c = GetParam();
  const auto value = ini_find_value(c.text, c.section, c.key);
  // A null expectation means the key is absent, which differs from "": the line "Search=" is found
  // and has an empty value.
  if (c.expected == nullptr) {
    // The message is evaluated when the check fails, so the optional is dereferenced just when it
    // holds a value.
    EXPECT_FALSE(value.has_value()) << *value;
  } else {
    // ASSERT leaves the test here, so the next line never dereferences an empty optional.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, c.expected);
  }
}

// Repeated sections are the subtle case. With B in the first [language], A=0 in [other] and A=2 in
// a second [language], the lookup of A passes over the first two and gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    testing::Values(
        lookup_case{"Plain", "[language]\nSearch=Suchen\n", "language", "Search", "Suchen"},
        lookup_case{"BlanksAroundKeyAndValue", "[language]\n  Search \t=  Suchen jetzt \t\n", "language",
                    "Search", "Suchen jetzt"},
        lookup_case{"SectionAndKeyIgnoreCase", "[LANGUAGE]\nsEaRcH=x\n", "language", "Search", "x"},
        lookup_case{"BlanksInsideSectionBrackets", "[ language ]\nSearch=x\n", "language", "Search", "x"},
        lookup_case{"QuotedValueLosesQuotes", "[language]\nSearch=\"  a b  \"\n", "language", "Search",
                    "  a b  "},
        lookup_case{"UnmatchedQuoteStays", "[language]\nSearch=\"a\n", "language", "Search", "\"a"},
        lookup_case{"OnlyTheFirstEqualsSplits", "[language]\nA=b=c\n", "language", "A", "b=c"},
        lookup_case{"FirstMatchingKeyWins", "[language]\nA=1\na=2\n", "language", "A", "1"},
        lookup_case{"FirstOfRepeatedSectionsWins", "[language]\nA=1\n[language]\nA=2\n", "language", "A",
                    "1"},
        lookup_case{"LaterRepeatedSectionIsSearched",
                    "[language]\nB=1\n[other]\nA=0\n"
                    "[language]\nA=2\n",
                    "language", "A", "2"},
        lookup_case{"CommentLineIsSkipped", "[language]\n;Search=no\nSearch=yes\n", "language", "Search",
                    "yes"},
        lookup_case{"IndentedCommentIsSkipped", "[language]\n  ;Search=no\n", "language", "Search", nullptr},
        lookup_case{"CrLfLines", "[language]\r\nSearch=x\r\nNext=y\r\n", "language", "Next", "y"},
        lookup_case{"Utf8ByteOrderMarkSkipped", "\xEF\xBB\xBF[language]\nSearch=x\n", "language", "Search",
                    "x"},
        lookup_case{"EmptyValue", "[language]\nSearch=\n", "language", "Search", ""},
        lookup_case{"ChineseKey", "[language]\n全部录像=All recordings\n", "language", "全部录像",
                    "All recordings"},
        lookup_case{"KeyInAnotherSection", "[other]\nSearch=x\n", "language", "Search", nullptr},
        lookup_case{"KeyBeforeAnySection", "Search=x\n[language]\n", "language", "Search", nullptr},
        lookup_case{"LineWithoutEqualsIsNoKey", "[language]\nSearch\n", "language", "Search", nullptr},
        lookup_case{"UnclosedSectionHeader", "[language\nSearch=x\n", "language", "Search", "x"},
        lookup_case{"LastLineWithoutNewline", "[language]\nSearch=x", "language", "Search", "x"},
        lookup_case{"EmptyText", "", "language", "Search", nullptr}),
    [](const testing::TestParamInfo<lookup_case>& info) { return info.param.name; });

TEST(IniFile, MissingFileAndKeyGiveTheDefault) {
  temp_dir dir;
  EXPECT_EQ(ini_read_string(dir.file("none.ini"), "language", "Search", "Search"), "Search");
  write_file(dir.file("a.ini"), "[language]\nOther=x\n");
  EXPECT_EQ(ini_read_string(dir.file("a.ini"), "language", "Search", "dflt"), "dflt");
  // A folder is not a readable file.
  EXPECT_EQ(ini_read_string(dir.path(), "language", "Search", "dflt"), "dflt");
}

TEST(IniFile, Utf16LittleEndianFileIsRead) {
  temp_dir dir;
  // The result is expected as UTF-8 although the file holds UTF-16, so the reader has to convert
  // as well as parse.
  write_file(dir.file("u16.ini"), utf16le(u"[language]\r\nSearch=\u641C\u7D22\r\n"));
  EXPECT_EQ(ini_read_string(dir.file("u16.ini"), "language", "Search", ""), "搜索");
}

TEST(IniFile, Utf16UnpairedSurrogateBecomesReplacementCharacter) {
  temp_dir dir;
  // The bytes 00 D8 are the unit D800, a high surrogate with "b" after it instead of a low one.
  // The explicit length 2 keeps the leading zero byte, and substr(2) drops the second byte-order
  // mark.
  write_file(dir.file("bad.ini"),
             utf16le(u"[s]\nk=a") + std::string("\x00\xD8", 2) + utf16le(u"b\n").substr(2));
  // EF BF BD is U+FFFD in UTF-8. The literal is split because "b" is a hex digit and would
  // otherwise extend the \xBD escape.
  EXPECT_EQ(ini_read_string(dir.file("bad.ini"), "s", "k", ""),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Utf8Prefix, CountsCharactersNotBytes) {
  EXPECT_EQ(utf8_prefix("abc", 2), "ab");
  // Each of these characters takes three bytes, so a prefix of 2 is six bytes long.
  EXPECT_EQ(utf8_prefix("搜索按钮", 2), "搜索");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  EXPECT_EQ(utf8_prefix("", 0), "");
}

class TranslateTest : public testing::Test {
 protected:
  // Runs before dir_ is destroyed, so no later test inherits a path into this test's folder.
  void TearDown() override { SetLanguageFile(""); }
  temp_dir dir_;
};

TEST_F(TranslateTest, WithoutLanguageFileEveryKeyIsItsOwnText) {
  SetLanguageFile("");
  EXPECT_EQ(Translate("Search"), "Search");
  SetLanguageFile(dir_.file("language.ini"));  // does not exist
  EXPECT_EQ(Translate("No record."), "No record.");
}

TEST_F(TranslateTest, ReadsSectionLanguageAndSeesChangesAtOnce) {
  const std::string path = dir_.file("language.ini");
  write_file(path, "[language]\nSearch=搜索\n[other]\nCancel=x\n");
  SetLanguageFile(path);
  EXPECT_EQ(Translate("Search"), "搜索");
  EXPECT_EQ(Translate("Cancel"), "Cancel");
  // SetLanguageFile is not called again: the new text must show through the path already set, so
  // keeping the old values in memory would fail here.
  write_file(path, "[language]\nSearch=Find\n");
  EXPECT_EQ(Translate("Search"), "Find");
}

TEST_F(TranslateTest, KeepsAtMost511CharactersOfAValue) {
  const std::string path = dir_.file("language.ini");
  std::string long_value;
  // Alternates one-byte and three-byte characters, giving 600 characters in 1200 bytes. The first
  // 511 take 256 + 255 * 3 = 1021 bytes, so a limit counted in bytes would give another result.
  for (int i = 0; i < 600; ++i) long_value += (i % 2) ? "文" : "a";
  write_file(path, "[language]\nSearch=" + long_value + "\n");
  SetLanguageFile(path);
  EXPECT_EQ(Translate("Search"), utf8_prefix(long_value, 511));

  // The same file read through CIni gives all 600 characters, so the limit belongs to Translate
  // and not to the reader.
  CIni ini(path);
  EXPECT_EQ(ini.GetString("language", "Search", nullptr), long_value);
}

TEST(CIniTest, AbsentArgumentsAndPathGiveTheDefault) {
  temp_dir dir;
  write_file(dir.file("skin.ini"), "[Main]\nKey=v\n");
  CIni ini(dir.file("skin.ini"));
  EXPECT_EQ(ini.GetString("Main", "Key", "d"), "v");
  EXPECT_EQ(ini.GetString(nullptr, "Key", "d"), "d");
  // A null default counts as an empty string.
  EXPECT_EQ(ini.GetString("Main", nullptr, nullptr), "");
  EXPECT_EQ(ini.GetString("Main", "Missing", nullptr), "");
  EXPECT_EQ(ini.GetStringValue("Main", "Missing", "d"), "d");
  CIni no_path;
  EXPECT_EQ(no_path.GetString("Main", "Key", "d"), "d");
}

struct value_case {
  const char* value;  // nullptr: the key is missing
  uint32_t as_int;
  bool as_bool;
};

TEST(CIniTest, GetIntAndGetBoolReadTheLeadingNumberOrWord) {
  // Missing and empty values give GetInt's default of 6, while text without a number gives 0. The
  // two columns differ on purpose: "TRUE" is 0 but true, "-3" is clamped to 0 but still true, and
  // a number too large stops at UINT32_MAX.
  const value_case cases[] = {
      {nullptr, 6, false}, {"", 6, false},   {"12", 12, true}, {"abc", 0, false},
      {"TRUE", 0, true},   {"Yes", 0, true}, {"1", 1, true},   {"2abc", 2, true},
      {"no", 0, false},    {"0", 0, false},  {"-3", 0, true},  {"99999999999", UINT32_MAX, true},
  };
  temp_dir dir;
  for (const value_case& c : cases) {
    std::string text = "[MainButtons]\n";
    // A null value leaves the line out, while "" writes "K=", so both ways to reach the default
    // are covered.
    if (c.value) text += std::string("K=") + c.value + "\n";
    write_file(dir.file("skin.ini"), text);
    CIni ini(dir.file("skin.ini"));
    const std::string shown = c.value ? c.value : "(missing)";
    // GetInt takes no section, yet finds the key that was written under [MainButtons].
    EXPECT_EQ(ini.GetInt("K"), c.as_int) << shown;
    EXPECT_EQ(ini.GetBool("MainButtons", "K"), c.as_bool) << shown;
  }
}
}  // namespace

TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
  const std::string folder = GetProgramFolder();
  // Must stop the test on failure, since back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The folder ends in a slash, so a file name can be appended directly. The check depends on the
  // test binary being called ini_test.
  EXPECT_TRUE(std::filesystem::exists(folder + "ini_test"));
}
