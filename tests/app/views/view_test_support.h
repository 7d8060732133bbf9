#pragma once

// What the screen tests share: the application's look applied as at start-up, readable QString failures,
// and a check on what a widget really draws.

#include "app/controllers/transfer_controller.h"
#include "app/models/device_preview.h"
#include "app/services/preview_cache.h"
#include "app/services/device_service.h"
#include "app/services/directory_picker.h"
#include "app/services/log_service.h"
#include "app/services/settings_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "app/views/app_theme.h"
#include "app/views/elements/material_icons.h"
#include "support/async_test.h"
#include "tests/app/support/fake_wpd_host.h"
#include "tests/app/support/service_rig.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tarvane::test {

// Loads the icon font and applies the theme, as the application does before its first screen.
inline void applyAppLook()
{
    app::MaterialIcons::load({});
    app::AppTheme::light().applyTo(*static_cast<QApplication *>(QCoreApplication::instance()));
}

// True when some pixel of the widget is drawn close to color (text is anti-aliased, so not all of it is).
inline bool drawsColor(QWidget &widget, const QColor &color)
{
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green())
                    + std::abs(pixel.blue() - color.blue())
                < 30)
                return true;
        }
    }
    return false;
}

// The controller's previews come from a phone whose every preview is a square of colour; asked collects the objects
// asked for. Pictures already known are kept (the source stays the found device's).
inline void servePreviews(app::TransferController &controller, const QColor &colour,
                          std::shared_ptr<QStringList> asked = std::make_shared<QStringList>())
{
    QImage square(16, 16, QImage::Format_RGB32);
    square.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    app::PreviewCache &previews = controller.previews();
    // A full picture is the same square, written where the cache asks: what is asked is listed as "whole <id>".
    previews.setSource(
        previews.source(),
        [asked, png](QString objectId) -> QCoro::Task<std::optional<app::DevicePreview>> {
            asked->append(objectId);
            co_return app::DevicePreview(png, "png", QSize(16, 16));
        },
        [asked, png](QString objectId, QString tempPath) -> QCoro::Task<bool> {
            asked->append(QStringLiteral("whole ") + objectId);
            QFile file(tempPath);
            co_return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(png) == png.size();
        });
}

// Answers in place of the folder dialog.
class AnsweringPicker : public app::DirectoryPicker
{
public:
    std::optional<QString> answer;

    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString>) override { co_return answer; }
};

// One file of the phone a rig serves.
struct PhoneFile {
    std::string name;
    std::string bytes;
    FakeWpdHost::StoredObject faults{}; // bytes are taken from above
    std::optional<std::int64_t> listedSize{}; // the size the phone lists, when it is not that of the bytes
};

// The real controller over the real services, with a scripted phone on the real messenger and the
// settings and destination in a temporary folder: what the screens run on in the application.
class ViewRig : public ServiceRig
{
public:
    // intervals: how often the controller looks again (short ones for a test of the looks).
    explicit ViewRig(app::TransferController::Intervals intervals = {})
    {
        applyAppLook();
        auto answering = std::make_unique<AnsweringPicker>();
        picker = answering.get();
        controller = std::make_unique<app::TransferController>(
            devices, transfers, surveyTools(), std::make_unique<app::SettingsService>(temp.filePath(QStringLiteral("settings.ini"))),
            std::move(answering), [](const QString &) {}, intervals);
        deviceEventSubscription = follow(*controller);
    }

    // Lets the controller's work still under way end (a click's new look at the folders runs on the disk pool and
    // resumes through the event loop), for a test to end with the screens and services it uses still there.
    void finishBackgroundWork()
    {
        QThreadPool &pool = *surveyTools().pool;
        do {
            pool.waitForDone();
            QCoreApplication::processEvents();
        } while (pool.activeThreadCount() > 0);
    }

    [[nodiscard]] QString destination() const { return temp.filePath(QStringLiteral("Pictures")); }

    // An iPhone named name holding files (all photos of one day, one unit each), counted by its scan,
    // each file copied in chunks of chunkSize bytes, one per turn of the event loop.
    void servePhone(const std::vector<PhoneFile> &files, std::size_t chunkSize = 4, std::string name = "Anna's iPhone")
    {
        std::map<std::string, FakeWpdHost::StoredObject, std::less<>> objects;
        std::vector<protocol::WpdMediaObject> listing;
        std::int64_t bytes = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string id = "o" + std::to_string(i + 1);
            FakeWpdHost::StoredObject object = files[i].faults;
            object.bytes = files[i].bytes;
            objects.emplace(id, std::move(object));
            const auto size = files[i].listedSize.value_or(static_cast<std::int64_t>(files[i].bytes.size()));
            listing.push_back({.objectId = id, .name = files[i].name, .parentPath = "/DCIM/100APPLE", .size = size,
                               .date = "2024-03-15T09:30:12"});
            bytes += size;
        }
        host.serveDevice(FakeWpdHost::iPhone("dev-1", std::move(name)), std::move(objects), chunkSize);
        host.setMedia(listing);
        listed = std::move(listing);
        host.setScan({.dcimFound = true, .photos = static_cast<std::int64_t>(files.size()), .totalBytes = bytes});
    }

    // The served phone's listing also says what it could not read (unreadable, unreadablePaths, ...).
    void serveUnreadable(protocol::WpdMediaListing unreadable)
    {
        unreadable.items = listed;
        host.setListing(std::move(unreadable));
    }

    // Settings with a destination, and the device searched: the home screen as a user finds it.
    void searchWithDestination(bool copyOnly = true)
    {
        await(controller->updateSettings(
            controller->settings().copyWith({.destination = destination(), .copyOnly = copyOnly})));
        await(controller->refreshDevices());
    }

    // Runs action once, inside the first notification after which pred holds: the screens have just
    // taken the new values, and the run cannot move on while the action looks at them.
    void onceWhen(std::function<bool(const app::TransferController &)> pred, std::function<void()> action)
    {
        auto done = std::make_shared<bool>(false);
        controller->addListener([this, done, pred = std::move(pred), action = std::move(action)] {
            if (!*done && pred(*controller)) {
                *done = true;
                action();
            }
        });
    }

    // Waits until the transfer has reached an end phase.
    [[nodiscard]] bool waitForEnd()
    {
        return waitUntil([this] { return controller->state().phase().isEnd(); });
    }

    QTemporaryDir temp;
    std::vector<protocol::WpdMediaObject> listed; // what servePhone lists
    AnsweringPicker *picker = nullptr;
    std::unique_ptr<app::TransferController> controller;
    std::unique_ptr<engine::EventSubscription> deviceEventSubscription;
};

} // namespace tarvane::test
