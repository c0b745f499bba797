// The entity dump that the AutoCAD and IntelliCAD families write: each entity's association list,
// one line for the group code and one for the value, an entity opened by its -1 and 0 pairs.
#pragma once

#include "cadexchange/elements/CadModel.h"
#include "cadexchange/elements/DumpFile.h"

#include <functional>

namespace elements {

// Turns an entity's lineweight into the weight it keeps; without one the lineweight is kept as it is.
using LineweightConversion = std::function<double(int lineweight)>;

// The file's entities in file order, each simplified, or null when the file does not exist or holds
// none. A file cut inside a pair raises DumpReadError; cut between pairs it gives the entities so far.
std::unique_ptr<CmEntities> ReadLispEntityDump(const QString& path, const LineweightConversion& convert = {});
std::unique_ptr<CmEntities> ReadLispEntityDumpData(const QByteArray& data, const QString& file,
                                                   const LineweightConversion& convert = {});

// The extended data value (code -3) as the entity's XDataString, or nothing for an application that
// is not read.
std::optional<QString> LispXDataString(const QString& value);

} // namespace elements
