// Escaping of JSON strings with the program's escaping rules (see
// json/writer.h), into room the caller has made.
#pragma once

#include <cstddef>
#include <string_view>

namespace morva::json {

// The room WriteEscaped needs for a text of size bytes: each byte may
// become a six-byte escape, and plain bytes are stored in blocks of up to
// sixteen, which may reach past what counts.
constexpr size_t MaxEscapedSize(size_t size) {
  return 6 * size + 16;
}

// Writes text escaped for the inside of a JSON string at dst, which has
// MaxEscapedSize(text.size()) bytes of room, and returns the end of it.
char* WriteEscaped(char* dst, std::string_view text);

// The size of the first piece of text, at most `most` bytes (four or more),
// that can be escaped on its own, as a part of the whole: it ends before
// a character, never inside one.
size_t PieceEnd(std::string_view text, size_t most);

}  // namespace morva::json
