#include "cadsim/model/Journal.h"

#include <cstdio>
#include <charconv>
#include <cmath>
#include <utility>

namespace cadsim {

namespace {

void Escape(QString& out, uint32_t c)
{
    switch (c) {
    case '"': out += QStringLiteral("\\\""); return;
    case '\\': out += QStringLiteral("\\\\"); return;
    case '\r': out += QStringLiteral("\\r"); return;
    case '\n': out += QStringLiteral("\\n"); return;
    case '\t': out += QStringLiteral("\\t"); return;
    case 27: out += QStringLiteral("\\e"); return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F)
        out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    else
        out += QChar(static_cast<char16_t>(c));
}

} // namespace

QString FormatNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString QuoteText(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar ch : text)
        Escape(out, ch.unicode());
    return out + QLatin1Char('"');
}

QString QuoteBytes(const QByteArray& bytes)
{
    QString out = QStringLiteral("\"");
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
            out += QStringLiteral("\\x") + QString::number(c, 16).toUpper();
        else
            Escape(out, c);
    }
    return out + QLatin1Char('"');
}

QString FormatValue(const Variant& value, const std::function<QString(const Variant&)>& nameObject)
{
    const Variant& v = value.deref();
    switch (v.type()) {
    case Variant::Type::Empty: return QStringLiteral("Empty");
    case Variant::Type::Null: return QStringLiteral("Null");
    case Variant::Type::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Variant::Type::Int32: return QString::number(v.toInt32());
    case Variant::Type::Int64: return QString::number(v.toInt64());
    case Variant::Type::Double: return FormatNumber(v.toDouble());
    case Variant::Type::String: return QuoteText(v.toString());
    case Variant::Type::Date: return QStringLiteral("#") + v.toDateTime().toString(Qt::ISODate) + QLatin1Char('#');
    case Variant::Type::Array: {
        QString items = QStringLiteral("[");
        bool first = true;
        for (const Variant& item : v.toArray().items()) {
            if (!std::exchange(first, false))
                items += QLatin1String(", ");
            items += FormatValue(item, nameObject);
        }
        return items + QLatin1Char(']');
    }
    case Variant::Type::Object: {
        const QString name = nameObject ? nameObject(v) : QString();
        return name.isEmpty() ? (v.toObject() ? QStringLiteral("object") : QStringLiteral("Nothing")) : name;
    }
    case Variant::Type::ByRef: break;
    }
    return {};
}

void Journal::Add(const QString& line)
{
    lines_ << line;
    if (file_)
        AppendToFile(line);
}

void Journal::AppendToFile(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (file_->write(bytes) == bytes.size() && file_->flush())
        return;
    // A journal file that misses lines would mislead its reader: it ends here, said once on stderr.
    std::fprintf(stderr, "cadsim: the journal file %s is not written any more: %s\n", qPrintable(file_->fileName()),
                 qPrintable(file_->errorString()));
    file_.reset();
}

QString Journal::Text() const
{
    QString text;
    for (const QString& line : lines_)
        text += line + QLatin1Char('\n');
    return text;
}

bool Journal::WriteTo(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file_ = std::move(file);
    for (const QString& line : lines_) {
        AppendToFile(line);
        if (!file_)
            return false;
    }
    return true;
}

} // namespace cadsim
