#include "FileBytes.h"

#include "Catalogue.h"
#include "Errors.h"
#include "FileUtil.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strandel {

namespace {

// The mappings the SIGBUS handler knows: their first and past-the-last address (0 when the slot is free)
// and the offset from which a cut-short file was read as zeros. Plain atomics, read by the handler without
// a lock.
struct TSlot {
    std::atomic<uintptr_t> Begin { 0 };
    std::atomic<uintptr_t> End { 0 };
    std::atomic<uint64_t> LostFrom { UINT64_MAX };
    std::atomic<bool> Taken { false };
};
constexpr int SlotCount = 256;
std::array<TSlot, SlotCount> slots;
uintptr_t pageSize = 4096;
struct sigaction previous;
std::once_flag handlerInstalled;

// The mappings alive, for DetachMappings.
std::mutex liveLock;
std::vector<TFileBytes*> live;

// Blocks of small files, kept when their document lets them go and given to the next small file that
// fits. A block of malloc's this big is fresh memory each time (its own mapping), which the system must
// fault in and zero before the read can fill it; over a folder of small files that was a third of the
// loading. At most a few blocks and a few MB are kept.
class TBlockCache {
public:
    // A block for size bytes (its capacity in capacity); none when memory runs out.
    uint8_t* Take(size_t size, size_t& capacity)
    {
        {
            std::lock_guard lock(lock_);
            // The smallest kept block that holds size without wasting more than as much again.
            size_t best = kept_.size();
            for (size_t i = 0; i < kept_.size(); ++i)
                if (kept_[i].Capacity >= size && kept_[i].Capacity / 2 <= size
                    && (best == kept_.size() || kept_[i].Capacity < kept_[best].Capacity))
                    best = i;
            if (best < kept_.size()) {
                const TKept k = kept_[best];
                kept_.erase(kept_.begin() + std::ptrdiff_t(best));
                bytes_ -= k.Capacity;
                capacity = k.Capacity;
                return k.Block;
            }
        }
        capacity = size;
        return static_cast<uint8_t*>(std::malloc(size));
    }
    void Give(uint8_t* block, size_t capacity)
    {
        {
            std::lock_guard lock(lock_);
            if (kept_.size() < MaxBlocks && bytes_ + capacity <= MaxBytes) {
                kept_.push_back({ block, capacity });
                bytes_ += capacity;
                return;
            }
        }
        std::free(block);
    }

private:
    static constexpr size_t MaxBlocks = 8, MaxBytes = 8u << 20;
    struct TKept {
        uint8_t* Block;
        size_t Capacity;
    };
    std::mutex lock_;
    std::vector<TKept> kept_;
    size_t bytes_ = 0;
};
// Never taken apart: a document freed during the program's exit may still give its block back.
TBlockCache& Blocks()
{
    static TBlockCache* const cache = new TBlockCache;
    return *cache;
}

void OnBusError(int sig, siginfo_t* info, void* context)
{
    const uintptr_t at = uintptr_t(info->si_addr);
    for (TSlot& s : slots) {
        const uintptr_t begin = s.Begin.load(std::memory_order_acquire);
        const uintptr_t end = s.End.load(std::memory_order_acquire);
        if (!begin || at < begin || at >= end) continue;
        // The file was cut short under the mapping: from the faulting page on it reads as zeros.
        const uintptr_t page = at & ~(pageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
            == MAP_FAILED)
            break;
        uint64_t lost = s.LostFrom.load(std::memory_order_relaxed);
        while (page - begin < lost && !s.LostFrom.compare_exchange_weak(lost, page - begin)) { }
        return;
    }
    // Not a mapped file's fault: what would have happened without this handler.
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    // A fault repeats when the handler returns and now ends the process; a signal that was sent is sent again.
    if (info->si_code <= 0) ::raise(sig);
}

void InstallHandler()
{
    std::call_once(handlerInstalled, [] {
        pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction sa {};
        sa.sa_sigaction = OnBusError;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &previous);
    });
}

