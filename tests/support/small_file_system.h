#pragma once

#include <QString>

namespace tarvane::test {

// A file system of a given size ("2m", "512k") mounted over a folder for as long as this lives, to see what a
// small or full disk does. Mounting needs root: where it cannot be done, mounted() is false and failure() says
// why, for the test to skip with.
class SmallFileSystem
{
public:
    // options: further mount options, each after a comma (",nr_inodes=32").
    SmallFileSystem(QString folder, const QString &size, const QString &options = {});
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    [[nodiscard]] bool mounted() const { return m_failure.isEmpty(); }
    [[nodiscard]] const QString &failure() const { return m_failure; }

private:
    QString m_folder;
    QString m_failure;
};

} // namespace tarvane::test
