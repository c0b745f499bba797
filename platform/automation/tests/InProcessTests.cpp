/*
 * Checks late-bound calls on objects living in the test's own process, together with the class
 * registry, running object table, message filter, frame decoding and record files around them.
 * Small dispatch objects register their members in their constructors. The tests reach them
 * through Get, Put and Call by name, so arguments and results travel as Variants and failures come
 * back as an Error with a result code. Class registrations and published objects belong to the
 * process, not to a test, so a test that adds one also removes it. Timing tests swap in a virtual
 * clock, so no real time passes.
 */
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/MessageFilter.h"
#include "platform/automation/PublishedRecords.h"
#include "platform/automation/RunningObjectTable.h"
#include "platform/automation/Transport.h"
#include "platform/automation/tests/AutomationTestSupport.h"
#include "platform/automation/tests/peer/TestClasses.h"
#include "platform/os/Clock.h"
#include "platform/os/ProcessIdentity.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace automation;
using namespace automationtest;

namespace {

// A small object model: Application.Documents.Item(i).Name, ActiveDocument, a bounding box by reference.
class Document : public DispatchObject {
public:
    // The handlers registered here capture this, and the base class holds them, so they are valid
    // only for this one object at this address.
    explicit Document(QString name) : DispatchObject("Test.Document"), name_(std::move(name))
    {
        Property("Name", [this] { return Variant(name_); }, [this](const Variant& v) { name_ = v.toString(); });
        // Six numbers by reference; the 2D flavour of the model knows only four.
        Method("BoundingBox", AnyCount, [this](Args& a) {
            // The count is checked before the first slot is written, so a refused call changes
            // nothing: with twoD set and six arguments, 6 != 4 throws ahead of the loop.
            if (a.size() != (twoD ? 4u : 6u))
                throw Error(DISP_E_BADPARAMCOUNT, "Invalid number of parameters");
            // Slot i receives i * 10, so six slots read 0, 10, 20, 30, 40 and 50, and each value
            // shows which slot it was written to.
            for (size_t i = 0; i < a.size(); ++i)
                a[i].assign(double(i) * 10);
            return Variant();
        });
        Method("Corners", 0, [](Args&) {
            // Both dimensions run from 1 to 2. Only two opposite corners are filled, one with a
            // number and one with text, so the array must carry mixed element types.
            VariantArray a({{1, 2}, {1, 2}});
            a.at({1, 1}) = 0.5;
            a.at({2, 2}) = "far";
            return Variant(a);
        });
        // An argument that is no array fails in toArray with a type mismatch. Each element is
        // converted on its own, so text such as "3" counts as 3.
        Method("Sum", 1, [](Args& a) {
            double sum = 0;
            for (const Variant& v : a[0].toArray().items())
                sum += v.toDouble();
            return Variant(sum);
        });
        // Raises a plain standard exception instead of Error, to show how dispatch translates
        // foreign exceptions. The return type must be spelled out, as a lambda that only throws
        // would otherwise be deduced to return void.
        Method("Broken", 0, [](Args&) -> Variant { throw std::runtime_error("disk on fire"); });
    }
    bool twoD = false;

private:
    QString name_;
};

// Root of the model. The documents are held by shared pointer, so a document reached through
// ActiveDocument is the same object as the one reached through Documents.
class Application : public DispatchObject {
public:
    Application() : DispatchObject("Test.Application")
    {
        docs_ = {std::make_shared<Document>("a.dgn"), std::make_shared<Document>("b.dgn")};
        // The first document is the active one, and the property has no setter.
        Property("ActiveDocument", [this] { return Variant(ObjectPtr(docs_[0])); });
        Property("Documents", [this] {
            // Each read builds a new collection over a copy of the pointer list. Count is
            // therefore a snapshot, while a renamed document shows its new name in every
            // collection.
            auto list = std::make_shared<Collection>(docs_);
            return Variant(ObjectPtr(list));
        });
    }
    std::vector<std::shared_ptr<Document>> docs_;

private:
    class Collection : public DispatchObject {
    public:
        // The handlers capture the list by value, so the collection keeps the documents alive and
        // does not depend on the Application that made it.
        explicit Collection(std::vector<std::shared_ptr<Document>> docs)
        {
            Property("Count", [docs] { return Variant(int32_t(docs.size())); });
            IndexedProperty("Item", 1, [docs](Args& a) {
                // The index is converted, not matched by type, so a caller may pass 1.0 as well as
                // 1.
                const int32_t i = a[0].toInt32();
                // Indexes start at 1: with two documents 1 and 2 are valid, 0 and 3 raise
                // DISP_E_BADINDEX. The test must precede the cast to size_t below, where i = 0
                // would wrap to a huge position.
                if (i < 1 || i > int32_t(docs.size()))
                    throw Error(DISP_E_BADINDEX, "Invalid index");
                return Variant(ObjectPtr(docs[size_t(i - 1)]));
            });
        }
    };
};

class InProcess : public ::testing::Test {
protected:
    // The transport is a single instance for the process, so it is reset after each test to keep
    // connections or other state from reaching the next one.
    void TearDown() override { Transport::Instance().Reset(); }
    testsupport::TempTree tree;
};

// Members shared by the class; the second counter registers a "Step" of its own over the class's.
class Counter : public DispatchObject {
public:
    // The base receives a pointer to the shared table, and a member added in the body belongs to
    // this object alone. With ownStep 0 nothing is added and the class's Step answers.
    explicit Counter(int32_t ownStep = 0) : DispatchObject("Test.Counter", &Members())
    {
        if (ownStep != 0)
            Property("Step", [ownStep] { return Variant(ownStep); });
    }

private:
    static const MemberTable& Members()
    {
        // Built once, on the first Counter, and kept until the program ends, so the pointer handed
        // to the base stays valid. Handlers in a shared table must not capture an object; they get
        // the one being called as their Counter argument.
        static const MemberTable table = [] {
            MemberTable members;
            ClassMembers<Counter> t(members);
            t.Property("Value", [](Counter& c) { return Variant(c.value_); },
                       [](Counter& c, const Variant& v) { c.value_ = v.toInt32(); });
            // Registered without a setter, so a Put on it fails with DISP_E_MEMBERNOTFOUND.
            t.Property("Step", [](Counter&) { return Variant(int32_t(1)); });
            t.Method("Add", 1, [](Counter& c, Args& a) { return Variant(c.value_ += a[0].toInt32()); });
            // The non-ASCII first letter shows that name matching folds case beyond A to Z: the
            // test asks for "üNIT".
            t.Method("Ünit", 0, [](Counter&, Args&) { return Variant(QStringLiteral("piece")); });
            return members;
        }();
        return table;
    }
    int32_t value_ = 0;
};

} // namespace

