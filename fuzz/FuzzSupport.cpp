#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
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

QString InputFile(const uint8_t* data, size_t size, const QString& name)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/sheetsmith-fuzz-XXXXXX"));
    // The readers' own temporary files go below it as well.
    static const bool tmpdir = ::setenv("TMPDIR", QFile::encodeName(folder.path()).constData(), 1) == 0;
    (void)tmpdir;
    const QString path = folder.filePath(name);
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
