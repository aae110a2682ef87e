// A few threads that run the items of a job together with the thread that asks, for work that splits into
// independent pieces (dump describes the sections of a big document in blocks). Written here because the
// standard library's parallel algorithms need a threading library the build does not have, and a job is
// run many times: the threads wait between jobs instead of being made for each.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace strandel {

class TParallel {
public:
    // Up to threads threads in all, the caller's among them (at least one: then everything runs on the
    // caller's thread). A system that gives no further thread gets fewer.
    explicit TParallel(unsigned threads)
    {
        for (unsigned i = 1; i < threads; ++i) {
            try {
                workers_.emplace_back([this, i] { Work(i); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~TParallel()
    {
        {
            std::lock_guard l(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    TParallel(const TParallel&) = delete;
    TParallel& operator=(const TParallel&) = delete;

    // How many threads run a job's items (slots 0 .. Slots() - 1; the caller's is 0).
    unsigned Slots() const { return unsigned(workers_.size()) + 1; }

    // Runs item(i, slot) for every i below count, each once, on the threads; returns when all are done.
    // The first exception an item throws is thrown here, after the others have finished.
    void Run(size_t count, const std::function<void(size_t i, unsigned slot)>& item)
    {
        {
            std::lock_guard l(lock_);
            item_ = &item;
            count_ = count;
            next_ = 0;
            busy_ = unsigned(workers_.size());
            error_ = nullptr;
            ++job_;
        }
        wake_.notify_all();
        Items(0);
        std::unique_lock l(lock_);
        done_.wait(l, [&] { return busy_ == 0; });
        item_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

private:
    void Items(unsigned slot)
    {
        for (;;) {
            const size_t i = next_.fetch_add(1);
            if (i >= count_) return;
            try {
                (*item_)(i, slot);
            } catch (...) {
                std::lock_guard l(lock_);
                if (!error_) error_ = std::current_exception();
                next_ = count_; // the items not begun are not begun
            }
        }
    }
    void Work(unsigned slot)
    {
        uint64_t seen = 0;
        std::unique_lock l(lock_);
        for (;;) {
            wake_.wait(l, [&] { return stop_ || job_ != seen; });
            if (stop_) return;
            seen = job_;
            l.unlock();
            Items(slot);
            l.lock();
            if (--busy_ == 0) done_.notify_all();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t, unsigned)>* item_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_ { 0 };
    unsigned busy_ = 0;
    uint64_t job_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
};

} // namespace strandel
