#include "app/services/log_service.h"

#include "app/services/path_join.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace tarvane::app {

LogService::LogService(const LocalFileSystem &fileSystem, Clock clock)
    : m_fileSystem(fileSystem)
    , m_clock(std::move(clock))
{
}

QString LogService::fileNameFor(LocalTimestamp time)
{
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    const auto two = [](long long value) { return u"%1"_s.arg(value, 2, 10, QChar(u'0')); };
    return u"transfer-log-"_s + QString::number(static_cast<int>(date.year())) + two(unsigned(date.month()))
        + two(unsigned(date.day())) + u'-' + two(clock.hours().count()) + two(clock.minutes().count())
        + two(clock.seconds().count()) + u".csv"_s;
}

QCoro::Task<QString> LogService::open(QString destination)
{
    const QString path = joinPath(destination, fileNameFor(m_clock()));
    m_path = path;
    try {
        co_await m_fileSystem.createDirectory(destination);
        co_await m_fileSystem.appendLine(path, LogEntry::csvHeader());
    } catch (...) {
        // A log that could not be started is not open; nothing may be appended to it later.
        if (m_path == path)
            m_path.reset();
        throw;
    }
    co_return path;
}

QCoro::Task<> LogService::append(LogEntry entry, AppendMode mode)
{
    if (!m_path)
        co_return;
    co_await m_fileSystem.appendBytes(*m_path, entry.toCsv().toUtf8() + QByteArrayLiteral("\r\n"), mode);
    m_unsynced = mode == AppendMode::written;
}

QCoro::Task<> LogService::sync()
{
    if (!m_path || !m_unsynced)
        co_return;
    const QStringList paths{*m_path}; // named: g++ 12 destroys a braced temporary in co_await twice
    co_await m_fileSystem.syncToDisk(paths);
    m_unsynced = false;
}

QCoro::Task<> LogService::close()
{
    m_path.reset();
    co_return;
}

} // namespace tarvane::app
