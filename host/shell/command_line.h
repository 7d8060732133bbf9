#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvane::host {

// The arguments for the application module: the process's own bytes (UTF-8), in order, without the
// program path. Empty arguments are kept: position matters to an option's value.
std::vector<std::string> CommandLineArguments(int argc, const char *const *argv);

// What the arguments ask of the host before any window exists.
struct CommandLineCheck {
    enum class Answer { run, help, version, mistake };
    Answer answer = Answer::run;
    // For Answer::mistake, naming the argument: "unknown option --colour", "--layout takes year|...|flat, not \"week\"".
    std::string mistake;
    // Whether the list of options helps with the mistake: not for an option given twice or two that contradict
    // each other, whose line says what to do.
    bool suggestHelp = true;
    // For Answer::run: --start is given, so the run starts without the home screen.
    bool startsAtOnce = false;
};

// Walks the arguments as the module will read them (an option's value is never taken for an option):
// the first --help or --version, or the first argument that is not understood (a value outside the ones an
// option lists included), an option given again or one that contradicts an option given before, decides.
[[nodiscard]] CommandLineCheck CheckCommandLine(const std::vector<std::string> &arguments);

// The text --help prints: usage, every option, the exit statuses.
[[nodiscard]] std::string CommandLineHelp();

// The program's version, e.g. "0.1.0".
[[nodiscard]] std::string_view ProgramVersion();

} // namespace tarvane::host
