#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace tarvane::host {

// The arguments for the application module: UTF-8, in order, without the program path.
// Empty arguments are kept: position matters to an option's value.
std::vector<std::string> CommandLineArguments(const QStringList &processArguments);

} // namespace tarvane::host
