#pragma once

#include "engine/binary_messenger.h"

#include <string>
#include <vector>

class QWidget;

// The contract between the engine and the application module it loads. The module exports one
// extern "C" function with the AppEntry signature under the name kAppEntrySymbol.
namespace tarvane::engine {

// Raised whenever AppContext changes shape, so an engine never runs a module built against another one.
inline constexpr int kAppContextVersion = 1;

// What the module's entry receives. Everything stays valid until the engine shuts down.
struct AppContext {
    int version = kAppContextVersion;
    BinaryMessenger *messenger = nullptr;  // the application's end of the messenger
    QWidget *view = nullptr;               // the container the module fills with its screens
    std::vector<std::string> arguments;    // the program's arguments, UTF-8, without the program path
    std::string assetFolder;               // absolute path of the shipped assets (fonts), UTF-8
};

// Returns 0 when the module has started; any other value means it could not start.
using AppEntry = int (*)(const AppContext &context);

inline constexpr const char *kAppEntrySymbol = "tarvane_app_main";

} // namespace tarvane::engine

// Declares the module's entry with the linkage and visibility the engine looks for.
#define TARVANE_APP_ENTRY extern "C" __attribute__((visibility("default"))) int tarvane_app_main
