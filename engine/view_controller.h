#pragma once

#include "engine/binary_messenger.h"
#include "engine/engine_project.h"
#include "engine/engine_view.h"

#include <QLibrary>
#include <QPointer>
#include <QString>

#include <memory>

namespace tarvane::engine {

// Runs the application module: loads it, hands it the messenger's application end and a view to fill.
// The host keeps the messenger's host end for its own channels.
class ViewController
{
public:
    explicit ViewController(EngineProject project);
    // The module's content goes first, while the messenger it talks through still exists.
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    // Loads the module and runs its entry; false, with errorString() set, when the module cannot start.
    [[nodiscard]] bool start();
    const QString &errorString() const { return m_error; }

    BinaryMessenger &hostMessenger();
    // The view the module fills; the host places it in its window. Null until start().
    EngineView *view() const { return m_view; }

private:
    bool fail(QString message);

    EngineProject m_project;
    QLibrary m_library;
    std::unique_ptr<MessengerLink> m_link;
    QPointer<EngineView> m_view;
    QString m_error;
};

} // namespace tarvane::engine
