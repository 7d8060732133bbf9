#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The settings of one sample device: what to write, where, and how the simulated device behaves.
namespace tarvane::sample {

// N files of one size instead of a phone's mix: the shape throughput measurements need.
struct UniformFiles {
    int count = 0;
    qint64 size = 0;
    QString extension; // "MOV" for large files, "HEIC" otherwise, unless given
};

struct SampleOptions {
    QString outDir;
    int count = 120;                 // captures: each one photo, live photo, screenshot or video
    std::optional<qint64> totalSize; // keep adding captures until the media reach this many bytes
    double sizeScale = 1.0;
    quint64 seed = 1;
    std::optional<double> speedMBps;
    std::optional<int> openDelayMs;
    QJsonObject faults; // device.json fault keys with their JSON values
    int filesPerFolder = 1000;
    std::optional<UniformFiles> uniform;
    QString dateReport; // a file to write the date mismatches to (see sample_date_report.h); empty: none
};

struct OptionsResult {
    std::optional<SampleOptions> options; // empty when help was asked for or on error
    QString error;                        // empty unless the arguments were wrong
    QString helpText;
};

// "100KiB" -> 102400, "1.5GB" -> 1500000000, "42" -> 42; empty for anything else.
[[nodiscard]] std::optional<qint64> parseByteSize(const QString &text);

// "disconnectAfterFiles=3,deleteHresult=0x80070005" -> the device.json keys; error names the bad item. Path
// faults repeat into one list ("unreadableObjects=DCIM/a.JPG,unreadableObjects=DCIM/b.JPG"), and
// "listingBreaksAfter=DCIM/100APPLE:3" maps the folder to its count, "readTimeouts=DCIM/100APPLE/IMG_0003.HEIC:2"
// the file to its count.
struct FaultsResult {
    QJsonObject faults;
    QString error;
};
[[nodiscard]] FaultsResult parseFaults(const QString &text);

// Arguments without the program name.
[[nodiscard]] OptionsResult parseOptions(const QStringList &arguments);

} // namespace tarvane::sample
