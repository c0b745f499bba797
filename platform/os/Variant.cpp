#include "platform/os/Variant.h"

#include "platform/os/FileNumbers.h"

#include <charconv>
#include <optional>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Day 0 of a Date, used in both directions: 1.5 days is noon on 1899-12-31. FromDateTime and
// toDateTime must share it, or a date would not survive the round trip.
const QDateTime& DateEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

constexpr double kMsPerDay = 86400000.0;

VariantError CannotConvert(Variant::Type from, const char* to)
{
    return VariantError(std::string("cannot convert ") + VariantTypeName(from) + " to " + to);
}

// A text read strictly and locale-independently as a number: blanks around it, nothing else.
bool ParseNumber(const QString& text, double& out)
{
    // out is written only on success, so a caller's value survives a text that is not a number.
    const std::optional<double> v = os::ParseFileDouble(text);
    if (v)
        out = *v;
    return v.has_value();
}

// Whole-number conversion as the platform does it: rounded half to even, range checked.
template<typename T> T RoundToInteger(double v, const char* name)
{
    const double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    // The upper bound is written as minus the minimum, 2^31 or 2^63, because a double holds that
    // exactly while the largest int64 does not fit one. For Int32, 2147483647.4 rounds down and
    // passes, but 2147483647.5 rounds to 2147483648 and throws. The test must precede the cast,
    // which is undefined out of range.
    if (!std::isfinite(r) || r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r >= -static_cast<double>(std::numeric_limits<T>::min()))
        throw VariantError(std::string("value out of range for ") + name);
    return static_cast<T>(r);
}

} // namespace

VariantArray::VariantArray(std::vector<Bound> bounds) : bounds_(std::move(bounds))
{
    // No bounds at all means no elements, not the single one that an empty product would give.
    // Counts of 3 and 4 give 12 elements, and a count of 0 in any dimension gives none.
    size_t n = bounds_.empty() ? 0 : 1;
    for (const Bound& b : bounds_) {
        if (b.count < 0)
            throw VariantError("array bound with a negative element count");
        n *= static_cast<size_t>(b.count);
    }
    items_.resize(n);
}

size_t VariantArray::size() const { return items_.size(); }

VariantArray VariantArray::FromList(std::vector<Variant> items, int32_t lower)
{
    // The count is taken while items still holds its elements; they are moved in on the next line
    // and replace the empty ones made here.
    VariantArray a({Bound{lower, static_cast<int32_t>(items.size())}});
    a.items_ = std::move(items);
    return a;
}

// Maps indices to a position in items_ with the first index running fastest. With lower bounds of
// 1 and counts of 3 and 4, the indices (2, 3) give 1 * 1 + 2 * 3 = 7. A wrong number of indices or
// one outside its bound throws before items_ is touched.
size_t VariantArray::offset(std::initializer_list<int32_t> indices) const
{
    if (indices.size() != bounds_.size())
        throw VariantError("wrong number of array indices");
    size_t pos = 0;
    size_t stride = 1;
    auto bound = bounds_.begin();
    for (int32_t index : indices) {
        if (index < bound->lower || index > bound->upper())
            throw VariantError("array index out of bounds");
        pos += static_cast<size_t>(index - bound->lower) * stride;
        stride *= static_cast<size_t>(bound->count);
        ++bound;
    }
    return pos;
}

Variant& VariantArray::at(std::initializer_list<int32_t> indices)
{
    return items_[offset(indices)];
}

const Variant& VariantArray::at(std::initializer_list<int32_t> indices) const
{
    return items_[offset(indices)];
}

bool operator==(const VariantArray& a, const VariantArray& b)
{
    return a.bounds_ == b.bounds_ && a.items_ == b.items_;
}

Variant Variant::FromDateTime(const QDateTime& t)
{
    // Whole days before the point, part of the day after it: 1900-01-01 12:00 becomes 2.5.
    return Variant(Date{static_cast<double>(DateEpoch().msecsTo(t)) / kMsPerDay});
}

Variant Variant::Ref(Variant initial)
{
    Variant v;
    // The new slot starts from the value behind initial, so passing a slot makes a separate one
    // and does not chain the two.
    v.value_ = std::make_shared<Variant>(std::move(initial).deref());
    return v;
}

Variant::Type Variant::type() const
{
    // Relies on the alternatives of value_ standing in the same order as the enumerators of Type;
    // a change to one must be made in the other.
    return static_cast<Type>(value_.index());
}

bool Variant::isNumeric() const
{
    switch (deref().type()) {
    case Type::Bool:
    case Type::Int32:
    case Type::Int64:
    case Type::Double:
    case Type::Date:
        return true;
    default:
        return false;
    }
}

