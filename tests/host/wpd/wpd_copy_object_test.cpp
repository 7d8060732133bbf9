// Copying an object into a staging file: buffer sizing, progress cadence, cancel, retries of a stalled device,
// and the rule that only a complete, flushed file is left behind.
#include "host/wpd/wpd_copy_object.h"

#include "simulated_phone.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <sys/resource.h>

namespace tarvane::wpd {
namespace {

using namespace test;
using namespace devices;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Signed and 64 bits wide like the byte counts it is compared with, so that the expectations do
// not mix signedness.
constexpr std::int64_t kKiB = 1024;

// One progress call as the copy made it. The defaulted comparison lets a test compare a complete
// sequence of calls at once.
struct ProgressCall {
    std::int64_t bytes;
    std::int64_t total;
    friend bool operator==(const ProgressCall &, const ProgressCall &) = default;
};

// A clock that moves on by a fixed step each time it is read.
struct SteppingClock {
    std::chrono::milliseconds step;
    // Shared, because a std::function may be copied; each copy then moves the same time on instead
    // of starting over with its own.
    std::shared_ptr<std::chrono::steady_clock::time_point> now = std::make_shared<std::chrono::steady_clock::time_point>();
    std::function<std::chrono::steady_clock::time_point()> function() const
    {
        // Steps before it returns, so with a step of 30 ms the first reading is 30 ms, the second
        // 60 ms.
        return [step = step, now = now] { return *now += step; };
    }
};

// The real file system, except that the disk holds only `capacity` bytes of this file.
class SmallDiskWriter final : public StagingFileWriter {
public:
    explicit SmallDiskWriter(std::size_t capacity) : m_inner(MakeFileSystemWriter()), m_capacity(capacity) {}
    int create(const std::string &path) override { return m_inner->create(path); }
    int restart() override
    {
        // A retry writes the file from its beginning, so the space used by the failed attempt is
        // free again. Without this the bytes of both attempts would count against the capacity.
        m_written = 0;
        return m_inner->restart();
    }
    int write(const char *data, std::size_t size) override
    {
        // Never underflows, since m_written grows by no more than what fits. With a capacity of
        // 300 KiB a first chunk of 256 KiB fits, and of a second one only 44 KiB are written.
        const std::size_t fits = std::min(size, m_capacity - m_written);
        if (int error = m_inner->write(data, fits); error != 0)
            return error;
        m_written += fits;
        // Like a disk that runs full, this writes what it can and then fails, so a partial file
        // really exists for the copy to clean up.
        return fits < size ? ENOSPC : 0;
    }
    int flush() override { return m_inner->flush(); }
    void close() override { m_inner->close(); }
    void remove(const std::string &path) override { m_inner->remove(path); }

private:
    std::unique_ptr<StagingFileWriter> m_inner;
    std::size_t m_capacity;
    std::size_t m_written = 0;
};

// The real file system, noting when the staging file is flushed.
class FlushNotingWriter final : public StagingFileWriter {
public:
    explicit FlushNotingWriter(std::shared_ptr<std::vector<std::string>> events)
        : m_inner(MakeFileSystemWriter()), m_events(std::move(events)) {}
    int create(const std::string &path) override { return m_inner->create(path); }
    int write(const char *data, std::size_t size) override { return m_inner->write(data, size); }
    int restart() override { return m_inner->restart(); }
    int flush() override
    {
        // Noted before the real flush, in the same list that the test's device callback writes to;
        // the order of the entries is the order of the two steps.
        m_events->push_back("flush");
        return m_inner->flush();
    }
    void close() override { m_inner->close(); }
    void remove(const std::string &path) override { m_inner->remove(path); }

private:
    std::unique_ptr<StagingFileWriter> m_inner;
    std::shared_ptr<std::vector<std::string>> m_events;
};

std::string readFile(const fs::path &path)
{
    // A file that cannot be opened reads as an empty string, so tests that expect a missing or an
    // empty file check for it separately.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WpdCopyObjectTest : public SimulatedDeviceTest {
protected:
    void SetUp() override
    {
        // The override hides the base version, which removes the devices left by another test, so
        // it has to be called here.
        SimulatedDeviceTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Just a path: the copy must create the file itself and refuses one that is already there.
        m_staging = fs::path(m_dir.path().toStdString()) / "IMG.partial";
    }

    // The object id of a listed file, as the application gets it.
    static std::string objectIdOf(const std::string &name)
    {
        // Listing opens a session on the device of its own. Tests that count sessions have to add
        // one for it.
        for (const auto &item : WpdEnumerateMedia("phone").items) {
            if (item.name == name)
                return item.objectId;
        }
        // Records the failure without ending the test, and the caller goes on with an empty id.
        ADD_FAILURE() << name << " is not listed";
        return {};
    }

    // Lists the device to find the object, then copies it to m_staging with a clean call record.
    // The listing must succeed first, so tests whose faults would break it, or that need something
    // at the staging path, call the copy functions directly.
    protocol::WpdCopyResult copy(const std::string &name, WpdCopyEnvironment environment = {},
                                 std::function<void(std::int64_t)> onProgress = {}, std::function<void()> deviceDone = {})
    {
        m_calls.clear();
        // Each copy writes a staging file of its own, as every copy of a run does.
        fs::remove(m_staging);
        const std::string objectId = objectIdOf(name);
        return WpdCopyObjectWith(
            "phone", objectId, m_staging.string(),
            [&](std::int64_t bytes, std::int64_t total) {
                // Recorded before the hook runs, so a call in which a test sets the cancel flag is
                // still counted.
                m_calls.push_back({bytes, total});
                if (onProgress)
                    onProgress(bytes);
            },
            m_cancel, deviceDone, environment);
    }

    // The clock moves a whole second per reading, well past the 100 ms between progress calls, so
    // that each chunk is reported and a test can read chunk sizes from the calls.
    static WpdCopyEnvironment everyChunkReported()
    {
        WpdCopyEnvironment environment;
        environment.now = SteppingClock{1s}.function();
        return environment;
    }

    QTemporaryDir m_dir;
    fs::path m_staging;
    // Atomic because one test sets it while the copy runs on another thread. The copy gets the
    // flag itself rather than its value, so a later change reaches it.
    std::atomic_bool m_cancel = false;
    std::vector<ProgressCall> m_calls;
};

TEST_F(WpdCopyObjectTest, copiesTheWholeObjectAndReportsTheEnd)
{
    auto dated = file("DCIM/IMG_0002.JPG", "jpeg bytes");
    dated.created = date("2023-01-02T03:04:05");
    // The modified date is present but not of a date type. The stamp has to leave its value empty,
    // as for a missing date, while the created date beside it is still written.
    dated.modified = devices::PropertyValue{devices::OtherTypeValue{}};
    // 1000 KiB and 7 bytes make 1024007, which is no multiple of the chunk size, so the last chunk
    // is a short one.
    SimulatedDevices::add(phone({sized("DCIM/IMG_0001.MOV", 1000 * kKiB + 7), dated}));
    const auto result = copy("IMG_0001.MOV");
    EXPECT_EQ(result.status, protocol::kTransferOk);
    EXPECT_EQ(result.bytesWritten, 1000 * kKiB + 7);
    EXPECT_EQ(result.hresult, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.objectStamp, "size=1024007;created=;modified="); // this object has no dates
    EXPECT_EQ(readFile(m_staging), devices::simulated::GeneratedContent(0, 1000 * kKiB + 7));
    // The number of calls in between depends on the real clock, so only the first and the last are
    // compared; this guards the access to both.
    ASSERT_GE(m_calls.size(), 2u);
    EXPECT_EQ(m_calls.front(), (ProgressCall{256 * kKiB, 1000 * kKiB + 7})); // the advised 256 KiB chunk
    EXPECT_EQ(m_calls.back(), (ProgressCall{1000 * kKiB + 7, 1000 * kKiB + 7}));
    expectReleased("phone");

    const auto datedCopy = copy("IMG_0002.JPG");
    EXPECT_EQ(datedCopy.bytesWritten, 10);
    EXPECT_EQ(readFile(m_staging), "jpeg bytes");
    EXPECT_EQ(datedCopy.objectStamp, "size=10;created=2023-01-02T03:04:05;modified=");
}

TEST_F(WpdCopyObjectTest, theDeviceIsGivenUpBeforeTheStagingFileIsFlushed)
{
    // The next copy may read from the device while this one waits for the disk; a failed copy gives it up too.
    auto device = phone({sized("DCIM/IMG_0001.MOV", 300 * kKiB)});
    SimulatedDevices::add(device);
    auto events = std::make_shared<std::vector<std::string>>();
    WpdCopyEnvironment environment;
    environment.makeWriter = [events] { return std::make_unique<FlushNotingWriter>(events); };
    const auto deviceDone = [events] {
        const auto stats = SimulatedDevices::stats("phone");
        // Written by the copy's callback: "device released" requires that each opened session is
        // closed and no stream is left at that very moment, not just at the end of the test.
        events->push_back(stats && stats->opens == stats->closes && stats->liveStreams == 0 ? "device released" : "device open");
    };
    EXPECT_EQ(copy("IMG_0001.MOV", environment, {}, deviceDone).status, protocol::kTransferOk);
    EXPECT_EQ(*events, (std::vector<std::string>{"device released", "flush"}));

    events->clear();
    // The first chunk already fails, so there is nothing to flush and a single entry is expected.
    // The callback must still come, or a copy waiting for its turn at the device would wait on.
    device.faults.failReadAfterBytes = 100 * 1024;
    SimulatedDevices::add(device);
    EXPECT_EQ(copy("IMG_0001.MOV", environment, {}, deviceDone).status, protocol::kTransferError);
    EXPECT_EQ(*events, (std::vector<std::string>{"device released"}));
}

TEST_F(WpdCopyObjectTest, bufferAdviceIsClampedTo64KiBTo4MiB)
{
    struct Case {
        std::uint32_t advice;
        std::int64_t chunk;
    };
    // Advice of 0 and of 1024 bytes is raised to 64 KiB, 1 MiB is used as it is, and 16 MiB is cut
    // to 4 MiB.
    for (const Case c : {Case{0, 64 * kKiB}, Case{1024, 64 * kKiB}, Case{1024 * 1024, 1024 * kKiB},
                         Case{16 * 1024 * 1024, 4096 * kKiB}}) {
        SimulatedDevices::clear();
        // 9 MiB hold two full chunks of the largest size, 4 MiB, so that the second difference
        // below is not that of a short last chunk.
        auto device = phone({sized("DCIM/big.MOV", 9 * 1024 * kKiB)});
        device.faults.optimalBufferSize = c.advice;
        SimulatedDevices::add(device);
        ASSERT_EQ(copy("big.MOV", everyChunkReported()).status, protocol::kTransferOk);
        EXPECT_EQ(m_calls.front().bytes, c.chunk) << c.advice;
        // The first call shows the size of one chunk; the step to the second shows that the size
        // holds for the reads after it.
        EXPECT_EQ(m_calls.at(1).bytes - m_calls.at(0).bytes, c.chunk) << c.advice;
    }
}

TEST_F(WpdCopyObjectTest, progressComesAfterTheFirstChunkThenAtMostEvery100msThenAtTheEnd)
{
    auto device = phone({sized("DCIM/IMG.MOV", 16 * 64 * kKiB)});
    device.faults.optimalBufferSize = 64 * 1024;
    SimulatedDevices::add(device);
    WpdCopyEnvironment environment;
    environment.now = SteppingClock{30ms}.function(); // chunk k is written at 30k ms
    ASSERT_EQ(copy("IMG.MOV", environment).status, protocol::kTransferOk);
    const std::int64_t total = 16 * 64 * kKiB;
    // Chunk 4 comes at 120 ms, just 90 ms after the first report, and is left out; chunk 5 at 150
    // ms is 120 ms after it and reports. Chunk 16 at 480 ms is again only 90 ms after chunk 13, so
    // the last entry is owed to the final call alone.
    const std::vector<ProgressCall> expected{
        {1 * 64 * kKiB, total},  // 30 ms: the first chunk always reports
        {5 * 64 * kKiB, total},  // 150 ms
        {9 * 64 * kKiB, total},  // 270 ms
        {13 * 64 * kKiB, total}, // 390 ms
        {16 * 64 * kKiB, total}, // the final call
    };
    EXPECT_EQ(m_calls, expected);
}

TEST_F(WpdCopyObjectTest, finalCallComesEvenRightAfterACallWithTheSameCount)
{
    SimulatedDevices::add(phone({sized("DCIM/IMG.JPG", 1000)}));
    ASSERT_EQ(copy("IMG.JPG", everyChunkReported()).status, protocol::kTransferOk);
    // The 1000 bytes are one chunk, reported as the first and again by the final call. The final
    // call is not merged with an equal one, so a receiver must accept the same count twice.
    EXPECT_EQ(m_calls, (std::vector<ProgressCall>{{1000, 1000}, {1000, 1000}}));
}

TEST_F(WpdCopyObjectTest, emptyObjectGivesAnEmptyFileAndOneProgressCall)
{
    SimulatedDevices::add(phone({file("DCIM/empty.JPG", "")}));
    const auto result = copy("empty.JPG");
    EXPECT_EQ(result.status, protocol::kTransferOk);
    EXPECT_EQ(result.bytesWritten, 0);
    EXPECT_TRUE(fs::exists(m_staging));
    EXPECT_EQ(fs::file_size(m_staging), 0u);
    // No chunk is ever written, so this single call is the final one.
    EXPECT_EQ(m_calls, (std::vector<ProgressCall>{{0, 0}}));
}

TEST_F(WpdCopyObjectTest, missingSizeGivesTotalZeroAndTheCopyStillRunsToTheEnd)
{
    auto object = sized("DCIM/IMG.MOV", 300 * kKiB);
    // Hides the size from the copy while the content stays. A total of 0 then means that the size
    // is unknown, and the stamp keeps its empty "size=" field.
    object.reportsSize = false;
    SimulatedDevices::add(phone({object}));
    const auto result = copy("IMG.MOV", everyChunkReported());
    EXPECT_EQ(result.bytesWritten, 300 * kKiB);
    EXPECT_EQ(result.objectStamp, "size=;created=;modified=");
    for (const auto &call : m_calls)
        EXPECT_EQ(call.total, 0);
    EXPECT_EQ(m_calls.back().bytes, 300 * kKiB);
}

// Whatever the device claims about an object's size, the copy takes its stream to the end, and the digest
// it reports is that of exactly the bytes in the staging file.
TEST_F(WpdCopyObjectTest, readsTheStreamToItsEndAndReportsTheDigestOfWhatItWrote)
{
    struct Case {
        const char *name;
        std::optional<std::uint64_t> reportedSize;
        std::optional<std::uint64_t> endReadAfterBytes;
        std::int64_t bytesWritten;
    };
    // 307205 bytes: more than one chunk of 256 KiB, with an odd rest.
    const std::int64_t content = 300 * kKiB + 5;
    const Case cases[] = {
        {"size as reported", std::nullopt, std::nullopt, content},
        {"the 32-bit \"too large\" size", 4294967295u, std::nullopt, content},
        {"a size smaller than the content", 1000, std::nullopt, content},
        {"a stream that ends early", std::nullopt, 50000, 50000},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        auto device = phone({sized("DCIM/IMG.MOV", static_cast<std::uint64_t>(content))});
        device.faults.reportedSize = c.reportedSize;
        // The stream ends without an error, and the copy has no way to tell that from the true
        // end. It therefore succeeds with 50000 bytes, though the device reports more;
        // bytesWritten shows the difference to the caller.
        device.faults.endReadAfterBytes = c.endReadAfterBytes;
        SimulatedDevices::add(device);
        const auto result = copy("IMG.MOV");
        EXPECT_EQ(result.status, protocol::kTransferOk) << c.name;
        EXPECT_EQ(result.bytesWritten, c.bytesWritten) << c.name;
        const std::string written = readFile(m_staging);
        EXPECT_EQ(written, devices::simulated::GeneratedContent(0, static_cast<std::size_t>(c.bytesWritten))) << c.name;
        // Computed from the file read back from disk, independently of the copy's running digest.
        // A chunk that was hashed but not written, or the reverse, would show here.
        const QByteArray expected = QCryptographicHash::hash(QByteArray::fromStdString(written), QCryptographicHash::Sha256).toHex();
        EXPECT_EQ(result.sha256, expected.toStdString()) << c.name;
        expectReleased("phone");
    }
}

TEST_F(WpdCopyObjectTest, cancelStopsBeforeTheNextReadAndLeavesNoFile)
{
    struct Case {
        const char *name;
        bool before;                // set before the copy starts
        // Has no effect in the first case, where the flag is set before the copy and no progress
        // call is made.
        std::int64_t setAtBytes;    // else set by the progress call with this count
        std::int64_t bytesWritten;
        std::size_t progressCalls;
    };
    // Three full chunks, so that a cancel can fall before, between and after the reads.
    const std::int64_t size = 3 * 256 * kKiB;
    const Case cases[] = {
        {"before the first read", true, 0, 0, 0},
        {"after the first chunk", false, 256 * kKiB, 256 * kKiB, 1},
        {"while the last chunk is written", false, size, size, 3},
    };
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        SimulatedDevices::add(phone({sized("DCIM/IMG.MOV", size)}));
        m_cancel = c.before;
        // The flag is set inside the progress call, after the chunk was written but before the
        // next read. In the last case all bytes are in the file by then, yet the copy has not seen
        // the end of the stream, so it still counts as cancelled and the file goes.
        const auto result = copy("IMG.MOV", everyChunkReported(), [&](std::int64_t bytes) {
            if (bytes == c.setAtBytes)
                m_cancel = true;
        });
        EXPECT_EQ(result.status, protocol::kTransferCancelled) << c.name;
        EXPECT_EQ(result.error, "Cancelled") << c.name;
        EXPECT_EQ(result.hresult, 0) << c.name;
        EXPECT_EQ(result.bytesWritten, c.bytesWritten) << c.name;
        EXPECT_EQ(result.objectStamp, "") << c.name;
        EXPECT_EQ(m_calls.size(), c.progressCalls) << c.name << ": no final call after a cancel";
        EXPECT_FALSE(fs::exists(m_staging)) << c.name;
        // One read per written chunk: 0, 1 and 3 in the three cases. The third would need a fourth
        // read to find the end, and that read must not happen.
        EXPECT_EQ(SimulatedDevices::stats("phone")->reads, static_cast<std::uint64_t>(c.bytesWritten / (256 * kKiB)))
            << c.name << ": no read after the flag was set";
        expectReleased("phone");
    }
    m_cancel = false;
}

TEST_F(WpdCopyObjectTest, failuresOtherThanAStallFailAtOnceAreNamedAndLeaveNoFile)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*inject)(devices::simulated::SimulatedFaults &);
        std::string error;
        // Counts completed chunks only. A read failing at 300 KiB lies within the second chunk,
        // which leaves 256 KiB, while a device unplugged after two reads leaves 512 KiB.
        std::int64_t bytesWritten;
    };
    const Case cases[] = {
        {"apartment", [](auto &f) { f.apartmentHresult = hr::kOutOfMemory; },
         "COM initialisation failed (HRESULT 0x80004005)", 0},
        {"open", [](auto &f) { f.openHresult = hr::kAccessDenied; }, "Open device failed (HRESULT 0x80070005)", 0},
        {"content", [](auto &f) { f.contentHresult = hr::kUnexpected; }, "Open transfer failed (HRESULT 0x8000FFFF)", 0},
        {"resources", [](auto &f) { f.transferHresult = hr::kNotImplemented; }, "Open transfer failed (HRESULT 0x80004001)", 0},
        {"stream", [](auto &f) { f.streamHresult = hr::kGeneralFailure; }, "Open object stream failed (HRESULT 0x8007001F)", 0},
        {"read", [](auto &f) { f.failReadAfterBytes = 300 * 1024; }, "Read from device failed (HRESULT 0x8007001F)",
         256 * kKiB},
        {"unplugged mid-copy", [](auto &f) { f.disconnectAfterReads = 2; },
         "Read from device failed (HRESULT 0x8007048F)", 512 * kKiB},
        {"read refused", [](auto &f) { f.failReadAfterBytes = 300 * 1024; f.failReadHresult = hr::kAccessDenied; },
         "Read from device failed (HRESULT 0x80070005)", 256 * kKiB},
    };
    // None of these is a stall: a copy that waited to try again would sit out the hour.
    WpdCopyEnvironment noRetry;
    noRetry.retryWaits = {std::chrono::hours(1)};
    for (const auto &c : cases) {
        SimulatedDevices::clear();
        auto device = phone({sized("DCIM/IMG.MOV", 1024 * kKiB)});
        SimulatedDevices::add(device);
        // The id is taken while the device is healthy; the same device with the same files keeps its ids.
        const std::string objectId = objectIdOf("IMG.MOV");
        c.inject(device.faults);
        // Adding a device under the same id again replaces it, now with its fault. Had the fault
        // been there from the start, the listing that supplies the object id could have failed in
        // place of the copy.
        SimulatedDevices::add(device);
        std::vector<ProgressCall> calls;
        const auto result = WpdCopyObjectWith(
            "phone", objectId, m_staging.string(), [&](std::int64_t b, std::int64_t t) { calls.push_back({b, t}); },
            m_cancel, {}, noRetry);
        EXPECT_EQ(result.status, protocol::kTransferError) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        // The text ends in a code and a bracket, such as "0x8007001F)". Starting 11 characters
        // from the end and taking 10 gives "0x8007001F". The cast makes the signed result
        // comparable with it.
        EXPECT_EQ(static_cast<std::uint32_t>(result.hresult), std::stoul(c.error.substr(c.error.size() - 11, 10), nullptr, 16))
            << c.name;
        EXPECT_EQ(result.bytesWritten, c.bytesWritten) << c.name;
        EXPECT_EQ(result.sha256, "") << c.name << ": only a finished copy vouches for its bytes";
        EXPECT_EQ(result.objectStamp, "") << c.name;
        EXPECT_FALSE(fs::exists(m_staging)) << c.name;
        // The unplugged case writes two chunks but still expects one call: the real clock is used
        // here, and the second chunk follows within 100 ms of the first.
        EXPECT_EQ(calls.size(), c.bytesWritten ? 1u : 0u) << c.name << ": no final call after a failure";
    }
}

