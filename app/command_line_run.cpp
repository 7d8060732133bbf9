#include "app/command_line_run.h"

#include "app/controllers/transfer_controller.h"
#include "app/models/transfer_ending.h"
#include "app/views/device_text.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

void writeLine(std::FILE *stream, const QString &line)
{
    std::fprintf(stream, "%s\n", qUtf8Printable(line));
    std::fflush(stream);
}

QString endLine(const TransferState &state)
{
    QString line = u"Transfer ended: %1 - copied %2, already present %3, renamed %4, failed %5, deleted from device %6, kept on device %7"_s
                       .arg(state.phase().toString())
                       .arg(state.copied())
                       .arg(state.skipped())
                       .arg(state.renamed())
                       .arg(state.failed())
                       .arg(state.deletedFromDevice())
                       .arg(state.keptOnDevice());
    // The counts above are the destination's; the backup folder may have received other files.
    if (state.backupPath())
        line += u", copied to the backup folder %1, not copied to the backup folder %2"_s.arg(state.backupCopied()).arg(state.notBackedUp());
    if (state.message())
        line += u"; "_s + *state.message();
    for (const QString &unreadable : unreadableLines(state))
        line += u"; "_s + unreadable;
    if (state.logPath())
        line += u"; log "_s + *state.logPath();
    return line;
}

// The text in single quotes, as a shell reads it back unchanged.
QString shellQuoted(QString text)
{
    return u'\'' + text.replace(u"'"_s, u"'\\''"_s) + u'\'';
}

// Without a window there is no button to release a phone that the file manager holds: the command that does.
QString releaseCommandLine(const TransferController &controller)
{
    const std::optional<DeviceHolder> &holder = controller.holder();
    if (controller.deviceStatus() != DeviceStatus::busy || !holder || holder->kind() != HolderKind::fileManager
        || holder->mount().isEmpty())
        return {};
    return u"To release it: gio mount -u "_s + shellQuoted(holder->mount());
}

} // namespace

CommandLineRun::Output CommandLineRun::processOutput()
{
    return {
        // Queued: an end decided before the event loop runs (at start-up) would otherwise be lost, and the
        // program would wait with nothing to do.
        .exit = [](int code) { QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }); },
        .error = [](const QString &line) { writeLine(stderr, u"tarvane: "_s + line); },
        .info = [](const QString &line) { writeLine(stdout, line); },
    };
}

CommandLineRun::CommandLineRun(TransferController &controller, CommandLineOptions options, Output output)
    : m_controller(controller)
    , m_options(std::move(options))
    , m_output(std::move(output))
    , m_stage(m_options.start ? Stage::awaitingFirstSearch : m_options.exitWhenDone ? Stage::awaitingEnd : Stage::finished)
{
    // Always: stop() may need the transfer's end even when no option asked for it.
    m_controller.addListener([this] { onChange(); });
}

bool CommandLineRun::moveUnasked() const
{
    return !m_controller.settings().copyOnly() && !m_options.moveAsked();
}

void CommandLineRun::refuse(const QString &reason)
{
    m_output.error(reason);
    m_stage = Stage::finished;
    m_output.exit(kExitCouldNotStart);
}

bool CommandLineRun::acceptSettings()
{
    if (m_controller.settingsUnread() && (m_options.withoutWindow || m_options.start)) {
        refuse(m_controller.settingsProblem().value_or(u"Could not read the settings"_s)
               + u". Nothing was started; repair or remove it, then run again."_s);
        return false;
    }
    if (m_options.start && moveUnasked() && (m_options.withoutWindow || !m_askToMove)) {
        refuse(QString::fromUtf8(kMoveNotAsked));
        return false;
    }
    return true;
}

QString CommandLineRun::whyNoTransferCanStart(const TransferController &controller)
{
    if (controller.canStart())
        return {};
    const QString status = deviceText(controller.deviceStatus(), controller.device(), controller.deviceError(), controller.holder());
    if (controller.deviceStatus() != DeviceStatus::ready)
        return status;
    if (!controller.summary() || controller.summary()->items() <= 0)
        return status + u": no photos or videos to copy"_s;
    if (!controller.settings().hasDestination())
        return u"No destination folder: choose one in the window, or give --destination DIR"_s;
    if (const std::optional<QString> &problem = controller.startProblem())
        return *problem;
    return status + u": a transfer is already running"_s;
}

