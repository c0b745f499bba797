/*
 * Checks which folder SpecialFolderPath returns for a CSIDL number, given a fixed set of
 * environment variables. The guards come first, so the result does not depend on the machine's own
 * settings.
 */
#include "core/shfolders.h"
#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::EnvGuard;

TEST(SpecialFolderPath, XdgFoldersAndOverrides)
{
    EnvGuard home("HOME", "/home/geodeta");
    EnvGuard data("XDG_DATA_HOME", std::nullopt);
    EnvGuard config("XDG_CONFIG_HOME", "/cfg/");
    // The relative entry is skipped, and the first absolute one, /usr/share, is the answer for the
    // common files folder.
    EnvGuard dataDirs("XDG_DATA_DIRS", "relative:/usr/share:/usr/local/share");
    EnvGuard common("SHEETSMITH_COMMON_FILES_DIR", std::nullopt);
    EnvGuard local("SHEETSMITH_LOCAL_APPDATA_DIR", std::nullopt);
    EnvGuard roaming("SHEETSMITH_APPDATA_DIR", std::nullopt);
    EnvGuard system("SHEETSMITH_SYSTEM_DIR", std::nullopt);
    EnvGuard windows("SHEETSMITH_WINDOWS_DIR", "/srv/win/");
    struct Row {
        int id;
        const char* expected;
    } rows[] = {
        {CSIDL_LOCAL_APPDATA, "/home/geodeta/.local/share"},
        {CSIDL_APPDATA, "/cfg"}, // never a trailing "/"
        {CSIDL_PROGRAM_FILES_COMMONX86, "/usr/share"},
        {CSIDL_SYSTEM, ""},      // no meaning here
        {CSIDL_WINDOWS, "/srv/win"},
        {12345, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SpecialFolderPath(r.id), QString(r.expected)) << r.id;

    // The program's own variable takes precedence over the path derived from HOME, which the table
    // checked for the same id.
    EnvGuard over("SHEETSMITH_LOCAL_APPDATA_DIR", "/tmp/tree/local");
    EXPECT_EQ(SpecialFolderPath(CSIDL_LOCAL_APPDATA), QString("/tmp/tree/local"));
    EnvGuard none("SHEETSMITH_APPDATA_DIR", "");
    EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), QString()) << "set but empty: unknown";
}
