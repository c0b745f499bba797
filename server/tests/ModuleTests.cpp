// The server module as hosts load it: self-registration with its own path, objects made through the
// class registry, and a list of its own (it carries its own copy of the libraries, as a DLL does).
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/RuntimeFolder.h"
#include "server/CadAppList.h"
#include "server/HookplaneSvr_TLB.h"
#include "testdata/support/TestSupport.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace automation;

namespace {

TEST(Module, RegistersItselfAndServesThroughTheClassRegistry)
{
    testsupport::TempTree tree;
    const QString module = QFileInfo(QStringLiteral(SERVER_MODULE)).absoluteFilePath();
    void* library = ::dlopen(SERVER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const char* entry : {hookplane::kClassObjectEntry, hookplane::kUnregisterEntry, hookplane::kCanUnloadEntry})
        EXPECT_NE(::dlsym(library, entry), nullptr) << entry;
    EXPECT_EQ(::dlsym(library, "_ZN9hookplane10CadAppListEv"), nullptr); // the libraries' own symbols stay inside
    auto reg = reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(library, hookplane::kRegisterEntry));
    auto unreg = reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(library, hookplane::kUnregisterEntry));
    auto canUnload = reinterpret_cast<hookplane::TDllRegisterServer>(::dlsym(library, hookplane::kCanUnloadEntry));
    ASSERT_EQ(reg(), S_OK);
    const auto record = ReadRecord(RuntimeSubdir("classes") + ClassKey(hookplane::kHpApplicationClass));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value("library"), module);
    EXPECT_EQ(record->value("entry"), "DllGetClassObject");
    EXPECT_EQ(record->value("progid"), "HookplaneSvr.HpApplication");

    hookplane::ClearCadAppList();
    {
        const Variant server(CreateObject(QString::fromLatin1(hookplane::kServerProgId)));
        EXPECT_EQ(canUnload(), S_FALSE);
        Call(server, "AddCadApp", {Variant(), 1.0, int32_t(12)});
        EXPECT_EQ(Get(server, "CadAppCount").toInt32(), 1);
        EXPECT_EQ(hookplane::CadAppList().Count(), 0); // this program's list is another one
        const QString answer = tree.file("test.txt");
        Call(server, "Test", {Variant(), 0.0, int32_t(0), answer});
        EXPECT_EQ(tree.read("test.txt"), QByteArray("ok\r\n"));
        // No QApplication here: the chooser counts as cancelled and nothing blocks.
        Call(server, "RunHpApp", {Variant(), 0.0, int32_t(12), QStringLiteral("nobody")});
        EXPECT_EQ(Get(server, "CadAppCount").toInt32(), 2);
    }
    EXPECT_EQ(canUnload(), S_OK);
    ASSERT_EQ(unreg(), S_OK);
    EXPECT_FALSE(ReadRecord(RuntimeSubdir("classes") + ClassKey(hookplane::kHpApplicationClass)));
    HResult hr = S_OK;
    try {
        CreateObject(hookplane::kHpApplicationClass);
    } catch (const Error& e) {
        hr = e.hr();
    }
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

} // namespace
