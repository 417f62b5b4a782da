#pragma once

// The subcommands of paramconfig-cli over the core operations: each prints what it did in the program's own
// words and returns the exit status (CliArguments.h).

#include "cli/CliArguments.h"

namespace paramconfig {

// Runs a parsed request (not an answered one) in the application directory
// chosen already, and returns the exit status.
int RunCliRequest(const CliRequest& request);

} // namespace paramconfig
