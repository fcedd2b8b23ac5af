// URLs and escaping. A parsed URL written out parses to the same URL and is
// written the same again; escaped texts hold only the bytes their escaping
// lets through, and unescape to the text they came from, also as the path
// of a URL.
#include "http/url.h"

#include <cctype>
#include <string>
#include <string_view>

#include "support.h"

namespace morva::fuzz {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the escapers write upper-case digits only
}

// Undoes an escaper's output: "%XX" in upper-case hex, "+" as a blank
// when plusIsBlank; false on anything else it should not have written.
bool unescape(std::string_view text, bool plusIsBlank, std::string_view keep, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsBlank) {
      out += ' ';
    } else if (std::isalnum(static_cast<unsigned char>(c)) ||
               keep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      return false;
    }
  }
  return true;
}

// Whether path is made only of the characters a path may hold as they are
// (RFC 3986: unreserved, sub-delimiters, ":", "@", "/") and of "%XX".
bool isEscapedPath(std::string_view path) {
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '%') {
      if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
        return false;
      }
      i += 2;
    } else if (!std::isalnum(c) &&
               std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) ==
                   std::string_view::npos) {
      return false;
    }
  }
  return true;
}

void checkEscaping(std::string_view text) {
  std::string back;
  const std::string query = http::QueryEscape(text);
  Expect(unescape(query, true, "-_.~", back) && back == text, "query escaping undoes", query);
  const std::string segment = http::PathSegmentEscape(text);
  Expect(unescape(segment, false, "-_.~", back) && back == text, "segment escaping undoes",
         segment);
  // An escaped segment is one segment of a URL's path, whatever it holds.
  Result<http::Url> u = http::Url::Parse("http://h/" + segment + "?q=" + query);
  Expect(u.ok(), "a URL of escaped parts parses", segment);
  Expect(u->path == "/" + std::string(text), "an escaped segment is the path", u->path);
  Expect(u->rawQuery == "q=" + query, "an escaped query is kept as written", u->rawQuery);
}

void checkParse(std::string_view text) {
  Result<http::Url> u = http::Url::Parse(text);
  if (u.err) {
    Expect(u.err.Text().starts_with("parse \""), "a refused URL is named", u.err.Text());
    return;
  }
  const std::string written = u->String();
  Result<http::Url> again = http::Url::Parse(written);
  Expect(again.ok(), "a written URL parses", written + "\n" + Describe(again.err));
  Expect(again->scheme == u->scheme && again->host == u->host && again->path == u->path &&
             again->rawQuery == u->rawQuery,
         "a written URL parses to itself", written);
  Expect(again->String() == written, "a written URL is written the same again", written);
  Expect(isEscapedPath(u->EscapedPath()), "a written path is escaped", u->EscapedPath());
}

}  // namespace
}  // namespace morva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  morva::fuzz::checkParse(text);
  morva::fuzz::checkEscaping(text);
  return 0;
}
