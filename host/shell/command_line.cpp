#include "host/shell/command_line.h"

namespace tarvane::host {

std::vector<std::string> CommandLineArguments(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace tarvane::host
