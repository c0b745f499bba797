// The element dump reader: the blocks of each element type, cells, and malformed or cut files.
#include "cadexchange/elements/UstnElementDump.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace elements;

namespace {

// One element block; body holds key and value lines and nested blocks.
QByteArray Block(int type, int props, const QStringList& body, int level = 0)
{
    QStringList lines{QStringLiteral("StartElement"), QString::number(level), QStringLiteral("Type"),
                      QString::number(type), QStringLiteral("TypeName"), QStringLiteral("?"),
                      QStringLiteral("Props"), QString::number(props)};
    lines += body;
    lines << QStringLiteral("EndElement") << QString::number(level);
    return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

// Turns a finished block back into lines so that it can stand in the body of another. The last
// line end leaves an empty piece after the split, which would become a stray blank line inside the
// outer block.
QStringList Split(const QByteArray& block)
{
    QStringList lines = QString::fromLatin1(block).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

std::unique_ptr<CmEntities> Read(const QByteArray& data)
{
    return ReadUstnElementDumpData(data, QStringLiteral("dump.txt"));
}

// The reference belongs to the reading, so the caller must keep the reading in a variable for as
// long as it uses the entity.
CmEntity& Only(const std::unique_ptr<CmEntities>& all)
{
    static CmEntities none;
    if (!all || all->Count() != 1) {
        ADD_FAILURE() << "one entity expected, got " << (all ? all->Count() : 0);
        return none;
    }
    return *all->GetEntity(0);
}

const QStringList kLineOnA{"LevelName", "A", "Color", "3", "Style", "DASH", "Wt", "2"};

// Each vertex takes the key and three number lines. The z has a leading blank, which the reader
// must accept before a number.
QStringList Vertices(std::initializer_list<std::array<double, 2>> points)
{
    QStringList lines;
    for (auto p : points)
        lines << "Vertex" << QString::number(p[0]) << QString::number(p[1]) << " 0";
    return lines;
}

} // namespace

TEST(UstnElementDump, TextBlockGivesAllItsFields)
{
    // Leading blanks are allowed before numbers. Handle and extended data are trimmed, while layer
    // and text keep their trailing blanks. Justification 7 maps to alignment 30.
    const auto all = Read(Block(17, 0,
        {"FilePos", " 1234", "LevelName", "Opis ", "Color", " 5", "String", "Nr 12 ", "Origin", " 10.5", " 20",
         " 1", "Rotation", " 0.25", "ChWidth", " 2", "ChHeight", " 3", "Justification", " 7", "XData", " k=v "}));
    CmEntity& e = Only(all);
    ASSERT_EQ(e.Kind(), CmKind::Text);
    auto& t = static_cast<CmTextEntity&>(e);
    EXPECT_EQ(t.Handle, QStringLiteral("1234"));
    EXPECT_EQ(t.fLayer, QStringLiteral("Opis ")); // as read
    EXPECT_EQ(t.fColor, 5);
    EXPECT_EQ(t.Text, QStringLiteral("Nr 12 "));
    EXPECT_EQ(t.x, 10.5);
    EXPECT_EQ(t.y, 20);
    EXPECT_EQ(t.z, 1);
    EXPECT_EQ(t.rotation, 0.25);
    EXPECT_EQ(t.FontWidith, 2);
    EXPECT_EQ(t.FontHeight, 3);
    EXPECT_EQ(t.alignment, 30);
    EXPECT_EQ(t.XDataString, QStringLiteral("k=v"));
    // No data, blank lines alone and a file that cannot be opened all give null without an
    // exception.
    EXPECT_FALSE(Read(""));
    EXPECT_FALSE(Read("\r\n\r\n"));
    EXPECT_FALSE(ReadUstnElementDump(QStringLiteral("/nonexistent/dump.txt")));
}

TEST(UstnElementDump, BlocksOfEachShape)
{
    struct Case {
        const char* name;
        QByteArray dump;
        CmKind kind;
        int vertices; // -1: not a polyline
        bool closed;
        std::vector<double> bulges;
    };
    // Written below with 17 digits, which bring a double back exactly. The default of six would
    // move the bulges by about a millionth, far beyond the 1e-12 allowed.
    const double halfTurn = std::numbers::pi;
    // The two half circles of radius 5 run from (5, 0) to (-5, 0) and back, each with bulge
    // tan(pi/4) = 1. Their ends meet, so the repeated vertex is dropped and two remain; a complex
    // element stays a polyarc even here, and also when its members are straight. The full turn is
    // matched very tightly: a sweep about 6e-15 short of 2 pi is still an arc.
    const Case rows[] = {
        {"line of two equal vertices is a point", Block(3, 0, kLineOnA + Vertices({{4, 5}, {4, 5}})), CmKind::Symbol, -1, false, {}},
        {"line string", Block(4, 0, Vertices({{0, 0}, {1, 0}, {1, 1}})), CmKind::Polyline, 3, false, {}},
        {"shape loses its repeated vertex", Block(6, 0, Vertices({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})),
         CmKind::Polyline, 4, true, {}},
        {"vertex whose x is no number is passed over",
         Block(4, 0, QStringList{"Vertex", "x"} + Vertices({{0, 0}, {1, 0}})), CmKind::Polyline, 2, false, {}},
        {"complex chain of two half circles is a closed polyarc",
         Block(12, 0,
               Split(Block(16, 0, {"Origin", "0", "0", "0", "PrimaryAxis", "5", "StartAngle", "0", "SweepAngle",
                                   QString::number(halfTurn, 'g', 17)}, 1))
                   + Split(Block(16, 0, {"Origin", "0", "0", "0", "PrimaryAxis", "5", "StartAngle",
                                         QString::number(halfTurn, 'g', 17), "SweepAngle",
                                         QString::number(halfTurn, 'g', 17)}, 1))),
         CmKind::Polyarc, 2, true, {1, 1}},
        {"complex shape of lines", Block(14, 0, Split(Block(4, 0, Vertices({{0, 0}, {1, 0}, {1, 1}}), 1))
                                                    + Split(Block(4, 0, Vertices({{1, 1}, {0, 0}}), 1))),
         CmKind::Polyarc, 3, true, {0, 0, 0}},
        {"full sweep arc is a circle", Block(16, 0, {"PrimaryAxis", "2", "SweepAngle", "6.283185307179586"}),
         CmKind::Circle, -1, false, {}},
        {"sweep just short of a turn stays an arc", Block(16, 0, {"PrimaryAxis", "2", "SweepAngle", "6.28318530717958"}),
         CmKind::Arc, -1, false, {}},
        {"ellipse", Block(15, 0, {"PrimaryAxis", "2"}), CmKind::Circle, -1, false, {}},
        {"shared cell", Block(35, 0, {"CellName", "PKT"}), CmKind::Symbol, -1, false, {}},
    };
    for (const Case& row : rows) {
        const auto all = Read(row.dump);
        ASSERT_TRUE(all) << row.name;
        ASSERT_EQ(all->Count(), 1) << row.name;
        CmEntity& e = *all->GetEntity(0);
        EXPECT_EQ(e.Kind(), row.kind) << row.name;
        // Symbols, circles and arcs have no vertices, and the cast below would be wrong for them.
        if (row.vertices < 0)
            continue;
        auto& line = static_cast<CmPolylineEntity&>(e);
        EXPECT_EQ(line.Vertices.Count(), row.vertices) << row.name;
        EXPECT_EQ(line.Closed, row.closed) << row.name;
        if (!row.bulges.empty()) {
            // Bulges are listed only in rows that expect a polyarc, so this cast is reached for no
            // plain polyline.
            auto& chain = static_cast<CmPolyarcEntity&>(e);
            ASSERT_EQ(chain.Bulges.size(), row.bulges.size()) << row.name;
            for (size_t i = 0; i < row.bulges.size(); ++i)
                EXPECT_NEAR(chain.Bulges[i], row.bulges[i], 1e-12) << row.name;
        }
    }
}

TEST(UstnElementDump, KeysPassedOverAndApplied)
{
    // A line that is no known key is passed over by itself. DASH, left over after the style took
    // the control character, therefore does not swallow PrimaryAxis, which still sets the scale to
    // 2. The numbers of the matrix and the range must not be taken for the rotation or origin, and
    // the huge PtCount must not size anything.
    const auto all = Read(Block(2, 0,
        {"CellName", "KRZ", "RotationMatrix", "1", "0", "0", "0", "1", "0", "0", "0", "1", "Rotation", "0.5",
         "Unknown", "7", "RangeLow", "1", "2", "3", "CellBoxLow", "x", "Origin", "1", "2", "3", "PtCount",
         "2147483647", "Style", "\x18", "DASH", "PrimaryAxis", "2"}));
    CmEntity& e = Only(all);
    ASSERT_EQ(e.Kind(), CmKind::Symbol);
    auto& s = static_cast<CmSymbolEntity&>(e);
    EXPECT_EQ(s.SymbolName, QStringLiteral("KRZ"));
    EXPECT_EQ(s.rotation, 0.5);
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.z, 3);
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.fLineStyle, QString());

