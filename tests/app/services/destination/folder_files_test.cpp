/*
 * Checks the file operations that work relative to an open folder descriptor: hashing a file,
 * moving one without replacing another, and finding which names of a numbered chain are taken.
 * Tests set up files by path, open the folders as descriptors, call the function and look at the
 * result on disk. The path passed along with a descriptor must name the same folder. Links are
 * part of the setup, since neither a linked file nor a linked folder may be followed.
 */
#include "app/services/destination/folder_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fcntl.h>

using namespace Qt::StringLiterals;
using tarvane::app::FileSystemError;
using tarvane::app::NameChain;
using tarvane::app::PathEntry;
using tarvane::app::PlaceMethod;
using tarvane::app::UniqueFd;

namespace {

// Helpers take paths relative to a temporary root that is new for each test and removed with the
// fixture.
class FolderFilesTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // An empty result stands for an empty file as well as for one that cannot be opened.
    QByteArray readFile(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Creates the folder if it is missing and opens it; without an argument that is the root
    // itself. The caller owns the descriptor, which must stay alive as long as its raw value from
    // get() is in use.
    UniqueFd folder(const QString &relative = {}) const
    {
        QDir().mkpath(path(relative));
        return UniqueFd(::open(QFile::encodeName(path(relative)).constData(), O_RDONLY | O_DIRECTORY));
    }

    QTemporaryDir m_root;
};

TEST_F(FolderFilesTest, hashesMatchKnownDigestsAcrossBlockBoundaries)
{
    // Sizes around the 1 MiB read block catch a lost or repeated tail.
    const qint64 block = 1 << 20;
    const UniqueFd root = folder();
    for (const qint64 size : {qint64(0), qint64(3), block - 1, block, block + 1, 3 * block + 7}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide the block size: 1048576 =
        // 4177 × 251 + 149. Neighbouring blocks therefore differ, and reading one twice or out of
        // order changes the digest.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 31 + size) % 251);
        writeFile(u"data"_s, bytes);
        unsigned char expected[SHA256_DIGEST_LENGTH];
        // The expected digest comes straight from OpenSSL over the bytes in memory, independent of
        // how the file is read in blocks.
        SHA256(reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<size_t>(bytes.size()), expected);
        const QString expectedHex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(expected), SHA256_DIGEST_LENGTH).toHex());
        EXPECT_EQ(tarvane::app::hashFileAt(root.get(), m_root.path(), u"data"_s), expectedHex) << "size " << size;
    }
    ASSERT_TRUE(QFile::link(path(u"data"_s), path(u"link"_s)));
    // The link leads to a readable file in the same folder, so the error can only come from
    // refusing links.
    EXPECT_THROW((void)tarvane::app::hashFileAt(root.get(), m_root.path(), u"link"_s), FileSystemError);
}

// Each way of placing moves the file and never replaces one already at the name, whatever the file system offers.
TEST_F(FolderFilesTest, everyPlaceMethodMovesAndNeverReplaces)
{
    for (const PlaceMethod method : {PlaceMethod::renameNoReplace, PlaceMethod::hardLink, PlaceMethod::reservation}) {
        SCOPED_TRACE(static_cast<int>(method));
        // The previous method left its files behind; without clearing both folders the first move
        // would find its name taken.
        QDir(path(u"staging"_s)).removeRecursively();
        QDir(path(u"2024"_s)).removeRecursively();
        writeFile(u"staging/a.partial"_s, "new");
        writeFile(u"staging/b.partial"_s, "other");
        const UniqueFd staging = folder(u"staging"_s);
        const UniqueFd target = folder(u"2024"_s);
        // True means the file was moved, false that something already has the name. Other failures
        // are thrown.
        EXPECT_TRUE(tarvane::app::moveWithoutReplacing(staging.get(), u"a.partial"_s, target.get(), u"IMG_0001.HEIC"_s, method, path(u"2024"_s)));
        EXPECT_EQ(readFile(u"2024/IMG_0001.HEIC"_s), "new");
        // This matters for hardLink above all, where the file has two names until the staging one
        // is removed.
        EXPECT_FALSE(QFile::exists(path(u"staging/a.partial"_s)));

        // A refused move must change neither side: the file in place keeps its bytes, and the
        // staging copy remains for a try under another name.
        EXPECT_FALSE(tarvane::app::moveWithoutReplacing(staging.get(), u"b.partial"_s, target.get(), u"IMG_0001.HEIC"_s, method, path(u"2024"_s)));
        EXPECT_EQ(readFile(u"2024/IMG_0001.HEIC"_s), "new");
        EXPECT_EQ(readFile(u"staging/b.partial"_s), "other");
        // A missing source must not be reported as false, which would send the caller on to the
        // next name for a file that does not exist.
        EXPECT_THROW((void)tarvane::app::moveWithoutReplacing(staging.get(), u"gone.partial"_s, target.get(), u"x.jpg"_s, method, path(u"2024"_s)),
                     FileSystemError);
        EXPECT_FALSE(QFile::exists(path(u"2024/x.jpg"_s))) << "no reservation is left behind";
    }
}

