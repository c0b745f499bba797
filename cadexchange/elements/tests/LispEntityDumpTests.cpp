// The entity dump reader: pairs per entity type, alignment, extended data, and cut or malformed files.
#include "cadexchange/elements/LispEntityDump.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace elements;

namespace {

constexpr double kPi = std::numbers::pi;

// One entity's association list; pairs are code, value, code, value...
QByteArray Entity(const char* type, const QStringList& pairs, const char* name = "<Entity name: 1>")
{
    // The name pair and the type pair come first, so a new entity starts at code -1. Code and
    // value each take one line, which means a well-formed dump has an even number of lines; the
    // cutting test relies on that.
    QStringList lines{QStringLiteral("-1"), QString::fromLatin1(name), QStringLiteral("0"), QString::fromLatin1(type)};
    lines += pairs;
    return lines.join(QLatin1Char('\n')).toLatin1() + "\n";
}

// An empty conversion leaves lineweights as the dump has them: 370 with 35 gives a weight of 35.
std::unique_ptr<CmEntities> Read(const QByteArray& data, const LineweightConversion& convert = {})
{
    return ReadLispEntityDumpData(data, QStringLiteral("dump.lsp"), convert);
}

// The one entity of a reading, kept alive with the reading to the end of the test program.
template <class T> T& Only(std::unique_ptr<CmEntities> all, CmKind kind)
{
    // The returned reference points into a reading that the caller passed as a temporary, so the
    // reading has to be stored here. There is one such list for each T, and its growth moves the
    // owning pointers, not the entities.
    static std::vector<std::unique_ptr<CmEntities>> kept;
    // Returned after a failure so that the calling test can go on reading fields without touching
    // a null pointer.
    static T none;
    if (!all || all->Count() != 1 || all->GetEntity(0)->Kind() != kind) {
        ADD_FAILURE() << "one entity of the kind expected";
        return none;
    }
    kept.push_back(std::move(all));
    return static_cast<T&>(*kept.back()->GetEntity(0));
}

} // namespace

TEST(LispEntityDump, LinesAndPolylines)
{
    // Codes 10 and 11 each add a vertex, in that order. There is no code 6 here, and the line
    // style then reads BYLAYER.
    auto& line = Only<CmPolylineEntity>(Read(Entity("LINE", {"5", "2A", "8", "A", "62", "3", "10", "(0.000000 0.000000 0.000000)",
                                                               "11", "(10.000000 5.000000 0.000000)", "370", "35"})),
                                        CmKind::Polyline);
    EXPECT_EQ(line.Handle, QStringLiteral("2A"));
    EXPECT_EQ(line.fLayer, QStringLiteral("A"));
    EXPECT_EQ(line.fColor, 3);
    EXPECT_EQ(line.fLineStyle, QStringLiteral("BYLAYER"));
    EXPECT_EQ(line.Vertices.Count(), 2);
    EXPECT_EQ(line.Vertices.GetX(1), 10);
    EXPECT_EQ(line.fWeight, 35);

    // The conversion turns 35 into 3.5. A colour that is no number is passed over without an error
    // and leaves the default -1.
    auto& converted = Only<CmPolylineEntity>(Read(Entity("LINE", {"370", "35", "62", "x"}), [](int w) { return w / 10.0; }),
                                             CmKind::Polyline);
    EXPECT_EQ(converted.fWeight, 3.5);
    EXPECT_EQ(converted.fColor, -1);

    // A 42 belongs to the vertex of the 10 before it, so 0.5 lands on (1 0), the second of three.
    const QStringList ring{"70", "1", "10", "(0 0)", "10", "(1 0)", "42", "0.5", "10", "(1 1)"};
    auto& arcs = Only<CmPolyarcEntity>(Read(Entity("LWPOLYLINE", ring)), CmKind::Polyarc);
    EXPECT_TRUE(arcs.Closed);
    EXPECT_EQ(arcs.Bulges, (std::vector<double>{0, 0.5, 0}));
    QStringList straight = ring;
    // Index 7 is the value after code 42. With all bulges zero the same ring is read as a plain
    // polyline, still closed by its 70.
    straight[7] = "0";
    EXPECT_TRUE(Only<CmPolylineEntity>(Read(Entity("LWPOLYLINE", straight)), CmKind::Polyline).Closed);

    // The VERTEX entities after a POLYLINE fill that polyline and add none of their own. Their
    // layer V and colour 7 must not replace its P and 1. No closing entity follows, so the end of
    // the data has to finish the polyline.
    const QByteArray old = Entity("POLYLINE", {"8", "P", "62", "1"})
                         + Entity("VERTEX", {"8", "V", "62", "7", "10", "(0 0 0)", "42", "1"})
                         + Entity("VERTEX", {"10", "(1 0 0)"}) + Entity("VERTEX", {"10", "(1 1 0)"});
    auto& poly = Only<CmPolyarcEntity>(Read(old), CmKind::Polyarc);
    EXPECT_EQ(poly.Vertices.Count(), 3);
    EXPECT_EQ(poly.fLayer, QStringLiteral("P"));
    EXPECT_EQ(poly.fColor, 1);
    EXPECT_EQ(poly.Bulges[0], 1);
}

