#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"

namespace morva::platform {
namespace {

TEST(TerminalWidth, IsTheWidthOfTheTerminalOnTheDescriptorOrZero) {
  int master = -1, slave = -1;
  winsize size{24, 132, 0, 0};
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  EXPECT_EQ(TerminalWidth(slave), 132);
  size.ws_col = 80;  // the user narrows the window
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalWidth(slave), 80);
  size.ws_col = 0;  // a terminal that does not know its size
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalWidth(slave), 0);
  ::close(master);
  ::close(slave);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int devNull = ::open("/dev/null", O_RDONLY);
  for (int fd : {pipeFds[0], pipeFds[1], devNull}) EXPECT_EQ(TerminalWidth(fd), 0) << fd;
  for (int fd : {pipeFds[0], pipeFds[1], devNull}) ::close(fd);
  EXPECT_EQ(TerminalWidth(devNull), 0) << "a closed descriptor";
}

}  // namespace
}  // namespace morva::platform
