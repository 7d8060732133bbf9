/*
 * Turns the program's arguments into options for one run and mediates between those options and
 * the stored settings. Parsing never stops at a bad argument: it records a line in `problems` and
 * goes on, so the caller gets a usable result in every case. Applying lays the given values over
 * the stored settings, and storing reverses that, so that a value given for one run does not
 * replace the user's own. Both directions go through laidBackup(), which keeps them agreed on the
 * backup folder.
 */
#include "app/command_line_options.h"

#include <QDir>

namespace tarvane::app {

using namespace Qt::StringLiterals;

namespace {

std::optional<FolderLayout> layoutNamed(const QString &name)
{
    for (const auto value : {FolderLayout::year, FolderLayout::yearMonth, FolderLayout::day, FolderLayout::flat}) {
        const FolderLayout layout(value);
        if (name == layout.name())
            return layout;
    }
    return std::nullopt;
}

} // namespace

CommandLineOptions parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLineOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const QString argument = QString::fromStdString(arguments[i]);
        QString name = argument;
        std::optional<QString> inlineValue;
        // Only the first "=" splits, so "--destination=/a=b" gives the value "/a=b".
        if (const auto equals = argument.indexOf(u'='); argument.startsWith(u"--"_s) && equals > 0) {
            name = argument.left(equals);
            inlineValue = argument.mid(equals + 1);
        }
        // The value of an option that takes one: after "=", or the next argument.
        auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            // Advancing the loop's own index consumes the value, so it is not read again as an
            // argument. Call this at most once per option.
            if (i + 1 < arguments.size())
                return QString::fromStdString(arguments[++i]);
            return std::nullopt;
        };
        // A switch written with a value, such as "--move=1", matches none of the switch branches
        // and is reported as an unknown option.
        const bool takesNoValue = !inlineValue;

        // A folder is taken from the working folder, so it is always absolute.
        const auto folder = [&](std::optional<QString> &into) {
            const auto given = value();
            if (!given || given->isEmpty())
                options.problems << name + u" needs a folder; ignored"_s;
            else
                into = QDir::cleanPath(QDir::current().absoluteFilePath(*given));
        };

        if (name == u"--destination"_s) {
            folder(options.destination);
        } else if (name == u"--backup"_s) {
            folder(options.backup);
        } else if (name == u"--layout"_s) {
            const auto text = value();
            const auto layout = text ? layoutNamed(*text) : std::nullopt;
            if (!layout)
                options.problems << u"--layout needs one of year, yearMonth, day, flat (got %1); ignored"_s.arg(
                    text ? u"\"%1\""_s.arg(*text) : u"nothing"_s);
            else
                options.layout = layout;
        } else if (name == u"--move"_s && takesNoValue) {
            // Both switches write the same field, so the later one on the command line wins here.
            options.copyOnly = false;
        } else if (name == u"--copy-only"_s && takesNoValue) {
            options.copyOnly = true;
        } else if (name == u"--convert-heic"_s && takesNoValue) {
            options.convertHeic = true;
        } else if (name == u"--verify-all"_s && takesNoValue) {
            options.verifyAll = true;
        } else if (name == u"--start"_s && takesNoValue) {
            options.start = true;
        } else if (name == u"--exit-when-done"_s && takesNoValue) {
            options.exitWhenDone = true;
        } else if (argument.startsWith(u'-')) {
            options.problems << u"unknown option %1; ignored"_s.arg(argument);
        } else {
            options.problems << u"unexpected argument %1; ignored"_s.arg(argument);
        }
    }
    return options;
}

std::optional<QString> CommandLineOptions::laidBackup() const
{
    if (backup)
        return backup;
    // An empty text is still a value: it overrides the stored backup folder, whereas nullopt
    // leaves that folder in force.
    if (withoutWindow)
        return QString();
    return std::nullopt;
}

AppSettings CommandLineOptions::applyTo(const AppSettings &stored) const
{
    return stored.copyWith({.destination = destination, .layout = layout, .convertHeicToJpg = convertHeic, .copyOnly = copyOnly,
                             .verifyAll = verifyAll, .backup = laidBackup()});
}

AppSettings CommandLineOptions::toStore(const AppSettings &wanted, const AppSettings &stored) const
{
    // With yearMonth stored and "--layout day" given, changing another setting leaves `wanted` at
    // day, so yearMonth is stored again; had the user picked flat, flat would be stored. Picking
    // day itself cannot be told from the run's value and also keeps yearMonth.
    const bool keepDestination = destination && wanted.destination() == destination;
    const bool keepLayout = layout && wanted.layout() == *layout;
    // The first operand tests whether the option was given, not its value, so --move, which holds
    // false, counts too.
    const bool keepCopyOnly = copyOnly && wanted.copyOnly() == *copyOnly;
    const bool keepConvertHeic = convertHeic && wanted.convertHeicToJpg() == *convertHeic;
    const bool keepVerifyAll = verifyAll && wanted.verifyAll() == *verifyAll;
    const std::optional<QString> laid = laidBackup();
    // No backup folder and the empty text must compare equal, or a run without a window would
    // erase the stored folder.
    const bool keepBackup = laid && wanted.backup().value_or(QString()) == *laid;
    return AppSettings({
        .destination = keepDestination ? stored.destination() : wanted.destination(),
        .layout = keepLayout ? stored.layout() : wanted.layout(),
        .convertHeicToJpg = keepConvertHeic ? stored.convertHeicToJpg() : wanted.convertHeicToJpg(),
        .copyOnly = keepCopyOnly ? stored.copyOnly() : wanted.copyOnly(),
        .verifyAll = keepVerifyAll ? stored.verifyAll() : wanted.verifyAll(),
        .backup = keepBackup ? stored.backup() : wanted.backup(),
    });
}

} // namespace tarvane::app