TEST(LispEntityDump, TextsRotationsAndAlignment)
{
    struct Case {
        const char* name;
        const char* type;
        QStringList pairs;
        double rotation;
        int alignment;
    };
    // Rotation is turned round as 2 pi - angle, but 0 has to stay 0 and not become a full turn.
    // For TEXT, 72 and 73 choose the alignment together; with 72 at 4 the 73 no longer matters,
    // and a 73 outside the table keeps the default 0. A TEXT with neither code gets 25, not 0.
    const Case rows[] = {
        {"rotation 0.5", "TEXT", {"50", "0.50000000"}, 2 * kPi - 0.5, 25},
        {"rotation 0", "TEXT", {"50", "0.0"}, 0, 25},
        {"72 1 73 2", "TEXT", {"72", "1", "73", "2"}, 0, 30},
        {"72 4", "TEXT", {"72", "4", "73", "7"}, 0, 30},
        {"72 5", "TEXT", {"72", "5"}, 0, 25},
        {"73 out of the table keeps", "TEXT", {"72", "0", "73", "9"}, 0, 0},
        {"MTEXT 71 9", "MTEXT", {"71", "9"}, 0, 10},
        {"MTEXT 71 0 keeps", "MTEXT", {"71", "0"}, 0, 0},
        {"ATTRIB takes 74", "ATTRIB", {"72", "2", "73", "0", "74", "3"}, 0, 2},
    };
    for (const Case& row : rows) {
        QByteArray dump = Entity(row.type, row.pairs);
        // An ATTRIB counts only after an INSERT, which takes it as an attribute. The dump
        // therefore starts with a block reference, and the reading still holds one entity.
        if (QByteArray(row.type) == "ATTRIB")
            dump = Entity("INSERT", {"2", "B"}) + Entity("ATTRIB", QStringList{"2", "TAG", "1", "v"} + row.pairs);
        const auto all = Read(dump);
        ASSERT_TRUE(all) << row.name;
        ASSERT_EQ(all->Count(), 1) << row.name;
        CmEntity* e = all->GetEntity(0);
        const CmTextEntity* text = e->Kind() == CmKind::Text
            ? static_cast<CmTextEntity*>(e)
            : static_cast<CmSymbolEntity*>(e)->Attributes.at(0).get();
        // The tolerance covers the rounding in 2 pi - 0.5.
        EXPECT_NEAR(text->rotation, row.rotation, 1e-12) << row.name;
        EXPECT_EQ(text->alignment, row.alignment) << row.name;
    }

    // The %%u marks are dropped from the text. The all-zero point of code 11 must not replace the
    // insertion point (1, 2) from code 10. The width is height times factor: 2.5 * 0.8 = 2.0.
    auto& text = Only<CmTextEntity>(Read(Entity("TEXT", {"1", "%%uNr%%u 5", "10", "(1 2 0)", "11", "(0.000000 0.000000 0.000000)",
                                                           "40", "2.5", "41", "0.8"})),
                                    CmKind::Text);
    EXPECT_EQ(text.Text, QStringLiteral("Nr 5"));
    EXPECT_EQ(text.x, 1);
    EXPECT_EQ(text.y, 2);
    EXPECT_EQ(text.FontHeight, 2.5);
    EXPECT_EQ(text.FontWidith, 2.0);
}