// Follows slots until it reaches a value that is not one. The answer refers to the stored value,
// so it is valid only while that slot or this Variant lives and is not changed.
const Variant& Variant::deref() const
{
    const Variant* v = this;
    while (const auto* slot = std::get_if<std::shared_ptr<Variant>>(&v->value_))
        v = slot->get();
    return *v;
}

void Variant::assign(Variant value)
{
    // Writes at the end of the chain, so the other Variants that share the slot see the new value.
    // Without a slot, this Variant itself is changed.
    Variant* v = this;
    while (auto* slot = std::get_if<std::shared_ptr<Variant>>(&v->value_))
        v = slot->get();
    Variant copy = value.deref(); // before writing: value may be a slot that shares this one
    v->value_.swap(copy.value_); // the old value goes with copy
}

bool Variant::toBool() const
{
    const Variant& v = deref();
    switch (v.type()) {
    case Type::Empty:
        return false;
    case Type::Bool:
        return *v.get<bool>();
    case Type::String: {
        const QString s = v.get<QString>()->trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // The words are tried first, then the text counts as a number: "0" is false and "2" is
        // true. Other text throws.
        double d = 0;
        if (ParseNumber(s, d))
            return d != 0;
        throw CannotConvert(Type::String, "Bool");
    }
    default:
        if (v.isNumeric())
            return v.toDouble() != 0;
        throw CannotConvert(v.type(), "Bool");
    }
}

int32_t Variant::toInt32() const
{
    const Variant& v = deref();
    if (const auto* i = v.get<int32_t>())
        return *i;
    return RoundToInteger<int32_t>(v.toDouble(), "Int32");
}

int64_t Variant::toInt64() const
{
    const Variant& v = deref();
    // Both integer types are answered directly, because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (const auto* i = v.get<int64_t>())
        return *i;
    if (const auto* i = v.get<int32_t>())
        return *i;
    return RoundToInteger<int64_t>(v.toDouble(), "Int64");
}

double Variant::toDouble() const
{
    const Variant& v = deref();
    switch (v.type()) {
    case Type::Empty:
        return 0;
    case Type::Bool:
        return *v.get<bool>() ? -1 : 0; // the platform's true is all bits set
    case Type::Int32:
        return *v.get<int32_t>();
    case Type::Int64:
        return static_cast<double>(*v.get<int64_t>());
    case Type::Double:
        return *v.get<double>();
    case Type::Date:
        return v.get<Date>()->days;
    case Type::String: {
        double d = 0;
        if (!ParseNumber(*v.get<QString>(), d))
            throw VariantError("text is not a number: " + v.get<QString>()->toStdString());
        return d;
    }
    default:
        throw CannotConvert(v.type(), "Double");
    }
}

