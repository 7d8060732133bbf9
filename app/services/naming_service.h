#pragma once

#include "app/services/file_system.h"
#include "app/services/free_name.h"

#include <QCoroTask>
#include <QString>

namespace tarvane::app {

// Finds a free name beside a taken one: IMG_0001.HEIC -> IMG_0001_1.HEIC, IMG_0001_2.HEIC, ...
// and keeps every name it gives within the file system's limit on a name.
class NamingService
{
public:
    // The longest file name, in bytes of UTF-8, that the file systems here take (NAME_MAX, 255 on ext4).
    static constexpr qsizetype kMaxNameBytes = app::kMaxNameBytes;

    // The file system is shared and must outlive this service.
    explicit NamingService(const LocalFileSystem &fileSystem) : m_fileSystem(fileSystem) {}

    // A path in the same folder at which no file exists yet. The taken path itself is not checked again.
    // The extension runs from the last "." of the file name; a leading dot alone is no extension
    // (.hidden -> .hidden_1, archive.tar.gz -> archive.tar_1.gz). The counter has no upper bound.
    // A candidate that would be too long keeps its counter and extension and loses the end of its base.
    [[nodiscard]] QCoro::Task<QString> nextFreeName(QString takenPath) const;

    // The file name itself when it fits kMaxNameBytes, else the same name with the end of its base cut off
    // on a character boundary until base and extension fit: "<300 × é>.HEIC" -> "<125 × é>.HEIC".
    // (free_name.h holds the rule, shared with the quick check's view of the destination.)
    [[nodiscard]] static QString fittedName(const QString &fileName);

private:
    const LocalFileSystem &m_fileSystem;
};

} // namespace tarvane::app
