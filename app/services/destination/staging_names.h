#pragma once

#include <QString>

// The names of the files a run keeps in a destination's staging folder. Every one carries the run's id, so no run
// ever takes another's file for its own, and the clean-up at the start of a run removes only what matches these
// patterns: anything else found there is someone else's and stays.
namespace tarvane::app {

// Where a destination's staging files live, directly inside it.
inline const QString kStagingFolderName = QStringLiteral(".tarvane_staging");

// A new run's id: eight lower-case hex digits.
[[nodiscard]] QString newRunId();

// Object ids made safe for a file name: every character outside [A-Za-z0-9_-] becomes "_" ("o1A:2/b" -> "o1A_2_b").
[[nodiscard]] QString safeFileName(const QString &text);

// A copy's staging file: "<run>-<number>-<safe object id>.partial". An id too long for a file name (a camera
// path, say) keeps its first characters and gains a digest of the whole id.
[[nodiscard]] QString stagingFileName(const QString &runId, quint64 number, const QString &objectId);

// A probe file that tells what the file system can do: "<run>-probe-<what>.partial"; `what` may hold ":" to learn
// whether the file system takes it.
[[nodiscard]] QString probeFileName(const QString &runId, const QString &what);

// Whether a name in the staging folder is one this program makes: a run's staging or probe file, or the scratch
// file a camera download keeps beside it (".tarvane-download-XXXXXX").
[[nodiscard]] bool isOwnStagingName(const QString &name);

} // namespace tarvane::app
