// Guards that tests use to set process-wide state and get it back even when the test fails.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace testsupport {

// Sets (or with nullopt unsets) an environment variable for the guard's lifetime.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Sets the C locale (setlocale LC_ALL) and the C++ global locale; restores both.
// Skips nothing by itself: check active() and GTEST_SKIP when the locale is missing.
class LocaleGuard {
public:
    explicit LocaleGuard(const char* name);
    ~LocaleGuard();
    bool active() const { return active_; }

private:
    std::string oldC_;
    bool active_ = false;
};

// A temporary tree that also becomes TMPDIR, so the private temporary folder lives inside it, and a
// temporary folder beside it that becomes XDG_RUNTIME_DIR, so the runtime folder lives there.
class TempTree {
public:
    TempTree();
    // The tree made in the folder given, not in TMPDIR.
    explicit TempTree(const QString& base);
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    // The folder given as XDG_RUNTIME_DIR.
    QString runtimePath() const { return run_.path(); }
    // Writes bytes to a file below the tree, creating folders; answers its full path.
    QString write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir dir_, run_;
    EnvGuard tmpdir_;
    EnvGuard runtime_;
};

// Whether every folder from the root down to this one lets other users through.
bool OthersPassThrough(const QString& folder);
// Where a test makes a tree that it shares with another user: the first of TMPDIR, /tmp and /var/tmp
// that others pass through, else TMPDIR (the test then finds OthersPassThrough false and skips).
QString TempBaseOtherUsersReach();

// The private temporary folder's fixed name in TMPDIR ("sheetsmith-<uid>") taken first: by a folder of
// another user (nobody's, open to all; needs root) or by a symbolic link to a folder of ours beside it.
// Answers the folder the taken name leads to, which the program must leave empty; empty when the name
// cannot be taken that way.
enum class TakenBy { AnotherUser, Link };
QString TakePrivateTempName(TakenBy how);

// Full path of a file under testdata/.
QString TestDataPath(const QString& relative);

// Absolute path of a program on PATH, or empty.
QString FindTool(const QString& name);

} // namespace testsupport

// Skips the current test with a clear message when a cross-check tool is missing.
#define SKIP_WITHOUT_TOOL(name)                                                          \
    do {                                                                                 \
        if (testsupport::FindTool(name).isEmpty())                                       \
            GTEST_SKIP() << "cross-check tool '" << name << "' is not installed";        \
    } while (0)
