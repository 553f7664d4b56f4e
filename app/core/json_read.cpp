/*
 * Parses JSON text by recursive descent into a tree of json_value. value looks at the next byte
 * and hands over to the method for that form, and object and array call value again for what they
 * hold. The methods share the position at_, which a successful one leaves just after the text it
 * read, and error_, which keeps the first failure. parse_json runs the parser and hands the tree
 * over only when the whole text was one value. Lookups in the finished tree answer with a shared
 * null value or empty string when there is nothing to find.
 */
#include "core/json_read.h"

#include <cstdlib>

namespace {
// Bounds the recursion of value, object and array. The outermost value has depth 0, so a value at
// depth 64 is still read and one at depth 65 is refused.
constexpr int MAX_DEPTH = 64;

class json_parser {
 public:
  explicit json_parser(const std::string& text) : s_(text) {}

  bool whole(json_value* out) {
    if (!value(out, 0)) return false;
    skip_space();
    // Only white space may follow the value, so "{} x" fails here.
    return at_ == s_.size() || fail("text after the value");
  }
  const std::string& error() const { return error_; }

 private:
  // Keeps the first message only: when a key holds a bad escape, that text and its byte survive
  // although object then reports "object key expected". Returns false so that a caller can return
  // the call itself.
  bool fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(at_);
    return false;
  }
  void skip_space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t'))
      ++at_;
  }
  bool word(const char* w) {
    const std::string text(w);
    // Near the end of the text compare sees fewer bytes than the word has, so a cut "tru" is
    // unequal and fails.
    if (s_.compare(at_, text.size(), text) != 0) return fail("unknown word");
    at_ += text.size();
    return true;
  }

  bool value(json_value* out, int depth) {
    if (depth > MAX_DEPTH) return fail("nesting too deep");
    skip_space();
    if (at_ >= s_.size()) return fail("value missing");
    const char c = s_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out->kind = json_value::string;
      return string(&out->text);
    }
    if (c == 't' || c == 'f') {
      out->kind = json_value::boolean;
      out->flag = c == 't';
      return word(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      out->kind = json_value::null;
      return word("null");
    }
    return number(out);
  }

  bool number(json_value* out) {
    const size_t begin = at_;
    // Takes every byte that can occur in a number and leaves the judging to strtod, which must use
    // all of it: "1.2.3" is collected whole, strtod stops at the second dot, and the number is
    // refused.
    while (at_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos)
      ++at_;
    if (at_ == begin) return fail("not a value");
    out->kind = json_value::number;
    out->text = s_.substr(begin, at_ - begin);
    char* end = nullptr;
    out->number_value = std::strtod(out->text.c_str(), &end);
    return (end && *end == '\0') || fail("bad number");
  }

  bool object(json_value* out, int depth) {
    out->kind = json_value::object;
    ++at_;
    skip_space();
    // The empty object is settled before the loop, so inside the loop a key is required and
    // {"a":1,} fails after its comma.
    if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
    for (;;) {
      skip_space();
      std::string key;
      if (at_ >= s_.size() || s_[at_] != '"' || !string(&key)) return fail("object key expected");
      skip_space();
      if (at_ >= s_.size() || s_[at_] != ':') return fail("':' expected");
      ++at_;
      if (!value(&out->members[key], depth + 1)) return false;
      skip_space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      return fail("',' or '}' expected");
    }
  }

  bool array(json_value* out, int depth) {
    out->kind = json_value::array;
    ++at_;
    skip_space();
    // As in object, "[]" is settled first; in "[1,]" the bracket after the comma reaches number,
    // which refuses it.
    if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
    for (;;) {
      out->items.emplace_back();
      if (!value(&out->items.back(), depth + 1)) return false;
      skip_space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      return fail("',' or ']' expected");
    }
  }

  // The lead byte tells the length and each later byte carries six bits: 0x20AC takes three bytes,
  // E2 82 AC.
  static void put_utf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(unsigned* cp) {
    if (at_ + 4 > s_.size()) return fail("short \\u escape");
    *cp = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[at_++];
      const int v = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
      if (v < 0) return fail("bad \\u escape");
      *cp = *cp * 16 + static_cast<unsigned>(v);
    }
    return true;
  }

  // Expects at_ on the opening quote, which the callers have checked, and leaves it after the
  // closing one.
  bool string(std::string* out) {
    ++at_;
    for (;;) {
      if (at_ >= s_.size()) return fail("string not closed");
      const char c = s_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= s_.size()) return fail("string not closed");
      const char e = s_[at_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(&cp)) return false;
          // A first half of a surrogate pair needs a second escape. at_ may equal the text's size
          // here, where compare sees an empty rest and is simply unequal.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            unsigned low = 0;
            if (!hex4(&low)) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
          } else if (cp >= 0xD800 && cp < 0xE000) {
            // Half a pair is no character and has no UTF-8 form, so U+FFFD stands in for it.
            cp = 0xFFFD;
          }
          put_utf8(out, cp);
          break;
        }
        default: return fail("bad escape");
      }
    }
  }

  // A reference, not a copy: the text must outlive the parser.
  const std::string& s_;
  size_t at_ = 0;
  std::string error_;
};

const json_value NULL_VALUE;
const std::string EMPTY;
}  // namespace

const json_value& json_value::operator[](const std::string& key) const {
  // Never inserts, and a miss is itself a json_value, so a chain such as v["a"]["b"] works when
  // "a" is missing.
  if (kind != object) return NULL_VALUE;
  const auto it = members.find(key);
  return it == members.end() ? NULL_VALUE : it->second;
}

const std::string& json_value::str() const { return kind == string ? text : EMPTY; }

bool parse_json(const std::string& text, json_value* out, std::string* error) {
  json_parser p(text);
  // Filled apart from *out, so a failed parse leaves the caller's value as it was.
  json_value v;
  if (!p.whole(&v)) {
    *error = p.error();
    return false;
  }
  *out = std::move(v);
  return true;
}
