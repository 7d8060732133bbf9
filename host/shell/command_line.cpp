/*
 * Turns the process's arguments into strings, judges them against the option table and words the
 * help text. CheckCommandLine walks left to right and returns at the first help, version or
 * mistake; reaching the end leaves the default answer, run. Option values are only checked here,
 * not kept: main hands the same arguments on to the engine project. The help list is built from
 * that same table, so the two agree on which options exist.
 */
#include "host/shell/command_line.h"

#include "protocol/command_line_options.h"

#include <set>

namespace tarvane::host {

using protocol::kCommandLineOptions;

std::vector<std::string> CommandLineArguments(int argc, const char *const *argv)
{
    // Starting at 1 skips the program path; an argc of 0 or 1 gives an empty list.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

// Each argument is tested in a fixed order: known, not repeated, not contradicted, then its value.
// So "--start --start=x" is refused as a repeat, not for the value.
CommandLineCheck CheckCommandLine(const std::vector<std::string> &arguments)
{
    using Answer = CommandLineCheck::Answer;
    // Leaves suggestHelp at its default of true, so main adds the pointer to --help.
    const auto mistake = [](std::string text) { return CommandLineCheck{Answer::mistake, std::move(text)}; };
    // Said in full, without the pointer to --help.
    const auto refusal = [](std::string text) { return CommandLineCheck{Answer::mistake, std::move(text), false}; };
    // Holds bare names without "=value", so "--layout=year" followed by "--layout flat" counts as
    // given twice.
    std::set<std::string_view> given;
    CommandLineCheck check;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // "--name=value" as well as "--name value".
        const auto equals = argument.find('=');
        // The first '=' splits: in "--layout=year" it is at 8, so the name is the first 8
        // characters and the value starts at 9. Later '=' signs belong to the value. "--=x" has no
        // name before its '=' (position 2) and is looked up whole.
        const bool inlineValue = argument.starts_with("--") && equals != std::string_view::npos && equals > 2;
        const std::string_view name = inlineValue ? argument.substr(0, equals) : argument;

        const auto option = protocol::findCommandLineOption(name);
        if (!option)
            return mistake(argument.starts_with('-') ? "unknown option " + std::string(name)
                                                     : "unexpected argument " + std::string(argument));
        // Which of two given values or contradicting options was meant is the user's to say, not the order's.
        if (!given.insert(option->name).second)
            return refusal(std::string(name) + " is given twice; give it once.");
        // Looks only at options given earlier, so a pair is caught in both orders only when each
        // table entry names the other.
        if (!option->contradicts.empty() && given.contains(option->contradicts))
            return refusal(std::string(option->contradicts) + " and " + std::string(name) + " contradict each other; give one.");
        if (option->value.empty()) {
            // Even an empty value counts: "--start=" is a mistake.
            if (inlineValue)
                return mistake(std::string(name) + " takes no value");
            if (name == protocol::kHelpOption)
                return {Answer::help, {}};
            if (name == protocol::kVersionOption)
                return {Answer::version, {}};
            check.startsAtOnce = check.startsAtOnce || name == "--start";
        } else {
            // Moving i on consumes the next argument as the value, even one that starts with "--",
            // so the loop never reads it as an option. An inline value leaves i alone.
            if (!inlineValue && ++i == arguments.size())
                return mistake(std::string(name) + " needs a value: " + std::string(option->value));
            // "--name=" passes an empty value, which accepts() then judges.
            const std::string_view value = inlineValue ? argument.substr(equals + 1) : std::string_view(arguments[i]);
            if (!option->accepts(value))
                return mistake(std::string(name) + " takes " + std::string(option->value) + ", not \"" + std::string(value) + "\"");
        }
    }
    return check;
}

std::string CommandLineHelp()
{
    // GNU layout: the text in a column of its own, on the next line after a long option.
    constexpr std::size_t column = 24;
    std::string text = "Usage: tarvane [OPTION]...\n"
                       "Moves the photos and videos of a connected iPhone or iPad into a folder, safely.\n"
                       "Without options it opens its window. Options apply to this run only.\n"
                       "\nOptions:\n";
    for (const auto &option : kCommandLineOptions) {
        std::string left = "  " + std::string(option.name);
        if (!option.value.empty())
            left.append(" ").append(option.value);
        // Two spaces at least part the columns: "  --start" (9 characters) is padded with 15 to
        // reach 24, a left side of 22 still fits, and one of 23 puts its text on the next line.
        text += left.size() + 2 <= column ? left.append(column - left.size(), ' ') : left + "\n" + std::string(column, ' ');
        text.append(option.help).append("\n");
    }
    // Written by hand, unlike the option list: a changed exit status in main has to be changed
    // here too.
    text += "\nExit status: 0 when the window is closed, or with --exit-when-done when the\n"
            "transfer is complete; 3 when it is done but files failed or were unreadable;\n"
            "1 when it ended otherwise or the window cannot open; 2 when an option is not\n"
            "understood, given twice or contradicts another, when the stored settings\n"
            "cannot be read without a window or with --start, when a run without a window\n"
            "would move without --move, or with --start --exit-when-done when no transfer\n"
            "could start.\n"
            "SIGINT, SIGTERM and SIGHUP stop a running transfer as Cancel does and end the\n"
            "program once it has cleaned up: status 130 for SIGINT, 1 for the others.\n"
            "\nThe manual page tarvane(1) describes the environment variables and the files\n"
            "it writes.\n";
    return text;
}

std::string_view ProgramVersion()
{
    return TARVANE_VERSION;
}

} // namespace tarvane::host
