// The login command: stores the user's access key and secret key and checks them with the
// controller.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern std::string username;
extern std::string password;

extern cli::Command loginCmd;

Error loginRun(cli::Command& cmd, const std::vector<std::string>& args);

// The access key as typed on the console, line end included.
Result<std::string> usrFromCommandline();
// The secret key, typed without echo.
Result<std::string> pwdFromCommandline();
// Stores the keys from the flags, the two arguments or the prompts, then
// checks them with the controller.
Error runLoginCmd(const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initLoginCmd();

}  // namespace morva::commands
