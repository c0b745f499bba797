// Makes every write past `bytes` fail with EFBIG for the guard's lifetime, in this process and in the
// programs it starts (a file-size limit standing in for a full disk: it holds for root too, where a
// read-only folder does not).
#pragma once

#include <csignal>
#include <sys/resource.h>

class WriteFailureGuard {
public:
    explicit WriteFailureGuard(rlim_t bytes = 64)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~WriteFailureGuard()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    WriteFailureGuard(const WriteFailureGuard&) = delete;
    WriteFailureGuard& operator=(const WriteFailureGuard&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};