    // The rotation of an arc is subtracted from its start angle: 1 - 0.25 = 0.75.
    const auto arc = Read(Block(16, 0, {"StartAngle", "1", "Rotation", "0.25", "SweepAngle", "1"}));
    EXPECT_EQ(static_cast<CmArcEntity&>(Only(arc)).startAngle, 0.75);
}

TEST(UstnElementDump, CellsTakeLayersFromComponentsOrBecomeGroups)
{
    // Three lines that meet end to end, on layer A, on layer B and with no layer, so that the
    // result shows whose properties win.
    const QStringList lines = Split(Block(3, 0, kLineOnA + Vertices({{0, 0}, {1, 0}}), 1))
                            + Split(Block(3, 0, QStringList{"LevelName", "B"} + Vertices({{1, 0}, {1, 1}}), 1))
                            + Split(Block(3, 0, Vertices({{1, 1}, {2, 2}}), 1));
    // The cell's own layer is empty, so it takes layer, colour and style from its components, here
    // from the first.
    const auto symbol = Read(Block(2, 0, QStringList{"LevelName", ""} + lines));
    CmEntity& s = Only(symbol);
    ASSERT_EQ(s.Kind(), CmKind::Symbol);
    EXPECT_EQ(s.fLayer, QStringLiteral("A"));
    EXPECT_EQ(s.fColor, 3);
    EXPECT_EQ(static_cast<CmSymbolEntity&>(s).fLineStyle, QStringLiteral("DASH"));

    // With Props 128 the same cell is a group, which is then simplified: three lines with two
    // shared ends make four vertices. The chain takes layer, colour, style and weight from its
    // first member, and B is lost.
    const auto group = Read(Block(2, 128, lines));
    CmEntity& g = Only(group);
    ASSERT_EQ(g.Kind(), CmKind::Polyline);
    auto& line = static_cast<CmPolylineEntity&>(g);
    EXPECT_EQ(line.Vertices.Count(), 4);
    EXPECT_EQ(line.fLayer, QStringLiteral("A"));
    EXPECT_EQ(line.fColor, 3);
    EXPECT_EQ(line.fLineStyle, QStringLiteral("DASH"));
    EXPECT_EQ(line.fWeight, 2);

    // The group's one component has an unknown type, so the group is empty and is dropped, and the
    // second block is passed over too. With nothing left the result is null, not an empty reading.
    const auto unknown = Read(Block(2, 128, Split(Block(99, 0, {"Color", "1"}, 1))) + Block(66, 0, {}));
    EXPECT_FALSE(unknown);
}

