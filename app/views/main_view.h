#pragma once

#include "app/models/transfer_state.h"
#include "app/services/desktop_notifier.h"

#include <QStackedWidget>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <optional>

namespace tarvane::app {

class HomeView;
class SummaryView;
class TransferController;
class TransferView;

// Shows exactly one screen for the transfer phase: home when idle, the transfer screen while preparing or
// copying, the summary in the four end phases. It listens to the controller; a new phase is shown at once
// (no transition), while progress within the copying phase reaches the screen at most every
// kProgressInterval, because drawing the screen per file would cost more than copying a small file.
class MainView : public QStackedWidget
{
    Q_OBJECT
public:
    explicit MainView(TransferController &controller, QWidget *parent = nullptr);
    ~MainView() override;

    [[nodiscard]] HomeView *homeView() const { return m_home; }
    [[nodiscard]] TransferView *transferView() const { return m_transfer; }
    [[nodiscard]] SummaryView *summaryView() const { return m_summary; }

    // The screen for a phase.
    [[nodiscard]] QWidget *screenFor(TransferPhase phase) const;

    // Has the shown screen take the controller's values now, without waiting for the progress interval.
    void showLatest();

    // From now on each run's end is announced through notifier when the window is not in front; none (the
    // default) announces nothing.
    void announceRunEnds(std::optional<DesktopNotifier> notifier) { m_notifier = std::move(notifier); }

    static constexpr std::chrono::milliseconds kProgressInterval{50};

private:
    void onControllerChanged();
    // "42% - Tarvane" while copying, "Finished with problems - Tarvane" at the end, else "Tarvane".
    void showStandingInTitle();
    void focusMainAction(QWidget *screen);
    void announceEnd();

    TransferController &m_controller;
    std::size_t m_listener;
    QTimer m_progressTimer;
    std::optional<TransferPhase> m_shownPhase;
    std::optional<DesktopNotifier> m_notifier;
    HomeView *m_home;
    TransferView *m_transfer;
    SummaryView *m_summary;
};

} // namespace tarvane::app
