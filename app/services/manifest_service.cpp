#include "app/services/manifest_service.h"

using namespace Qt::StringLiterals;

namespace tarvane::app {

ManifestService::ManifestService(const LocalFileSystem &fileSystem)
    : m_fileSystem(fileSystem)
{
}

QString ManifestService::pathFor(const QString &logPath)
{
    const QString csv = u".csv"_s;
    const QString stem = logPath.endsWith(csv) ? logPath.chopped(csv.size()) : logPath;
    return stem + u".sha256"_s;
}

QByteArray ManifestService::lineFor(const QString &sha256, const QString &relativePath)
{
    QByteArray name = relativePath.toUtf8();
    const bool escaped = name.contains('\\') || name.contains('\n');
    if (escaped)
        name.replace("\\", "\\\\").replace("\n", "\\n");
    return (escaped ? QByteArrayLiteral("\\") : QByteArray()) + sha256.toLatin1() + "  " + name + '\n';
}

void ManifestService::open(const QString &destination, const QString &logPath)
{
    m_destination = destination;
    m_path = pathFor(logPath);
    m_open = true;
    m_started = false;
}

QCoro::Task<> ManifestService::append(QString targetPath, QString sha256)
{
    if (!m_open)
        co_return;
    // Target paths are built below the destination; a path that is not would make the list lie.
    const QString prefix = m_destination.endsWith(u'/') ? m_destination : m_destination + u'/';
    if (!targetPath.startsWith(prefix))
        throw FileSystemError(u"not inside the destination"_s, targetPath);
    const QByteArray line = lineFor(sha256, targetPath.mid(prefix.size()));
    // One flush per file would double the cost of small files; the list is synced before any original is
    // deleted and when the run ends (see the header).
    co_await m_fileSystem.appendBytes(m_path, line, AppendMode::written);
    m_started = true;
}

void ManifestService::close()
{
    m_open = false;
}

std::optional<QString> ManifestService::path() const
{
    return m_started ? std::optional<QString>(m_path) : std::nullopt;
}

} // namespace tarvane::app
