#include "fuzz/FuzzSupport.h"

#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace fuzz {

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    new QGuiApplication(argc, argv);
}

namespace {

// The process's own folder (0700), made as it loads, before any input: the readers' temporary files
// (TMPDIR) and the runtime folder of locks, records and endpoints (XDG_RUNTIME_DIR) go below it, never
// into the user's own. Removed at exit without Qt, whose statics may already be gone.
class OwnFolder {
public:
    OwnFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/sheetsmith-fuzz-XXXXXX";
        if (!::mkdtemp(path.data())) {
            std::perror("fuzz: cannot make the process's own folder");
            std::abort();
        }
        path_ = path;
        ::setenv("TMPDIR", path_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~OwnFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    QString path() const { return QFile::decodeName(path_.c_str()); }

private:
    std::string path_;
};

const OwnFolder ownFolder;

} // namespace

QString InputFile(const uint8_t* data, size_t size, const QString& name)
{
    const QString path = ownFolder.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

namespace {

// One thread for the whole run that aborts the process when an input's deadline passes.
class Watchdog {
public:
    Watchdog()
    {
        const char* limit = std::getenv("SHEETSMITH_FUZZ_INPUT_SECONDS");
        seconds_ = limit && std::atoi(limit) > 0 ? std::atoi(limit) : 25;
        std::thread([this] { Watch(); }).detach();
    }
    void Start()
    {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_);
        changed_.notify_one();
    }
    void Stop()
    {
        std::lock_guard lock(mutex_);
        deadline_.reset();
        changed_.notify_one();
    }

private:
    [[noreturn]] void Watch()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!deadline_) {
                changed_.wait(lock);
                continue;
            }
            const auto deadline = *deadline_;
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && deadline_ == deadline) {
                std::fprintf(stderr, "fuzz: one input ran longer than %d s\n", seconds_);
                std::abort();
            }
        }
    }
    int seconds_ = 25;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

Watchdog& TheWatchdog()
{
    static Watchdog* watchdog = new Watchdog; // never destroyed: its thread outlives main()
    return *watchdog;
}

} // namespace

InputTimeBound::InputTimeBound() { TheWatchdog().Start(); }

InputTimeBound::~InputTimeBound() { TheWatchdog().Stop(); }

} // namespace fuzz
