#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tarvane::app {

class MainView;
class TransferController;

// The application's root: sets up the title, the look and the locale, and shows MainView in the
// container the engine gives the module. The container owns it.
class TarvaneApp : public QObject
{
    Q_OBJECT
public:
    // assetFolder holds the shipped icon font; the system's copy is used when it is missing there.
    TarvaneApp(TransferController &controller, QWidget *container, const QString &assetFolder);

    [[nodiscard]] MainView *mainView() const { return m_mainView; }

    static constexpr const char16_t *kTitle = u"Tarvane";

private:
    TransferController &m_controller;
    MainView *m_mainView;
};

} // namespace tarvane::app
