// The few threads that share the items of a job (dump's blocks of sections).
#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace strandel;

TEST(Parallel, EveryItemRunsOnceOnItsSlotJobAfterJob)
{
    for (unsigned threads : { 1u, 3u }) {
        TParallel parallel(threads);
        ASSERT_GE(parallel.Slots(), 1u);
        // Fewer slots than the threads asked for is accepted, so the per-slot counters below are
        // sized by Slots().
        ASSERT_LE(parallel.Slots(), threads);
        // No items at all, fewer items than three slots, and enough to share; the same object runs
        // all three jobs.
        for (size_t count : { size_t(0), size_t(1), size_t(1000) }) {
            std::vector<std::atomic<int>> runs(count);
            std::vector<std::atomic<int>> bySlot(parallel.Slots());
            parallel.Run(count, [&](size_t i, unsigned slot) {
                ++runs[i];
                // at() throws for a slot number outside 0..Slots()-1 instead of counting past the
                // vector's end.
                ++bySlot.at(slot);
            });
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << threads << " threads, item " << i;
            int total = 0;
            for (auto& n : bySlot) total += n;
            EXPECT_EQ(total, int(count));
        }
    }
}

TEST(Parallel, AnItemsErrorReachesTheCallerAndTheNextJobRuns)
{
    TParallel parallel(3);
    std::atomic<int> ran { 0 };
    EXPECT_THROW(parallel.Run(500,
                     [&](size_t i, unsigned) {
                         ++ran;
                         if (i == 7) throw std::runtime_error("item 7");
                     }),
        std::runtime_error);
    // Only an upper bound: items not yet started when item 7 throws may be skipped or still run.
    EXPECT_LE(ran, 500);
    std::atomic<int> after { 0 };
    // An error or stop state left over from the failed job would throw here or leave the count
    // below 100.
    parallel.Run(100, [&](size_t, unsigned) { ++after; });
    EXPECT_EQ(after, 100);
}