// A phone that times out part-way through an object is opened anew and the object read again from its
// beginning: the staging file and the digest hold one whole read, never the failed read's bytes before it.
TEST_F(WpdCopyObjectTest, aReadThatTimesOutIsTriedAgainFromTheBeginningThreeTimesThenTheFileFails)
{
    const std::int64_t size = 1000 * kKiB + 7;
    WpdCopyEnvironment environment = everyChunkReported();
    // Three waits allow three further attempts, four in all. They are kept at 1 ms so that the
    // test does not spend its time waiting.
    environment.retryWaits = {1ms, 1ms, 1ms};
    for (const std::uint32_t timeouts : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(timeouts);
        SimulatedDevices::clear();
        auto device = phone({sized("DCIM/IMG.MOV", size), sized("DCIM/IMG_0002.JPG", 5000)});
        // Tied to one path and to a number of timeouts, so the second file on the same phone stays
        // readable.
        device.faults.readTimeouts = {{"DCIM/IMG.MOV", timeouts}};
        // Past 600 KiB: two 256 KiB chunks are written and reported when a read times out.
        device.faults.readTimeoutAfterBytes = 600 * kKiB;
        SimulatedDevices::add(device);
        const auto result = copy("IMG.MOV", environment);

        // Two timeouts take 3 attempts, so 4 sessions with the listing's. Four timeouts would need
        // a fifth attempt, but the limit holds it at 4 and the copy fails.
        const std::uint64_t attempts = std::min(timeouts + 1, 4u);
        EXPECT_EQ(SimulatedDevices::stats("phone")->opens, 1 + attempts) << "the listing's session, then one per attempt";
        expectReleased("phone");
        // Each attempt passes 256 and 512 KiB again, and reporting those would make the progress
        // jump back. Equal neighbours are allowed, because the final call may repeat the last
        // count.
        EXPECT_TRUE(std::is_sorted(m_calls.begin(), m_calls.end(),
                                   [](const ProgressCall &a, const ProgressCall &b) { return a.bytes < b.bytes; }))
            << "progress never goes back";
        if (timeouts <= 3) {
            EXPECT_EQ(result.status, protocol::kTransferOk);
            // The chunks of the failed attempts are not added in: bytesWritten restarts with the
            // file.
            EXPECT_EQ(result.bytesWritten, size);
            const std::string written = readFile(m_staging);
            EXPECT_EQ(written, devices::simulated::GeneratedContent(0, static_cast<std::size_t>(size)));
            const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(written), QCryptographicHash::Sha256);
            EXPECT_EQ(result.sha256, digest.toHex().toStdString());
            EXPECT_EQ(m_calls.back(), (ProgressCall{size, size}));
        } else {
            EXPECT_EQ(result.status, protocol::kTransferError);
            EXPECT_EQ(result.error, "Read from device failed (HRESULT 0x80070079)");
            EXPECT_EQ(result.hresult, hr::kSemTimeout);
            EXPECT_EQ(result.sha256, "");
            EXPECT_FALSE(fs::exists(m_staging));
            EXPECT_EQ(copy("IMG_0002.JPG", environment).status, protocol::kTransferOk) << "the next file copies";
        }
    }
}

