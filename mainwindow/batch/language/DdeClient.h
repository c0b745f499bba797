// The client side of the main program's DDE conversation: command lines sent as one execute request.
#pragma once

#include <QString>
#include <QStringList>

// Sends the lines to the service's topic "command" and waits until the server has taken them.
// False (with a reason) when no server serves the service or the request failed.
bool SendSheetsmithCommands(const QString& service, const QStringList& lines, QString* error = nullptr);
