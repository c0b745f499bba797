/*
 * Reads a text file up to a byte limit and turns an oversized one into a translated message that
 * is logged and handed to the caller.
 */
#include "core/FileBounds.h"

#include "core/MessageText.h"
#include "core/vtDebug.h"

QString FileTooLargeMessage(const QString& path, qint64 maxBytes)
{
    const QString text = TranslateMsg(QStringLiteral("msgFileTooLarge"),
                                      QString::fromUtf8("Nie wczytano pliku %s: jest większy niż %s KB."));
    // Rounds up to whole KB: 65536 bytes give 64, 65537 give 65.
    return FilledMessage(text, {path, QString::number((maxBytes + 1023) / 1024)});
}

bool ReadBoundedText(const QString& path, qint64 maxBytes, QString& text, QString* refusal)
{
    switch (os::ReadTextFile(path, maxBytes, text)) {
    case os::FileRead::Read:
        return true;
    case os::FileRead::TooLarge: {
        const QString message = FileTooLargeMessage(path, maxBytes);
        DebugLog(message);
        if (refusal)
            *refusal = message;
        return false;
    }
    case os::FileRead::Unreadable:
        // No message is made here, so refusal stays untouched.
        break;
    }
    return false;
}
