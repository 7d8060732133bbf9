// How a camera file's stream reads: always to the end of what the device sends, whatever size it
// reported, through a stand-in for libgphoto2 at the stream's boundary.
#include "devices/gphoto2/camera_stream.h"
#include "devices/gphoto2/gphoto2_status.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include <unistd.h>

namespace tarvane::devices::test {
namespace {

using gphoto2::CameraObjectStream;

char byteAt(std::uint64_t offset) { return static_cast<char>((offset * 31 + offset / 4096) % 251); }

// A device object of `length` bytes, served as libgphoto2 would.
struct FakeObject {
    std::uint64_t length = 0;
    bool partialReads = true;
    // libgphoto2 hands out no bytes past this offset (it stops at the size the device reported).
    std::uint64_t servedUpTo = std::numeric_limits<std::uint64_t>::max();
    // A read reaching past this offset fails.
    std::uint64_t failsAt = std::numeric_limits<std::uint64_t>::max();
    bool fill = true; // false for objects too large to fill every byte of in a test
};

class FakeSource final : public gphoto2::ObjectSource {
public:
    explicit FakeSource(FakeObject object) : m_object(object) {}

    int readPart(std::uint64_t offset, char *buffer, std::uint64_t &size) override
    {
        if (!m_object.partialReads)
            return GP_ERROR_NOT_SUPPORTED;
        const std::uint64_t end = std::min({offset + size, m_object.length, m_object.servedUpTo});
        if (end > m_object.failsAt || offset >= m_object.failsAt)
            return GP_ERROR_IO;
        size = end > offset ? end - offset : 0;
        if (m_object.fill)
            for (std::uint64_t i = 0; i < size; ++i)
                buffer[i] = byteAt(offset + i);
        return GP_OK;
    }

