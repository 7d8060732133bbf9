#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tarvane::engine {

// What the engine loads: the application module, its assets, and the arguments for the module's entry.
struct EngineProject {
    QString appModulePath;
    QString assetFolder;
    std::vector<std::string> entryArguments;

    // The shipped layout: <folder>/data/app.so and <folder>/data/assets beside the executable.
    static EngineProject besideExecutable(const QString &executableFolder, std::vector<std::string> arguments);
};

} // namespace tarvane::engine