int TakeSlot()
{
    for (int i = 0; i < SlotCount; ++i) {
        bool expected = false;
        if (slots[size_t(i)].Taken.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

void ReleaseSlot(int i)
{
    TSlot& s = slots[size_t(i)];
    s.Begin.store(0, std::memory_order_release);
    s.End.store(0, std::memory_order_release);
    s.LostFrom.store(UINT64_MAX);
    s.Taken.store(false);
}

int64_t MtimeNs(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

} // namespace

std::shared_ptr<TFileBytes> TFileBytes::OfFile(int fd, const struct stat& st, const std::string& path)
{
    std::shared_ptr<TFileBytes> b(new TFileBytes);
    b->fromFile_ = true;
    b->path_ = path;
    b->dev_ = st.st_dev;
    b->ino_ = st.st_ino;
    b->mtimeNs_ = MtimeNs(st);
    b->size_ = uint64_t(st.st_size);
    if (b->size_ == 0) return b;
    if (b->size_ >= MapFrom && b->size_ <= SIZE_MAX - pageSize) {
        InstallHandler();
        const int slot = TakeSlot();
        if (slot >= 0) {
            const size_t length = size_t((b->size_ + pageSize - 1) & ~uint64_t(pageSize - 1));
            void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                b->data_ = static_cast<uint8_t*>(p);
                b->mapLength_ = length;
                b->mapped_ = true;
                b->slot_ = slot;
                slots[size_t(slot)].Begin.store(uintptr_t(p), std::memory_order_release);
                slots[size_t(slot)].End.store(uintptr_t(p) + length, std::memory_order_release);
                std::lock_guard lock(liveLock);
                live.push_back(b.get());
                return b;
            }
            ReleaseSlot(slot);
        }
        // A big file that cannot be mapped is read piece by piece, as a stream.
        return nullptr;
    }
    if (b->size_ >= MapFrom) return nullptr;
    b->data_ = Blocks().Take(size_t(b->size_), b->blockCapacity_);
    if (!b->data_) return nullptr;
    for (uint64_t done = 0; done < b->size_;) {
        const ssize_t n = ::pread(fd, b->data_ + done, size_t(b->size_ - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        // A failed or short read: the stream reads the file itself and reports what goes wrong.
        if (n <= 0) return nullptr;
        done += uint64_t(n);
    }
    return b;
}

std::shared_ptr<TFileBytes> TFileBytes::Own(std::vector<uint8_t> bytes)
{
    std::shared_ptr<TFileBytes> b(new TFileBytes);
    b->own_ = std::move(bytes);
    b->size_ = b->own_.size();
    b->data_ = b->own_.data();
    return b;
}

TFileBytes::~TFileBytes()
{
    if (mapped_) {
        {
            std::lock_guard lock(liveLock);
            live.erase(std::remove(live.begin(), live.end(), this), live.end());
        }
        if (slot_ >= 0) ReleaseSlot(slot_);
        ::munmap(data_, mapLength_);
    } else if (own_.empty() && data_) {
        Blocks().Give(data_, blockCapacity_);
    }
}

std::string TFileBytes::ChangedOnDisk() const
{
    if (!fromFile_ || detached_) return {};
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return "it can no longer be read (" + SysErrorText(errno) + ")";
    if (st.st_dev != dev_ || st.st_ino != ino_) return "another file has been put in its place";
    if (uint64_t(st.st_size) != size_)
        return "it is now " + GroupThousands(uint64_t(st.st_size)) + " bytes long, not " + GroupThousands(size_)
            + (uint64_t(st.st_size) < size_ && mapped_
                    ? ", and the bytes past its new end are gone: the sections there that were not changed would be "
                      "written as zeros"
                    : "");
    if (MtimeNs(st) != mtimeNs_) return "it has been modified since";
    return {};
}

bool TFileBytes::Damaged() const { return LostFrom() != UINT64_MAX; }

uint64_t TFileBytes::LostFrom() const
{
    return mapped_ && slot_ >= 0 ? slots[size_t(slot_)].LostFrom.load() : detachedLost_;
}

void TFileBytes::Detach()
{
    if (!mapped_ || detached_) return;
    void* copy = ::mmap(nullptr, mapLength_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        throw EOutOfMemory("not enough memory to keep the open copy of \"" + path_ + "\" while it is overwritten");
    std::memcpy(copy, data_, size_t(size_));
    ::mprotect(copy, mapLength_, PROT_READ);
    if (::mremap(copy, mapLength_, mapLength_, MREMAP_MAYMOVE | MREMAP_FIXED, data_) == MAP_FAILED) {
        const int err = errno;
        ::munmap(copy, mapLength_);
        throw EFCreateError("Cannot keep the open copy of \"" + path_ + "\" while it is overwritten. " + SysErrorText(err));
    }
    detachedLost_ = LostFrom();
    detached_ = true;
    // The bytes are the program's own now: no fault can come from them.
    if (slot_ >= 0) {
        ReleaseSlot(slot_);
        slot_ = -1;
    }
}

void DetachMappings(dev_t dev, ino_t ino)
{
    std::lock_guard lock(liveLock);
    for (TFileBytes* b : live)
        if (b->IsFile(dev, ino)) b->Detach();
}

} // namespace strandel
