#pragma once

// Real files for tests of what is read from them, made by the tools people's files come from.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

#include <gtest/gtest.h>

namespace tarvane::test {

using namespace Qt::StringLiterals;

// Files made in a folder of the test's own.
class FileMaker
{
public:
    explicit FileMaker(const QString &folder) : m_folder(folder) {}

    [[nodiscard]] QString path(const QString &name) const { return m_folder + u'/' + name; }

    // Runs a tool; the test fails (and the file is missing) when it does not succeed.
    void run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(m_folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool finished = process.waitForFinished(120000);
        reportFailure(!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0,
                       program, arguments, process.readAll());
    }

    QString picture(const QString &name) const
    {
        run(u"convert"_s, {u"-size"_s, u"16x16"_s, u"xc:gray"_s, path(name)});
        return path(name);
    }

    // A picture with the tags exiftool writes from its arguments ("-DateTimeOriginal=...").
    QString tagged(const QString &name, const QStringList &tags) const
    {
        const QString file = picture(name);
        run(u"exiftool"_s, QStringList{u"-q"_s, u"-q"_s, u"-overwrite_original"_s} + tags + QStringList{file});
        return file;
    }

    QString heicFrom(const QString &jpeg, const QString &name) const
    {
        run(u"heif-enc"_s, {u"-q"_s, u"50"_s, jpeg, u"-o"_s, path(name)});
        return path(name);
    }

    // A movie of a tenth of a second with the metadata ffmpeg writes from its arguments.
    QString movie(const QString &name, const QStringList &metadata) const
    {
        run(u"ffmpeg"_s, QStringList{u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                     u"color=c=black:s=16x16:d=0.1"_s}
                             + metadata + QStringList{path(name)});
        return path(name);
    }

    QString written(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name.toStdString();
        return path(name);
    }

    // The file with only its first part kept.
    QString cut(const QString &source, const QString &name, double part) const
    {
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return written(name, bytes.first(qsizetype(double(bytes.size()) * part)));
    }

private:
    static void reportFailure(bool failed, const QString &program, const QStringList &arguments,
                               const QByteArray &output)
    {
        if (failed)
            ADD_FAILURE() << program.toStdString() << ' ' << arguments.join(u' ').toStdString() << ":\n"
                          << output.toStdString();
    }

    QString m_folder;
};

// The first of the tools that is not installed; none when all are.
inline std::optional<QString> missingTool(const QStringList &tools)
{
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return std::nullopt;
}

} // namespace tarvane::test
