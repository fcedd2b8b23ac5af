#include "commands/root.h"

namespace morva::commands {

int Main(int, char**) { return 0; }

}  // namespace morva::commands
