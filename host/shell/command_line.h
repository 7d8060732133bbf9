#pragma once

#include <string>
#include <vector>

namespace tarvane::host {

// The arguments for the application module: the process's own bytes (UTF-8), in order, without the
// program path. Empty arguments are kept: position matters to an option's value.
std::vector<std::string> CommandLineArguments(int argc, const char *const *argv);

} // namespace tarvane::host
