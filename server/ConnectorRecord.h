// The connector's class record: it names the connector's program, so that a CAD's macros can create the
// connector. A logout clears the runtime folder's records; the main program writes it again at start.
#pragma once

#include <QString>

namespace hookplane {

// Writes the record for the program when none exists and the program is there; never throws.
// Answers whether a record exists afterwards.
bool RegisterConnectorWhenMissing(const QString& connectorProgram);

} // namespace hookplane
