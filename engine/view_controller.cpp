/*
 * Loads the application module as a shared library, calls its entry function with a context and
 * keeps the view that the module fills. start() checks the file, loads it, resolves the entry,
 * makes the view and calls the entry, in that order. A missing file, a failed load, a missing
 * entry or a nonzero code ends in fail(), which stores a message and deletes the view. Host and
 * module talk over the two ends of one MessengerLink.
 */
#include "engine/view_controller.h"

#include "engine/app_context.h"

#include <QFileInfo>

#include <exception>

namespace tarvane::engine {

using namespace Qt::StringLiterals;

ViewController::ViewController(EngineProject project)
    : m_project(std::move(project))
    , m_link(std::make_unique<MessengerLink>())
{
}

ViewController::~ViewController()
{
    // The view goes before the link, because the module that filled it was given a pointer to the
    // link's app end.
    delete m_view.data();
    m_link.reset();
}

BinaryMessenger &ViewController::hostMessenger()
{
    return m_link->hostEnd();
}

bool ViewController::fail(QString message)
{
    m_error = std::move(message);
    delete m_view.data();
    return false;
}

bool ViewController::start()
{
    const QString &path = m_project.appModulePath;
    if (!QFileInfo(path).isFile())
        return fail(u"The application module %1 is missing."_s.arg(path));

    m_library.setFileName(path);
    // Objects and pending work of the module may outlive the engine until the process ends; its code must stay.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!m_library.load())
        return fail(u"The application module %1 cannot be loaded: %2"_s.arg(path, m_library.errorString()));
    const auto entry = reinterpret_cast<AppEntry>(m_library.resolve(kAppEntrySymbol));
    if (!entry)
        return fail(u"The application module %1 has no entry point %2."_s.arg(path, QString::fromLatin1(kAppEntrySymbol)));

    // Made without a parent, so deleting it is left to fail() and the destructor.
    m_view = new EngineView();
    const AppContext context{
        .version = kAppContextVersion,
        .messenger = &m_link->appEnd(),
        .view = m_view,
        .arguments = m_project.entryArguments,
        .assetFolder = m_project.assetFolder.toStdString(),
    };
    int code = 0;
    try {
        code = entry(context);
    } catch (const std::exception &failure) {
        return fail(u"The application module %1 failed to start: %2"_s.arg(path, QString::fromUtf8(failure.what())));
    }
    if (code != 0)
        return fail(u"The application module %1 failed to start (code %2)."_s.arg(path).arg(code));
    return true;
}

} // namespace tarvane::engine
