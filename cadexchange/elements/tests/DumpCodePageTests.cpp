// Both dump readers take every text of the file as Windows-1250, also when its bytes happen to be
// valid UTF-8 ("PÓŁNOC" is 50 D3 A3 4E 4F 43, and D3 A3 reads as one UTF-8 character).
#include "cadexchange/elements/LispEntityDump.h"
#include "cadexchange/elements/UstnElementDump.h"

#include <QByteArrayList>
#include <gtest/gtest.h>

using namespace elements;

namespace {

struct Name {
    const char* what;
    QByteArray bytes; // Windows-1250
    const char* text; // UTF-8
};

const Name kNames[] = {
    {"valid UTF-8 by chance", "P\xd3\xa3NOC", "PÓŁNOC"},
    {"invalid UTF-8", "\xa3\xf3" "d\x9f", "Łódź"},
    {"every Polish letter", "\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf", "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"},
};

QByteArray Lines(const QByteArrayList& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace

TEST(DumpCodePage, EveryTextFieldOfBothDumpsIsWindows1250)
{
    for (const Name& n : kNames) {
        SCOPED_TRACE(n.what);
        const QString expected = QString::fromUtf8(n.text);

        // A MicroStation text and a cell, each with its level name.
        const QByteArray ustn = Lines({"StartElement", "0", "Type", "17", "TypeName", "?", "Props", "0", "FilePos", n.bytes,
                                       "LevelName", n.bytes, "Origin", "1", "2", "0", "String", n.bytes, "EndElement", "0",
                                       "StartElement", "0", "Type", "2", "TypeName", "?", "Props", "0", "LevelName", n.bytes,
                                       "CellName", n.bytes, "Style", n.bytes, "Origin", "3", "4", "0", "EndElement", "0"});
        const std::unique_ptr<CmEntities> u = ReadUstnElementDumpData(ustn, QStringLiteral("dump.txt"));
        ASSERT_TRUE(u);
        ASSERT_EQ(u->Count(), 2);
        const auto& text = static_cast<const CmTextEntity&>(*u->GetEntity(0));
        EXPECT_EQ(text.Text, expected);
        EXPECT_EQ(text.fLayer, expected);
        EXPECT_EQ(text.Handle, expected);
        const auto& cell = static_cast<const CmSymbolEntity&>(*u->GetEntity(1));
        EXPECT_EQ(cell.SymbolName, expected);
        EXPECT_EQ(cell.fLayer, expected);
        EXPECT_EQ(cell.fLineStyle, expected);

        // An AutoCAD text and a block reference with its layer and linetype.
        const QByteArray lisp = Lines({"-1", "<Entity name: 1>", "0", "TEXT", "1", n.bytes, "8", n.bytes, "10", "(1.0 2.0 0.0)",
                                       "-1", "<Entity name: 2>", "0", "INSERT", "2", n.bytes, "8", n.bytes, "6", n.bytes,
                                       "10", "(3.0 4.0 0.0)"});
        const std::unique_ptr<CmEntities> l = ReadLispEntityDumpData(lisp, QStringLiteral("dump.lsp"), {});
        ASSERT_TRUE(l);
        ASSERT_EQ(l->Count(), 2);
        const auto& t = static_cast<const CmTextEntity&>(*l->GetEntity(0));
        EXPECT_EQ(t.Text, expected);
        EXPECT_EQ(t.fLayer, expected);
        const auto& block = static_cast<const CmSymbolEntity&>(*l->GetEntity(1));
        EXPECT_EQ(block.SymbolName, expected);
        EXPECT_EQ(block.fLayer, expected);
        EXPECT_EQ(block.fLineStyle, expected);
    }
}