TEST(UstnElementDump, MalformedOrCutDumpsAreErrorsNamingTheLine)
{
    struct Case {
        const char* name;
        QByteArray dump;
        qint64 line;
    };
    QByteArray deep;
    // Each level adds eight lines and is never closed, so a reader that recursed without a limit
    // would run out of stack.
    for (int i = 0; i < 1000000; ++i)
        deep += "StartElement\n0\nType\n2\nTypeName\n?\nProps\n128\n";
    const Case rows[] = {
        {"colour 1e999", Block(3, 0, {"Color", "1e999"}), 10},
        {"type nan", Block(3, 0, {}).replace("\r\n3\r\n", "\r\nnan\r\n"), 4},
        {"level -", Block(3, 0, {}).replace("StartElement\r\n0", "StartElement\r\n-"), 2},
        {"point's y infinite", Block(3, 0, {"Vertex", "1", "inf", "0"}), 11},
        {"rotation no number", Block(17, 0, {"Rotation", "abc"}), 10},
        {"top-level junk", "Hello\r\n", 1},
        {"cut after the header", Block(3, 0, {}).left(40), 8},
        {"nested a million deep", deep, 8 * 33 + 1},
        {"lone carriage returns", "StartElement\r0\rType\r3\r", 1},
        {"a 10 MB line", "StartElement\n" + QByteArray(10 * 1024 * 1024, '7') + "\n", 2},
    };
    for (const Case& row : rows) {
        try {
            Read(row.dump);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const DumpReadError& error) {
            // The position is part of the contract, not just the failure: a person has to find the
            // faulty line in a long dump.
            EXPECT_EQ(error.line, row.line) << row.name << ": " << error.what();
            EXPECT_EQ(error.file, QStringLiteral("dump.txt")) << row.name;
            EXPECT_FALSE(error.expected.isEmpty()) << row.name;
        }
    }
}

