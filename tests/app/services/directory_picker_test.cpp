/*
 * Opens the real Qt folder dialog, operates it from the test as a user would, and checks the path
 * or the absence of one that the picker's task returns. A second test checks the rule for the
 * folder the dialog starts in without opening it.
 */
#include "app/services/directory_picker.h"
#include "support/async_test.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvane::app;
using namespace Qt::StringLiterals;
using tarvane::test::await;
using tarvane::test::waitUntil;

namespace {

// Returns null when no dialog is open. The visibility check matters because a closed dialog can
// remain among the top-level widgets until it is deleted.
QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(DirectoryPickerTest, choosingAFolderReturnsItsPathAndClosingReturnsNone)
{
    QTemporaryDir start;
    QTemporaryDir other;
    DialogDirectoryPicker picker;

    // The task is kept and awaited only after the dialog was answered; awaiting it right away
    // would wait for a choice that nobody makes.
    auto chosen = picker.pickDirectory(start.path());
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    QFileDialog *dialog = openDialog();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u"Choose"_s);
    EXPECT_EQ(dialog->windowTitle(), u"Choose destination folder"_s);
    // Canonical paths are compared, as a temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start.path()).canonicalPath());
    dialog->selectFile(other.path());
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides the override; the slot is public
    const auto path = await(std::move(chosen));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir(*path).canonicalPath(), QDir(other.path()).canonicalPath());

    // Without a start folder the dialog still has to open, and rejecting it ends the task with no
    // path instead of an exception.
    auto cancelled = picker.pickDirectory(std::nullopt);
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    openDialog()->reject();
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);
    EXPECT_EQ(openDialog(), nullptr);
}

TEST(DirectoryPickerTest, opensAtTheDestinationOrItsNearestFolderElsePicturesElseHome)
{
    QTemporaryDir home;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The Pictures folder may be configured without existing, so the expectation follows the same
    // order as the rule: Pictures if it is a folder, otherwise home.
    const QString fallback = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    // For the destination to be created, neither Photos/2024 nor Photos exists, so the nearest
    // existing folder is the temporary one itself. An empty text counts as no destination.
    const struct {
        const char *what;
        std::optional<QString> start;
        QString opens;
    } cases[] = {
        {"an existing destination", home.path(), home.path()},
        {"a destination to be created", home.filePath(u"Photos/2024"_s), home.path()},
        {"no destination", std::nullopt, fallback},
        {"an empty destination", u""_s, fallback},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QDir(DialogDirectoryPicker::startFolder(c.start)).canonicalPath(), QDir(c.opens).canonicalPath()) << c.what;
}
