#pragma once

#include <QString>

namespace tarvane::app {

// What became of the JPG copy of one placed HEIC picture.
class JpgCopy
{
public:
    enum class Outcome {
        written,        // a new JPG is in place, durable on disk
        alreadyPresent, // an identical JPG was already there: nothing was written
        failed,         // no JPG: `problem` says why; the HEIC is untouched
        cancelled,      // the run was cancelled first; nothing is left behind
    };

    struct Fields {
        Outcome outcome = Outcome::failed;
        QString path{};    // the JPG (written or already present)
        QString relativePath{}; // the same, below the destination ("2024/IMG_0001.JPG")
        QString sha256{};  // its SHA-256, 64 lower-case hex digits
        QString problem{}; // "it is not a readable HEIC file (...)"
    };

    explicit JpgCopy(Fields fields) : m(std::move(fields)) {}

    [[nodiscard]] Outcome outcome() const { return m.outcome; }
    [[nodiscard]] bool exists() const { return m.outcome == Outcome::written || m.outcome == Outcome::alreadyPresent; }
    [[nodiscard]] const QString &path() const { return m.path; }
    [[nodiscard]] const QString &relativePath() const { return m.relativePath; }
    [[nodiscard]] const QString &sha256() const { return m.sha256; }
    [[nodiscard]] const QString &problem() const { return m.problem; }

private:
    Fields m;
};

} // namespace tarvane::app
