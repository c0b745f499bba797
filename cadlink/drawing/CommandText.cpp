/*
 * Prepares names and numbers for typing into keyins and prompts. Each name function drops control
 * characters first and then replaces or quotes what the CAD would read as syntax.
 */
#include "cadlink/drawing/CommandText.h"

#include "core/_Funkcje.h"

namespace hookplane {

namespace {

QString Replaced(QString text, QLatin1String characters)
{
    for (QChar& c : text)
        if (characters.contains(c))
            c = QLatin1Char('_');
    return text;
}

} // namespace

// With 6 decimals -0.0000001 may come back as "0.000000", and the sign is then put in front.
QString FixedKeepSign(double value, int decimals)
{
    QString text = FloatToTextFixed(value, decimals);
    if (value < 0 && !text.startsWith(QLatin1Char('-')))
        text.prepend(QLatin1Char('-'));
    return text;
}

QString WithoutControls(const QString& text, bool keepCr)
{
    QString out;
    out.reserve(text.size());
    // Tabs and line feeds go too, so with keepCr a CR LF pair shrinks to its CR.
    for (const QChar c : text)
        if (c.unicode() >= 32 && c.unicode() != 127 ? true : (keepCr && c == QLatin1Char('\r')))
            out += c;
    return out;
}

QString UstnKeyinName(const QString& name)
{
    return Replaced(WithoutControls(name), QLatin1String(";"));
}

QString UstnLevelName(const QString& name)
{
    return Replaced(UstnKeyinName(name), QLatin1String("<>|?.\"*,='&"));
}

QString AcadLayerName(const QString& name)
{
    return Replaced(WithoutControls(name), QLatin1String("<>/\":\\?,=|*"));
}

QString AcadPromptName(const QString& name)
{
    const QString clean = WithoutControls(name);
    return clean.contains(QLatin1Char(' ')) ? QLatin1Char('"') + clean + QLatin1Char('"') : clean;
}

} // namespace hookplane