TEST_F(WpdCopyObjectTest, aCancelDuringARetryWaitEndsTheCopyAtOnceAndLeavesNoFile)
{
    auto device = phone({sized("DCIM/IMG.MOV", 1000 * kKiB)});
    device.faults.readTimeouts = {{"DCIM/IMG.MOV", 1}};
    device.faults.readTimeoutAfterBytes = 300 * kKiB;
    SimulatedDevices::add(device);
    const std::string objectId = objectIdOf("IMG.MOV");
    WpdCopyEnvironment environment;
    // A wait that did not watch the cancel would sit out the hour.
    environment.retryWaits = {std::chrono::hours(1)};
    // Set on the copying thread and read here, hence atomic.
    std::atomic_bool deviceDone = false;
    // Must run on a thread of its own at once; a deferred call would start only at get(), and the
    // loop below would never see the timeout.
    auto copying = std::async(std::launch::async, [&] {
        return WpdCopyObjectWith("phone", objectId, m_staging.string(), [](auto, auto) {}, m_cancel,
                                 [&] { deviceDone = true; }, environment);
    });
    // The copy waits once its read timed out and it let go of the device.
    for (;;) {
        const auto stats = SimulatedDevices::stats("phone");
        // Both conditions are needed: after the timeout alone the copy may still be closing its
        // session, and the cancel would then come before the wait that is being tested.
        if (stats->timedOutReads == 1 && stats->liveConnections == 0)
            break;
        std::this_thread::sleep_for(1ms);
    }
    m_cancel = true;
    // Waits for the copying thread to end, so the flag and the file can be used again afterwards.
    const auto result = copying.get();
    m_cancel = false;
    EXPECT_EQ(result.status, protocol::kTransferCancelled);
    EXPECT_EQ(result.error, "Cancelled");
    // A cancel replaces the timeout that led to the wait, so its code does not reach the result.
    EXPECT_EQ(result.hresult, 0);
    EXPECT_TRUE(deviceDone) << "the device's turn ends with the copy";
    EXPECT_FALSE(fs::exists(m_staging));
    EXPECT_EQ(SimulatedDevices::stats("phone")->opens, 2u) << "the listing's session and the one attempt";
    expectReleased("phone");
}

