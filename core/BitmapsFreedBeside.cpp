/*
 * Take moves the bitmaps into one worker thread that clears them; Finish and the destructor join
 * it.
 */
#include "core/BitmapsFreedBeside.h"

#include "core/ThreadStart.h"
#include "platform/os/UsableCpus.h"

#include <exception>
#include <utility>

TBitmapsFreedBeside::~TBitmapsFreedBeside() { Finish(); }

void TBitmapsFreedBeside::Take(std::vector<std::unique_ptr<Bitmap>> bitmaps)
{
    // A finished thread stays joinable until Finish, and assigning over a joinable std::thread
    // would terminate the program.
    if (bitmaps.empty() || thread_.joinable() || os::UsableCpus() < 2)
        return; // freed here, as the vector goes
    try {
        thread_ = StartThread([](std::vector<std::unique_ptr<Bitmap>> owned) { owned.clear(); }, std::move(bitmaps));
    } catch (const std::exception&) {
        // no thread: freed here
    }
}

void TBitmapsFreedBeside::Finish()
{
    if (thread_.joinable())
        thread_.join();
}
