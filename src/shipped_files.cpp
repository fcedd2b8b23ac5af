// Writes the manual page and the completion scripts during the build.
#include "commands/manual.h"

int main(int argc, char** argv) {
  return morva::commands::ShippedFilesMain(argc, argv);
}
