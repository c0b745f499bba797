// Extended data read into one text: the item rules as one table, then elements, redirections and the
// drawing's own record against the simulated CAD.
#include "cadlink/drawing/ExtendedData.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/tests/LinkTestSupport.h"

#include <clocale>

using namespace linktest;

namespace {

using Items = std::vector<std::pair<int, Variant>>;

// Builds a point as an array of three reals, the form in which the 1011 items below carry their
// coordinates.
Variant Point(double x, double y, double z)
{
    return Variant(VariantArray::FromList({Variant(x), Variant(y), Variant(z)}));
}

// Splits the pairs into the two parallel arrays that XDataItemsToText takes: the code at one index
// belongs to the value at the same index. The codes are wrapped as 32-bit integers.
QString Text(const Items& items, const QString& app)
{
    std::vector<Variant> types, values;
    for (const auto& [code, value] : items) {
        types.emplace_back(int32_t(code));
        values.push_back(value);
    }
    return hookplane::XDataItemsToText(VariantArray::FromList(types), VariantArray::FromList(values), app);
}

TEST(ExtendedDataText, ItemRules)
{
    const Variant msg(QStringLiteral("MSG40")), velt(QStringLiteral("VELT"));
    // The name appears only in the failure message, while app selects the rules by which the items
    // are read.
    struct Row {
        const char* name;
        QString app;
        Items items;
        const char* text;
    };
    // For MSG40 each brace group gives key=value, and groups are parted by a semicolon; a key
    // alone stands without the equals sign. For VELT the items run together with no separator,
    // except that a blank parts two points in a row, so "P" and a point give "P1.0000 2.0000
    // 3.0000". Coordinates get four decimals, but a 1040 real does not: 2.5 stays "2.5". Bytes 0,
    // 171 and 16 become 00AB10, and a CR LF pair counts as one break.
    const Row rows[] = {
        {"MSG40 pairs", "MSG40",
         {{1001, msg}, {1002, "{"}, {1000, "Nr"}, {1000, "12"}, {1002, "}"}, {1002, "{"}, {1000, "Typ"}, {1000, "A"}, {1002, "}"}},
         "Nr=12;Typ=A"},
        {"MSG40 key without a value", "MSG40", {{1001, msg}, {1002, "{"}, {1000, "A"}, {1002, "}"}}, "A"},
        {"strings joined", "VELT", {{1001, velt}, {1000, "abc"}, {1000, "def"}}, "abcdef"},
        {"a string, then two points", "VELT",
         {{1001, velt}, {1000, "P"}, {1011, Point(1, 2, 3)}, {1011, Point(4, 5, 6)}}, "P1.0000 2.0000 3.0000 4.0000 5.0000 6.0000"},
        {"rounded, no minus zero", "VELT", {{1001, velt}, {1011, Point(1.23456, -0.00001, 2)}}, "1.2346 0.0000 2.0000"},
        {"a binary chunk as hex", "VELT",
         {{1001, velt}, {1004, Variant(VariantArray::FromList({Variant(int32_t(0)), Variant(int32_t(171)), Variant(int32_t(16))}))}},
         "00AB10"},
        {"line breaks as blanks", "VELT", {{1001, velt}, {1000, "a\r\nb\nc\rd"}}, "a b c d"},
        {"numbers", "VELT", {{1001, velt}, {1040, Variant(2.5)}, {1000, "/"}, {1070, Variant(int32_t(-3))}}, "2.5/-3"},
        {"an array of texts is left out", "VELT",
         {{1001, velt}, {1000, "a"}, {1000, Variant(VariantArray::FromList({Variant("x")}))}, {1000, "b"}}, "ab"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Text(r.items, r.app).toStdString(), std::string(r.text)) << r.name;
}

TEST(ExtendedDataText, RealsIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The text behind the returned pointer may be overwritten by the next setlocale, so it is
    // copied first.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "pl_PL.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    // The real and the point adjoin without a separator: "1234.5" followed by "0.5000" reads as
    // 1234.50.5000.
    EXPECT_EQ(Text({{1001, Variant("VELT")}, {1040, Variant(1234.5)}, {1011, Point(0.5, 1, 2)}}, QStringLiteral("VELT")),
              QStringLiteral("1234.50.5000 1.0000 2.0000"));
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards. The check above is an EXPECT, which lets this line run even when it fails.
    std::setlocale(LC_ALL, saved.c_str());
}

// Fixture for the reads that go through a connected CAD, with direct access to the document to see
// whether reading changed it.
class ExtendedData : public LinkTest {
protected:
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(ExtendedData, ElementsRedirectionsAndTheDrawing)
{
    Connect("autocad", cadAcad);
    QString why;
    // The three elements are addressed by index below: 0 carries its own data, 1 only a
    // redirection to the record K7, and 2 nothing but the application name.
    ASSERT_TRUE(sim->RunScript(QStringLiteral("element LINE points=0,0;1,1\n"
                                              "xdata 1001=VELT 1000=abc 1004=00AB10 1011=1,2,3\n"
                                              "element LINE points=0,0;1,1\n"
                                              "xdata 1001=VELT 1000=TarnwellDictionary 1000=K7\n"
                                              "element LINE points=0,0;1,1\n"
                                              "xdata 1001=VELT"),
                               &why))
        << Std(why);

    const CadLinkScope link;
    AcquireCadObjects();
    QString text;
    // A drawing without the dictionary has no data and stays unmodified.
    EXPECT_EQ(hookplane::ReadXDataText({}, QStringLiteral("VELT"), text), 1);
    EXPECT_TRUE(text.isEmpty());
    // Reading must not create the missing dictionary, since that would mark the user's drawing as
    // modified.
    EXPECT_FALSE(Doc().tables.modified);
    EXPECT_TRUE(Doc().tables.dictionaries.isEmpty());

    // Finds the element by its handle at each call, as a user of the link would, instead of
    // keeping objects from before the script.
    auto element = [&](size_t i) { return ElementFromId(Doc().elements[i].handle); };
    EXPECT_EQ(hookplane::ReadXDataText(element(0), QStringLiteral("VELT"), text), 1);
    EXPECT_EQ(text, QStringLiteral("abc00AB101.0000 2.0000 3.0000"));
    // A redirection to a record the drawing lacks is not read; with the record, its items are the text.
    EXPECT_EQ(hookplane::ReadXDataText(element(1), QStringLiteral("VELT"), text), 0);
    // The records come only now, so that the same element shows both the failed and the successful
    // redirection. Its first string, TarnwellDictionary, marks the redirection; the record itself
    // lies in TarnwellExtendedXdataDictionary.
    ASSERT_TRUE(sim->RunScript(QStringLiteral("xrecord TarnwellExtendedXdataDictionary K7 1001=VELT 1000=\"from K7\"\n"
                                              "xrecord TarnwellExtendedXdataDictionary DRAWING 1001=VELT 1000=whole"),
                               &why))
        << Std(why);
    EXPECT_EQ(hookplane::ReadXDataText(element(1), QStringLiteral("VELT"), text), 1);
    EXPECT_EQ(text, QStringLiteral("from K7"));
    EXPECT_EQ(hookplane::ReadXDataText({}, QStringLiteral("VELT"), text), 1);
    EXPECT_EQ(text, QStringLiteral("whole"));
    // Nothing after the application name: not read. No data under the name: read, empty.
    EXPECT_EQ(hookplane::ReadXDataText(element(2), QStringLiteral("VELT"), text), 0);
    EXPECT_EQ(hookplane::ReadXDataText(element(0), QStringLiteral("OTHER"), text), 1);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(Doc().tables.modified);
}

// Reading leaves the flag as the user left it: a modified drawing stays modified, a saved one unmodified.
TEST_F(ExtendedData, ReadingKeepsTheDrawingsModifiedFlag)
{
    for (const char* flag : {"0", "1"}) {
        SCOPED_TRACE(flag);
        Connect("autocad", cadAcad);
        QString why;
        // The record has the right name but lies in a foreign dictionary, so it must not be taken
        // for the drawing's data.
        ASSERT_TRUE(sim->RunScript(QStringLiteral("modified %1\nxrecord Other DRAWING 1001=VELT 1000=x").arg(QLatin1String(flag)), &why))
            << Std(why);
        const CadLinkScope link;
        AcquireCadObjects();
        // A filled text shows that the call empties it when there is nothing to read.
        QString text = QStringLiteral("old");
        EXPECT_EQ(hookplane::ReadXDataText({}, QStringLiteral("VELT"), text), 1);
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(Doc().tables.modified, QLatin1String(flag) == QLatin1String("1"));
        // Only the foreign dictionary may be there afterwards; a second key would mean that
        // reading had created one.
        EXPECT_EQ(Doc().tables.dictionaries.keys(), QStringList{QStringLiteral("Other")});
        TearDown();
        SetUp();
    }
}

TEST_F(ExtendedData, WithoutAutomationOrOnTurboCadNothingIsRead)
{
    Connect("turbocad", cadTurbo);
    QString text = QStringLiteral("x");
    EXPECT_EQ(hookplane::ReadXDataText({}, QStringLiteral("VELT"), text), 0);
    EXPECT_TRUE(text.isEmpty());
    // The type changes to AutoCAD so that the switched-off automation is the one reason left for
    // the 0; with TurboCAD the result would be 0 anyway.
    CadLinkStateForSetup().platform.CadType = cadAcad;
    CadLinkStateForSetup().settings.useaxauto = false;
    EXPECT_EQ(hookplane::ReadXDataText({}, QStringLiteral("VELT"), text), 0);
}

} // namespace
