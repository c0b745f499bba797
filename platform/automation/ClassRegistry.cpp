/*
 * Turns a ProgID or class id into a new object, trying the nearest source first: a factory held in
 * this process, then the class's record file, which leads to a library loaded here or to a server
 * in another process. A server makes itself reachable by pinning a FactoryObject in the Transport
 * and publishing a record under the class key; creating processes look that record up and call
 * CreateInstance through it. The tables and the time-out are shared by the whole process.
 */
#include "platform/automation/ClassRegistry.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/PublishedRecords.h"
#include "platform/automation/RuntimeFolder.h"
#include "platform/automation/Transport.h"
#include "platform/os/Clock.h"
#include "platform/os/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>
#include <map>

namespace automation {

namespace {

struct LocalClass {
    QString progId;
    Factory factory;
};

// Built on first use, so a registration made during another file's static initialisation finds a
// ready table.
QHash<QUuid, LocalClass>& LocalClasses()
{
    static QHash<QUuid, LocalClass> classes;
    return classes;
}

// What RevokeClassObject needs to take an offer back: the pin of the factory object and its
// published record.
struct RunningFactory {
    quint64 pin;
    QString record;
};

std::map<uint32_t, RunningFactory>& RunningFactories()
{
    static std::map<uint32_t, RunningFactory> factories;
    return factories;
}

// Milliseconds, handed out by reference so that SetActivationTimeoutMs can assign it.
int64_t& ActivationTimeout()
{
    static int64_t ms = 20000;
    return ms;
}

QString ClassRecordPath(const QUuid& clsid)
{
    return RuntimeSubdir(QStringLiteral("classes")) + ClassKey(clsid);
}

// The caller supplies what tells how to create the class (library and entry, or server). The
// ProgID and id are added here because ClassIdFromProgId reads them back to find the class by
// name.
void WriteClassRecord(const QString& progId, const QUuid& clsid, Record record)
{
    record.insert(QStringLiteral("progid"), progId);
    record.insert(QStringLiteral("clsid"), clsid.toString());
    const QString path = ClassRecordPath(clsid);
    if (!WriteRecord(path, record))
        throw Error(E_FAIL, QStringLiteral("Cannot write the class record %1").arg(path));
}

Error NotRegistered(const QUuid& clsid)
{
    return Error(REGDB_E_CLASSNOTREG, QStringLiteral("Class not registered: ") + clsid.toString());
}

ObjectPtr CreateFromLibrary(const QUuid& clsid, const QString& path, const QString& entry)
{
    // Checked here as well as at registration, because the path comes from a record file and
    // dlopen would search the system's library folders for a bare name.
    if (!QFileInfo(path).isAbsolute())
        throw Error(CO_E_DLLNOTFOUND, QStringLiteral("A server library is loaded by its absolute path only: ") + path);
    // Libraries stay loaded: objects they made may live until the program ends.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Error(CO_E_DLLNOTFOUND, QStringLiteral("Cannot load %1: %2").arg(path, QString::fromLocal8Bit(::dlerror())));
    auto create = reinterpret_cast<LibraryEntry>(::dlsym(handle, entry.toLatin1().constData()));
    if (!create)
        throw Error(CO_E_ERRORINDLL, QStringLiteral("%1 has no entry %2").arg(path, entry));
    // The entry receives the id as text in braces; a null answer means that the library does not
    // make this class.
    Object* object = create(clsid.toString().toLatin1().constData());
    if (!object)
        throw NotRegistered(clsid);
    return ObjectPtr(object);
}

ObjectPtr CreateFromRunningServer(const QUuid& clsid)
{
    ObjectPtr created;
    VisitLiveRecords(QStringLiteral("factories"), ClassKey(clsid), [&](const Record& r) {
        const ObjectPtr factory =
            Transport::Instance().Connect(r.value(QStringLiteral("endpoint")), r.value(QStringLiteral("object")).toULongLong());
        created = Call(factory, QStringLiteral("CreateInstance")).toObject();
        // True once an object was made; otherwise `created` stays null, which tells the callers
        // that no running server delivered.
        return created != nullptr;
    });
    return created;
}

// Starts the program and then keeps asking for its factory until the deadline. The deadline is
// tested after each try, so even a time-out of 0 makes one attempt.
ObjectPtr StartServer(const QUuid& clsid, const QString& commandLine)
{
    // The first word is the program and the rest are its arguments, with kEmbeddingSwitch added
    // last: "server -x" runs server with -x -Embedding.
    QStringList args = os::SplitCommandLine(commandLine, false).args;
    if (args.isEmpty() || args.first().isEmpty())
        throw Error(CO_E_SERVER_EXEC_FAILURE, QStringLiteral("Empty server command line for ") + clsid.toString());
    const QString program = args.takeFirst();
    if (!os::StartDetached(program, args << QString::fromLatin1(kEmbeddingSwitch), QString(), true))
        throw Error(CO_E_SERVER_EXEC_FAILURE, QStringLiteral("Cannot start ") + program);
    os::Clock& clock = os::CurrentClock();
    const int64_t deadline = clock.TickMs() + ActivationTimeout();
    for (;;) {
        if (ObjectPtr object = CreateFromRunningServer(clsid))
            return object;
        if (clock.TickMs() >= deadline)
            throw Error(CO_E_SERVER_EXEC_FAILURE,
                        QStringLiteral("%1 did not offer its class factory in time").arg(program));
        // Waits in slices of 50 ms, at most about 400 of them in the default 20000 ms. Incoming
        // calls are served meanwhile, so a starting server that calls this process gets its
        // answer.
        Transport::Instance().ServeIncomingFor(50);
    }
}

// What a server's published factory answers to creation requests.
class FactoryObject final : public DispatchObject {
public:
    explicit FactoryObject(Factory factory)
    {
        // The lambda owns the factory and runs it anew for every call, so each client gets what a
        // fresh run returns.
        Method(QStringLiteral("CreateInstance"), 0, [factory = std::move(factory)](Args&) { return Variant(factory()); });
    }
};

} // namespace

// The one spelling under which records are written and looked up: no braces, lower case. Changing
// it would hide the records already written.
QString ClassKey(const QUuid& clsid)
{
    return clsid.toString(QUuid::WithoutBraces).toLower();
}

// A second registration of the same id replaces the first one's ProgID and factory.
void RegisterClass(const QString& progId, const QUuid& clsid, Factory factory)
{
    LocalClasses().insert(clsid, LocalClass{progId, std::move(factory)});
}

void RegisterLibraryClass(const QString& progId, const QUuid& clsid, const QString& libraryPath, const QString& entry)
{
    if (!QFileInfo(libraryPath).isAbsolute())
        throw Error(E_INVALIDARG, QStringLiteral("A server library is registered by its absolute path: ") + libraryPath);
    WriteClassRecord(progId, clsid, {{QStringLiteral("library"), libraryPath}, {QStringLiteral("entry"), entry}});
}

void RegisterLocalServer(const QString& progId, const QUuid& clsid, const QString& commandLine)
{
    WriteClassRecord(progId, clsid, {{QStringLiteral("server"), commandLine}});
}

// Drops both the factory of this process and the record file. A factory offered through
// RegisterClassObject stays offered until its cookie is revoked.
void UnregisterClass(const QUuid& clsid)
{
    LocalClasses().remove(clsid);
    QFile::remove(ClassRecordPath(clsid));
}

QUuid ClassIdFromProgId(const QString& text)
{
    const QString name = text.trimmed();
    // Text in braces that does not parse, or that is the null id, is not refused here but looked
    // up as a ProgID below.
    if (name.startsWith(QLatin1Char('{'))) {
        const QUuid id(name);
        if (!id.isNull())
            return id;
    }
    // This program's own classes come before the records when both carry the same ProgID.
    for (auto it = LocalClasses().cbegin(); it != LocalClasses().cend(); ++it)
        if (it->progId.compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    for (const QString& path : ListRecords(QStringLiteral("classes"))) {
        const std::optional<Record> r = ReadRecord(path);
        if (r && r->value(QStringLiteral("progid")).compare(name, Qt::CaseInsensitive) == 0)
            return QUuid(r->value(QStringLiteral("clsid")));
    }
    throw Error(CO_E_CLASSSTRING, QStringLiteral("Invalid class string: ") + text);
}

ObjectPtr CreateObject(const QString& progIdOrClassId)
{
    return CreateObject(ClassIdFromProgId(progIdOrClassId));
}

ObjectPtr CreateObject(const QUuid& clsid)
{
    const auto local = LocalClasses().constFind(clsid);
    if (local != LocalClasses().cend()) {
        // A local factory that returns null ends the search; the record is not tried in its place.
        if (ObjectPtr object = local->factory())
            return object;
        throw NotRegistered(clsid);
    }
    const std::optional<Record> record = ReadRecord(ClassRecordPath(clsid));
    if (!record)
        throw NotRegistered(clsid);
    // A library entry decides the matter: the servers are asked only for a record without one.
    if (record->contains(QStringLiteral("library")))
        return CreateFromLibrary(clsid, record->value(QStringLiteral("library")), record->value(QStringLiteral("entry")));
    // Asking the running servers first avoids starting a second process for a class that is
    // already offered.
    if (ObjectPtr object = CreateFromRunningServer(clsid))
        return object;
    return StartServer(clsid, record->value(QStringLiteral("server")));
}

uint32_t RegisterClassObject(const QUuid& clsid, Factory factory)
{
    // Counting starts at 1, which leaves 0 free for callers to mean no registration.
    static uint32_t nextCookie = 1;
    // Pinned before the record is published, since the record carries the pin's number and a
    // client may connect as soon as it can read it.
    const quint64 pin = Transport::Instance().Pin(std::make_shared<FactoryObject>(std::move(factory)));
    const QString record =
        PublishRecord(QStringLiteral("factories"), ClassKey(clsid), {{QStringLiteral("object"), QString::number(pin)}});
    RunningFactories()[nextCookie] = RunningFactory{pin, record};
    return nextCookie++;
}

void RevokeClassObject(uint32_t cookie)
{
    const auto it = RunningFactories().find(cookie);
    // An unknown or already revoked cookie is ignored, so revoking twice does no harm.
    if (it == RunningFactories().end())
        return;
    // The record goes before the pin, so that no new client is led to an object that is no longer
    // held.
    UnpublishRecord(it->second.record);
    Transport::Instance().Unpin(it->second.pin);
    RunningFactories().erase(it);
}

void SetActivationTimeoutMs(int64_t ms)
{
    ActivationTimeout() = ms;
}

// Accepts the switch with a dash or a slash and in either case, but only as a whole argument:
// "/embedding" counts, "-Embedding=1" does not.
bool StartedForActivation(const QStringList& arguments)
{
    for (const QString& a : arguments)
        if (a.compare(QLatin1String(kEmbeddingSwitch), Qt::CaseInsensitive) == 0 ||
            a.compare(QLatin1String("/Embedding"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace automation
