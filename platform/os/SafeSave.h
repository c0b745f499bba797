// Saving without losing the old file: write a temporary file beside the target, then rename it over.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace os {

// A temporary name in the target's folder that nobody else holds (created exclusively, mode 0600).
// Answers an empty string when the folder is not writable. The name ends in the suffix when one is
// given (writers that pick a format by the name's extension can then be handed it).
QString CreateSiblingTempFile(const QString& target, const QString& suffix = {});

// Renames a finished temporary file over the target (keeps the target's permissions when it existed).
// On failure the temporary file is removed and the target stays as it was.
bool ReplaceFileWith(const QString& tempFile, const QString& target, QString* error = nullptr);

// Writes bytes to the target through a sibling temporary file and a rename.
bool SaveFileAtomically(const QString& target, const QByteArray& bytes, QString* error = nullptr);

// Lets a writer produce the file under a temporary name (the writer answers success), then renames.
// When the writer fails, its temporary file is removed and the target is untouched.
bool SaveThroughTempFile(const QString& target, const std::function<bool(const QString& tempFile)>& writer,
                         QString* error = nullptr, const QString& tempSuffix = {});

} // namespace os