QString Variant::toString() const
{
    const Variant& v = deref();
    switch (v.type()) {
    case Type::Empty:
        return {};
    case Type::Bool:
        return *v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int32:
        return QString::number(*v.get<int32_t>());
    case Type::Int64:
        return QString::number(*v.get<int64_t>());
    case Type::Double: {
        char buf[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, so 0.1 stays "0.1" in any locale. It adds no closing zero, hence the length from
        // r.ptr; such a text has at most 24 characters and fits buf.
        const auto r = std::to_chars(buf, buf + sizeof buf, *v.get<double>());
        return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    }
    case Type::String:
        return *v.get<QString>();
    case Type::Date:
        return v.toDateTime().toString(Qt::ISODate);
    default:
        throw CannotConvert(v.type(), "String");
    }
}

Variant::Date Variant::toDate() const
{
    const Variant& v = deref();
    if (const auto* d = v.get<Date>())
        return *d;
    // Text is read as an ISO date only, never as a count of days. FromDateTime gives a Variant
    // that holds a Date, so the nested toDate returns at once.
    if (const auto* s = v.get<QString>()) {
        const QDateTime t = QDateTime::fromString(s->trimmed(), Qt::ISODate);
        if (!t.isValid())
            throw VariantError("text is not a date: " + s->toStdString());
        return FromDateTime(t).toDate();
    }
    return Date{v.toDouble()};
}

QDateTime Variant::toDateTime() const
{
    // Rounds to the nearest millisecond, because a time of day is seldom exact as a fraction of a
    // day, and cutting it off could lose a millisecond.
    return DateEpoch().addMSecs(static_cast<qint64>(std::llround(toDate().days * kMsPerDay)));
}

const VariantArray& Variant::toArray() const
{
    const Variant& v = deref();
    // Answers the shared array itself, not a copy; the reference is good only while some Variant
    // still holds that array.
    if (const auto* a = v.get<std::shared_ptr<VariantArray>>())
        return **a;
    throw CannotConvert(v.type(), "Array");
}

std::shared_ptr<automation::Object> Variant::toObject() const
{
    const Variant& v = deref();
    if (const auto* o = v.get<std::shared_ptr<automation::Object>>())
        return *o;
    // Empty stands for no object and gives a null pointer, which callers must expect; Null throws
    // like the other types.
    if (v.isEmpty())
        return {};
    throw CannotConvert(v.type(), "Object");
}

// Stricter than CompareVariants: the types must match, so Int32 1 differs from Double 1, and slots
// are not followed, so two of them are equal only when they share one slot. Arrays are compared by
// content, objects by identity.
bool operator==(const Variant& a, const Variant& b)
{
    const auto* arrA = std::get_if<std::shared_ptr<VariantArray>>(&a.value_);
    const auto* arrB = std::get_if<std::shared_ptr<VariantArray>>(&b.value_);
    if (arrA && arrB)
        return **arrA == **arrB;
    return a.value_ == b.value_;
}

const char* VariantTypeName(Variant::Type type)
{
    switch (type) {
    case Variant::Type::Empty: return "Empty";
    case Variant::Type::Null: return "Null";
    case Variant::Type::Bool: return "Bool";
    case Variant::Type::Int32: return "Int32";
    case Variant::Type::Int64: return "Int64";
    case Variant::Type::Double: return "Double";
    case Variant::Type::String: return "String";
    case Variant::Type::Date: return "Date";
    case Variant::Type::Array: return "Array";
    case Variant::Type::Object: return "Object";
    case Variant::Type::ByRef: return "ByRef";
    }
    return "?";
}

std::partial_ordering CompareVariants(const Variant& first, const Variant& second)
{
    using T = Variant::Type;
    const Variant& a = first.deref();
    const Variant& b = second.deref();
    // Null is tested before Empty, so that Null against Empty is unordered too.
    if (a.isNull() || b.isNull())
        return std::partial_ordering::unordered;
    // Empty sorts before every other value that gets this far, even a negative number, and equals
    // another Empty. false <=> true is less, which puts the empty side first.
    if (a.isEmpty() || b.isEmpty())
        return !a.isEmpty() <=> !b.isEmpty();
    const bool textA = a.type() == T::String;
    const bool textB = b.type() == T::String;
    if (textA && textB) {
        // Two texts compare as text even when both look like numbers, so "10" comes before "9".
        const int c = a.toString().compare(b.toString(), Qt::CaseSensitive);
        return c <=> 0;
    }
    if ((a.isNumeric() || textA) && (b.isNumeric() || textB)) {
        if (a.type() == T::Int64 && b.type() == T::Int64)
            return a.toInt64() <=> b.toInt64(); // exact, also beyond 2^53
        return a.toDouble() <=> b.toDouble();
    }
    throw VariantError(std::string("cannot compare ") + VariantTypeName(a.type()) + " with " +
                       VariantTypeName(b.type()));
}

namespace {

template<typename Better> Variant Extreme(const std::vector<Variant>& values, Better better)
{
    if (values.empty())
        throw std::invalid_argument("empty list of values");
    // Keeps the value behind a slot, so the result does not change when the slot is assigned
    // later.
    Variant current = values.front().deref();
    for (size_t i = 1; i < values.size(); ++i)
        if (better(CompareVariants(values[i], current)))
            current = values[i].deref();
    return current;
}

} // namespace

Variant MinOfVariants(const std::vector<Variant>& values)
{
    // As Empty sorts first, a list that holds Empty among numbers gives Empty here, whereas
    // MaxOfVariants passes over it.
    return Extreme(values, [](std::partial_ordering o) { return o < 0; });
}

Variant MaxOfVariants(const std::vector<Variant>& values)
{
    return Extreme(values, [](std::partial_ordering o) { return o > 0; });
}

namespace {

template<typename Better> Variant ExtremeFloat(const std::vector<double>& values, Better better)
{
    if (values.empty())
        throw std::invalid_argument("empty list of values");
    double current = values.front();
    // Starting again at the first value is harmless, since no value is strictly better than
    // itself.
    for (double v : values)
        if (better(v, current))
            current = v;
    return Variant(current);
}

} // namespace

Variant MinOfFloats(const std::vector<double>& values)
{
    return ExtremeFloat(values, [](double v, double current) { return v < current; });
}

Variant MaxOfFloats(const std::vector<double>& values)
{
    return ExtremeFloat(values, [](double v, double current) { return v > current; });
}
