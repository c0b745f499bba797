// Where this user's processes meet by name: the runtime folder that the system gives when it is ours and
// closed to others, else a folder in the home folder; never one that another user could make first.
#include "platform/os/UserRuntimeFolder.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;

TEST(UserRuntimeDir, IsTheSystemsRuntimeFolderWhenOnlyWeMayWriteItElseOneInTheHomeFolder)
{
    enum class Given { Folder, RelativePath, Unset };
    struct Row {
        const char* name;
        Given given;
        mode_t mode;
        bool nobodys;      // the folder given belongs to another user
        bool cacheHomeSet; // XDG_CACHE_HOME names a folder
        bool systemsFolder; // the answer lies in the folder given
    };
    const Row rows[] = {
        {"ours, 0700", Given::Folder, 0700, false, true, true},
        {"ours, 0755", Given::Folder, 0755, false, true, true},
        {"ours, written by all", Given::Folder, 0777, false, true, false},
        {"ours, written by the group", Given::Folder, 0770, false, true, false},
        {"another user's", Given::Folder, 0700, true, true, false},
        {"a relative path", Given::RelativePath, 0, false, true, false},
        {"unset", Given::Unset, 0, false, true, false},
        {"unset, no cache folder named", Given::Unset, 0, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.nobodys && ::geteuid() != 0)
            continue; // giving a folder to another user needs root
        const testsupport::TempTree tree;
        const QByteArray xdg = QFile::encodeName(tree.file("xdg"));
        if (row.given == Given::Folder) {
            ASSERT_EQ(::mkdir(xdg.constData(), row.mode), 0);
            ASSERT_EQ(::chmod(xdg.constData(), row.mode), 0);
            if (row.nobodys) {
                ASSERT_EQ(::chown(xdg.constData(), 65534, 65534), 0);
            }
        }
        const EnvGuard runtime{"XDG_RUNTIME_DIR", row.given == Given::Folder         ? std::optional(xdg.toStdString())
                                                  : row.given == Given::RelativePath ? std::optional<std::string>("xdg")
                                                                                     : std::nullopt};
        const EnvGuard home{"HOME", tree.file("home").toStdString()};
        const EnvGuard cache{"XDG_CACHE_HOME", row.cacheHomeSet ? std::optional(tree.file("cache").toStdString()) : std::nullopt};
        const QString wanted = row.systemsFolder  ? tree.file("xdg/sheetsmith/")
                               : row.cacheHomeSet ? tree.file("cache/sheetsmith-runtime/")
                                                  : tree.file("home/.cache/sheetsmith-runtime/");
        EXPECT_EQ(os::UserRuntimePath(), wanted);
        EXPECT_FALSE(QFileInfo::exists(wanted)) << "the path alone makes nothing";
        EXPECT_EQ(os::UserRuntimeDir(), wanted);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(wanted).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(os::UserRuntimeDir(), wanted) << "a second call finds the same folder";
    }
}

// The folder's name taken first by a link or another user's folder: refused, never followed or used.
TEST(UserRuntimeDir, RefusesALinkOrAnotherUsersFolderInItsPlace)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "another user's folder");
        if (!link && ::geteuid() != 0)
            continue; // giving a folder to another user needs root
        const testsupport::TempTree tree;
        const QString place = tree.runtimePath() + "/sheetsmith";
        ASSERT_TRUE(QDir().mkpath(tree.file("elsewhere")));
        const bool taken = link ? QFile::link(tree.file("elsewhere"), place)
                                : QDir().mkpath(place) && ::chown(QFile::encodeName(place).constData(), 65534, 65534) == 0;
        ASSERT_TRUE(taken);
        EXPECT_THROW(os::UserRuntimeDir(), std::runtime_error);
        EXPECT_TRUE(QDir(tree.file("elsewhere")).isEmpty());
    }
}