TEST_F(WpdCopyObjectTest, stagingFileProblemsUseTheSystemError)
{
    SimulatedDevices::add(phone({sized("DCIM/IMG.MOV", 1024 * kKiB)}));
    const std::string objectId = objectIdOf("IMG.MOV");

    // A folder that does not exist.
    const fs::path missing = fs::path(m_dir.path().toStdString()) / "no-such-folder" / "IMG.partial";
    // A system error is reported as an HRESULT with the Windows error number in its low 16 bits: 3
    // for a path not found here, 0x70 for a full disk and 0x50 for a file that exists further
    // down.
    auto result = WpdCopyObject("phone", objectId, missing.string(), [](auto, auto) {}, m_cancel);
    EXPECT_EQ(result.error, "Create staging file failed (HRESULT 0x80070003)");
    EXPECT_EQ(result.hresult, static_cast<HResult>(0x80070003));
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    // A disk that fills up part-way: the partial file goes.
    WpdCopyEnvironment smallDisk;
    smallDisk.makeWriter = [] { return std::make_unique<SmallDiskWriter>(300 * 1024); };
    result = copy("IMG.MOV", smallDisk);
    EXPECT_EQ(result.status, protocol::kTransferError);
    EXPECT_EQ(result.error, "Write staging file failed (HRESULT 0x80070070)");
    EXPECT_EQ(result.hresult, static_cast<HResult>(0x80070070));
    // The second chunk put 44 KiB more on the disk before it failed, but a chunk that was not
    // written whole is not counted.
    EXPECT_EQ(result.bytesWritten, 256 * kKiB);
    EXPECT_FALSE(fs::exists(m_staging));

    // Whatever is at the staging path already, a file or a link to one elsewhere, is never written.
    const fs::path elsewhere = fs::path(m_dir.path().toStdString()) / "someone-elses.txt";
    std::ofstream(elsewhere) << "keep me";
    for (const bool link : {false, true}) {
        if (link)
            fs::create_symlink(elsewhere, m_staging);
        else
            std::ofstream(m_staging) << "an earlier copy";
        // Called directly because the copy helper would first remove what the test has just put at
        // the staging path.
        result = WpdCopyObject("phone", objectId, m_staging.string(), [](auto, auto) {}, m_cancel);
        EXPECT_EQ(result.error, "Create staging file failed (HRESULT 0x80070050)") << link;
        // Reading follows the link, so in that case this checks the content of the file it points
        // to.
        EXPECT_EQ(readFile(m_staging), link ? "keep me" : "an earlier copy") << link;
        // Removes the link itself and not its target, which the check after the loop relies on.
        fs::remove(m_staging);
    }
    EXPECT_EQ(readFile(elsewhere), "keep me");
    result = copy("IMG.MOV");
    EXPECT_EQ(result.status, protocol::kTransferOk);
    EXPECT_EQ(fs::file_size(m_staging), 1024u * 1024u);
    expectReleased("phone");
}

