/*
 * Works in one pass over the characters, so a CR LF pair gives two blanks and text "a"b" grows by
 * one quote.
 */
#include "cadexchange/programs/BasicLiteral.h"

QString BasicLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            out += QStringLiteral("\"\"");
        else if (c == u'\r' || c == u'\n')
            out += u' ';
        else
            out += c;
    }
    out += u'"';
    return out;
}
