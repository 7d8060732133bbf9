#pragma once

#include "app/services/file_system.h"

#include <QCoroTask>
#include <QString>

namespace tarvane::app {

// Finds a free name beside a taken one: IMG_0001.HEIC -> IMG_0001_1.HEIC, IMG_0001_2.HEIC, ...
class NamingService
{
public:
    // The file system is shared and must outlive this service.
    explicit NamingService(const LocalFileSystem &fileSystem) : m_fileSystem(fileSystem) {}

    // A path in the same folder at which no file exists yet. The taken path itself is not checked again.
    // The extension runs from the last "." of the file name; a leading dot alone is no extension
    // (.hidden -> .hidden_1, archive.tar.gz -> archive.tar_1.gz). The counter has no upper bound.
    [[nodiscard]] QCoro::Task<QString> nextFreeName(QString takenPath) const;

private:
    const LocalFileSystem &m_fileSystem;
};

} // namespace tarvane::app
