#include "platform/console_pieces_windows.h"

namespace morva::platform::console {
namespace {

bool isHighSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

}  // namespace

std::optional<WriteFailure> WriteInPieces(std::wstring_view text, size_t most,
                                          const PieceWriter& write) {
  while (!text.empty()) {
    size_t length = text.size() > most ? most : text.size();
    // A pair's first half at the end goes with the next piece, beside its
    // second half (a piece of one unit cannot give it up).
    if (length < text.size() && length > 1 && isHighSurrogate(text[length - 1])) --length;
    size_t written = 0;
    if (auto failed = write(text.substr(0, length), written)) return failed;
    if (written == 0) return WriteFailure{"the console took no text"};
    text.remove_prefix(written < length ? written : length);
  }
  return std::nullopt;
}

}  // namespace morva::platform::console
