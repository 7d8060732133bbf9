// Finding the process that holds a file open, through the real /proc: the way a program that claimed a phone's
// USB device node is named.
#include "devices/gphoto2/process_holder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace tarvane::devices::gphoto2 {
namespace {

namespace fs = std::filesystem;

// A child process running `program` with `file` open on descriptor 3 until it is ended.
std::unique_ptr<QProcess> holding(const fs::path &file, const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec ") + program,
                                          QStringLiteral("sh"), QString::fromStdString(file.string())});
    EXPECT_TRUE(process->waitForReadyRead(10000)) << "the child holds the file";
    // "ready" comes from the shell just before it becomes the program: wait until it has.
    const std::string name = program.section(QLatin1Char(' '), 0, 0).toStdString();
    const fs::path comm = fs::path("/proc") / std::to_string(process->processId()) / "comm";
    for (int i = 0; i < 1000; ++i) {
        std::string now;
        std::getline(std::ifstream(comm), now);
        if (now == name)
            break;
        QThread::msleep(10);
    }
    return process;
}

TEST(ProcessHolderTest, theLowestProcessOtherThanThisOneThatHasTheFileOpenIsNamed)
{
    QTemporaryDir folder;
    const fs::path node = fs::path(folder.path().toStdString()) / "001";
    std::ofstream(node) << "";
    const fs::path other = fs::path(folder.path().toStdString()) / "002";
    std::ofstream(other) << "";

    EXPECT_EQ(ProcessHoldingFile(node), std::nullopt) << "nobody has it open";
    // This process holding it is not another program.
    const int own = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    EXPECT_EQ(ProcessHoldingFile(node), std::nullopt);

    const auto first = holding(node, QStringLiteral("cat"));
    const auto second = holding(node, QStringLiteral("sleep 60"));
    const bool catFirst = first->processId() < second->processId();
    const ProcessHolder expected = catFirst ? ProcessHolder{first->processId(), "cat"} : ProcessHolder{second->processId(), "sleep"};
    EXPECT_EQ(ProcessHoldingFile(node), expected);
    // The same file by another name is the same file.
    const fs::path link = fs::path(folder.path().toStdString()) / "link";
    fs::create_symlink(node, link);
    EXPECT_EQ(ProcessHoldingFile(link), expected);
    EXPECT_EQ(ProcessHoldingFile(other), std::nullopt) << "a file nobody else has open";
    EXPECT_EQ(ProcessHoldingFile(fs::path(folder.path().toStdString()) / "gone"), std::nullopt);

    ::close(own);
    for (QProcess *process : {first.get(), second.get()}) {
        process->kill();
        process->waitForFinished();
    }
    EXPECT_EQ(ProcessHoldingFile(node), std::nullopt) << "once they are gone";
}

} // namespace
} // namespace tarvane::devices::gphoto2
