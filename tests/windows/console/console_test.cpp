// The masked prompt and the interrupt queue on a real console, with keys
// put into its input buffer as if typed. They need the process to have a
// console (under Wine: a terminal, see CMakeLists.txt) and fail without.
#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <string>

#include "base/context.h"
#include "platform/password_prompt.h"
#include "platform/signals.h"

namespace morva::platform {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in_, &mode_)) FAIL() << "standard input is not a console";
    FlushConsoleInputBuffer(in_);
  }
  // Puts the keys into the console's input buffer, as typed.
  void type(const std::wstring& keys) {
    for (wchar_t c : keys) {
      INPUT_RECORD r[2] = {};
      for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        r[i].Event.KeyEvent.bKeyDown = i == 0;
        r[i].Event.KeyEvent.wRepeatCount = 1;
        r[i].Event.KeyEvent.uChar.UnicodeChar = c;
        r[i].Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : c == 8 ? VK_BACK : 0;
      }
      DWORD n = 0;
      ASSERT_TRUE(WriteConsoleInputW(in_, r, 2, &n));
    }
  }
  DWORD mode() const {
    DWORD m = 0;
    GetConsoleMode(in_, &m);
    return m;
  }

  HANDLE in_ = INVALID_HANDLE_VALUE;
  DWORD mode_ = 0;
};

TEST_F(ConsoleTest, TheSecretIsEditedAndTheModeRestored) {
  // "密" ("secret") comes back as UTF-8; the backspace removes "x".
  type(L"a\x5BC6x\bb\r");
  Result<std::string> secret = ReadPassword();
  ASSERT_FALSE(secret.err) << secret.err.Text();
  EXPECT_EQ(*secret,
            "a\xE5\xAF\x86"
            "b");
  EXPECT_EQ(mode(), mode_);
}

TEST_F(ConsoleTest, CtrlCReachesTheInterruptQueue) {
  auto queue = SignalQueue::NotifyInterrupts(2);
  ASSERT_FALSE(queue.err) << queue.err.Text();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), std::chrono::seconds(5));
  EXPECT_EQ((*queue)->Wait(ctx), SIGINT);
  cancel();
  // With nothing queued, a done context ends the wait.
  auto [done, stop] = Context::WithCancel(Context::Background());
  stop();
  EXPECT_EQ((*queue)->Wait(done), 0);
}

}  // namespace
}  // namespace morva::platform