    int download(int file, const std::atomic_bool &) override
    {
        const std::uint64_t end = std::min(m_object.length, m_object.failsAt);
        std::string bytes(end, '\0');
        for (std::uint64_t i = 0; i < end; ++i)
            bytes[i] = byteAt(i);
        if (::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return GP_ERROR_IO;
        return end < m_object.length ? GP_ERROR_IO : GP_OK;
    }

private:
    FakeObject m_object;
};

struct StreamCase {
    std::string name;
    FakeObject object;
    std::optional<std::uint64_t> reportedSize;
    std::uint64_t expectedBytes;
    HResult expectedStatus;
};

// Reads the stream to its end in 64 KiB pieces, checking each byte; the count and the last status.
std::uint64_t readToEnd(ObjectStream &stream, HResult &status, bool check = true, std::uint32_t chunk = 64 * 1024)
{
    std::string buffer(chunk, '\0');
    std::uint64_t total = 0;
    for (;;) {
        std::uint32_t read = 0;
        status = stream.Read(buffer.data(), chunk, read);
        if (Failed(status) || read == 0)
            return total;
        for (std::uint32_t i = 0; check && i < read; ++i) {
            if (buffer[i] != byteAt(total + i)) {
                ADD_FAILURE() << "byte " << total + i << " differs";
                return total;
            }
        }
        total += read;
    }
}

TEST(GPhoto2Stream, readsToTheEndOfWhatTheDeviceSendsAndFailsWhatItCannotFinish)
{
    constexpr std::uint64_t kLength = 300'000;
    const std::vector<StreamCase> cases{
        {"pieces past a reported size smaller than the file", {kLength}, 1000, kLength, hr::kOk},
        {"pieces with no size reported", {kLength}, std::nullopt, kLength, hr::kOk},
        {"pieces, the driver answering the read at the end with an error", {.length = kLength, .failsAt = kLength},
         kLength, kLength, hr::kOk},
        {"pieces failing part-way", {.length = kLength, .failsAt = 100'000}, kLength, 65536, hr::kIoDevice},
        {"pieces failing part-way past a smaller reported size", {.length = kLength, .failsAt = 200'000}, 1000, 196608,
         hr::kIoDevice},
        {"a download longer than the reported size", {.length = kLength, .partialReads = false}, 1000, kLength, hr::kOk},
        {"a download failing part-way", {.length = kLength, .partialReads = false, .failsAt = 100'000}, kLength, 100'000,
         hr::kIoDevice},
        {"an empty file", {.length = 0, .partialReads = false}, 0, 0, hr::kOk},
    };
    QTemporaryDir scratch;
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        CameraObjectStream stream(std::make_unique<FakeSource>(c.object), c.reportedSize, scratch.path().toStdString());
        HResult status = hr::kFail;
        EXPECT_EQ(readToEnd(stream, status), c.expectedBytes);
        EXPECT_EQ(status, c.expectedStatus);
    }
}

TEST(GPhoto2Stream, aFileReportedAsFourGibibytesOrMoreThatStopsThereIsNotTakenAsComplete)
{
    const std::uint64_t limit = CameraObjectStream::kTooLargeToReport;
    // libgphoto2 reads in pieces only up to the reported size, however long the file is.
    FakeObject object{.length = limit + 4096, .servedUpTo = limit, .fill = false};
    CameraObjectStream stream(std::make_unique<FakeSource>(object), limit, {});
    HResult status = hr::kOk;
    EXPECT_EQ(readToEnd(stream, status, false, 64 * 1024 * 1024), limit);
    EXPECT_EQ(status, gphoto2::kFileTooLarge);
}

// A download that sends a first piece, then waits until it is told to stop.
class StalledDownload final : public gphoto2::ObjectSource {
public:
    explicit StalledDownload(std::atomic_bool &stopped) : m_stopped(stopped) {}
    int readPart(std::uint64_t, char *, std::uint64_t &) override { return GP_ERROR_NOT_SUPPORTED; }
    int download(int file, const std::atomic_bool &stop) override
    {
        const std::string first(1000, byteAt(0));
        if (::write(file, first.data(), first.size()) != 1000)
            return GP_ERROR_IO;
        while (!stop)
            std::this_thread::yield();
        m_stopped = true;
        return GP_ERROR_CANCEL;
    }

private:
    std::atomic_bool &m_stopped;
};

TEST(GPhoto2Stream, aDownloadHandsOverWhatHasArrivedAndStopsWithTheStream)
{
    std::atomic_bool stopped = false;
    QTemporaryDir scratch;
    {
        CameraObjectStream stream(std::make_unique<StalledDownload>(stopped), 5000, scratch.path().toStdString());
        std::string buffer(4096, '\0');
        std::uint32_t read = 0;
        ASSERT_EQ(stream.Read(buffer.data(), 4096, read), hr::kOk);
        EXPECT_EQ(read, 1000u) << "the first piece arrives before the download ends";
        EXPECT_FALSE(stream.DeviceFinished()) << "the device is still sending";
        EXPECT_FALSE(stopped);
    }
    EXPECT_TRUE(stopped) << "destroying the stream stopped the download";
}

// The device may serve another copy once it has sent the whole object, while the rest is still read here; never
// before, never after a download that failed, and never for a stream that reads the device piece by piece.
TEST(GPhoto2Stream, theDeviceIsFinishedOnlyOnceAWholeDownloadSucceeded)
{
    struct Case {
        std::string name;
        FakeObject object;
        bool finished;
    };
    const Case cases[] = {
        {"whole download", {.length = 1 << 20, .partialReads = false}, true},
        {"download that breaks off", {.length = 1 << 20, .partialReads = false, .failsAt = 1 << 19}, false},
        {"partial reads", {.length = 1 << 20}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        CameraObjectStream stream(std::make_unique<FakeSource>(c.object), c.object.length, scratch.path().toStdString());
        EXPECT_FALSE(stream.DeviceFinished()) << "nothing asked yet";
        std::string buffer(4096, '\0');
        std::uint32_t read = 0;
        ASSERT_EQ(stream.Read(buffer.data(), 4096, read), hr::kOk);
        if (c.finished) {
            for (int i = 0; i < 1000 && !stream.DeviceFinished(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(stream.DeviceFinished());
        }
        HResult status = hr::kOk;
        const std::uint64_t rest = readToEnd(stream, status, false);
        EXPECT_EQ(read + rest, c.finished || c.object.partialReads ? c.object.length : c.object.failsAt);
        EXPECT_EQ(Succeeded(status), c.finished || c.object.partialReads);
        EXPECT_EQ(stream.DeviceFinished(), c.finished);
    }
}

} // namespace
} // namespace tarvane::devices::test
