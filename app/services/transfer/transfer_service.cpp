/*
 * Keeps one TransferRun alive for the length of a transfer and routes cancel and state requests
 * around it. A cancel is held in a flag, so it counts before the run object exists, and is passed
 * on to the run once there is one. When the run ends, its final state stays for later callers.
 */
#include "app/services/transfer/transfer_service.h"

#include "app/services/drive_check.h"
#include "app/services/transfer/transfer_run.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace tarvane::app {

// With 8 threads reported the pool gets 4; with 1 the division gives 0, which is raised to 1.
TransferService::TransferService(WpdChannel &channel, Clock clock)
    : m_channel(channel)
    , m_clock(std::move(clock))
    , m_conversionPool(std::make_unique<QThreadPool>())
    , m_drives(std::make_unique<DriveCheck>())
{
    // Beside the device reads and the hashing of each copy: half the cores, at least one.
    m_conversionPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

// Defined here, where the types the header only declares are complete, as unique_ptr needs to
// delete them.
TransferService::~TransferService() = default;

void TransferService::prepare()
{
    m_cancelled = false;
    m_acceptingCancel = true;
}

void TransferService::cancel()
{
    if (!m_acceptingCancel)
        return;
    m_cancelled = true;
    if (m_run)
        m_run->cancel();
}

const TransferState &TransferService::state() const
{
    return m_run ? m_run->state() : m_lastState;
}

QCoro::Task<TransferState> TransferService::run(TransferPlan plan, Listener onUpdate, AppSettings settings)
{
    // A window already open is left alone: preparing again would wipe a cancel that came before
    // this call.
    if (!m_acceptingCancel)
        prepare();
    m_run = std::make_unique<TransferRun>(TransferRun::Setup{.channel = m_channel,
                                                             .clock = m_clock,
                                                             .conversionPool = m_conversionPool.get(),
                                                             .drives = *m_drives,
                                                             .plan = std::move(plan),
                                                             .settings = std::move(settings),
                                                             .onUpdate = std::move(onUpdate),
                                                             .cancelled = m_cancelled,
                                                             .onPlaced = m_onPlaced});
    m_lastState = co_await m_run->run();
    // The final state is stored before the run goes, so state() has it as soon as m_run is empty.
    m_run.reset();
    m_acceptingCancel = false;
    m_cancelled = false;
    co_return TransferState(m_lastState); // a copy: QCoro 0.8 moves out of an lvalue given to co_return
}

} // namespace tarvane::app
