// load under SECURELOAD and TRUSTEDPATHS, and the forms in which each product takes TRUSTEDPATHS.
#include "cadsim/lisp/tests/LispTestSupport.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/HResult.h"

namespace {

using lisptest::LispSim;

struct SecureRow {
    int secureLoad;
    bool trusted;     // the file's folder is in TRUSTEDPATHS
    const char* user; // what the scripted user answers when asked ("" for nothing)
    bool loads;
    bool asked;
};

class SecureLoad : public ::testing::TestWithParam<SecureRow> {};

TEST_P(SecureLoad, LoadsOnlyWhatTheSettingAllows)
{
    const SecureRow& r = GetParam();
    LispSim cad(QStringLiteral("autocad"));
    const QString program = cad.Write(QStringLiteral("progs/p.lsp"), "(setq loaded 1)\r\n(princ)");
    const QString folder = QFileInfo(program).absolutePath();
    cad.Script(QStringLiteral("variable SECURELOAD %1").arg(r.secureLoad));
    cad.Script(QStringLiteral("variable TRUSTEDPATHS ") + (r.trusted ? QStringLiteral("C:\\x;") + folder + QStringLiteral("\\") : QStringLiteral("C:\\x")));
    if (*r.user)
        cad.Script(QString::fromLatin1(r.user));
    cad.Type(QStringLiteral("(load \"") + program.chopped(4) + QStringLiteral("\")\r(princ loaded)\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline -> ")).toStdString(), r.loads ? "cmdline -> 1\n" : "cmdline -> nil\n");
    EXPECT_EQ(cad.Lines(QStringLiteral("lisp secureload asks")).isEmpty(), !r.asked);
    if (!r.loads) {
        EXPECT_NE(cad.Lines(QStringLiteral("cmdline text")).indexOf(QStringLiteral("; error: LOAD failed: ")), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SecureLoad,
                         ::testing::Values(SecureRow{0, false, "", true, false}, SecureRow{1, true, "", true, false},
                                           SecureRow{1, false, "type load", true, true},
                                           SecureRow{1, false, "type Do not load", false, true},
                                           SecureRow{1, false, "", false, true}, SecureRow{2, true, "", true, false},
                                           SecureRow{2, false, "type load", false, false}),
    [](const auto& info) { return lisptest::RowName(std::string("secureload") + std::to_string(info.param.secureLoad) + (info.param.trusted ? "_trusted_" : "_") + info.param.user, info.index); });

// A trusted entry ending in "\..." also trusts the folders below it.
TEST(SecureLoadPaths, SubfoldersAfterThreeDots)
{
    LispSim cad(QStringLiteral("autocad"));
    const QString program = cad.Write(QStringLiteral("progs/deep/p.lsp"), "(setq loaded 2)");
    cad.Script(QStringLiteral("variable SECURELOAD 2"));
    cad.Script(QStringLiteral("variable TRUSTEDPATHS ") + cad.File(QStringLiteral("progs")) + QStringLiteral("\\..."));
    cad.Type(QStringLiteral("(load \"") + program + QStringLiteral("\")\r"));
    EXPECT_EQ(cad.Lines(QStringLiteral("cmdline -> ")).toStdString(), "cmdline -> 2\n");
}

struct WriteRow {
    const char* profile;
    bool variantTaken;
    bool textTaken;
};

class TrustedPathsWrite : public ::testing::TestWithParam<WriteRow> {};

// The link writes TRUSTEDPATHS as a by-reference variant, else as a text; products take both, only the
// text, or neither.
TEST_P(TrustedPathsWrite, EachProductTakesItsForm)
{
    LispSim cad(QString::fromLatin1(GetParam().profile));
    cad.Script(QStringLiteral("variable TRUSTEDPATHS old"));
    const Variant doc = automation::Get(Variant(cad.sim.application()), QStringLiteral("ActiveDocument"));
    auto write = [&](Variant value) {
        return simtest::CodeOf([&] { automation::Call(doc, QStringLiteral("SetVariable"), {Variant(QStringLiteral("TRUSTEDPATHS")), value}); });
    };
    EXPECT_EQ(write(Variant::Ref(Variant(QStringLiteral("old;/tmp/a\\;")))) == automation::S_OK, GetParam().variantTaken);
    EXPECT_EQ(write(Variant(QStringLiteral("old;/tmp/b\\;"))) == automation::S_OK, GetParam().textTaken);
    const QString now = automation::Call(doc, QStringLiteral("GetVariable"), {Variant(QStringLiteral("TRUSTEDPATHS"))}).toString();
    EXPECT_EQ(now, GetParam().textTaken ? QStringLiteral("old;/tmp/b\\;") : GetParam().variantTaken ? QStringLiteral("old;/tmp/a\\;") : QStringLiteral("old"));
}

INSTANTIATE_TEST_SUITE_P(Profiles, TrustedPathsWrite,
                         ::testing::Values(WriteRow{"autocad", true, true}, WriteRow{"bricscad", false, true},
                                           WriteRow{"autocad-lt", false, false}),
    [](const auto& info) { return lisptest::RowName(info.param.profile, info.index); });

} // namespace
