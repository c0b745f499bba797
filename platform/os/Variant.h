// The automation value: what travels through late-bound calls, is kept in records and compared
// by the min/max helpers.
#pragma once

#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

namespace automation {
class Object; // an object called by member name (platform/automation/Object.h)
}

class Variant;

// Raised when a value cannot be converted or compared.
class VariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An array with explicit bounds per dimension; elements are stored with the first index varying fastest.
class VariantArray {
public:
    struct Bound {
        int32_t lower = 0;
        int32_t count = 0;
        int32_t upper() const { return lower + count - 1; }
        friend bool operator==(const Bound&, const Bound&) = default;
    };

    VariantArray() = default;
    explicit VariantArray(std::vector<Bound> bounds);
    // A one-dimensional array with the given lower bound.
    static VariantArray FromList(std::vector<Variant> items, int32_t lower = 0);

    const std::vector<Bound>& bounds() const { return bounds_; }
    int dimensions() const { return static_cast<int>(bounds_.size()); }
    size_t size() const;
    // Throws VariantError when an index lies outside its bound or the number of indices is wrong.
    Variant& at(std::initializer_list<int32_t> indices);
    const Variant& at(std::initializer_list<int32_t> indices) const;
    Variant& at(int32_t index) { return at({index}); }
    const Variant& at(int32_t index) const { return at({index}); }
    const std::vector<Variant>& items() const { return items_; }
    std::vector<Variant>& items() { return items_; }

    friend bool operator==(const VariantArray&, const VariantArray&);

private:
    size_t offset(std::initializer_list<int32_t> indices) const;
    std::vector<Bound> bounds_;
    std::vector<Variant> items_;
};

class Variant {
public:
    enum class Type { Empty, Null, Bool, Int32, Int64, Double, String, Date, Array, Object, ByRef };

    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    // A date as the platform keeps it: days since 1899-12-30 00:00, the fraction being the time of day.
    struct Date {
        double days = 0;
        friend bool operator==(Date, Date) = default;
    };

    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(int64_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(const QString& v) : value_(v) {}
    Variant(const char* v) : value_(QString::fromUtf8(v)) {}
    Variant(Date v) : value_(v) {}
    Variant(VariantArray v) : value_(std::make_shared<VariantArray>(std::move(v))) {}
    Variant(std::shared_ptr<automation::Object> v) : value_(std::move(v)) {}

    static Variant Null() { return Variant(NullTag{}); }
    static Variant FromDateTime(const QDateTime& t);
    // A by-reference slot holding a copy of the value; copies of the slot variant share the slot.
    static Variant Ref(Variant initial = {});

    Type type() const;
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isByRef() const { return type() == Type::ByRef; }
    bool isObject() const { return type() == Type::Object; }
    bool isNumeric() const;

    // The value itself: for a by-reference slot its current content, otherwise this variant.
    const Variant& deref() const;
    // Writes through a by-reference slot, or replaces this value when it is not one.
    void assign(Variant value);

    // Conversions; each reads through a by-reference slot and throws VariantError when impossible.
    bool toBool() const;
    int32_t toInt32() const;
    int64_t toInt64() const;
    double toDouble() const;
    QString toString() const;
    QDateTime toDateTime() const;
    Date toDate() const;
    const VariantArray& toArray() const;
    std::shared_ptr<automation::Object> toObject() const; // empty for an Empty variant or an empty reference

    // Identity for object references, values otherwise; no type coercion (1 and 1.0 differ).
    // Arrays compare by content, by-reference slots by identity.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    using Storage = std::variant<std::monostate, NullTag, bool, int32_t, int64_t, double, QString, Date,
                                 std::shared_ptr<VariantArray>, std::shared_ptr<automation::Object>,
                                 std::shared_ptr<Variant>>;
    explicit Variant(NullTag t) : value_(t) {}
    template<typename T> const T* get() const { return std::get_if<T>(&deref().value_); }

    Storage value_;
};

const char* VariantTypeName(Variant::Type type);

// The platform's variant comparison: numbers (booleans and dates included) numerically, texts as texts
// (case-sensitive), a text against a number as the number the text reads as; Empty is below every other
// value and equal to Empty; Null is unordered against everything. Arrays and objects cannot be compared.
// Throws VariantError when the values cannot be compared.
std::partial_ordering CompareVariants(const Variant& a, const Variant& b);

// The smallest or largest value; a later one replaces the current one only when strictly smaller or
// larger. Throws std::invalid_argument for an empty list.
Variant MinOfVariants(const std::vector<Variant>& values);
Variant MaxOfVariants(const std::vector<Variant>& values);
// The same for Double values, answered as a Variant holding a Double.
Variant MinOfFloats(const std::vector<double>& values);
Variant MaxOfFloats(const std::vector<double>& values);
