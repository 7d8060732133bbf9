#pragma once

#include "app/command_line_options.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarvane::app {

class TransferController;
class TransferState;

// Carries out --start and --exit-when-done on the controller, as a user at the window would: starts the
// transfer once the first device search is ready, and ends the program when the transfer has ended. Also ends
// the program when it is asked to stop (a signal), as the user's Cancel would.
//
// Exit codes that a script can trust, agreeing with the summary's heading: 0 done with every file placed or found
// already there ("Transfer complete"); 3 done with files or folders that did not arrive ("Finished with problems":
// failed, or unreadable on the phone; their count on standard error); 2 no transfer could start; 1 every other end
// (cancelled, disconnected, stopped); the code given to stop() when the program was asked to stop (130 for SIGINT).
class CommandLineRun
{
public:
    static constexpr int kExitDone = 0;
    static constexpr int kExitOther = 1;
    static constexpr int kExitCouldNotStart = 2;
    static constexpr int kExitDoneWithFailures = 3;

    struct Output {
        std::function<void(int code)> exit;              // ends the program's event loop with this code
        std::function<void(const QString &line)> error;  // standard error
        std::function<void(const QString &line)> info;   // standard output
    };
    static Output processOutput();

    // Watches the controller from now on; does nothing unless --start or --exit-when-done was given, or stop()
    // is called.
    CommandLineRun(TransferController &controller, CommandLineOptions options, Output output = processOutput());
    CommandLineRun(const CommandLineRun &) = delete;
    CommandLineRun &operator=(const CommandLineRun &) = delete;

    // Looks at the settings the controller loaded, before the first search. False, with the reason on standard
    // error and the program ending with kExitCouldNotStart, when this run must not go on with them: the store
    // could not be read and the run would go by settings nobody sees (no window, or --start); or --start without a
    // window would delete originals only because move mode was stored, without --move.
    [[nodiscard]] bool acceptSettings();

    // How the window asks before a transfer that deletes originals (its confirmation dialog). With --start in a
    // stored move mode and no --move, the run asks this way instead of starting; without one it refuses.
    void setMoveQuestion(std::function<void()> ask) { m_askToMove = std::move(ask); }

    static constexpr const char *kMoveNotAsked = "Move mode deletes originals: give --move to confirm it, or --copy-only.";

    // Runs a controller operation without waiting for it. A failure it passes on is reported on standard error
    // and, with --exit-when-done, ends the program with code 1 instead of leaving it waiting forever.
    void runReporting(QCoro::Task<> operation, QString what);

    // Ends the program with exitCode as the user's Cancel followed by closing the window would: a transfer that
    // is running or preparing is cancelled, and the program ends once it has reached its end phase (its staging
    // files removed, its lock released, every log row written), after the end line of --exit-when-done. With no
    // transfer running it ends at once. Nothing is started after this. Safe to repeat; the first code counts.
    void stop(int exitCode);

    // Why no transfer can start, in the home screen's words where it has them; empty when one can.
    [[nodiscard]] static QString whyNoTransferCanStart(const TransferController &controller);

    // The exit code for a transfer that ended in this state.
    [[nodiscard]] static int exitCodeFor(const TransferState &state);

private:
    void onChange();
    // Whether starting would delete originals that this run was not asked to delete.
    [[nodiscard]] bool moveUnasked() const;
    void refuse(const QString &reason);
    // Starts the transfer once checkBeforeStart() agrees; otherwise says why, as after the first search.
    QCoro::Task<> startUnlessRefused();
    QCoro::Task<> reportFailure(QCoro::Task<> operation, QString what);

    enum class Stage { awaitingFirstSearch, awaitingEnd, finished };

    TransferController &m_controller;
    CommandLineOptions m_options;
    Output m_output;
    Stage m_stage;
    std::optional<int> m_stopCode; // set by stop()
    std::function<void()> m_askToMove;
};

} // namespace tarvane::app
