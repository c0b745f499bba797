// What the program's heap holds, counted by the sanitizer allocator's hooks, so that a test can bound
// the memory an operation takes (freed memory waiting in the sanitizer's quarantine is not counted).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace testsupport {

class HeapMeter {
public:
    // Starts counting at the first call; false where the build has no sanitizer allocator to count with.
    static bool Start()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool started = __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
        return started;
#else
        return false;
#endif
    }
    // Bytes allocated and not freed since counting started (frees of older blocks count too).
    static int64_t Current() { return current_.load(std::memory_order_relaxed); }
    // The most that Current was since the last ResetPeak.
    static int64_t Peak() { return peak_.load(std::memory_order_relaxed); }
    static void ResetPeak() { peak_.store(Current(), std::memory_order_relaxed); }

private:
#if defined(__SANITIZE_ADDRESS__)
    static void Allocated(const volatile void*, size_t size)
    {
        const int64_t now = current_.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
        int64_t high = peak_.load(std::memory_order_relaxed);
        while (now > high && !peak_.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
        }
    }
    static void Freed(const volatile void* p)
    {
        if (p)
            current_.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
    }
#endif
    static inline std::atomic<int64_t> current_{0};
    static inline std::atomic<int64_t> peak_{0};
};

} // namespace testsupport
