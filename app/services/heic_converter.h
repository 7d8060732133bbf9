#pragma once

#include "app/services/file_system.h"
#include "app/services/jpg_copy.h"
#include "app/services/naming_service.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

namespace tarvane::app {

// Adds a JPG copy beside a placed HEIC picture: same folder and base name with the extension .JPG (a free name when
// a different file has that name), quality 92, the picture's EXIF block and colour profile, its modification time.
// Decoding and encoding run on the given pool; the JPG is written under a temporary name, flushed and renamed
// without replacing anything. The HEIC itself is only read.
class HeicConverter
{
public:
    static constexpr int kQuality = 92;

    // The file system and the pool are shared and must outlive this converter and every conversion.
    HeicConverter(const LocalFileSystem &fileSystem, QThreadPool *pool);

    // Never throws: a picture that cannot be converted gives a failed JpgCopy saying why.
    [[nodiscard]] QCoro::Task<JpgCopy> convert(QString heicPath);

    // Conversions not yet started end as cancelled; a running one stops at its next step and removes its
    // half-written JPG. Later calls of convert() are cancelled too.
    void cancel();

    // "/photos/2024/IMG_0001.HEIC" -> "/photos/2024/IMG_0001.JPG"
    [[nodiscard]] static QString jpgPathFor(const QString &heicPath);

private:
    const LocalFileSystem &m_fileSystem;
    NamingService m_naming;
    QThreadPool *m_pool;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
};

} // namespace tarvane::app
