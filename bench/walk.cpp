// strandel-walk FILE: the baseline of `strandel-cli tree`. It streams over the file once and prints the
// same section tree text (a TAB per level, the caption, CR LF) by the loader's rules, but builds no tree,
// keeps no section data and no kept bytes: the least a process must do to print the tree. Used by
// cli_run.sh to show what the document model costs on top.
#include "BigDocuments.h"
#include "ByteIO.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

using namespace strandel;

namespace {

constexpr int MaxDepth = 48;

struct TWalker {
    int fd;
    uint64_t size;
    uint32_t fileVersion = 0;
    const TApp& app; // captions are made as the document makes them
    std::string out;
    // A 256 KB window over the file: headers are read from it, bodies are skipped.
    std::vector<uint8_t> win = std::vector<uint8_t>(1 << 18);
    uint64_t winAt = 0;
    size_t winLen = 0;

    bool ReadAt(uint64_t pos, uint8_t* dst, size_t n)
    {
        if (pos + n > size) return false;
        if (pos < winAt || pos + n > winAt + winLen) {
            ssize_t r = ::pread(fd, win.data(), win.size(), off_t(pos));
            if (r < ssize_t(n)) return false;
            winAt = pos;
            winLen = size_t(r);
        }
        std::memcpy(dst, win.data() + (pos - winAt), n);
        return true;
    }
    static uint32_t U32(const uint8_t* p) { return U32LE(p); }

    void Line(int depth, uint32_t type, uint32_t secSize, uint64_t offset)
    {
        TSecRecord rec;
        rec.SecType = type;
        rec.Size = secSize;
        rec.Offset = uint32_t(offset);
        out.append(size_t(depth), '\t');
        app.AppendCaption(out, rec);
        out += "\r\n";
        if (out.size() > (1 << 16)) Flush();
    }
    void Flush()
    {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }

    // Returns the position after the section.
    uint64_t Section(uint64_t at, int depth)
    {
        uint8_t h[12] = {};
        ReadAt(at, h, 12);
        uint32_t type = U32(h), secSize = U32(h + 4), version = U32(h + 8);
        if (depth == 0 && fileVersion == 0) fileVersion = version;
        uint64_t body = at + 12, end = body + secSize;
        Line(depth, type, secSize, body);
        uint8_t next[12];
        bool container = secSize >= 12 && ReadAt(body, next, 12) && U32(next + 8) == fileVersion;
        if (!container) return end;
        if (depth + 1 >= MaxDepth) return end;
        uint64_t pos = body;
        while (pos + 12 <= end && pos + 12 <= size) pos = std::max(Section(pos, depth + 1), pos + 12);
        return std::max(pos, end);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: strandel-walk FILE\n", stderr);
        return 2;
    }
    TBenchUi ui;
    TApp app(ui);
    app.LoadSectionTypes();
    int fd = ::open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    static char outbuf[1 << 16];
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    TWalker w { fd, uint64_t(st.st_size), 0, app, {} };
    uint64_t pos = 0;
    while (pos + 12 <= w.size) {
        uint8_t h[12] = {};
        w.ReadAt(pos, h, 12);
        if (w.fileVersion != 0 && TWalker::U32(h + 8) != w.fileVersion) break;
        pos = w.Section(pos, 0);
    }
    w.Flush();
    ::close(fd);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
