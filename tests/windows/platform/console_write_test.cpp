// Failed writes to the standard streams: a full disk fails the command,
// a pipe nobody reads any more does not. Under Wine the Linux /dev/full
// stands for a full disk (Z: is the Linux root); elsewhere the test skips.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/console.h"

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
  EXPECT_EQ(ConsoleWriteError().Text(), failed.Text());
}

}  // namespace
}  // namespace morva::platform
