#pragma once

#include <array>
#include <optional>
#include <string_view>

// The program's command-line options, in one table: the program's --help, its check for unknown options and
// the manual page (a test holds it to this table) follow it; the application module gives each its meaning.
// A new option is one row here.
namespace tarvane::protocol {

struct CommandLineOption {
    std::string_view name;   // "--destination"
    std::string_view value;  // what the value looks like, e.g. "DIR"; empty for an option without a value
    std::string_view help;   // one line for --help, at most 56 characters
};

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

inline constexpr std::array kCommandLineOptions{
    CommandLineOption{"--destination", "DIR", "transfer into the folder DIR"},
    CommandLineOption{"--layout", "year|yearMonth|day|flat", "dated sub-folders by year, year and month, day, or none"},
    CommandLineOption{"--move", "", "delete each original once its whole group is placed"},
    CommandLineOption{"--copy-only", "", "keep the originals on the device"},
    CommandLineOption{"--convert-heic", "", "add a JPG copy beside each HEIC picture"},
    CommandLineOption{"--verify-all", "", "read and compare every file, even those already there"},
    CommandLineOption{"--start", "", "start without the confirmation once the search is ready"},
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
