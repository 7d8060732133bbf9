#include "host/shell/command_line.h"

namespace tarvane::host {

std::vector<std::string> CommandLineArguments(const QStringList &processArguments)
{
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < processArguments.size(); ++i)
        arguments.push_back(processArguments[i].toStdString());
    return arguments;
}

} // namespace tarvane::host
