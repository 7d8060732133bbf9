#pragma once

#include <array>
#include <optional>
#include <string_view>

// The program's command-line options, in one table: the program's --help, its check for unknown options and
// values and the manual page (a test holds it to this table) follow it; the application module gives each its meaning.
// Each option is given at most once: a repeat is refused rather than one of the two silently winning.
// A new option is one row here.
namespace tarvane::protocol {

struct CommandLineOption {
    std::string_view name;   // "--destination"
    // What the value looks like: a placeholder for any text ("DIR"), or every value the option takes, separated
    // by "|" ("year|yearMonth|day|flat"); empty for an option without a value.
    std::string_view value;
    std::string_view help;   // one line for --help, at most 56 characters
    // The option that asks the opposite: the two together end the program before a window opens.
    std::string_view contradicts = {};

    // Whether the value text lists the values the option takes, rather than naming a placeholder.
    [[nodiscard]] constexpr bool listsValues() const { return value.find('|') != std::string_view::npos; }

    // Whether text is a value this option takes: any text after a placeholder, one of the listed values otherwise.
    [[nodiscard]] constexpr bool accepts(std::string_view text) const
    {
        if (!listsValues())
            return true;
        for (std::string_view rest = value;;) {
            const auto bar = rest.find('|');
            if (rest.substr(0, bar) == text)
                return true;
            if (bar == std::string_view::npos)
                return false;
            rest.remove_prefix(bar + 1);
        }
    }
};

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

inline constexpr std::array kCommandLineOptions{
    CommandLineOption{"--destination", "DIR", "transfer into the folder DIR"},
    CommandLineOption{"--layout", "year|yearMonth|day|flat", "dated sub-folders by year, year and month, day, or none"},
    CommandLineOption{"--move", "", "delete each original once its whole group is placed", "--copy-only"},
    CommandLineOption{"--copy-only", "", "keep the originals on the device", "--move"},
    CommandLineOption{"--convert-heic", "", "add a JPG copy beside each HEIC picture"},
    CommandLineOption{"--verify-all", "", "read and compare every file, even those already there"},
    CommandLineOption{"--backup", "DIR", "also copy every file to DIR, verified like the first"},
    CommandLineOption{"--start", "", "start once the search is ready; move asks unless --move"},
    CommandLineOption{"--exit-when-done", "", "end the program when the transfer ends (status below)"},
    CommandLineOption{kHelpOption, "", "print this help and exit"},
    CommandLineOption{kVersionOption, "", "print the version and exit"},
};

// The row of an option by its name ("--layout"), if there is one.
[[nodiscard]] constexpr std::optional<CommandLineOption> findCommandLineOption(std::string_view name)
{
    for (const auto &option : kCommandLineOptions) {
        if (option.name == name)
            return option;
    }
    return std::nullopt;
}

} // namespace tarvane::protocol
