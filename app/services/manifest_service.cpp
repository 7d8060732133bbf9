/*
 * Collects checksum lines in memory until the first flush with something to write creates the
 * file, after which new lines go to that file's own buffer. The list's name derives from the
 * log's, which pairs the two.
 */
#include "app/services/manifest_service.h"

#include "app/services/destination/destination.h"

using namespace Qt::StringLiterals;

namespace tarvane::app {

// With no slash in the path, lastIndexOf gives -1 and mid(0) keeps the whole name.
ManifestService::ManifestService(const Destination &destination, const QString &logPath)
    : m_destination(destination)
    , m_name(pathFor(logPath.mid(logPath.lastIndexOf(u'/') + 1)))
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
    // Backslashes are doubled first; the other order would also double the one in each escaped
    // line break.
    const bool escaped = name.contains('\\') || name.contains('\n');
    if (escaped)
        name.replace("\\", "\\\\").replace("\n", "\\n");
    return (escaped ? QByteArrayLiteral("\\") : QByteArray()) + sha256.toLatin1() + "  " + name + '\n';
}

void ManifestService::append(const QString &relativePath, const QString &sha256)
{
    if (m_file)
        m_file->append(lineFor(sha256, relativePath));
    else
        m_pending += lineFor(sha256, relativePath);
}

QCoro::Task<> ManifestService::flush(bool durable)
{
    if (!m_file) {
        if (m_pending.isEmpty())
            co_return;
        // If creation throws, m_pending is still whole and m_file null, so another flush would
        // retry with the same lines.
        QCoro::Task<std::unique_ptr<AppendOnlyFile>> creating = m_destination.createFile(m_name);
        m_file = co_await std::move(creating);
        m_file->append(m_pending);
        m_pending.clear();
    }
    co_await m_file->flush(durable);
}

std::optional<QString> ManifestService::path() const
{
    return m_file && m_file->started() ? std::optional<QString>(m_file->path()) : std::nullopt;
}

} // namespace tarvane::app
