#include "ReadStream.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strandel {

void TReadStream::ReadBody(TMemoryStream& body, uint32_t n)
{
    body.AllocateUninitialized(n);
    size_t got = Read(body.Writable(), n);
    if (got < n) body.SetSize(got);
}

const uint8_t* TReadStream::Fetch(uint64_t pos, size_t n, uint8_t* scratch)
{
    const uint64_t at = pos_;
    pos_ = pos;
    std::memset(scratch, 0, n);
    Read(scratch, n);
    pos_ = at;
    return scratch;
}

TMemReadStream::TMemReadStream(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data))
{
    size_ = size;
    win_ = data_;
    winLen_ = size;
}

TMemReadStream::TMemReadStream(std::shared_ptr<TFileBytes> bytes)
    : data_(bytes ? bytes->Data() : nullptr)
{
    size_ = bytes ? bytes->Size() : 0;
    bytes_ = std::move(bytes);
    win_ = data_;
    winLen_ = size_t(size_);
}

size_t TMemReadStream::Read(void* dst, size_t n)
{
    if (pos_ >= size_) return 0;
    size_t k = size_t(std::min<uint64_t>(n, size_ - pos_));
    std::memcpy(dst, data_ + pos_, k);
    pos_ += k;
    return k;
}

namespace {
constexpr size_t WindowSize = 256 * 1024;
}

TFileReadStream::TFileReadStream(const std::string& path)
    : path_(path)
{
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; only regular files are read, whose
    // reads the flag does not change (so it stays: two calls fewer for each of many small files).
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorText(errno));
    struct stat st;
    int err = ::fstat(fd_, &st) != 0 ? errno : 0;
    if (err || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw EFOpenError("Cannot open file \"" + path + "\". "
            + (err ? SysErrorText(err) : std::string("It is not a regular file.")));
    }
    size_ = uint64_t(st.st_size);
    bytes_ = TFileBytes::OfFile(fd_, st, path);
    if (bytes_ && !bytes_->Mapped()) {
        ::close(fd_);
        fd_ = -1;
        win_ = bytes_->Data();
        winLen_ = size_t(size_);
        return;
    }
    // A mapped file is still read through the window: the loader reads every header, and reading them
    // leaves the mapping's pages untouched, so a document does not take the file's size in memory for its
    // headers. Only what is shown or written reads the mapping.
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileReadStream::~TFileReadStream()
{
    if (fd_ >= 0) ::close(fd_);
}

bool TFileReadStream::FillWindow(uint64_t pos)
{
    // The window is as big as the file needs, up to its size, and is not filled with zeros first: the
    // read fills what is used. (Zero-filling 256 KB for each of many small files was most of opening them.)
    if (!buf_) {
        bufSize_ = size_t(std::min<uint64_t>(WindowSize, std::max<uint64_t>(size_, 1)));
        buf_.reset(new uint8_t[bufSize_]);
    }
    for (;;) {
        ssize_t r = ::pread(fd_, buf_.get(), bufSize_, off_t(pos));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EFOpenError("Cannot read file \"" + path_ + "\". " + SysErrorText(errno));
        if (r == 0) return false;
        win_ = buf_.get();
        winAt_ = pos;
        winLen_ = size_t(r);
        return true;
    }
}

const uint8_t* TFileReadStream::Fetch(uint64_t pos, size_t n, uint8_t* scratch)
{
    if (fd_ >= 0 && n <= bufSize_ / 2 + 1 && FillWindow(pos) && n <= winLen_) return win_;
    return TReadStream::Fetch(pos, n, scratch);
}

size_t TFileReadStream::Read(void* dst, size_t n)
{
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n && pos_ < size_) {
        if (pos_ >= winAt_ && pos_ < winAt_ + winLen_) {
            size_t off = size_t(pos_ - winAt_);
            size_t k = std::min(n - done, winLen_ - off);
            std::memcpy(out + done, win_ + off, k);
            done += k;
            pos_ += k;
            continue;
        }
        size_t want = n - done;
        if (want >= WindowSize) {
            // Big bodies go straight into their buffer.
            ssize_t r = ::pread(fd_, out + done, want, off_t(pos_));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw EFOpenError("Cannot read file \"" + path_ + "\". " + SysErrorText(errno));
            if (r == 0) break;
            done += size_t(r);
            pos_ += uint64_t(r);
            continue;
        }
        if (!FillWindow(pos_)) break;
    }
    return done;
}

} // namespace strandel
