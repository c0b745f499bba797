/*
 * Checks the body streams against QDataStream as the reference, for good and for broken input. The
 * first test writes the same values through both, compares the bytes, and reads the reference
 * bytes back through InStream. The second feeds damaged bodies to both readers and expects both to
 * fail, with InStream staying failed for later reads.
 */
#include "platform/automation/BodyStreams.h"

#include <QDataStream>
#include <QIODevice>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace automation;

namespace {

// Bodies were QDataStream 6.0 bytes before these streams; peers, the fuzz corpora and stored frames keep them.
QDataStream& Qt60(QDataStream& s)
{
    // A new QDataStream uses the format of the Qt it is built with, so the version is pinned to
    // keep the reference bytes the same after a Qt upgrade.
    s.setVersion(QDataStream::Qt_6_0);
    return s;
}

struct Values {
    bool b = false;
    quint8 u8 = 0;
    qint32 i32 = 0;
    quint32 u32 = 0;
    qint64 i64 = 0;
    quint64 u64 = 0;
    double d = 0;
    QString text;
    QByteArray bytes;
};

// Templates, so that one field order serves both stream classes. ReadAll must keep the same order,
// as the bytes carry no field names or types.
template <typename S>
void WriteAll(S& s, const Values& v)
{
    s << v.b << v.u8 << v.i32 << v.u32 << v.i64 << v.u64 << v.d << v.text << v.bytes;
}

template <typename S>
Values ReadAll(S& s)
{
    Values v;
    s >> v.b >> v.u8 >> v.i32 >> v.u32 >> v.i64 >> v.u64 >> v.d >> v.text >> v.bytes;
    return v;
}

void ExpectSame(const Values& got, const Values& want)
{
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.u8, want.u8);
    EXPECT_EQ(got.i32, want.i32);
    EXPECT_EQ(got.u32, want.u32);
    EXPECT_EQ(got.i64, want.i64);
    EXPECT_EQ(got.u64, want.u64);
    // NaN never equals itself, so EXPECT_EQ would fail even on a correct read.
    if (std::isnan(want.d))
        EXPECT_TRUE(std::isnan(got.d));
    else
        EXPECT_EQ(got.d, want.d);
    EXPECT_EQ(got.text, want.text);
    // A null string equals an empty one in Qt, so the comparison above cannot tell them apart,
    // though the format stores them differently.
    EXPECT_EQ(got.text.isNull(), want.text.isNull());
    EXPECT_EQ(got.bytes, want.bytes);
    EXPECT_EQ(got.bytes.isNull(), want.bytes.isNull());
}

TEST(BodyStreams, WriteAndReadTheBytesOfQDataStream)
{
    // The first row takes 42 bytes: 34 for the fixed-size fields and a 4-byte length for each of
    // the two nulls. The sign of -0.0 shows only in the byte comparison, since -0.0 == 0.0.
    const struct {
        const char* name;
        Values values;
    } rows[] = {
        {"zeros, null string and array", {}},
        {"empty string and array", {true, 1, 0, 0, 0, 0, -0.0, QStringLiteral(""), QByteArray("")}},
        {"extremes", {true, 255, std::numeric_limits<qint32>::min(), 0xffffffffu, std::numeric_limits<qint64>::min(),
                      ~quint64(0), std::numeric_limits<double>::infinity(), QStringLiteral("a"), QByteArray(1, '\0')}},
        {"text beyond Latin-1 and a surrogate pair",
         {false, 7, -2, 3, -4, 5, 6.02214076e23, QStringLiteral("Łódź 5°\u20ac \U0001F5FA\n\"x\""), QByteArray("\x01\xff", 2)}},
        {"not a number", {true, 2, 1, 2, 3, 4, std::numeric_limits<double>::quiet_NaN(), QStringLiteral("nan"), QByteArray("z")}},
        {"a long string", {false, 0, 0, 0, 0, 0, 1.5, QString(70000, QChar(0x0105)), QByteArray(70000, 'q')}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray ours, theirs;
        OutStream out(&ours);
        WriteAll(out, row.values);
        QDataStream qt(&theirs, QIODevice::WriteOnly);
        WriteAll(Qt60(qt), row.values);
        EXPECT_EQ(ours.toHex(), theirs.toHex());

        // Reads the reference bytes, not our own, so that matching mistakes in OutStream and
        // InStream cannot hide each other.
        InStream in(theirs);
        ExpectSame(ReadAll(in), row.values);
        EXPECT_TRUE(in.ok());
        EXPECT_TRUE(in.atEnd());
    }
}

// A body that cannot hold its value fails the stream there, as QDataStream fails: the value and those after
// it read as zero or null, and nothing past it is taken for a value.
TEST(BodyStreams, ABodyCutShortOrMalformedFailsTheStream)
{
    const auto bytes = [](const std::function<void(OutStream&)>& write) {
        QByteArray b;
        OutStream s(&b);
        write(s);
        return b;
    };
    enum class Read { Number, Text, Array };
    // Each body breaks one rule. The odd string declares 3 bytes and has all 3, so only the
    // oddness can fail it; 0x7ffffffe is even, so there only the missing bytes can.
    const struct {
        const char* name;
        QByteArray body;
        Read read;
    } rows[] = {
        {"no bytes for a number", {}, Read::Number},
        {"a number cut short", QByteArray("\x00\x00\x01", 3), Read::Number},
        {"an odd byte count of a string", bytes([](OutStream& s) { s << quint32(3) << quint8('a') << quint8(0) << quint8('b'); }),
         Read::Text},
        {"a string longer than the body", bytes([](OutStream& s) { s << quint32(0x7ffffffe) << QStringLiteral("ab"); }), Read::Text},
        {"an array longer than the body", bytes([](OutStream& s) { s << quint32(5) << quint8(1); }), Read::Array},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDataStream qt(row.body);
        Qt60(qt);
        InStream in(row.body);
        // Preset to other values, so a failed read that leaves its target untouched is noticed.
        quint64 number = 1;
        QString text = QStringLiteral("before");
        QByteArray array("before");
        switch (row.read) {
        case Read::Number:
            qt >> number;
            in >> number;
            EXPECT_EQ(number, 0u);
            break;
        case Read::Text:
            qt >> text;
            in >> text;
            EXPECT_TRUE(text.isNull());
            break;
        case Read::Array:
            qt >> array;
            in >> array;
            EXPECT_TRUE(array.isNull());
            break;
        }
        EXPECT_NE(qt.status(), QDataStream::Ok);
        EXPECT_FALSE(in.ok());
        EXPECT_TRUE(in.atEnd());
        // In the row with length 0x7ffffffe, a stream that read on would take the inner string's
        // length, 4, for this number; a failed one must give 0.
        quint32 after = 9;
        QString afterText = QStringLiteral("x");
        in >> after >> afterText;
        EXPECT_EQ(after, 0u);
        EXPECT_TRUE(afterText.isNull());
        EXPECT_FALSE(in.ok());
    }
}

} // namespace
