/*
 * Claims a name in the destination that is free for both the CSV log and its checksum list, then
 * writes the header line. An instance comes only from create(), so append() and flush() work on a
 * file whose header is already down. Entries gather in the append-only file until a flush is
 * awaited.
 */
#include "app/services/log_service.h"

#include "app/services/destination/destination.h"
#include "app/services/manifest_service.h"

#include <cerrno>
#include <chrono>

using namespace Qt::StringLiterals;

namespace tarvane::app {

namespace {

// Runs that start in one second take the numbers after the first; beyond these something else is wrong.
constexpr int kMaxLogsPerSecond = 1000;

} // namespace

QString LogService::fileNameFor(LocalTimestamp time, int number)
{
    using namespace std::chrono;
    // Rounding down to midnight keeps the time of day from going negative, even for dates before
    // 1970.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    const auto two = [](long long value) { return u"%1"_s.arg(value, 2, 10, QChar(u'0')); };
    return u"transfer-log-"_s + QString::number(static_cast<int>(date.year())) + two(unsigned(date.month()))
        + two(unsigned(date.day())) + u'-' + two(clock.hours().count()) + two(clock.minutes().count())
        + two(clock.seconds().count()) + (number > 1 ? u'-' + QString::number(number) : QString()) + u".csv"_s;
}

QCoro::Task<std::unique_ptr<LogService>> LogService::create(const Destination &destination, LocalTimestamp now)
{
    for (int number = 1; number <= kMaxLogsPerSecond; ++number) {
        const QString name = fileNameFor(now, number);
        // The checksum list takes the log's name: a list left without its log must not be written into either.
        const std::vector<FileTarget> list{{.folder = {}, .name = ManifestService::pathFor(name)}};
        // The task gets a name before it is awaited, since g++ 12 destroys temporaries inside a
        // co_await expression twice.
        QCoro::Task<std::vector<NameChain>> looking = destination.nameChains(list);
        const std::vector<NameChain> chains = co_await std::move(looking);
        if (!chains.front().taken.empty())
            continue;
        std::unique_ptr<AppendOnlyFile> file;
        std::optional<FileSystemError> failure;
        try {
            QCoro::Task<std::unique_ptr<AppendOnlyFile>> creating = destination.createFile(name);
            file = co_await std::move(creating);
        } catch (const FileSystemError &error) {
            failure = error;
        }
        // Only the list's name was looked up above; the log's own is tested by creating it. EEXIST
        // moves on to the next number, while another error ends the search.
        if (failure && failure->errorNumber() == EEXIST)
            continue;
        if (failure)
            throw *failure;
        std::unique_ptr<LogService> log(new LogService(std::move(file)));
        log->m_file->append((LogEntry::csvHeader() + u"\r\n"_s).toUtf8());
        // Synced before the log is handed out, so no run starts without a durable header.
        co_await log->flush(true);
        co_return log;
    }
    throw FileSystemError(u"every name for the log of this second is taken"_s, destination.path(), EEXIST);
}

void LogService::append(const LogEntry &entry)
{
    m_file->append((entry.toCsv() + u"\r\n"_s).toUtf8());
}

} // namespace tarvane::app
