// The server object in process: the registry of CAD objects, starting applications, routine calls and
// the self-test.
#include "platform/automation/Dispatch.h"
#include "server/CadAppList.h"
#include "server/HookplaneSvr_Impl.h"
#include "server/HookplaneSvr_TLB.h"
#include "server/tests/ServerTestSupport.h"
#include "testdata/support/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace automation;

namespace {

// Calls the server object by member name through the automation layer, as a client does, but
// within the test process. The list of CAD objects belongs to the process, so the fixture empties
// it before and after each test, and it replaces the chooser with a lambda that counts its calls
// and answers chosen. Started programs and called routines add lines to files in the temporary
// tree, which show what really ran. CodeOf turns a thrown automation error into its code, so that
// failures compare like results; other exceptions pass through.
HResult CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.hr();
    }
    return S_OK;
}

// A minimal object to hand around; the tests compare it by pointer, to see that the very same
// object comes back.
class Cad : public DispatchObject {
public:
    Cad() : DispatchObject(QStringLiteral("Test.Cad")) { Property(QStringLiteral("Name"), [] { return Variant(QStringLiteral("cad")); }); }
};

class HpApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Entries left by another test would shift the indexes expected here.
        hookplane::ClearCadAppList();
        previous = hookplane::SetAppChooser([this] {
            ++chooserShown;
            return chosen;
        });
    }
    void TearDown() override
    {
        // The installed lambda captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        hookplane::SetAppChooser(previous);
        hookplane::ClearCadAppList();
    }

    // Wraps the same server object every time; the variant shares its ownership and makes no copy.
    Variant Server() const { return Variant(ObjectPtr(server)); }

    std::shared_ptr<hookplane::THpApplication> server = std::make_shared<hookplane::THpApplication>();
    ObjectPtr cad = std::make_shared<Cad>();
    testsupport::TempTree tree;
    testsupport::EnvGuard common{"SHEETSMITH_COMMON_APPDATA_DIR", tree.file("common").toStdString()};
    hookplane::AppChooser previous;
    // Empty unless a test sets it, which counts as the chooser being cancelled.
    QString chosen;
    int chooserShown = 0;
};

TEST_F(HpApplication, EntriesAreAppendedAndTheirObjectHandedOutOnce)
{
    Call(Server(), "AddCadApp", {Variant(cad), 22.0, int32_t(12)});
    Call(Server(), "AddCadApp", {Variant(cad), 8.4, int32_t(21)});
    Call(Server(), "AddCadApp", {Variant(), 0.0, int32_t(2)}); // an empty object is stored empty
    EXPECT_EQ(Get(Server(), "CadAppCount").toInt32(), 3);

    // Each member's answer by index, in call order: the first take moves the object, the next is empty.
    EXPECT_EQ(Get(Server(), "CadAppItemIUnk", {int32_t(0)}).toObject(), cad);
    EXPECT_EQ(Get(Server(), "CadAppItemIUnk", {int32_t(0)}).toObject(), nullptr);
    // Taking the object leaves type and version in place, and the entry keeps its index.
    EXPECT_EQ(Get(Server(), "CadAppItemType", {int32_t(0)}).toInt32(), 12);
    EXPECT_EQ(Get(Server(), "CadAppItemVer", {int32_t(0)}).toDouble(), 22.0);
    const Variant taken = Get(Server(), "CadAppItemObj", {int32_t(1)});
    EXPECT_TRUE(taken.isObject());
    EXPECT_EQ(taken.toObject(), cad);
    // After the take the answer is still of object type, holding a null pointer, and not an empty
    // variant.
    const Variant cleared = Get(Server(), "CadAppItemObj", {int32_t(1)});
    EXPECT_TRUE(cleared.isObject());
    EXPECT_EQ(cleared.toObject(), nullptr);
    EXPECT_EQ(Get(Server(), "CadAppItemIUnk", {int32_t(2)}).toObject(), nullptr);

    // Indexes outside the list fail and change nothing.
    for (const char* member : {"CadAppItemType", "CadAppItemVer", "CadAppItemObj", "CadAppItemIUnk"})
        for (int32_t index : {-1, 3}) {
            // Starts as success, so a call that throws nothing fails the check below. With three
            // entries, -1 and 3 are the nearest indexes outside the list.
            HResult hr = S_OK;
            QString source;
            try {
                Get(Server(), member, {index});
            } catch (const Error& e) {
                hr = e.hr();
                source = e.source();
            }
            EXPECT_EQ(hr, E_UNEXPECTED) << member << " " << index;
            EXPECT_EQ(source, QString::fromLatin1(hookplane::kServerProgId));
        }
    EXPECT_EQ(Get(Server(), "CadAppCount").toInt32(), 3);
}

