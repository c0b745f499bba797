/*
 * Exercises a registry emulation that keeps each root, the machine's and the user's, in an INI
 * file of its own. Environment variables decide where the two files lie, so the tests point them
 * into a temporary tree before the first call. Values are written and read back through the os
 * functions, and some tests also look at the raw file to fix its format. Key paths and value names
 * follow different rules: odd names are stored, while a path that cannot stand in the file is
 * refused.
 */
#include "platform/os/LineText.h"
#include "platform/os/Registry.h"
#include "testdata/support/LineTexts.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using os::RegRoot;
using testsupport::EnvGuard;
using testsupport::TempTree;

namespace {

// Both stores inside a temporary tree.
struct Stores {
    // Must stay the first member: members are initialised in the order of declaration, and both
    // guards ask the tree for their paths. They are also destroyed in reverse, so the tree goes
    // last.
    TempTree tree;
    EnvGuard machine{"SHEETSMITH_MACHINE_DIR", tree.file("machine").toStdString()};
    EnvGuard config{"XDG_CONFIG_HOME", tree.file("config").toStdString()};
};

} // namespace

TEST(Registry, StoresLieWhereTheEnvironmentSays)
{
    TempTree tree;
    {
        // std::nullopt removes the variable, which brings out the built-in default. Only the path
        // is asked for, so nothing is written to /etc. The inner block ends this guard before the
        // next one sets the same variable.
        EnvGuard machine("SHEETSMITH_MACHINE_DIR", std::nullopt);
        EXPECT_EQ(os::RegistryFile(RegRoot::LocalMachine), QString("/etc/sheetsmith/registry.ini"));
    }
    EnvGuard machine("SHEETSMITH_MACHINE_DIR", tree.file("m").toStdString());
    EXPECT_EQ(os::RegistryFile(RegRoot::LocalMachine), tree.file("m/registry.ini"));
    EnvGuard home("HOME", tree.file("home").toStdString());
    {
        EnvGuard config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(os::RegistryFile(RegRoot::CurrentUser), tree.file("home/.config/Velt/registry.ini"));
    }
    EnvGuard config("XDG_CONFIG_HOME", tree.file("cfg").toStdString());
    EXPECT_EQ(os::RegistryFile(RegRoot::CurrentUser), tree.file("cfg/Velt/registry.ini"));
}

