#include "cadlink/texts/CadTexts.h"

#include "platform/os/DebugLog.h"
#include "platform/os/TextCodec.h"

#include <QDir>
#include <QFileInfo>

namespace cadtext {

namespace {

constexpr qsizetype kLoggedChars = 200;

struct Rule {
    const char* name;
    QString taken;     // control characters the target carries: in a form of its own, or a tab as it is
    QString forbidden; // printable characters the target cannot carry
};

Rule RuleOf(Target target)
{
    switch (target) {
    case Target::LispString: return {"AutoLISP string", QStringLiteral("\r\n"), {}};
    case Target::CommandLine: return {"command-line string", {}, QStringLiteral("\"")};
    case Target::Keyin: return {"keyin", {}, QStringLiteral(";\"")};
    case Target::BasicString: return {"BASIC string", {}, {}};
    case Target::BasicPrompt: return {"BASIC prompt", QStringLiteral("\r\n"), {}};
    case Target::VbaRequest: return {"VBA request", {}, QStringLiteral("\"")};
    case Target::ExchangeLine: return {"exchange-file line", QStringLiteral("\t"), {}};
    case Target::DxfValue: return {"DXF value", {}, {}};
    }
    return {"text", {}, {}};
}

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0);
}

// The text for the log: one line, control characters as \xNN, a long one cut.
QString Shown(const QString& text)
{
    QString out;
    for (const QChar c : text.left(kLoggedChars))
        out += IsControl(c) ? QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')) : QString(c);
    if (text.size() > kLoggedChars)
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

QString RefusalMessage(Target target, const QString& reason, const QString& text)
{
    return QStringLiteral("Text not sent to the CAD as %1 (%2): %3").arg(QLatin1String(RuleOf(target).name), reason, Shown(text));
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString Refusal(Target target, const QString& text)
{
    const Rule rule = RuleOf(target);
    for (const QChar c : text) {
        if (IsControl(c) && !rule.taken.contains(c))
            return QStringLiteral("control character \\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        if (rule.forbidden.contains(c))
            return QStringLiteral("the character %1").arg(c);
    }
    if (os::FromCp1250(os::ToCp1250(text)) != text)
        return QStringLiteral("a character outside Windows-1250");
    return {};
}

bool Sendable(Target target, const QString& text)
{
    const QString reason = Refusal(target, text);
    if (reason.isEmpty())
        return true;
    DebugLog(RefusalMessage(target, reason, text));
    return false;
}

const QString& Checked(Target target, const QString& text)
{
    const QString reason = Refusal(target, text);
    if (reason.isEmpty())
        return text;
    const QString message = RefusalMessage(target, reason, text);
    DebugLog(message);
    throw TextRefused(message.toStdString());
}

QString LispString(const QString& text)
{
    Checked(Target::LispString, text);
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString CommandLineString(const QString& text)
{
    return Quoted(Checked(Target::CommandLine, text));
}

QString Keyin(const QString& text)
{
    return Checked(Target::Keyin, text);
}

QString BasicString(const QString& text)
{
    Checked(Target::BasicString, text);
    QString doubled = text;
    return Quoted(doubled.replace(QLatin1Char('"'), QStringLiteral("\"\"")));
}

QString BasicPrompt(const QString& text)
{
    Checked(Target::BasicPrompt, text);
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Quoted(line.replace(QLatin1Char('"'), QStringLiteral("\"\"")));
}

QString VbaRequest(const QString& text)
{
    return Checked(Target::VbaRequest, text);
}

QString ExchangeLine(const QString& text)
{
    return Checked(Target::ExchangeLine, text);
}

QString DxfValue(const QString& text)
{
    return Checked(Target::DxfValue, text);
}

QString SentPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace cadtext
