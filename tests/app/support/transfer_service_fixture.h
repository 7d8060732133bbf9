#pragma once

// The fixture of the transfer run's tests: a real TransferService over the real messenger, the scripted phone at the
// host's end, a real destination folder in a temporary folder, and a clock that stands still.
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "engine/binary_messenger.h"
#include "protocol/bridge_protocol.h"

#include "support/async_test.h"
#include "tests/app/support/fake_wpd_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace tarvane::test {

using namespace Qt::StringLiterals;
using namespace std::chrono;
using app::AppSettings;
using app::DeviceInfo;
using app::FolderLayout;
using app::LocalTimestamp;
using app::LogOutcome;
using app::MediaItem;
using app::MediaUnit;
using app::TransferPhase;
using app::TransferPlan;
using app::TransferService;
using app::TransferState;
using app::UnreadableParts;
using app::WpdChannel;
namespace method = protocol::method;


// Every "now" of a run: the log's name, each entry's time and the date of undated units (2024).
inline const LocalTimestamp kNow = local_days{year{2024} / 5 / 1} + hours{10} + minutes{15} + milliseconds{250} + microseconds{125};
inline const QString kLogName = u"transfer-log-20240501-101500.csv"_s;
inline const QString kManifestName = u"transfer-log-20240501-101500.sha256"_s;
inline const char *const kHeader = "time,source,target,renamed_from,outcome,detail\r\n";
// Dated items were taken in 2023, so their folder tells them from undated ones.
inline const QDateTime kTaken(QDate(2023, 3, 7), QTime(9, 30));

inline const QString kDisconnected = u"The device was disconnected. Reconnect it and start again; finished files are skipped."_s;
inline const QString kRefused = u"This device does not allow deletion - copying only; originals stay on the device."_s;

// One device file of a scenario: what the device lists and what the fake host serves.
struct File {
    std::string objectId;
    QString name;
    FakeWpdHost::StoredObject stored;
    std::optional<std::int64_t> deviceSize = std::nullopt; // the listed size, when it is not the byte count
    bool dated = true;
};

// copied, skipped, renamed, failed, deletedFromDevice, keptOnDevice.
using Counters = std::array<std::int64_t, 6>;

inline Counters countersOf(const TransferState &state)
{
    return {state.copied(), state.skipped(), state.renamed(), state.failed(), state.deletedFromDevice(), state.keptOnDevice()};
}

// A phone's files, one unit each, all dated and deletable: IMG_0001.JPG ("o1") and on.
inline std::vector<std::vector<File>> singles(int count, std::size_t size = 8)
{
    std::vector<std::vector<File>> units;
    for (int i = 1; i <= count; ++i) {
        const std::string id = "o" + std::to_string(i);
        units.push_back({{id, u"IMG_%1.JPG"_s.arg(i, 4, 10, QChar(u'0')), {.bytes = std::string(size, char('a' + i % 26)), .canDelete = true}}});
    }
    return units;
}

inline FakeWpdHost::StoredObject bytes(std::string content)
{
    return {.bytes = std::move(content)};
}

