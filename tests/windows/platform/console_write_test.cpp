// Writes to the standard streams: a full disk fails the command, a pipe
// nobody reads any more does not, and the console gets whole characters.
// Under Wine the Linux /dev/full stands for a full disk (Z: is the Linux
// root); elsewhere that test skips.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_pieces_windows.h"

namespace morva::platform {
namespace {

TEST(ConsoleWrites, AFullDiskIsAFailureAndAClosedPipeIsNot) {
  HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no device that is always full";
  HANDLE reader = nullptr, writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);

  SetStdHandle(STD_ERROR_HANDLE, writer);
  Error closed = WriteStderr("nobody reads this\n");
  SetStdHandle(STD_OUTPUT_HANDLE, full);
  Error failed = WriteStdout("Name      Mode\n");
  Error again = WriteStdout("demo      private\n");
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  CloseHandle(full);
  CloseHandle(writer);

  EXPECT_EQ(closed.Text().rfind("write error: ", 0), 0u) << closed.Text();
  // The system's words for a full disk ("There is not enough space on the
  // disk.", "Disk full." under Wine).
  EXPECT_EQ(failed.Text().rfind("write error: ", 0), 0u) << failed.Text();
  EXPECT_NE(failed.Text(), closed.Text());
  EXPECT_EQ(again.Text(), failed.Text());
  // Only the full disk fails the command.
  EXPECT_EQ(ConsoleStdout().Failure().Text(), failed.Text());
  EXPECT_FALSE(ConsoleStderr().Failure());
}

}  // namespace
}  // namespace morva::platform

namespace morva::platform::console {
namespace {

// What a console given these pieces would show: each piece is decoded on
// its own, so a pair cut in two turns into two replacement characters.
std::wstring shownFrom(const std::vector<std::wstring>& pieces) {
  std::wstring shown;
  for (const std::wstring& piece : pieces) {
    for (size_t i = 0; i < piece.size(); ++i) {
      wchar_t c = piece[i];
      bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
      if (high && i + 1 < piece.size() && piece[i + 1] >= 0xDC00 && piece[i + 1] <= 0xDFFF) {
        shown += piece.substr(i++, 2);
      } else {
        shown += high || low ? L'\xFFFD' : c;
      }
    }
  }
  return shown;
}

TEST(ConsolePieces, ASurrogatePairIsNeverCutAtAPieceBoundary) {
  const std::wstring emoji = L"\xD83D\xDE00";  // U+1F600
  const size_t most = kConsolePiece;
  std::vector<size_t> places;
  for (size_t edge : {most, 2 * most - 1}) {
    for (size_t at = edge - 3; at <= edge + 2; ++at) places.push_back(at);
  }
  for (size_t at : places) {
    std::wstring text(2 * most + 8, L'a');
    text.replace(at, 2, emoji);
    std::vector<std::wstring> pieces;
    auto failed = WriteInPieces(text, most, [&](std::wstring_view piece, size_t& written) {
      pieces.emplace_back(piece);
      written = piece.size();
      return std::optional<WriteFailure>();
    });
    ASSERT_FALSE(failed) << "pair at " << at;
    for (const std::wstring& piece : pieces) EXPECT_LE(piece.size(), most) << "pair at " << at;
    EXPECT_EQ(shownFrom(pieces), text) << "pair at " << at;
  }
}

TEST(ConsolePieces, TextOfPairsOnlyAndShortWritesArriveWhole) {
  std::wstring pairs;
  for (int i = 0; i < 40; ++i) pairs += L"\xD83D\xDE00";
  // The console takes up to 6 units of each piece offered.
  std::wstring taken;
  auto failed = WriteInPieces(pairs, 7, [&](std::wstring_view piece, size_t& written) {
    EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF);
    written = piece.size() < 6 ? piece.size() : 6;
    taken += piece.substr(0, written);
    return std::optional<WriteFailure>();
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(taken, pairs);
}

TEST(ConsolePieces, AFailureOrAConsoleThatTakesNothingEndsTheText) {
  int calls = 0;
  auto failed = WriteInPieces(L"abcdef", 2, [&](std::wstring_view, size_t& written) {
    written = 2;
    return ++calls == 2 ? std::optional<WriteFailure>(WriteFailure{"The handle is invalid."})
                        : std::nullopt;
  });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->reason, "The handle is invalid.");
  EXPECT_EQ(calls, 2);
  auto stuck = WriteInPieces(L"abc", 2, [](std::wstring_view, size_t& written) {
    written = 0;
    return std::optional<WriteFailure>();
  });
  ASSERT_TRUE(stuck);
  EXPECT_EQ(stuck->reason, "the console took no text");
}

}  // namespace
}  // namespace morva::platform::console