int CommandLineRun::exitCodeFor(const TransferState &state)
{
    // The same judgement as the summary's heading: "Transfer complete" is 0, "Finished with problems" 3.
    const TransferEnding ending = endingOf(state);
    if (ending == TransferEnding::complete)
        return kExitDone;
    if (ending == TransferEnding::withProblems)
        return kExitDoneWithFailures;
    // A run that ended before its log was opened (another run holds the folder, no log can be written) never started.
    if (state.phase() == TransferPhase::error && !state.logPath())
        return kExitCouldNotStart;
    return kExitOther;
}

void CommandLineRun::runReporting(QCoro::Task<> operation, QString what)
{
    // The returned task may be dropped: its coroutine keeps running and frees itself when done.
    [[maybe_unused]] auto running = reportFailure(std::move(operation), std::move(what));
}

QCoro::Task<> CommandLineRun::reportFailure(QCoro::Task<> operation, QString what)
{
    try {
        co_await std::move(operation);
    } catch (const std::exception &failure) {
        m_output.error(u"%1 failed: %2"_s.arg(what, QString::fromUtf8(failure.what())));
        if ((m_options.exitWhenDone || m_stopCode) && m_stage != Stage::finished) {
            m_stage = Stage::finished;
            m_output.exit(m_stopCode.value_or(kExitOther));
        }
    }
}

void CommandLineRun::stop(int exitCode)
{
    if (m_stopCode)
        return;
    m_stopCode = exitCode;
    if (!m_controller.state().phase().isRunning()) {
        m_stage = Stage::finished;
        m_output.exit(exitCode);
        return;
    }
    // The end phase comes only after the run's clean-up; onChange ends the program then.
    m_stage = Stage::awaitingEnd;
    m_controller.cancel();
}

QCoro::Task<> CommandLineRun::startUnlessRefused()
{
    // The run checks its destination itself; the backup folder is looked at first, so that a run that could not
    // use it never begins.
    QCoro::Task<bool> checking = m_controller.checkBeforeStart();
    const bool go = co_await std::move(checking);
    if (m_stopCode || m_stage != Stage::awaitingEnd)
        co_return;
    if (!go) {
        m_output.error(whyNoTransferCanStart(m_controller));
        m_stage = Stage::finished;
        if (m_options.exitWhenDone)
            m_output.exit(kExitCouldNotStart);
        co_return;
    }
    QCoro::Task<> starting = m_controller.startTransfer();
    co_await std::move(starting);
}

void CommandLineRun::onChange()
{
    switch (m_stage) {
    case Stage::awaitingFirstSearch: {
        const DeviceStatus status = m_controller.deviceStatus();
        if (status == DeviceStatus::unknown || status == DeviceStatus::searching)
            return;
        if (const QString reason = whyNoTransferCanStart(m_controller); !reason.isEmpty()) {
            m_output.error(reason);
            if (const QString release = releaseCommandLine(m_controller); !release.isEmpty())
                m_output.error(release);
            m_stage = Stage::finished;
            if (m_options.exitWhenDone)
                m_output.exit(kExitCouldNotStart);
            return;
        }
        m_stage = Stage::awaitingEnd;
        // Started from the event loop, not from inside the controller's notification.
        QTimer::singleShot(0, [this] {
            if (m_stopCode) // a stop that came in between starts nothing
                return;
            // Originals are deleted only when this run was asked to: the window's question asks now; its answer
            // starts the transfer or leaves the home screen as it is.
            if (moveUnasked() && m_askToMove)
                m_askToMove();
            else if (moveUnasked())
                refuse(QString::fromUtf8(kMoveNotAsked));
            else
                runReporting(startUnlessRefused(), u"The transfer"_s);
        });
        return;
    }
    case Stage::awaitingEnd: {
        const TransferState &state = m_controller.state();
        if (!state.phase().isEnd())
            return;
        m_stage = Stage::finished;
        if (m_options.exitWhenDone) {
            m_output.info(endLine(state));
            // A transfer that could not start says why where a script reads reasons, as a failed search does.
            if (exitCodeFor(state) == kExitCouldNotStart && state.message())
                m_output.error(*state.message());
            if (endingOf(state) == TransferEnding::withProblems)
                m_output.error(headingOf(TransferEnding::withProblems) + u": "_s + notTransferredLine(state)
                               + u" The log says why: "_s + state.logPath().value_or(QString()));
        }
        if (m_stopCode)
            m_output.exit(*m_stopCode);
        else if (m_options.exitWhenDone)
            m_output.exit(exitCodeFor(state));
        return;
    }
    case Stage::finished:
        return;
    }
}

} // namespace tarvane::app
