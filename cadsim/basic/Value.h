// The values of MicroStation BASIC: empty, whole numbers, reals, texts, records of numbers (MbePoint,
// MbeRange, ...), arrays and library objects; and the texts Print, Str$ and Write # make of them.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cadsim::basic {

// A runtime error of the program; `line` is filled in where the statement is known.
struct RuntimeError : std::runtime_error {
    explicit RuntimeError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A record type: up to six numeric fields, found by the interned member id of their names.
struct RecordType {
    QString name;
    std::vector<QString> fields; // lower-case
    std::vector<int> memberIds;  // interned ids of the fields, in order
    int FieldOf(int memberId) const;
};

class Object;
struct Array;

// The texts made on this thread so far, a step for every 64 characters: the interpreter charges them,
// so that copying a long text costs what it does.
namespace detail {
inline constinit thread_local int64_t textCharacters = 0;
}
inline int64_t TextWork()
{
    return detail::textCharacters / 64;
}
inline void NoteText(qsizetype characters)
{
    detail::textCharacters += characters;
}

struct Value {
    enum class Kind { Empty, Int, Real, Text, Record, Object, Array };
    Kind kind = Kind::Empty;
    int64_t i = 0;
    double d = 0;
    QString s;
    const RecordType* record = nullptr;
    std::shared_ptr<Object> object;
    std::shared_ptr<Array> array;
    // A record's fields: set by Rec and read, copied or written only while kind is Record, so that
    // the many values that are no record neither clear nor copy them.
    std::array<double, 6> f;

    Value() = default;
    Value(const Value& o) : kind(o.kind), i(o.i), d(o.d), s(o.s), record(o.record), object(o.object), array(o.array)
    {
        CopyFields(o);
    }
    Value(Value&& o) noexcept
        : kind(o.kind), i(o.i), d(o.d), s(std::move(o.s)), record(o.record), object(std::move(o.object)),
          array(std::move(o.array))
    {
        CopyFields(o);
    }
    Value& operator=(const Value& o)
    {
        if (this != &o) {
            kind = o.kind, i = o.i, d = o.d, s = o.s, record = o.record, object = o.object, array = o.array;
            CopyFields(o);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept
    {
        if (this != &o) {
            kind = o.kind, i = o.i, d = o.d, s = std::move(o.s), record = o.record;
            object = std::move(o.object), array = std::move(o.array);
            CopyFields(o);
        }
        return *this;
    }
    ~Value() = default;

    static Value Int(int64_t v) { Value x; x.kind = Kind::Int; x.i = v; return x; }
    static Value Real(double v) { Value x; x.kind = Kind::Real; x.d = v; return x; }
    static Value Text(QString v) { NoteText(v.size()); Value x; x.kind = Kind::Text; x.s = std::move(v); return x; }
    static Value Bool(bool v) { return Int(v ? -1 : 0); }
    static Value Rec(const RecordType* t) { Value x; x.kind = Kind::Record; x.record = t; x.f.fill(0); return x; }
    static Value Obj(std::shared_ptr<Object> o) { Value x; x.kind = Kind::Object; x.object = std::move(o); return x; }

    bool IsNumber() const { return kind == Kind::Int || kind == Kind::Real || kind == Kind::Empty; }
    double Number() const;   // a text that is no number is a type mismatch
    int64_t Whole() const;   // rounded half to even
    QString Str() const;     // a number as Str$ writes it; a text as it is
    bool Truth() const { return Number() != 0; }

private:
    void CopyFields(const Value& o)
    {
        if (o.kind == Kind::Record)
            f = o.f;
    }
};

// The declared type of a variable, which assignments convert to.
enum class VType { Variant, Integer, Long, Single, Double, String, Record, Object };

struct TypeSpec {
    VType type = VType::Variant;
    const RecordType* record = nullptr;
    QString objectClass; // library class of an object variable
    bool makeNew = false;
};

struct Array {
    std::vector<int64_t> lower, upper;
    std::vector<Value> items;
    TypeSpec element;
    // Index of the element, or a "subscript out of range" error.
    size_t Offset(const int64_t* index, size_t count) const;
    size_t Offset(const std::vector<int64_t>& index) const { return Offset(index.data(), index.size()); }
};

// A value converted for storage in a variable of the type (Integer range checked, texts to numbers).
Value Convert(const Value& v, const TypeSpec& t);
// The initial value of a variable of the type.
Value Initial(const TypeSpec& t);

// A real as BASIC prints it: up to 15 significant digits, no blank. RealChars writes it at `out`, which
// has room for kRealChars, and answers its end.
constexpr size_t kRealChars = 40;
char* RealChars(double v, char* out);
QString RealText(double v);
// A number as Print writes it at `out` (room for kRealChars + 2): a blank (or the minus) in front and
// a blank after; as Write # writes it: without blanks. Both answer the end, or nullptr for a value
// that is no number.
char* PrintNumberChars(const Value& v, char* out);
char* WriteNumberChars(const Value& v, char* out);

} // namespace cadsim::basic