TEST_F(WpdCopyObjectTest, aFileLargerThanTheFileSystemTakesIsToldApartFromAFullDisk)
{
    // Past the process's file size limit the kernel refuses to grow a file with EFBIG, as FAT32 refuses one of 4 GiB.
    SimulatedDevices::add(phone({sized("DCIM/IMG.MOV", 1024 * kKiB)}));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. It may not
    // exceed the hard limit, hence the minimum. At 300 KiB the first chunk of 256 KiB fits and the
    // second crosses the limit.
    limited.rlim_cur = std::min<rlim_t>(300 * 1024, saved.rlim_max);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto result = copy("IMG.MOV");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handling belong to the whole process, so both are put back before the
    // results are checked and other tests run.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result.status, protocol::kTransferError);
    // 0xDF says that the file is too large, where a full disk gives 0x70. Telling them apart
    // matters because freeing space would not help here.
    EXPECT_EQ(result.error, "Write staging file failed (HRESULT 0x800700DF)");
    EXPECT_EQ(result.hresult, hr::kFileTooLarge);
    EXPECT_FALSE(fs::exists(m_staging));
}

TEST_F(WpdCopyObjectTest, unpluggedDeviceCannotBeOpened)
{
    SimulatedDevices::add(phone({sized("DCIM/IMG.MOV", 10)}));
    // The id has to be taken while the phone can still be listed; the copy then meets a known
    // object on a device that is gone and fails at its first step, opening the device.
    const std::string objectId = objectIdOf("IMG.MOV");
    SimulatedDevices::remove("phone");
    const auto result = WpdCopyObject("phone", objectId, m_staging.string(), [](auto, auto) {}, m_cancel);
    EXPECT_EQ(result.error, "Open device failed (HRESULT 0x8007048F)");
    EXPECT_FALSE(fs::exists(m_staging));
}

} // namespace
} // namespace tarvane::wpd
