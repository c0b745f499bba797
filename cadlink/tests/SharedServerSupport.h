// The shared server object of the keeper, in process: the server library's object in the
// running-object table and a connector whose AddCadApp reaches the same registry; and a simulated CAD
// that automation cannot reach.
#pragma once

#include "cadlink/tests/LinkTestSupport.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RunningObjectTable.h"
#include "server/CadAppList.h"
#include "server/HookplaneSvr_Impl.h"
#include "server/HookplaneSvr_TLB.h"

namespace linktest {

class InProcessKeeper {
public:
    explicit InProcessKeeper(bool withConnector = true)
    {
        hookplane::ClearCadAppList();
        Register(hookplane::kServerProgId, hookplane::kHpApplicationClass);
        if (withConnector)
            Register(hookplane::kConnectorProgId, hookplane::kHpConApplicationClass);
        server = std::make_shared<hookplane::THpApplication>();
        cookie = automation::RegisterActiveObject(server, hookplane::kHpApplicationClass);
    }
    ~InProcessKeeper()
    {
        Withdraw();
        for (const QUuid& c : classes)
            automation::UnregisterClass(c);
        hookplane::ClearCadAppList();
    }
    InProcessKeeper(const InProcessKeeper&) = delete;
    InProcessKeeper& operator=(const InProcessKeeper&) = delete;

    // The server leaves the running-object table.
    void Withdraw()
    {
        if (cookie)
            automation::RevokeActiveObject(cookie);
        cookie = 0;
    }
    void Add(const automation::ObjectPtr& cad, double version, int32_t type)
    {
        automation::Call(Variant(server), QStringLiteral("AddCadApp"), {Variant(cad), Variant(version), Variant(type)});
    }

    std::shared_ptr<hookplane::THpApplication> server;

private:
    void Register(const char* progId, const QUuid& clsid)
    {
        automation::RegisterClass(QLatin1String(progId), clsid, [] { return std::make_shared<hookplane::THpApplication>(); });
        classes.push_back(clsid);
    }
    uint32_t cookie = 0;
    std::vector<QUuid> classes;
};

// The profile of a CAD whose automation nobody reaches, its main window titled as given, loading any file.
inline cadsim::Profile UnreachableProfile(const char* profile, const QString& title = {})
{
    cadsim::Profile p = ProfileNamed(QLatin1String(profile));
    p.running.clear();
    p.creatable.clear();
    if (!title.isEmpty())
        p.windows.front().title = title;
    p.variables[QStringLiteral("SECURELOAD")] = Variant(int32_t(0));
    return p;
}

} // namespace linktest
