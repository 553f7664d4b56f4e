// Escaping of outside text (recording names, case fields) for the report.
#pragma once
#include <string>
#include <string_view>

// &, <, >, " and ' as character references; other control characters but
// tab and line breaks become U+FFFD, so no outside text can open markup.
std::string html_escape(std::string_view text);
// A JSON string literal, quotes included; bytes that are not valid UTF-8
// become U+FFFD so the result always parses.
std::string json_quote(std::string_view text);
// Standard base64 with padding.
std::string base64(std::string_view bytes);
