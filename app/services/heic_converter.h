#pragma once

#include "app/services/destination/folder_files.h"
#include "app/services/jpg_copy.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <memory>
#include <set>

class QThreadPool;

namespace tarvane::app {

class Destination;

// Adds a JPG copy beside a placed HEIC picture: same folder and base name with the extension .JPG (a free name when
// a different file has that name; nothing new when the same JPG is there already), quality 92, the picture's EXIF
// block and colour profile, its modification time. Decoding and encoding run on the given pool; the JPG is written
// as a staging file of the run, flushed, read back and placed like a copy from the device, never replacing
// anything. The HEIC itself is only read.
class HeicConverter
{
public:
    static constexpr int kQuality = 92;

    // The destination and the pool must outlive this converter and every conversion.
    HeicConverter(Destination &destination, QThreadPool *pool);

    // Never throws: a picture that cannot be converted gives a failed JpgCopy saying why.
    [[nodiscard]] QCoro::Task<JpgCopy> convert(FileTarget heic);

    // Conversions not yet started end as cancelled; a running one stops at its next step and removes its
    // half-made JPG. Later calls of convert() are cancelled too.
    void cancel();

    // "IMG_0001.HEIC" -> "IMG_0001.JPG"
    [[nodiscard]] static QString jpgNameFor(const QString &heicName);

private:
    Destination &m_destination;
    QThreadPool *m_pool;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    std::set<QStringList> m_cleanedFolders; // folders rid of older versions' leftovers in this run
};

} // namespace tarvane::app
