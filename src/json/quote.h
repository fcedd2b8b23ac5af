// Quoting of JSON strings with the program's escaping rules (see
// json/writer.h), into room the caller has made: AppendQuoted and the
// writer share it.
#pragma once

#include <cstddef>
#include <string_view>

namespace morva::json {

// The room WriteQuoted needs for a text of size bytes: each byte may
// become a six-byte escape, the quotes come on top, and plain bytes are
// stored in blocks of up to sixteen, which may reach past what counts.
constexpr size_t QuotedRoom(size_t size) {
  return 6 * size + 2 + 16;
}

// Writes text as a quoted JSON string at dst, which has
// QuotedRoom(text.size()) bytes of room, and returns the end of it.
char* WriteQuoted(char* dst, std::string_view text);

}  // namespace morva::json
