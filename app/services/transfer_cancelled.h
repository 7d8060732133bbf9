#pragma once

#include <exception>

namespace tarvane::app {

// The user's cancel reached the file being copied: its partial copy is gone and nothing was placed.
struct TransferCancelled : std::exception {
    const char *what() const noexcept override { return "transfer cancelled"; }
};

} // namespace tarvane::app
