// The per-user runtime folder of the processes' conversations, and the small record files kept there
// (running-object table, class records, running class factories, DDE service names, window entries).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace automation {

// A subfolder of the per-user runtime folder (os::UserRuntimeDir: "endpoints", "rot", "classes",
// "factories", "dde", "windows"), created with mode 0700. Throws std::runtime_error when it is a symlink,
// not a folder or another user's. The answer ends in "/".
QString RuntimeSubdir(const QString& name);

using Record = QMap<QString, QString>;

// Writes key=value lines through a temporary file and a rename, so readers never see half a record.
bool WriteRecord(const QString& path, const Record& record);
// Reads a record; nullopt when the file is missing or malformed.
std::optional<Record> ReadRecord(const QString& path);
// The full paths of the records in a subfolder whose names start with the prefix, sorted by name.
QStringList ListRecords(const QString& subdir, const QString& prefix = {});

} // namespace automation