TEST_F(HpApplication, ObjectsOfTheProcessShareOneList)
{
    // A second server object, which sees and can take what was added through the first.
    const Variant other(ObjectPtr(std::make_shared<hookplane::THpApplication>()));
    Call(Server(), "AddCadApp", {Variant(cad), 1.0, int32_t(12)});
    EXPECT_EQ(Get(other, "CadAppCount").toInt32(), 1);
    EXPECT_EQ(Get(other, "CadAppItemIUnk", {int32_t(0)}).toObject(), cad);
}

TEST_F(HpApplication, RunHpAppRegistersThenStartsTheApplicationWithTheIndex)
{
    const QString recorder = servertest::WriteRecorder(tree, "apps/tool");
    // The short name differs from the file name, so the look-ups below can match only through the
    // short name, and do so in any case of letters.
    servertest::WriteAppIni(tree, "common/Tarnwell/Hookplane/Apps/Tool.ini", recorder, "ToolA");
    // Takes index 0. The calls of RunHpApp below append entries of their own from index 1 on.
    Call(Server(), "AddCadApp", {Variant(cad), 1.0, int32_t(12)});

    // No such application and the chooser cancelled: nothing starts, the entry stays.
    Call(Server(), "RunHpApp", {Variant(cad), 1.0, int32_t(12), QStringLiteral("Nobody")});
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(Get(Server(), "CadAppCount").toInt32(), 2);

    // Twice for the same CAD: two starts, indexes one apart; the chooser's pick starts as well.
    Call(Server(), "RunHpApp", {Variant(cad), 1.0, int32_t(12), QStringLiteral("toola")});
    Call(Server(), "RunHpApp", {Variant(cad), 1.0, int32_t(12), QStringLiteral("TOOLA")});
    chosen = recorder;
    Call(Server(), "RunHpApp", {Variant(cad), 1.0, int32_t(12), QStringLiteral("Nobody")});
    // The programs run on their own after the call has returned, so their lines have to be waited
    // for.
    EXPECT_EQ(servertest::WaitForLines(tree.file("apps/calls.txt"), 3).split('\n', Qt::SkipEmptyParts).size(), 3);
    QStringList calls = servertest::WaitForLines(tree.file("apps/calls.txt"), 3).split('\n', Qt::SkipEmptyParts);
    calls.sort(); // three processes started at once finish in any order
    // Index 0 came from AddCadApp and 1 from the cancelled call, which leaves 2 and 3 for the two
    // look-ups and 4 for the chooser's pick.
    EXPECT_EQ(calls, (QStringList{"/hpsvr:2", "/hpsvr:3", "/hpsvr:4"}));
    // Only the two calls for Nobody reach the chooser; a short name that is found bypasses it.
    EXPECT_EQ(chooserShown, 2);
    EXPECT_EQ(Get(Server(), "CadAppCount").toInt32(), 5);
    EXPECT_EQ(Get(Server(), "CadAppItemType", {int32_t(4)}).toInt32(), 12);
}

