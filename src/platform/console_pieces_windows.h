// Console text goes out in pieces of bounded size; each piece holds whole
// characters, since the console decodes every piece on its own and shows a
// surrogate pair cut in two as two replacement characters.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/console_stream.h"

namespace morva::platform::console {

// The UTF-16 units the console is handed at once.
inline constexpr size_t kConsolePiece = 16384;

// Writes one piece; sets written to the units taken (fewer than offered is
// a short write), or returns the failure.
using PieceWriter =
    std::function<std::optional<WriteFailure>(std::wstring_view piece, size_t& written)>;

// Hands all of text to write in pieces of at most most units, never ending
// a piece between the two halves of a surrogate pair.
std::optional<WriteFailure> WriteInPieces(std::wstring_view text, size_t most,
                                          const PieceWriter& write);

}  // namespace morva::platform::console
