// The baseline of the start-up benchmark: the smallest C++ program that
// prints a line, compiled and linked with the tool's own settings.
#include <iostream>

int main() {
  std::cout << "hello, world\n";
  return 0;
}
