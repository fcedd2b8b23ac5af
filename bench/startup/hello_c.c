/* The anchor of the start-up benchmark: the smallest C program that
 * prints a line, as cheap as a process start gets. */
#include <stdio.h>

int main(void) {
  puts("hello, world");
  return 0;
}
