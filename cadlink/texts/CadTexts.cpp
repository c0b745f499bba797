#include "cadlink/texts/CadTexts.h"

#include "platform/os/DebugLog.h"
#include "platform/os/TextCodec.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>

namespace cadtext {

namespace {

constexpr qsizetype kLoggedChars = 200;

struct Rule {
    const char* name;
    QString taken;          // control characters the target carries: in a form of its own, or a tab as it is
    QString forbidden;      // printable characters the target cannot carry
    QString leading = {};   // characters a text cannot begin with there
    bool nonEmpty = false;  // an empty text would answer nothing there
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
    case Target::AcadFileAnswer: return {"file-prompt answer", {}, QStringLiteral("\""), {}, true};
    case Target::AcadNameAnswer: return {"name-prompt answer", {}, QStringLiteral("\""), {}, true};
    case Target::AcadTextAnswer: return {"text-prompt answer", {}, {}, QStringLiteral(" (!"), true};
    }
    return {"text", {}, {}};
}

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0);
}

// A character as \xNN.
QString Escaped(QChar c)
{
    return QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
}

QString ControlShown(QChar c)
{
    return QStringLiteral("control character ") + Escaped(c);
}

// The text for the log: one line, control characters as \xNN, a long one cut.
QString Shown(const QString& text)
{
    QString out;
    for (const QChar c : text.left(kLoggedChars))
        out += IsControl(c) ? Escaped(c) : QString(c);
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

// An AutoCAD prompt answer in quotes when a blank would answer the prompt early or a leading "(" or "!"
// would be read as AutoLISP.
QString QuotedWhenNeeded(const QString& answer)
{
    const bool needed = answer.contains(QLatin1Char(' ')) || answer.startsWith(QLatin1Char('(')) || answer.startsWith(QLatin1Char('!'));
    return needed ? Quoted(answer) : answer;
}

QString Replaced(QString text, QLatin1String characters, QChar by)
{
    for (QChar& c : text)
        if (characters.contains(c))
            c = by;
    return text;
}

} // namespace

QString Refusal(Target target, const QString& text)
{
    const Rule rule = RuleOf(target);
    if (rule.nonEmpty && text.isEmpty())
        return QStringLiteral("an empty text");
    if (!text.isEmpty() && rule.leading.contains(text[0]))
        return QStringLiteral("the leading character \"%1\"").arg(text[0]);
    for (const QChar c : text) {
        if (IsControl(c) && !rule.taken.contains(c))
            return ControlShown(c);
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
    return Quoted(UstnPrompt(Checked(Target::BasicPrompt, text)));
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

QString AcadFileAnswer(const QString& path)
{
    QString typed = Checked(Target::AcadFileAnswer, path);
    return QuotedWhenNeeded(typed.replace(QLatin1Char('\\'), QLatin1String("\\\\")));
}

QString AcadLayerAnswer(const QString& name)
{
    return QuotedWhenNeeded(Checked(Target::AcadNameAnswer, AcadLayerName(name)));
}

QString AcadLinetypeAnswer(const QString& name)
{
    return QuotedWhenNeeded(Checked(Target::AcadNameAnswer, AcadLinetypeName(name)));
}

QString AcadTextAnswer(const QString& line)
{
    return Checked(Target::AcadTextAnswer, line);
}

QString AcadLayerName(const QString& name)
{
    return Replaced(name, QLatin1String("<>/\":\\?,=|*"), QLatin1Char('_'));
}

QString AcadLinetypeName(const QString& name)
{
    return Replaced(name, QLatin1String("/"), QLatin1Char(' '));
}

QString UstnName(const QString& name)
{
    return Replaced(name, QLatin1String(";"), QLatin1Char('_'));
}

QString UstnLevelName(const QString& name)
{
    return Replaced(UstnName(name), QLatin1String("<>|?.\"*,='&"), QLatin1Char('_'));
}

QString UstnNameKeyin(const QString& name)
{
    return Keyin(UstnName(name));
}

QString UstnPrompt(const QString& text)
{
    return Replaced(text, QLatin1String("\r\n\""), QLatin1Char(' '));
}

bool SendableCommand(const QString& command, bool keyin)
{
    const QChar esc(27);
    qsizetype begin = 0, end = command.size();
    if (!keyin) {
        while (begin < end && command[begin] == esc)
            ++begin;
        while (end > begin && command[end - 1] == esc)
            --end;
    }
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = command[i];
        if (IsControl(c) && (keyin || c != QLatin1Char('\r'))) {
            DebugLog(QStringLiteral("%1 not sent to the CAD (%2 inside): %3")
                         .arg(keyin ? QLatin1String("Keyin") : QLatin1String("Command"), ControlShown(c), Shown(command)));
            return false;
        }
    }
    return true;
}

QString SentPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool driveLetter = path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].unicode() < 0x80 && path[0].isLetter();
    const bool unc = path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
    if (driveLetter || unc)
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString FileNameOf(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

} // namespace cadtext
