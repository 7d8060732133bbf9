#include "host/shell/window_memory.h"

#include <QSettings>
#include <QWidget>

#include <memory>

namespace tarvane::host {

using namespace Qt::StringLiterals;

namespace {

// The application's store: its settings and these keys live in one file per user.
std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Tarvane"_s, u"Tarvane"_s);
}

} // namespace

std::optional<RememberedWindow> recallWindow()
{
    const std::unique_ptr<QSettings> settings = store();
    const QSize size = settings->value(u"window/size"_s).toSize();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return RememberedWindow{.size = size, .maximised = settings->value(u"window/maximised"_s).toBool()};
}

void rememberWindow(const QWidget &window)
{
    const std::unique_ptr<QSettings> settings = store();
    const bool maximised = window.isMaximized();
    // Maximised, the size to come back to is the one before.
    settings->setValue(u"window/size"_s, maximised ? window.normalGeometry().size() : window.size());
    settings->setValue(u"window/maximised"_s, maximised);
    settings->sync();
}

} // namespace tarvane::host
