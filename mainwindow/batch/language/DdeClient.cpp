/*
 * Opens the conversation, sends all lines as one request joined by CR LF, and stores a reason for
 * the step that failed if the caller passed an error pointer.
 */
#include "mainwindow/batch/language/DdeClient.h"

#include "platform/dde/Dde.h"

bool SendSheetsmithCommands(const QString& service, const QStringList& lines, QString* error)
{
    dde::Conversation conversation;
    if (!conversation.Open(service, QStringLiteral("command"))) {
        if (error)
            *error = QStringLiteral("no program serves \"%1\"").arg(service);
        return false;
    }
    if (!conversation.Execute(lines.join(QStringLiteral("\r\n")), true)) {
        if (error)
            *error = QStringLiteral("the request was not processed");
        return false;
    }
    return true;
}
