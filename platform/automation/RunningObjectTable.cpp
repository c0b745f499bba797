/*
 * Keeps this process's registrations in a map and mirrors each one as a "rot" record carrying a
 * pin id, which another process passes to Transport::Connect to get a proxy. Revoking undoes both.
 * Lookups try the map first, then the records. The map has no lock, and Pin throws off the UI
 * thread.
 */
#include "platform/automation/RunningObjectTable.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/PublishedRecords.h"
#include "platform/automation/Transport.h"

#include <map>

namespace automation {

namespace {

struct Registration {
    QUuid clsid;
    ObjectPtr object;
    quint64 pin;
    QString record;
};

std::map<uint32_t, Registration>& Registrations()
{
    static std::map<uint32_t, Registration> table;
    return table;
}

} // namespace

uint32_t RegisterActiveObject(const ObjectPtr& object, const QUuid& clsid)
{
    if (!object)
        throw Error(E_POINTER, QStringLiteral("No object to register"));
    static uint32_t next = 1;
    // Pinning comes first: it starts the endpoint listening, yields the id the record advertises
    // and keeps the export alive while no peer holds a reference.
    const quint64 pin = Transport::Instance().Pin(object);
    const QString record =
        PublishRecord(QStringLiteral("rot"), ClassKey(clsid), {{QStringLiteral("object"), QString::number(pin)}});
    Registrations()[next] = Registration{clsid, object, pin, record};
    return next++;
}

void RevokeActiveObject(uint32_t registration)
{
    const auto it = Registrations().find(registration);
    if (it == Registrations().end())
        throw Error(E_INVALIDARG, QStringLiteral("No such registration in the running object table"));
    // The record goes before the pin, so that nobody can look up an id already unpinned.
    UnpublishRecord(it->second.record);
    Transport::Instance().Unpin(it->second.pin);
    Registrations().erase(it);
}

ObjectPtr GetActiveObject(const QString& progIdOrClassId)
{
    return GetActiveObject(ClassIdFromProgId(progIdOrClassId));
}

ObjectPtr GetActiveObject(const QUuid& clsid)
{
    // The map is ordered by cookie, so the earliest registration of a class wins: of 2 and 5, 2.
    for (const auto& [cookie, r] : Registrations())
        if (r.clsid == clsid)
            return r.object;
    ObjectPtr found;
    VisitLiveRecords(QStringLiteral("rot"), ClassKey(clsid), [&](const Record& r) {
        found = Transport::Instance().Connect(r.value(QStringLiteral("endpoint")), r.value(QStringLiteral("object")).toULongLong());
        return true;
    });
    if (!found)
        throw Error(MK_E_UNAVAILABLE, QStringLiteral("Operation unavailable: no running object of ") + clsid.toString());
    return found;
}

} // namespace automation
