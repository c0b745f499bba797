// What the fetch tests against the simulated CAD in process share: a family's profile and version,
// a start on a drawing script, and the check that a fetch left no file behind and the link closed.
#pragma once

#include "cadexchange/elements/routes/Fetch.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "core/MyUtls.h"
#include "platform/os/TempFolder.h"

#include <QDir>
#include <string>

namespace fetchtest {

struct Family {
    const char* profile;
    int32_t type;
    float version;
    bool automation = true;
};

inline std::string Name(const Family& f)
{
    return std::string(f.profile) + (f.automation ? "" : " without automation");
}

class FetchTest : public linktest::LinkTest {
protected:
    void Start(const Family& f, const QString& script)
    {
        Connect(f.profile, f.type, f.automation);
        // Without automation the link sets no trusted folder: the CAD loads programs from anywhere.
        if (!f.automation)
            sim->RunScript(QStringLiteral("variable SECURELOAD 0"));
        if (f.version > 0)
            CadLinkSetup().platform.CadVersionNumber = f.version;
        QString why;
        ASSERT_TRUE(sim->RunScript(script, &why)) << linktest::Std(why);
        before = TempFiles();
        ClearLog();
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }
    // The fetched entities' layers, in order; "(none)" when no list came.
    QStringList Fetched(int mode, const QString& P = {}, const QString& A = {})
    {
        const std::unique_ptr<elements::CmEntities> list = elements::routes::FetchCadEntities(mode, P, X, Y, Z, A);
        if (!list)
            return {QStringLiteral("(none)")};
        QStringList out;
        for (const elements::CmEntityPtr& e : list->EntList)
            out << e->fLayer;
        return out;
    }
    QStringList TempFiles() const { return QDir(os::PrivateTempDir()).entryList(QDir::Files); }
    void NothingLeft()
    {
        EXPECT_EQ(TempFiles(), before);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
    }
    QStringList before;
    double X = -1, Y = -1, Z = -1;
};

} // namespace fetchtest