TEST(LispEntityDump, ArcsReversedByTheirExtrusionHoweverItIsPrinted)
{
    struct Case {
        const char* name;
        const char* extrusion;
        bool reversed;
    };
    const Case rows[] = {
        {"no extrusion", nullptr, false},
        {"zeros dropped", "(0 0 -1)", true},
        {"six decimals", "(0.000000 0.000000 -1.000000)", true},
        {"upwards", "(0.000000 0.000000 1.000000)", false},
        {"malformed", "(0 0 x)", false},
    };
    for (const Case& row : rows) {
        QStringList pairs{"10", "(0 0 0)", "40", "2", "50", "3", "51", "1"};
        // The extrusion is met before the angles it reverses, so it has to be remembered until
        // both are known.
        if (row.extrusion)
            pairs = QStringList{"210", row.extrusion} + pairs; // the writer prints 210 before the angles
        auto& arc = Only<CmArcEntity>(Read(Entity("ARC", pairs)), CmKind::Arc);
        // The end angle 1 lies below the start angle 3, so a full turn is added: 1 - 3 + 6.283 =
        // 4.283. The reversed arc covers the same points from the other end: it starts at 3 +
        // 4.283 = 7.283, not brought back under 2 pi, and sweeps -4.283 to end at 3.
        const double sweep = 1 - 3 + 2 * kPi;
        EXPECT_NEAR(arc.startAngle, row.reversed ? 3 + sweep : 3, 1e-12) << row.name;
        EXPECT_NEAR(arc.sweepAngle, row.reversed ? -sweep : sweep, 1e-12) << row.name;
        EXPECT_EQ(arc.radius, 2) << row.name;
    }
}

TEST(LispEntityDump, ExtendedData)
{
    struct Case {
        const char* value;
        const char* xdata; // null: not read
    };
    // In MSG40 each braced group gives a name and a value, joined by = and separated by
    // semicolons. In VELT the strings run together with nothing between them, and 1011 points are
    // added as printed, separated by blanks. The application name is matched in either case. An
    // unknown application or a list cut before its last bracket gives no value at all.
    const Case rows[] = {
        {"((MSG40 (1002 . {) (1000 . A) (1000 . 1) (1002 . }) (1002 . {) (1000 . B) (1000 . 2) (1002 . })))", "A=1;B=2"},
        {"((VELT (1000 . abc) (1000 . def)))", "abcdef"},
        {"((velt (1000 . abc)))", "abc"},
        {"((VELT (1000 . p[) (1011 1.000000 2.000000 0.000000) (1011 3.000000 4.000000 0.000000)))",
         "p[1.000000 2.000000 0.000000 3.000000 4.000000 0.000000"},
        {"((OTHER (1000 . x)))", nullptr},
        {"((msg40 (1002 . {) (1000 . A)", nullptr},
    };
    for (const Case& row : rows) {
        const std::optional<QString> xdata = LispXDataString(QString::fromLatin1(row.value));
        if (!row.xdata)
            EXPECT_FALSE(xdata) << row.value;
        else
            EXPECT_EQ(xdata.value_or(QStringLiteral("<none>")), QString::fromLatin1(row.xdata)) << row.value;
    }
    // A POINT becomes a symbol without a name, and its -3 value goes through the same conversion
    // as above.
    auto& point = Only<CmSymbolEntity>(Read(Entity("POINT", {"-3", rows[1].value, "10", "(5 6 7)"})), CmKind::Symbol);
    EXPECT_EQ(point.XDataString, QStringLiteral("abcdef"));
    EXPECT_EQ(point.SymbolName, QString());
    EXPECT_EQ(point.z, 7);
}

