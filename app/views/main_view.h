#pragma once

#include <QStackedWidget>

#include <cstddef>

namespace tarvane::app {

class HomeView;
class SummaryView;
class TransferController;
class TransferPhase;
class TransferView;

// Shows exactly one screen for the transfer phase: home when idle, the transfer screen while preparing or
// copying, the summary in the four end phases. It listens to the controller and, on every notification,
// switches at once (no transition) and has the shown screen take the controller's new values.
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

private:
    void rebuild();

    TransferController &m_controller;
    std::size_t m_listener;
    HomeView *m_home;
    TransferView *m_transfer;
    SummaryView *m_summary;
};

} // namespace tarvane::app
