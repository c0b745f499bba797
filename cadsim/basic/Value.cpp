#include "cadsim/basic/Value.h"

#include "cadsim/basic/Object.h"

#include <charconv>
#include <cmath>

namespace cadsim::basic {

int RecordType::FieldOf(int memberId) const
{
    for (size_t k = 0; k < memberIds.size(); ++k)
        if (memberIds[k] == memberId)
            return static_cast<int>(k);
    return -1;
}

namespace {

bool ParseNumber(const QString& text, double& out)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const char* first = b.constData();
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, b.constData() + b.size(), out);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}

int64_t RoundHalfEven(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
        throw RuntimeError(QStringLiteral("Overflow"));
    return static_cast<int64_t>(std::nearbyint(v)); // the default rounding mode is half to even
}

QString WholeText(int64_t v)
{
    return QString::number(v);
}

QString NumberText(const Value& v)
{
    return v.kind == Value::Kind::Int ? WholeText(v.i) : RealText(v.d);
}

} // namespace

double Value::Number() const
{
    switch (kind) {
    case Kind::Empty: return 0;
    case Kind::Int: return static_cast<double>(i);
    case Kind::Real: return d;
    case Kind::Text: {
        double out = 0;
        if (ParseNumber(s, out))
            return out;
        break;
    }
    default: break;
    }
    throw RuntimeError(QStringLiteral("Type mismatch"));
}

int64_t Value::Whole() const
{
    return kind == Kind::Int ? i : RoundHalfEven(Number());
}

QString Value::Str() const
{
    switch (kind) {
    case Kind::Empty: return {};
    case Kind::Int: return (i >= 0 ? QStringLiteral(" ") : QString()) + WholeText(i);
    case Kind::Real: return (d >= 0 || std::isnan(d) ? QStringLiteral(" ") : QString()) + RealText(d);
    case Kind::Text: return s;
    default: break;
    }
    throw RuntimeError(QStringLiteral("Type mismatch"));
}

size_t Array::Offset(const std::vector<int64_t>& index) const
{
    if (index.size() != lower.size())
        throw RuntimeError(QStringLiteral("Subscript out of range"));
    size_t offset = 0;
    for (size_t k = 0; k < index.size(); ++k) {
        if (index[k] < lower[k] || index[k] > upper[k])
            throw RuntimeError(QStringLiteral("Subscript out of range"));
        offset = offset * static_cast<size_t>(upper[k] - lower[k] + 1) + static_cast<size_t>(index[k] - lower[k]);
    }
    return offset;
}

Value Convert(const Value& v, const TypeSpec& t)
{
    switch (t.type) {
    case VType::Variant:
        return v;
    case VType::Integer:
    case VType::Long: {
        const int64_t w = v.Whole();
        const int64_t limit = t.type == VType::Integer ? 32767 : 2147483647;
        if (w > limit || w < -limit - 1)
            throw RuntimeError(QStringLiteral("Overflow"));
        return Value::Int(w);
    }
    case VType::Single:
    case VType::Double:
        return Value::Real(v.Number());
    case VType::String:
        if (v.kind == Value::Kind::Text)
            return v;
        if (v.kind == Value::Kind::Empty)
            return Value::Text(QString());
        if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Real)
            return Value::Text(NumberText(v));
        break;
    case VType::Record:
        if (v.kind == Value::Kind::Record && v.record == t.record)
            return v;
        break;
    case VType::Object:
        if (v.kind == Value::Kind::Object || v.kind == Value::Kind::Empty)
            return v;
        break;
    }
    throw RuntimeError(QStringLiteral("Type mismatch"));
}

Value Initial(const TypeSpec& t)
{
    switch (t.type) {
    case VType::Integer:
    case VType::Long: return Value::Int(0);
    case VType::Single:
    case VType::Double: return Value::Real(0);
    case VType::String: return Value::Text(QString());
    case VType::Record: return Value::Rec(t.record);
    default: return Value();
    }
}

QString RealText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text[e] = QLatin1Char('E');
    return text;
}

QString PrintText(const Value& v)
{
    if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Real)
        return v.Str() + QLatin1Char(' ');
    return v.Str();
}

QString WriteText(const Value& v)
{
    if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Real)
        return NumberText(v);
    if (v.kind == Value::Kind::Empty)
        return {};
    return QLatin1Char('"') + v.Str() + QLatin1Char('"');
}

} // namespace cadsim::basic
