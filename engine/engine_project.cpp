/*
 * Builds the project's absolute paths from the executable's folder, so /opt/x gives
 * /opt/x/data/app.so and /opt/x/data/assets, without checking that either exists, and passes the
 * arguments on.
 */
#include "engine/engine_project.h"

#include <QDir>

namespace tarvane::engine {

using namespace Qt::StringLiterals;

EngineProject EngineProject::besideExecutable(const QString &executableFolder, std::vector<std::string> arguments)
{
    const QDir data(QDir(executableFolder).absoluteFilePath(u"data"_s));
    return EngineProject{
        .appModulePath = data.absoluteFilePath(u"app.so"_s),
        .assetFolder = data.absoluteFilePath(u"assets"_s),
        .entryArguments = std::move(arguments),
    };
}

} // namespace tarvane::engine