// One setup and its result: `files` and `folders` are created first, `taken` lists the names that
// must be reported, in chain order, and `free` is the name that must be offered.
struct ChainCase {
    const char *name;
    std::vector<const char *> files;
    std::vector<const char *> folders;
    std::vector<const char *> taken;
    const char *free;
};

// Adds the parameter to the fixture, so each ChainCase runs as a test of its own in a new
// temporary root.
class NameChainTest : public FolderFilesTest, public ::testing::WithParamInterface<ChainCase>
{
};

TEST_P(NameChainTest, readsWhatIsAtEachNameUpToTheFirstFreeOne)
{
    const ChainCase &c = GetParam();
    for (const char *file : c.files)
        writeFile(QString::fromUtf8(file), "x");
    for (const char *name : c.folders)
        QDir().mkpath(path(QString::fromUtf8(name)));
    const UniqueFd root = folder();
    const NameChain chain = tarvane::app::readNameChain(root.get(), m_root.path(), QString::fromUtf8(c.name));
    std::vector<std::string> taken;
    for (const auto &name : chain.taken)
        taken.push_back(name.name.toStdString());
    // Compared as a list, so the order counts: the wanted name first, then _1, _2 and so on.
    EXPECT_EQ(taken, std::vector<std::string>(c.taken.begin(), c.taken.end()));
    EXPECT_EQ(chain.freeName.toStdString(), c.free);
}

// The number goes before the last dot, so archive.tar.gz becomes archive.tar_1.gz, and a leading
// dot does not start an extension: .hidden becomes .hidden_1. In the last case a_12.jpg exists but
// is not reported, because the chain ends at the gap a_11.jpg.
INSTANTIATE_TEST_SUITE_P(
    Names, NameChainTest,
    ::testing::Values(
        ChainCase{"IMG_0001.HEIC", {}, {}, {}, "IMG_0001.HEIC"},
        ChainCase{"IMG_0001.HEIC", {"IMG_0001.HEIC"}, {}, {"IMG_0001.HEIC"}, "IMG_0001_1.HEIC"},
        ChainCase{"IMG_0001.HEIC", {"IMG_0001.HEIC", "IMG_0001_1.HEIC", "IMG_0001_2.HEIC"}, {},
                  {"IMG_0001.HEIC", "IMG_0001_1.HEIC", "IMG_0001_2.HEIC"}, "IMG_0001_3.HEIC"},
        ChainCase{"README", {"README"}, {}, {"README"}, "README_1"},
        ChainCase{".hidden", {".hidden"}, {}, {".hidden"}, ".hidden_1"},
        ChainCase{"archive.tar.gz", {"archive.tar.gz"}, {}, {"archive.tar.gz"}, "archive.tar_1.gz"},
        // Anything at a name takes it: a folder there would refuse the rename.
        ChainCase{"IMG_0001.HEIC", {"IMG_0001.HEIC"}, {"IMG_0001_1.HEIC"}, {"IMG_0001.HEIC", "IMG_0001_1.HEIC"}, "IMG_0001_2.HEIC"},
        // The counter keeps going past any small bound, from the first gap only.
        ChainCase{"a.jpg", {"a.jpg", "a_1.jpg", "a_2.jpg", "a_3.jpg", "a_4.jpg", "a_5.jpg", "a_6.jpg", "a_7.jpg", "a_8.jpg", "a_9.jpg", "a_10.jpg", "a_12.jpg"},
                  {}, {"a.jpg", "a_1.jpg", "a_2.jpg", "a_3.jpg", "a_4.jpg", "a_5.jpg", "a_6.jpg", "a_7.jpg", "a_8.jpg", "a_9.jpg", "a_10.jpg"}, "a_11.jpg"}));

TEST_F(FolderFilesTest, readsChainsOfManyTargetsAndSeesNothingBehindALinkedFolder)
{
    writeFile(u"2023/a.jpg"_s, "x");
    writeFile(u"elsewhere/b.jpg"_s, "x");
    ASSERT_TRUE(QFile::link(path(u"elsewhere"_s), path(u"2024"_s)));
    const UniqueFd root = folder();
    // Four targets in one call, answered in the order given: a taken name, a free name in the same
    // folder, a name behind a linked folder, and a folder that does not exist.
    const auto chains = tarvane::app::readNameChains(
        root.get(), m_root.path(), {{{u"2023"_s}, u"a.jpg"_s}, {{u"2023"_s}, u"b.jpg"_s}, {{u"2024"_s}, u"b.jpg"_s}, {{u"2025"_s}, u"c.jpg"_s}});
    // Fatal on a wrong count, because the lines below index into the result.
    ASSERT_EQ(chains.size(), 4u);
    EXPECT_EQ(chains[0].taken.size(), 1u);
    EXPECT_EQ(chains[0].freeName, u"a_1.jpg"_s);
    EXPECT_TRUE(chains[1].taken.empty());
    // The folder behind the link does hold a b.jpg; reporting it would mean the link had been
    // followed.
    EXPECT_TRUE(chains[2].taken.empty()) << "a linked folder holds nothing of ours";
    EXPECT_TRUE(chains[3].taken.empty());
}

} // namespace