TEST(LispEntityDump, StrayAndUnknownEntitiesArePassedOver)
{
    // A VERTEX with no open polyline and an ATTRIB with no block reference are dropped. The pairs
    // of the unknown HATCH must not reach a neighbour, and the last VERTEX must not overwrite the
    // text "t" with its own code 1.
    const QByteArray dump = Entity("VERTEX", {"10", "(1 1 1)"}) + Entity("ATTRIB", {"1", "x"})
                          + Entity("HATCH", {"10", "(1 1 1)", "8", "H"}) + Entity("CIRCLE", {"10", "(1 2 3)", "40", "4"})
                          + Entity("TEXT", {"1", "t"}) + Entity("VERTEX", {"10", "(9 9 9)", "1", "no"});
    const auto all = Read(dump);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ(all->GetEntity(0)->Kind(), CmKind::Circle);
    EXPECT_EQ(static_cast<CmTextEntity*>(all->GetEntity(1))->Text, QStringLiteral("t"));
    // A dump that yields no entity gives null, not an empty group; a file that cannot be opened
    // gives null too and does not throw.
    EXPECT_FALSE(Read(Entity("HATCH", {})));
    EXPECT_FALSE(ReadLispEntityDump(QStringLiteral("/nonexistent/dump.lsp")));
}

TEST(LispEntityDump, CutAndMalformedDumps)
{
    const QByteArray good = Entity("LINE", {"8", "A", "10", "(0 0 0)", "11", "(1 0 0)"})
                          + Entity("TEXT", {"1", "t", "10", "(1 2 0)"});
    const QList<QByteArray> lines = good.split('\n');
    // Cut between two pairs: the entities so far; cut inside a pair: an error naming the line.
    int offset = 0;
    // The dump ends in a newline, so the last piece of the split is empty and is left out.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        offset += lines[i].size() + 1;
        const QByteArray prefix = good.left(offset);
        // i counts from 0, so i + 1 lines have been kept; an even number of them means the last
        // code still has its value.
        const bool betweenPairs = (i + 1) % 2 == 0;
        try {
            Read(prefix);
            EXPECT_TRUE(betweenPairs) << "cut after line " << i + 1;
        } catch (const DumpReadError& error) {
            EXPECT_FALSE(betweenPairs) << "cut after line " << i + 1;
            EXPECT_EQ(error.line, i + 2);
        }
        // n runs from one byte into the line up to its end without the newline. Either outcome is
        // accepted here, but no other exception and no crash.
        for (int n = offset - lines[i].size(); n < offset; ++n) // and every cut inside a line
            try {
                Read(good.left(n));
            } catch (const DumpReadError&) {
            }
    }
    // Five characters take in "TEXT" and its newline. An entity with nothing but its type still
    // counts, so there are two.
    const auto cut = Read(good.left(good.indexOf("TEXT") + 5));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Count(), 2);

    // Points with an infinite, nan or missing number are dropped, and (1 2 3) alone is kept.
    // 2147483648 is one more than an int holds, so the colour stays -1. Ten million open brackets
    // must be refused without recursing once per bracket.
    auto& line = Only<CmPolylineEntity>(
        Read(Entity("LINE", {"10", "(1e999 0 0)", "10", "(nan 0 0)", "10", "(- 0 0)", "10", "(1 2 3)", "62", "2147483648",
                             "40", "1e999", "10", QString(10 * 1024 * 1024, QLatin1Char('(')), "10", "(4\r5\r6)"})),
        CmKind::Polyline);
    EXPECT_EQ(line.Vertices.Count(), 1);
    EXPECT_EQ(line.fColor, -1);
    // A lone carriage return does not end a line, so the type here is the whole rest of the data
    // and matches no known entity.
    EXPECT_FALSE(Read("0\r\nLINE\r10\r(1 2)"));
}