TEST(UstnElementDump, EveryPrefixOfAGoodDumpIsAnErrorOrWhatItHolds)
{
    const QByteArray good = Block(17, 0, {"String", "a", "Origin", "1", "2", "3"})
                          + Block(2, 128, Split(Block(3, 0, Vertices({{0, 0}, {1, 0}}), 1)));
    // The size of the first block alone, which is the one place inside the dump where a cut leaves
    // complete data.
    const int firstEnd = Block(17, 0, {"String", "a", "Origin", "1", "2", "3"}).size();
    for (int n = 0; n <= good.size(); ++n) {
        const QByteArray prefix = good.left(n);
        // A dump is complete at the end of either top-level block, also with its last line feed or
        // its whole last line end missing. The empty prefix is no error either. A cut after the
        // inner line is not complete, because the group around it is still open.
        const bool whole = n == good.size() || n == good.size() - 2 || n == firstEnd || n == firstEnd - 2
                        || n == good.size() - 1 || n == firstEnd - 1 || n == 0;
        try {
            const auto all = Read(prefix);
            // Reached only if the reader did not throw, so a cut dump that is accepted fails here.
            EXPECT_TRUE(whole) << "prefix " << n << " passed for complete";
        } catch (const DumpReadError&) {
            EXPECT_FALSE(whole) << "prefix " << n;
        }
    }
}

TEST(UstnElementDump, ComponentsNestUpToTheLimit)
{
    // Builds from the inside out: a line string at the given depth, wrapped in one group for each
    // level above it, so depth + 1 blocks in all.
    auto nested = [](int depth) {
        QByteArray block = Block(4, 0, Vertices({{0, 0}, {1, 0}}), depth);
        for (int level = depth - 1; level >= 0; --level)
            block = Block(2, 128, Split(block), level);
        return block;
    };
    const auto deepest = Read(nested(kMaxElementNesting));
    // Every group here has a single member, so each simplifies to that member and the line comes
    // out at the top.
    EXPECT_EQ(Only(deepest).Kind(), CmKind::Polyline);
    EXPECT_THROW(Read(nested(kMaxElementNesting + 1)), DumpReadError);

    // A group whose members do not simplify stays a group, with its members.
    const auto group = Read(Block(2, 128, Split(Block(17, 0, {"String", "t"}, 1)) + Split(Block(15, 0, {}, 1))));
    // A text and an ellipse cannot be chained, so the group itself has to come back with both, and
    // neither may be lost by the attempt.
    ASSERT_EQ(Only(group).Kind(), CmKind::Entities);
    EXPECT_EQ(static_cast<CmEntities&>(Only(group)).Count(), 2);
}
