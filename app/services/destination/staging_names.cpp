/*
 * Builds the names of a run's staging and probe files and recognises them again later. The
 * builders and the pattern in isOwnStagingName must change together, or leftover files would no
 * longer be matched.
 */
#include "app/services/destination/staging_names.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tarvane::app {

QString newRunId()
{
    // Padding keeps the id at eight digits, which the pattern below requires: 0x1a2b becomes
    // "00001a2b".
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
}

QString safeFileName(const QString &text)
{
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_s);
    QString safe = text;
    return safe.replace(unsafe, u"_"_s);
}

QString stagingFileName(const QString &runId, quint64 number, const QString &objectId)
{
    // Well below the 255 bytes a file name may have; the safe name is ASCII, one byte a character.
    constexpr qsizetype kMaxStem = 200;
    QString stem = safeFileName(objectId);
    if (stem.size() > kMaxStem) {
        const QByteArray digest = QCryptographicHash::hash(objectId.toUtf8(), QCryptographicHash::Sha256).toHex();
        // 135 kept characters, "_" and 64 hex digits make exactly 200. The digest covers the
        // unaltered id, so long ids that share a beginning still differ.
        stem = stem.left(kMaxStem - 65) + u'_' + QString::fromLatin1(digest);
    }
    return runId + u'-' + QString::number(number) + u'-' + stem + u".partial"_s;
}

QString probeFileName(const QString &runId, const QString &what)
{
    return runId + u"-probe-"_s + what + u".partial"_s;
}

bool isOwnStagingName(const QString &name)
{
    static const QRegularExpression own(
        uR"(^(?:[0-9a-f]{8}-(?:[0-9]+-[A-Za-z0-9_-]*|probe-[A-Za-z0-9_:-]*)\.partial|\.tarvane-download-[A-Za-z0-9]{6})$)"_s);
    return own.match(name).hasMatch();
}

} // namespace tarvane::app