TEST_F(HpApplication, TestWritesOkAndAFileLineEnd)
{
    // The old content is longer than the answer, so a file that was not cut to length would show a
    // remainder.
    const QString file = tree.write("answer.txt", "old and longer content");
    Call(Server(), "Test", {Variant(), 0.0, int32_t(0), file});
    EXPECT_EQ(tree.read("answer.txt"), QByteArray("ok\r\n"));

    // An empty name, a file in a folder that does not exist, and a folder in place of a file.
    for (const QString& bad : {QString(), tree.file("missing/answer.txt"), tree.path()}) {
        EXPECT_EQ(CodeOf([&] { Call(Server(), "Test", {Variant(cad), 0.0, int32_t(12), bad}); }), E_UNEXPECTED)
            << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(tree.file("missing")));
}

TEST_F(HpApplication, TestReportsAFileItCouldNotWrite)
{
    // Written before the guard is set up, so that the test's own write is not the one that fails.
    const QString file = tree.write("answer.txt", "");
    const WriteFailureGuard full(2);
    try {
        Call(Server(), "Test", {Variant(cad), 0.0, int32_t(12), file});
        ADD_FAILURE() << "a short write was taken as success";
    } catch (const Error& e) {
        EXPECT_EQ(e.hr(), E_UNEXPECTED);
        EXPECT_TRUE(e.text().startsWith("Cannot write file \"" + file + "\".")) << e.what();
    }
}

// Routine calls against the test routine library ("TestRoutines64.so"); each row is one call.
TEST_F(HpApplication, RoutinesRunInTheCallingProcess)
{
    // Path without the ending: the server appends 64.so itself, which is why the rows below that
    // already carry it find nothing.
    const QString base = QStringLiteral(TEST_ROUTINES_BASE);
    const QString log = tree.file("routine.log");
    struct Row {
        const char* member;
        QString libPath;
        const char* func;
        HResult expected;
        const char* logged; // the line the call adds, "" none
    };
    const QString folder = QFileInfo(base).absolutePath();
    const QString relative = QFileInfo(folder).fileName() + QStringLiteral("/TestRoutines");
    // The order matters, as the first number logged is a count the library keeps while loaded. Two
    // calls of RunHpDllFunc both log 1, because the library is freed in between. RunHpDllProcess
    // then logs 1 and 2, and the last RunHpDllFunc logs 3, since freeing its own load leaves the
    // other in place.
    const Row rows[] = {
        // RunHpDllFunc frees the library after each call, RunHpDllProcess keeps it loaded once more.
        {"RunHpDllFunc", base, "hpCount", S_OK, "1 120.5 12 object"},
        {"RunHpDllFunc", base, "hpCount", S_OK, "1 120.5 12 object"},
        {"RunHpDllProcess", base, "hpCount", S_OK, "1 120.5 12 object"},
        {"RunHpDllProcess", base, "hpCount", S_OK, "2 120.5 12 object"},
        {"RunHpDllFunc", base, "hpCount", S_OK, "3 120.5 12 object"},
        // A routine's failure keeps its HRESULT; a missing routine or library calls nothing.
        {"RunHpDllFunc", base, "hpFail", static_cast<HResult>(0x80041234u), ""},
        {"RunHpDllFunc", base, "hpNone", S_OK, ""},
        {"RunHpDllFunc", base + QStringLiteral("64"), "hpCount", S_OK, ""}, // no "...6464.so"
        {"RunHpDllFunc", base + QStringLiteral("64.so"), "hpCount", S_OK, ""},
        // A relative name is not searched for (it would load what lies in the current folder).
        {"RunHpDllProcess", relative, "hpCount", S_OK, ""},
        {"RunHpDllFunc", QStringLiteral("TestRoutines"), "hpCount", S_OK, ""},
    };
    const QString cwd = QDir::currentPath();
    // Makes the relative path lead to the real library, so that the row shows it is refused and
    // not merely missing.
    QDir::setCurrent(QFileInfo(folder).absolutePath());
    int lines = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member + std::string(" ") + row.libPath.toStdString() + " " + row.func);
        // A library or routine that is not found also answers S_OK, so only the log tells whether
        // the routine ran.
        EXPECT_EQ(CodeOf([&] { Call(Server(), row.member, {Variant(cad), 120.5, int32_t(12), row.libPath, row.func, log}); }),
                  row.expected);
        const QStringList logged = QString::fromUtf8(tree.read("routine.log")).split('\n', Qt::SkipEmptyParts);
        if (*row.logged) {
            ASSERT_EQ(logged.size(), lines + 1);
            EXPECT_EQ(logged.last(), QString::fromLatin1(row.logged));
            ++lines;
        } else {
            EXPECT_EQ(logged.size(), lines);
        }
    }
    // The current folder belongs to the whole process, so later tests would inherit the change.
    QDir::setCurrent(cwd);

    try {
        // Besides the code, a routine's own error text must reach the caller, with the server
        // named as source.
        Call(Server(), "RunHpDllFunc", {Variant(), 0.0, int32_t(2), base, "hpFail", log});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("the drawing has no elements"));
        EXPECT_EQ(e.source(), QString::fromLatin1(hookplane::kServerProgId));
    }
}

} // namespace

