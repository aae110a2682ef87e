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

TMemReadStream::TMemReadStream(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data))
{
    size_ = size;
}

TMemReadStream::TMemReadStream(std::shared_ptr<TFileBytes> bytes)
    : data_(bytes ? bytes->Data() : nullptr)
{
    size_ = bytes ? bytes->Size() : 0;
    bytes_ = std::move(bytes);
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
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; only regular files are read, and
    // for them the flag is cleared again.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorText(errno));
    struct stat st;
    int err = ::fstat(fd_, &st) != 0 ? errno : 0;
    if (err || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw EFOpenError("Cannot open file \"" + path + "\". "
            + (err ? SysErrorText(err) : std::string("It is not a regular file.")));
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = uint64_t(st.st_size);
    bytes_ = TFileBytes::OfFile(fd_, st, path);
    if (bytes_ && !bytes_->Mapped()) {
        ::close(fd_);
        fd_ = -1;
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

size_t TFileReadStream::Read(void* dst, size_t n)
{
    if (bytes_ && !bytes_->Mapped()) {
        if (pos_ >= size_) return 0;
        const size_t k = size_t(std::min<uint64_t>(n, size_ - pos_));
        std::memcpy(dst, bytes_->Data() + pos_, k);
        pos_ += k;
        return k;
    }
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < n && pos_ < size_) {
        if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
            size_t off = size_t(pos_ - bufStart_);
            size_t k = std::min(n - done, bufLen_ - off);
            std::memcpy(out + done, buf_.get() + off, k);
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
        // The window is as big as the file needs, up to its size, and is not filled with zeros first: the
        // read fills what is used. (Zero-filling 256 KB for each of many small files was most of opening them.)
        if (!buf_) {
            bufSize_ = size_t(std::min<uint64_t>(WindowSize, std::max<uint64_t>(size_, 1)));
            buf_.reset(new uint8_t[bufSize_]);
        }
        ssize_t r = ::pread(fd_, buf_.get(), bufSize_, off_t(pos_));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EFOpenError("Cannot read file \"" + path_ + "\". " + SysErrorText(errno));
        if (r == 0) break;
        bufStart_ = pos_;
        bufLen_ = size_t(r);
    }
    return done;
}

} // namespace strandel