TEST(Registry, TypedValuesRoundTrip)
{
    Stores s;
    const QString key = "Software\\Velt\\Hookplane\\USTN";
    // The position gives the name, so the checks of the raw file below depend on this order: "v3"
    // is the largest DWORD and "v5" the binary value. Byte arrays with zeros inside carry an
    // explicit length, as they would otherwise end at the first zero.
    const os::RegValue values[] = {
        {os::RegSz, os::RegSzData(QString::fromUtf8(" C:\\mapy\\\"Łódź\" \r\n"))},
        {os::RegSz, os::RegSzData(QString())},
        {os::RegSz, QByteArray("a\0b\0", 4)},      // stored without its terminating zero
        {os::RegDword, os::RegDwordData(0xFFFFFFFFu)},
        {os::RegDword, QByteArray("\x01\x02", 2)}, // a DWORD of odd shape keeps its bytes
        {os::RegBinary, QByteArray("\x00\xff\x10", 3)},
        {7, QByteArray("x\0\0\0", 4)},
    };
    int i = 0;
    for (const os::RegValue& v : values) {
        const QString name = QString("v%1").arg(i++);
        ASSERT_TRUE(os::WriteRegistryValue(RegRoot::CurrentUser, key, name, v)) << name.toStdString();
        EXPECT_EQ(os::ReadRegistryValue(RegRoot::CurrentUser, key, name), v) << name.toStdString();
    }
    EXPECT_FALSE(os::ReadRegistryValue(RegRoot::LocalMachine, key, "v0")) << "the machine's store is separate";
    const QByteArray file = s.tree.read("config/Velt/registry.ini");
    EXPECT_TRUE(file.contains("v3=dword:ffffffff\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("v5=hex:00,ff,10\r\n"));
}

TEST(Registry, KeyPathsAndNamesCompareWithoutCase)
{
    Stores s;
    // Leading, trailing and doubled separators do not count, and "/" works like "\" in a path. The
    // second write, in another case, changes the existing value to 2 and keeps the first spelling
    // of its name, so one name is listed.
    ASSERT_TRUE(os::WriteRegistryValue(RegRoot::LocalMachine, "\\SOFTWARE\\Velt\\Hookplane\\", "AutoSettings",
                                       {os::RegDword, os::RegDwordData(1)}));
    EXPECT_TRUE(os::ReadRegistryValue(RegRoot::LocalMachine, "software/velt//hookplane", "autosettings"));
    ASSERT_TRUE(os::WriteRegistryValue(RegRoot::LocalMachine, "software\\VELT\\hookplane", "AUTOSETTINGS",
                                       {os::RegDword, os::RegDwordData(2)}));
    EXPECT_EQ(os::RegistryValueNames(RegRoot::LocalMachine, "Software\\Velt\\Hookplane"), QStringList{"AutoSettings"});
    EXPECT_EQ(os::ReadRegistryValue(RegRoot::LocalMachine, "Software\\Velt\\Hookplane", "AutoSettings")->data,
              os::RegDwordData(2));
}

TEST(Registry, KeysAndOddValueNames)
{
    Stores s;
    const os::RegValue one{os::RegDword, os::RegDwordData(1)};
    for (const QString& name : {QString(), QString("@"), QString("a=b"), QString(" [x];%"), QString("plain")})
        ASSERT_TRUE(os::WriteRegistryValue(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\ACAD", name, one));
    EXPECT_EQ(os::RegistryValueNames(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\ACAD"),
              (QStringList{"", "@", "a=b", " [x];%", "plain"}));
    // Only the deepest key is created, yet its parent Temp must be listed as a subkey. In the same
    // way "software\velt" exists merely because keys lie below it.
    ASSERT_TRUE(os::CreateRegistryKey(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\Temp\\ACAD"));
    EXPECT_TRUE(os::RegistryKeyExists(RegRoot::CurrentUser, "software\\velt"));
    EXPECT_EQ(os::RegistrySubKeys(RegRoot::CurrentUser, "Software\\Velt\\Hookplane"), (QStringList{"ACAD", "Temp"}));
    EXPECT_TRUE(os::DeleteRegistryValue(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\ACAD", "plain"));
    EXPECT_FALSE(os::DeleteRegistryValue(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\ACAD", "plain"));
    // Deleting a key takes everything below it along, here Temp\ACAD, but not the ACAD key beside
    // it.
    EXPECT_TRUE(os::DeleteRegistryKey(RegRoot::CurrentUser, "SOFTWARE\\VELT\\HOOKPLANE\\TEMP"));
    EXPECT_FALSE(os::RegistryKeyExists(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\Temp\\ACAD"));
    EXPECT_TRUE(os::RegistryKeyExists(RegRoot::CurrentUser, "Software\\Velt\\Hookplane\\ACAD"));
    // A "]" is accepted in a value name, as " [x];%" shows above, but makes a key path fail.
    EXPECT_FALSE(os::WriteRegistryValue(RegRoot::CurrentUser, "Software\\bad]key", "x", one));
}

TEST(Registry, RefusedWriteIsReported)
{
    TempTree tree;
    // With a regular file in the folder's place no store can be created below it, not even by
    // root, whom mere permissions would not stop.
    tree.write("machine", "a regular file where the folder should be");
    EnvGuard machine("SHEETSMITH_MACHINE_DIR", tree.file("machine").toStdString());
    QString error;
    EXPECT_FALSE(os::WriteRegistryValue(RegRoot::LocalMachine, "Software\\Velt", "x",
                                        {os::RegSz, os::RegSzData("y")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(os::ReadRegistryValue(RegRoot::LocalMachine, "Software\\Velt", "x"));
}

TEST(Registry, TextsAndNamesThatWouldBreakTheirLineReadBackAlone)
{
    Stores s;
    const QString key = "Software\\Velt\\Hookplane";
    ASSERT_TRUE(os::WriteRegistryValue(RegRoot::CurrentUser, key, "UpdateServer", {os::RegSz, os::RegSzData("https://good")}));
    QStringList names{"UpdateServer"};
    auto texts = testsupport::BreakingTexts();
    // Both blanks take three bytes in UTF-8, so code that looks for blanks byte by byte would miss
    // them and the text could come back trimmed.
    texts.push_back({"wide blanks around", QString::fromUtf8("\u3000edge\u2003")}); // no single byte holds them
    for (const auto& [label, text] : texts) {
        SCOPED_TRACE(label);
        const os::RegValue sz{os::RegSz, os::RegSzData(text)};
        // The size of the list numbers the names and grows by two in each round, giving "sz 1",
        // "sz 3", "sz 5". The list must therefore not grow until the value has been read back.
        ASSERT_TRUE(os::WriteRegistryValue(RegRoot::CurrentUser, key, QString("sz %1").arg(names.size()), sz));
        EXPECT_EQ(os::ReadRegistryValue(RegRoot::CurrentUser, key, QString("sz %1").arg(names.size())), sz);
        names << QString("sz %1").arg(names.size());
        ASSERT_TRUE(os::WriteRegistryValue(RegRoot::CurrentUser, key, text, {os::RegDword, os::RegDwordData(7)}));
        EXPECT_EQ(os::ReadRegistryValue(RegRoot::CurrentUser, key, text)->data, os::RegDwordData(7));
        names << text;
        if (os::BreaksLine(text)) {
            EXPECT_FALSE(os::WriteRegistryValue(RegRoot::CurrentUser, key + "\\" + text, "x", {os::RegDword, os::RegDwordData(1)}))
                << "a key path cannot hold it";
        }
    }
    EXPECT_EQ(os::RegistryValueNames(RegRoot::CurrentUser, key), names);
    EXPECT_EQ(os::RegistrySubKeys(RegRoot::CurrentUser, "Software\\Velt"), QStringList{"Hookplane"});
    EXPECT_EQ(os::ReadRegistryValue(RegRoot::CurrentUser, key, "UpdateServer")->data, os::RegSzData("https://good"));
    // One section header plus one line for each name: three texts would make 1 + 7 = 8 lines. A
    // refused key path that still left a header behind would show up here.
    EXPECT_EQ(s.tree.read("config/Velt/registry.ini").count("\r\n"), 1 + names.size()) << "one line a value";
}