TEST_F(InProcess, MemberChainsIgnoreCase)
{
    const Variant app = ObjectPtr(std::make_shared<Application>());
    EXPECT_EQ(Get(Get(app, "Documents"), "count").toInt32(), 2);
    EXPECT_EQ(Get(Get(Get(app, "DOCUMENTS"), "Item", {int32_t(2)}), "Name").toString(), "b.dgn");
    Put(Get(app, "activedocument"), "name", "renamed.dgn");
    // The rename went through ActiveDocument, and Item(1) shows it because both lead to the same
    // document.
    EXPECT_EQ(Get(Get(Get(app, "Documents"), "Item", {1.0}), "Name").toString(), "renamed.dgn");
    // A method answers a Get, a property a Call, as late binding does.
    EXPECT_EQ(Call(Get(app, "ActiveDocument"), "Name").toString(), "renamed.dgn");
}

TEST_F(InProcess, ObjectsOfAClassShareItsMembersEachOnItself)
{
    const Variant a = ObjectPtr(std::make_shared<Counter>()), b = ObjectPtr(std::make_shared<Counter>(5));
    // Value is set to 3 on one object, Add(4) then returns the new total 7, and the other object's
    // value is still 0: the table is shared, the state is not.
    Put(a, "VALUE", int32_t(3));
    EXPECT_EQ(Call(a, "add", {int32_t(4)}).toInt32(), 7);
    EXPECT_EQ(Get(b, "value").toInt32(), 0);
    EXPECT_EQ(Get(a, "Step").toInt32(), 1);
    EXPECT_EQ(Get(b, "step").toInt32(), 5) << "the object's own member comes first";
    EXPECT_EQ(Get(a, "üNIT").toString(), "piece");
    EXPECT_EQ(CodeOf([&] { Put(a, "Step", int32_t(2)); }), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(CodeOf([&] { Call(a, "Add"); }), DISP_E_BADPARAMCOUNT);
    // A name has to match in full; the beginning of "Value" is not enough.
    EXPECT_EQ(CodeOf([&] { Get(a, "Valu"); }), DISP_E_UNKNOWNNAME);
}

TEST_F(InProcess, ErrorsCarryCodeTextAndSource)
{
    const Variant app = ObjectPtr(std::make_shared<Application>());
    const Variant doc = Get(app, "ActiveDocument");
    // An unknown name, a known name with a bad index, a missing argument and a write to a
    // read-only member each have their own code, so callers can tell them apart.
    EXPECT_EQ(CodeOf([&] { Get(app, "NoSuchMember"); }), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CodeOf([&] { Get(Get(app, "Documents"), "Item", {int32_t(3)}); }), DISP_E_BADINDEX);
    EXPECT_EQ(CodeOf([&] { Get(Get(app, "Documents"), "Item"); }), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CodeOf([&] { Put(app, "Documents", 1.0); }), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(CodeOf([&] { Call(doc, "Sum", {"not an array"}); }), DISP_E_TYPEMISMATCH);
    // An empty Variant holds no object, which is reported as E_POINTER before any name matters.
    EXPECT_EQ(CodeOf([&] { Call(Variant(), "Name"); }), E_POINTER);
    try {
        Call(doc, "Broken");
        FAIL();
    } catch (const Error& e) {
        // The runtime_error arrives as an Error: a general code, the original what() text, and the
        // name the object gave its base class as the source.
        EXPECT_EQ(e.hr(), E_UNEXPECTED);
        EXPECT_EQ(e.text(), "disk on fire");
        EXPECT_EQ(e.source(), "Test.Document");
    }
}

TEST_F(InProcess, ByRefArgumentsAreCopiedInAndOut)
{
    auto doc = std::make_shared<Document>("a");
    // Each slot is a reference Variant, so what the method assigns can be read here after the
    // call. The start value -1 is one BoundingBox never writes.
    std::vector<Variant> box;
    for (int i = 0; i < 6; ++i)
        box.push_back(Variant::Ref(-1.0));
    Call(ObjectPtr(doc), "BoundingBox", box);
    EXPECT_EQ(box[5].toDouble(), 50.0);
    EXPECT_EQ(box[1].toDouble(), 10.0);

    // The 2D flavour refuses six arguments; the caller's slots keep their values.
    doc->twoD = true;
    // Back to -1, so that a partial write by the refused call would show.
    for (auto& v : box)
        v.assign(-1.0);
    EXPECT_EQ(CodeOf([&] { Call(ObjectPtr(doc), "BoundingBox", box); }), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(box[5].toDouble(), -1.0);
}

TEST_F(InProcess, ArraysKeepTheirBounds)
{
    const Variant doc = ObjectPtr(std::make_shared<Document>("a"));
    const Variant corners = Call(doc, "Corners");
    const VariantArray& a = corners.toArray();
    EXPECT_EQ(a.dimensions(), 2);
    EXPECT_EQ(a.bounds()[0].lower, 1);
    EXPECT_EQ(a.at({2, 2}).toString(), "far");
    // The elements are a double, an integer and a text: 1.5 + 2 + 3 = 6.5.
    EXPECT_EQ(Call(doc, "Sum", {VariantArray::FromList({1.5, int32_t(2), "3"}, 1)}).toDouble(), 6.5);
}

TEST_F(InProcess, ClassesAreCreatedByProgIdWithoutCase)
{
    const QUuid id("{0a0b0c0d-0000-4000-8000-000000000001}");
    RegisterClass("Test.Application", id, [] { return std::make_shared<Application>(); });
    EXPECT_EQ(ClassIdFromProgId("test.APPLICATION"), id);
    const ObjectPtr a = CreateObject("TEST.application");
    // The class id written as text is accepted in place of a ProgID.
    const ObjectPtr b = CreateObject(id.toString());
    EXPECT_NE(a, b); // every creation makes a new object
    EXPECT_EQ(Get(Get(a, "ActiveDocument"), "Name").toString(), "a.dgn");
    // An unknown name and an unknown id fail differently: the name cannot be turned into a class
    // id at all, while the id is well formed but has no class behind it.
    EXPECT_EQ(CodeOf([] { CreateObject("Test.Nothing"); }), CO_E_CLASSSTRING);
    EXPECT_EQ(CodeOf([] { CreateObject(QUuid("{0a0b0c0d-0000-4000-8000-0000000000ff}")); }), REGDB_E_CLASSNOTREG);
    UnregisterClass(id);
}

TEST_F(InProcess, LibraryClassesLoadByAbsolutePathIntoThisProcess)
{
    RegisterLibraryClass(testpeer::kLibraryProgId, testpeer::kLibraryClass, AUTOMATION_TEST_LIBRARY);
    const ObjectPtr o = CreateObject(QString(testpeer::kLibraryProgId).toUpper());
    // An equal process id proves that the object runs here and not in a separate server process.
    EXPECT_EQ(Get(o, "Pid").toInt64(), QCoreApplication::applicationPid());
    EXPECT_EQ(Call(o, "Echo", {"hi"}).toString(), "hi");
    // A relative library path is refused at registration, before anything is loaded.
    EXPECT_EQ(CodeOf([] { RegisterLibraryClass("Test.Relative", QUuid::createUuid(), "libsomething.so"); }), E_INVALIDARG);
    UnregisterClass(testpeer::kLibraryClass);
}

TEST_F(InProcess, RunningObjectTableRegistersAndRevokes)
{
    const QUuid id("{0a0b0c0d-0000-4000-8000-000000000002}");
    RegisterClass("Test.Published", id, [] { return std::make_shared<Application>(); });
    // Registering a class only makes it creatable. GetActiveObject does not create an instance, so
    // it fails until one has been published.
    EXPECT_EQ(CodeOf([] { GetActiveObject("test.published"); }), MK_E_UNAVAILABLE);
    const ObjectPtr app = std::make_shared<Application>();
    // The returned number identifies this registration and is what RevokeActiveObject needs. The
    // lookup in between must return the very same object, not another of its class.
    const uint32_t reg = RegisterActiveObject(app, id);
    EXPECT_EQ(GetActiveObject("Test.Published"), app);
    RevokeActiveObject(reg);
    EXPECT_EQ(CodeOf([] { GetActiveObject("Test.Published"); }), MK_E_UNAVAILABLE);
    // The name is resolved to a class first, so an unknown ProgID gives the class string error and
    // not "unavailable".
    EXPECT_EQ(CodeOf([] { GetActiveObject("Test.NotAClass"); }), CO_E_CLASSSTRING);
    UnregisterClass(id);
}

namespace {

// Rejects every call with the given type until the clock has reached busyUntilMs; logs the attempts.
class BusyObject : public DispatchObject {
public:
    BusyObject(uint32_t rejectType, int64_t busyUntilMs)
    {
        Method("Work", 0, [=, this](Args&) {
            // Logged before the decision, so the list holds rejected attempts as well as the one
            // that succeeds.
            attempts.push_back(os::CurrentClock().TickMs());
            if (os::CurrentClock().TickMs() < busyUntilMs)
                throw CallRejected(rejectType);
            return Variant("done");
        });
    }
    std::vector<int64_t> attempts;
};

} // namespace

TEST_F(InProcess, MessageFilterRetriesBusyCallsEvery99Ms)
{
    // The clock must be in place before the call, because both the object and the waiting between
    // attempts go by it. It is declared ahead of its guard so that it outlives the guard.
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    FilterGuard filter(std::make_shared<RetryBusyFilter>());
    auto busy = std::make_shared<BusyObject>(SERVERCALL_RETRYLATER, 300);
    EXPECT_EQ(Call(ObjectPtr(busy), "Work").toString(), "done");
    // Attempts at 0, 99, 198 and 297 ms fall before 300 and are rejected; the next one, at 396 ms,
    // is the first to succeed.
    EXPECT_EQ(busy->attempts, (std::vector<int64_t>{0, 99, 198, 297, 396}));
}

TEST_F(InProcess, MessageFilterFailsRejectedCallsAtOnce)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    {
        // The same filter that retries a "retry later" gives up on SERVERCALL_REJECTED after one
        // attempt. The block ends its guard before the case without a filter begins.
        FilterGuard filter(std::make_shared<RetryBusyFilter>());
        auto rejecting = std::make_shared<BusyObject>(SERVERCALL_REJECTED, 300);
        EXPECT_EQ(CodeOf([&] { Call(ObjectPtr(rejecting), "Work"); }), RPC_E_CALL_REJECTED);
        EXPECT_EQ(rejecting->attempts.size(), 1u);
    }
    // Without a filter even a "retry later" fails at once.
    FilterGuard none(nullptr);
    auto busy = std::make_shared<BusyObject>(SERVERCALL_RETRYLATER, 300);
    EXPECT_EQ(CodeOf([&] { Call(ObjectPtr(busy), "Work"); }), RPC_E_CALL_REJECTED);
    // No virtual time has passed in either half, so neither call waited before failing.
    EXPECT_EQ(clock.Elapsed(), 0);
}

TEST_F(InProcess, FramesAndEndpointNamesFromPeersAreChecked)
{
    QByteArray buffer = EncodeFrame({FrameType::Call, 7, "body"}) + EncodeFrame({FrameType::Release, 0, {}});
    const QByteArray whole = buffer;
    Frame f;
    // One byte short of two frames: the first can be taken, the second has to wait for more data,
    // which is reported by false and not by an exception.
    QByteArray partial = whole.left(whole.size() - 1);
    ASSERT_TRUE(TakeFrame(partial, f));
    EXPECT_FALSE(TakeFrame(partial, f)); // the second frame is not complete yet
    ASSERT_TRUE(TakeFrame(buffer, f));
    EXPECT_EQ(f.type, FrameType::Call);
    EXPECT_EQ(f.id, 7u);
    EXPECT_EQ(f.body, "body");
    // TakeFrame removes what it returns, so the second call yields the Release frame, and its
    // empty body is valid.
    ASSERT_TRUE(TakeFrame(buffer, f));
    EXPECT_TRUE(buffer.isEmpty());

    // The leading four bytes announce an enormous length. It is refused at once; answering "not
    // complete yet" would leave the reader collecting data without end.
    QByteArray huge = QByteArray::fromHex("7fffffff") + QByteArray(9, '\1');
    EXPECT_THROW(TakeFrame(huge, f), Error);
    QByteArray badType = EncodeFrame({FrameType::Call, 1, {}});
    // The type byte follows the four length bytes, so offset 4 turns a valid frame into one of an
    // unknown type.
    badType[4] = char(200);
    EXPECT_THROW(TakeFrame(badType, f), Error);

    // A name with path parts must not become a path outside the endpoint folder. Connect likewise
    // refuses a name with a non-hexadecimal "g", while a well-formed name with nobody listening
    // gives a server failure instead.
    EXPECT_EQ(CodeOf([] { Transport::EndpointPath("../../elsewhere/socket"); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([] { Transport::Instance().Connect("1-0000000g", 1); }), E_INVALIDARG);
    EXPECT_EQ(CodeOf([] { Transport::Instance().Connect("1-00000000", 1); }), CO_E_SERVER_EXEC_FAILURE);
}

TEST_F(InProcess, ARecordLivesWhileItsOwnProcessRunsNotItsReusedPid)
{
    // Records that another running process (our parent) holds the pid of: one written by it, one by an
    // earlier process of that pid (another start time), one of an older writer with only the pid.
    const qint64 other = ::getppid();
    const QString tag = os::ProcessTag(other);
    ASSERT_FALSE(tag.isEmpty());
    const QString dir = RuntimeSubdir("test");
    // Replaces the second of the colon-separated fields, the start time, with 1 and keeps the
    // rest: "a:b:c" becomes "a:1:c". The pid is still running, but the record no longer fits that
    // process.
    const QString reused = tag.section(':', 0, 0) + ":1:" + tag.section(':', 2);
    struct Row {
        const char* name;
        QString process;
        bool live;
    };
    for (const Row& r : {Row{"own start time", tag, true}, Row{"pid reused", reused, false}, Row{"no tag", QString(), true}}) {
        SCOPED_TRACE(r.name);
        Record record{{"pid", QString::number(other)}, {"endpoint", "x"}, {"time", "1"}, {"name", r.name}};
        // Without the tag only the pid is left to judge by, and as that process runs, the record
        // counts as live.
        if (!r.process.isEmpty())
            record.insert("process", r.process);
        const QString path = dir + QStringLiteral("rec-%1-1").arg(other);
        ASSERT_TRUE(WriteRecord(path, record));
        QStringList seen;
        VisitLiveRecords("test", "rec", [&](const Record& live) {
            seen << live.value("name");
            return false;
        });
        EXPECT_EQ(seen, r.live ? QStringList{r.name} : QStringList());
        // Visiting also cleans up: the file of a record found dead is deleted, that of a live one
        // stays.
        EXPECT_EQ(QFile::exists(path), r.live);
        QFile::remove(path);
    }

    // This process's own records carry its tag.
    const QString own = PublishRecord("test", "mine", {});
    EXPECT_EQ(ReadRecord(own)->value("process"), os::CurrentProcessTag());
    UnpublishRecord(own);
}
