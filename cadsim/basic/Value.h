// The values of MicroStation BASIC: empty, whole numbers, reals, texts, records of numbers (MbePoint,
// MbeRange, ...), arrays and library objects; and the texts Print, Str$ and Write # make of them.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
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

// One value, tagged by its kind: a number is its 16 bytes and nothing to copy or free; a text, a record's
// fields and an object or array share the room behind it, made and let go of only for their kinds.
class Value {
public:
    // The kinds from Text on own what they hold.
    enum class Kind : uint8_t { Empty, Int, Real, Record, Text, Object, Array };
    Kind kind = Kind::Empty;
    union {
        int64_t i = 0;
        double d;
        const RecordType* record; // of a Record
    };

    Value() {}
    Value(const Value& o) : kind(o.kind), i(o.i)
    {
        if (kind >= Kind::Record)
            CopyPayload(o);
    }
    Value(Value&& o) noexcept : kind(o.kind), i(o.i)
    {
        if (kind >= Kind::Record)
            MovePayload(std::move(o));
    }
    // Both assignments take `o` before letting go of what this holds, which `o` may live in.
    Value& operator=(const Value& o)
    {
        if (this != &o) {
            Value copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept
    {
        if (this == &o)
            return *this;
        if (kind >= Kind::Text) {
            Value taken(std::move(o));
            FreeOwned();
            kind = taken.kind;
            i = taken.i;
            if (kind >= Kind::Record)
                MovePayload(std::move(taken));
            return *this;
        }
        kind = o.kind;
        i = o.i;
        if (kind >= Kind::Record)
            MovePayload(std::move(o));
        return *this;
    }
    ~Value() { Free(); }

    static Value Int(int64_t v) { Value x; x.kind = Kind::Int; x.i = v; return x; }
    static Value Real(double v) { Value x; x.kind = Kind::Real; x.d = v; return x; }
    static Value Text(QString v)
    {
        NoteText(v.size());
        Value x;
        x.kind = Kind::Text;
        new (&x.u_.s) QString(std::move(v));
        return x;
    }
    static Value Bool(bool v) { return Int(v ? -1 : 0); }
    static Value Rec(const RecordType* t)
    {
        Value x;
        x.kind = Kind::Record;
        x.record = t;
        new (&x.u_.f) Fields{};
        return x;
    }
    static Value Obj(std::shared_ptr<Object> o)
    {
        Value x;
        x.kind = Kind::Object;
        new (&x.u_.object) std::shared_ptr<Object>(std::move(o));
        return x;
    }
    // An array variable: without elements until the member that fills it gives them.
    static Value Arr(std::shared_ptr<Array> a = {})
    {
        Value x;
        x.kind = Kind::Array;
        new (&x.u_.array) std::shared_ptr<Array>(std::move(a));
        return x;
    }

    // A text's characters; empty for other kinds.
    const QString& s() const { return kind == Kind::Text ? u_.s : EmptyText(); }
    // An object's or an array's target; null for other kinds.
    const std::shared_ptr<Object>& object() const { return kind == Kind::Object ? u_.object : NoObject(); }
    const std::shared_ptr<Array>& array() const { return kind == Kind::Array ? u_.array : NoArray(); }
    // A record's fields, set by Rec; for records only.
    using Fields = std::array<double, 6>;
    Fields& f() { return u_.f; }
    const Fields& f() const { return u_.f; }

    bool IsNumber() const { return kind == Kind::Int || kind == Kind::Real || kind == Kind::Empty; }
    double Number() const;   // a text that is no number is a type mismatch
    int64_t Whole() const;   // rounded half to even
    QString Str() const;     // a number as Str$ writes it; a text as it is
    bool Truth() const { return Number() != 0; }

private:
    static const QString& EmptyText();
    static const std::shared_ptr<Object>& NoObject();
    static const std::shared_ptr<Array>& NoArray();

    // The payload of this kind is made from `o`'s, whose kind this one has.
    void CopyPayload(const Value& o)
    {
        switch (kind) {
        case Kind::Text: new (&u_.s) QString(o.u_.s); break;
        case Kind::Record: new (&u_.f) Fields(o.u_.f); break;
        case Kind::Object: new (&u_.object) std::shared_ptr<Object>(o.u_.object); break;
        case Kind::Array: new (&u_.array) std::shared_ptr<Array>(o.u_.array); break;
        default: break;
        }
    }
    // As CopyPayload, taking what `o` holds.
    void MovePayload(Value&& o) noexcept
    {
        switch (kind) {
        case Kind::Text: new (&u_.s) QString(std::move(o.u_.s)); break;
        case Kind::Record: new (&u_.f) Fields(o.u_.f); break;
        case Kind::Object: new (&u_.object) std::shared_ptr<Object>(std::move(o.u_.object)); break;
        case Kind::Array: new (&u_.array) std::shared_ptr<Array>(std::move(o.u_.array)); break;
        default: break;
        }
    }
    void Free() noexcept
    {
        if (kind >= Kind::Text)
            FreeOwned();
    }
    void FreeOwned() noexcept;

    union Payload {
        Payload() {}
        ~Payload() {}
        Fields f;
        QString s;
        std::shared_ptr<Object> object;
        std::shared_ptr<Array> array;
    } u_;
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
