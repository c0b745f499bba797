/*
 * Puts a filter in front of Qt's message handler that drops the platform plugin's notices and
 * passes other messages to the handler found at installation.
 */
#include "mainwindow/QtNotices.h"

#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (IsQtPlatformNotice(message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

bool IsQtPlatformNotice(const QString& message)
{
    // "This plugin does not support propagateSizeHints()", "... raise()", "... setParent!" and the like.
    return message.startsWith(QStringLiteral("This plugin does not support "));
}

void FilterQtPlatformNotices()
{
    QtMessageHandler previous = qInstallMessageHandler(Filter);
    // On a repeated call Qt returns Filter itself; storing it would make Filter call itself
    // endlessly.
    if (previous != Filter)
        previousHandler = previous;
}