class TransferServiceTest : public ::testing::Test
{
protected:
    TransferServiceTest() { m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), {}); }

    QString destination() const { return m_root.filePath(u"Photos"_s); }

    AppSettings settings(bool copyOnly, bool convertHeic = false, FolderLayout layout = FolderLayout::year) const
    {
        return AppSettings({.destination = destination(), .layout = layout, .convertHeicToJpg = convertHeic, .copyOnly = copyOnly});
    }

    // Empties the destination between runs (a file system mounted there stays).
    void clearDestination() const
    {
        QDir folder(destination());
        for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    // A file written as an earlier run would have left it, with the given modification time.
    void writeFileModified(const QString &relative, const std::string &content, const QDateTime &modified) const
    {
        writeFile(relative, content);
        QFile file(QDir(destination()).filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    static std::vector<MediaUnit> unitsOf(const std::vector<std::vector<File>> &units)
    {
        std::vector<MediaUnit> result;
        for (const auto &files : units) {
            std::vector<MediaItem> items;
            for (const File &file : files) {
                items.emplace_back(MediaItem::Fields{
                    .objectId = QString::fromStdString(file.objectId),
                    .name = file.name,
                    .parentPath = u"/DCIM/100APPLE"_s,
                    .size = file.deviceSize.value_or(static_cast<std::int64_t>(file.stored.bytes.size())),
                    .date = file.dated ? std::optional(kTaken) : std::nullopt});
            }
            std::optional<MediaItem> paired = items.size() > 1 ? std::optional(items[1]) : std::nullopt;
            result.emplace_back(items[0], paired, std::vector<MediaItem>(items.begin() + std::min<std::ptrdiff_t>(2, std::ssize(items)), items.end()));
        }
        return result;
    }

    void serve(const std::vector<std::vector<File>> &units)
    {
        std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
        for (const auto &files : units) {
            for (const File &file : files)
                objects.emplace(file.objectId, file.stored);
        }
        m_host.serveDevice(FakeWpdHost::iPhone("dev-1"), std::move(objects), 4);
    }

    TransferState run(const std::vector<std::vector<File>> &units, const AppSettings &runSettings)
    {
        TransferPlan plan{.device = m_device, .units = unitsOf(units)};
        TransferState end = await(m_service.run(std::move(plan), [this](const TransferState &state) { onUpdate(state); }, runSettings));
        // What the run returned stays the service's state too (the summary reads it).
        EXPECT_EQ(m_service.state().phase(), end.phase());
        EXPECT_EQ(m_service.state().copied(), end.copied());
        EXPECT_EQ(m_service.state().logPath(), end.logPath());
        return end;
    }

    void onUpdate(const TransferState &state)
    {
        m_states.push_back(state);
        if (m_cancelAt && state.currentFile() == m_cancelAt->first && state.fileProgress() >= m_cancelAt->second) {
            m_cancelAt.reset();
            m_service.cancel();
        }
    }

    void writeFile(const QString &relative, const std::string &content) const
    {
        const QString path = QDir(destination()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }

    // Every file below the destination (hidden ones included) except the log and checksum list, by relative path.
    std::map<std::string, std::string> filesOnDisk() const
    {
        std::map<std::string, std::string> files;
        QDirIterator it(destination(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().startsWith(u"transfer-log-"_s))
                continue;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.emplace(QDir(destination()).relativeFilePath(path).toStdString(), file.readAll().toStdString());
        }
        return files;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray logBytes(const QString &name = kLogName) const
    {
        QFile file(QDir(destination()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The rows as they must appear: {t} becomes the clock's time, {d} the destination.
    QByteArray expectedLog(const std::vector<std::string> &rows) const
    {
        QByteArray expected = kHeader;
        for (const std::string &row : rows) {
            QByteArray line = QByteArray::fromStdString(row);
            line.replace("{t}", "2024-05-01T10:15:00.250125").replace("{d}", destination().toUtf8());
            expected += line + "\r\n";
        }
        return expected;
    }

    // The checksum list as relative path -> digest; it must name each path once.
    std::map<std::string, std::string> manifest(const QString &name = kManifestName) const
    {
        std::map<std::string, std::string> entries;
        QFile file(QDir(destination()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            EXPECT_EQ(line.indexOf("  "), 64) << line.toStdString();
            EXPECT_TRUE(entries.emplace(line.mid(66).toStdString(), line.left(64).toStdString()).second) << line.toStdString();
        }
        return entries;
    }

    // What the checksum list must hold after a run: every file a row names as placed or already there, with
    // the digest of what is on disk.
    std::map<std::string, std::string> expectedManifest(const TransferState &end) const
    {
        std::map<std::string, std::string> expected;
        const std::map<std::string, std::string> onDisk = filesOnDisk();
        for (std::size_t i = 0; i < end.log().size(); ++i) {
            const auto &target = end.log()[i].target();
            if (!target)
                continue;
            const std::string relative = QDir(destination()).relativeFilePath(*target).toStdString();
            const auto content = onDisk.find(relative);
            EXPECT_NE(content, onDisk.end()) << relative;
            if (content != onDisk.end())
                expected[relative] = QCryptographicHash::hash(QByteArray::fromStdString(content->second), QCryptographicHash::Sha256).toHex().toStdString();
        }
        return expected;
    }

    // Messages reach the host in order, so once this round trip is back, everything sent before it has arrived.
    void drainBridge()
    {
        (void)await(m_channel.listDevices());
    }

    // The stream's cancel travels to the host like any message, so it may still be on its way.
    bool progressSubscriptionEnded() const
    {
        return tarvane::test::waitUntil([this] { return !m_host.hasListener(); }, 5s);
    }

    // The copy, permission and delete requests the host received, as "method objectId".
    std::vector<std::string> deviceRequests() const
    {
        std::vector<std::string> requests;
        for (const auto &call : m_host.calls()) {
            if (call.method == method::kCopyObject || call.method == method::kCanDelete || call.method == method::kDeleteObject)
                requests.push_back(call.method + ' ' + tarvane::protocol::GetStringArgument(call.arguments, "objectId"));
        }
        return requests;
    }

    QTemporaryDir m_root;
    tarvane::engine::MessengerLink m_link;
    FakeWpdHost m_host{m_link.hostEnd()};
    WpdChannel m_channel{m_link.appEnd()};
    LocalTimestamp m_now = kNow;
    TransferService m_service{m_channel, [this] { return m_now; }};
    DeviceInfo m_device{u"dev-1"_s, u"Test iPhone"_s, true};
    std::vector<TransferState> m_states;
    std::optional<std::pair<QString, double>> m_cancelAt;
};

} // namespace tarvane::test
