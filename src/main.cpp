#include "commands/root.h"

int main(int argc, char** argv) {
  return morva::commands::Main(argc, argv);
}