// A routine library runs in this process: one that another user could have put or changed there (the
// file, a folder above it, or where a link leads) is not loaded.
TEST_F(HpApplication, RoutineLibrariesOthersCanChangeAreNotLoaded)
{
    const QString built = QStringLiteral(TEST_ROUTINES_BASE "64.so");
    const QString log = tree.file("routine.log");
    // Copies the library into a new folder, sets both modes and returns the path without 64.so, as
    // the server expects it. The modes are set by chmod because those given at creation would be
    // reduced by the umask.
    const auto place = [&](const QString& folder, mode_t folderMode, mode_t fileMode) {
        EXPECT_TRUE(QDir().mkpath(tree.file(folder)));
        const QString file = tree.file(folder + "/TestRoutines64.so");
        EXPECT_TRUE(QFile::copy(built, file));
        ::chmod(QFile::encodeName(file).constData(), fileMode);
        ::chmod(QFile::encodeName(tree.file(folder)).constData(), folderMode);
        return tree.file(folder + "/TestRoutines");
    };
    struct Row {
        const char* name;
        QString library;
        bool runs;
    };
    std::vector<Row> rows{
        {"a folder of ours", place("ours", 0755, 0755), true},
        {"a folder all may write", place("shared", 0777, 0755), false},
        {"a file all may write", place("open", 0755, 0757), false},
    };
    // The link itself lies in a folder of ours; what rules it out is the folder its target lies
    // in.
    EXPECT_TRUE(QFile::link(tree.file("shared/TestRoutines64.so"), tree.file("ours/Linked64.so")));
    rows.push_back({"a link into a folder all may write", tree.file("ours/Linked"), false});
    // Giving a file to another user takes root, so this row is added only when the tests run as
    // root.
    if (::geteuid() == 0) {
        const QString theirs = place("theirs", 0755, 0755);
        EXPECT_EQ(::chown(QFile::encodeName(theirs + "64.so").constData(), 65534, 65534), 0);
        rows.push_back({"another user's file", theirs, false});
    }
    int calls = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CodeOf([&] { Call(Server(), "RunHpDllFunc", {Variant(cad), 1.0, int32_t(12), row.library, "hpCount", log}); }), S_OK);
        // Adds 1 for a library that runs and 0 otherwise. With the first row alone running, the
        // log must hold one line from then on, as refused libraries answer S_OK too.
        calls += row.runs;
        EXPECT_EQ(QString::fromUtf8(tree.read("routine.log")).split('\n', Qt::SkipEmptyParts).size(), calls);
    }
}
