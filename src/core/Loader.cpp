#include "Loader.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Version.h"

#include <algorithm>
#include <array>

namespace strandel {

namespace {

// One read: the per-level state of the sections being read (their headers, ends and nodes).
class TLoader {
public:
    TLoader(TSecTree& tree, TReadStream& stream, const TLoadOptions& options, TLoadResult& result)
        : tree_(tree)
        , stream_(stream)
        , opt_(options)
        , res_(result)
        , bytes_(stream.Bytes() ? stream.Bytes()->Data() : nullptr)
    {
        // Sections read from bytes the tree may keep view them instead of copying them.
        if (bytes_) tree_.Keep(stream.Bytes());
    }

    void ReadAll(TSecNode* loose)
    {
        loose_ = loose;
        int depth = std::min(opt_.Depth, MaxSecDepth);
        res_.Covered = stream_.Position();
        if (depth > 0) {
            // Below a section: ReadSection finds the parent (and, at the nesting limit, where its body
            // ends) one level up.
            nodes_[size_t(depth - 1)] = loose;
            ends_[size_t(depth - 1)] = stream_.Size();
        }
        while (stream_.Position() + HeaderSize <= stream_.Size()) {
            uint8_t raw[HeaderSize];
            if (res_.Version != 0 && U32LE(Peek(stream_.Position(), raw) + 8) != res_.Version) break;
            ReadSection(depth, loose);
        }
    }

private:
    TSecTree& tree_;
    TReadStream& stream_;
    const TLoadOptions& opt_;
    TLoadResult& res_;
    std::array<uint32_t, MaxSecDepth> sizes_ {};
    std::array<uint64_t, MaxSecDepth> ends_ {};
    std::array<TSecNode*, MaxSecDepth> nodes_ {};
    int lastPercent_ = -1;
    uint64_t nextProgress_ = 0; // the position from which the share read is worth working out again
    const TSecNode* loose_ = nullptr;
    // The whole stream in memory the tree keeps, or none. Headers are read through the stream all the
    // same: a mapped file's through its window, which leaves the mapping untouched (see TFileReadStream).
    const uint8_t* bytes_;

    // The 12 bytes at pos (which the caller knows are there), without moving the stream.
    const uint8_t* Peek(uint64_t pos, uint8_t* buf) { return stream_.PeekAt(pos, HeaderSize, buf); }

    void Flaw() { res_.ParseError = true; }

    std::string TypeName(uint32_t type) const { return opt_.TypeName ? opt_.TypeName(type) : "0x" + Hex8(type); }

    std::string PathName(const TSecNode* n) const
    {
        std::string path = TypeName(n->Rec.SecType);
        for (const TSecNode* p = n->Parent(); p && p != loose_; p = p->Parent())
            path = TypeName(p->Rec.SecType) + " > " + path;
        return path;
    }

    // Reads the section at the stream's position with its subtree; returns its node (none when the
    // nesting limit stopped it).
    TSecNode* ReadSection(int depth, TSecNode* loose)
    {
        if (depth >= MaxSecDepth) {
            if (!res_.ParseError && !opt_.FlawedBefore) res_.NestingLimitFirst = true;
            Flaw();
            nodes_[size_t(depth - 1)]->SetImageIndex(imgBadVersion);
            tree_.Changed(nodes_[size_t(depth - 1)]);
            // The enclosing section's body is not read as sections; it is kept as its gap.
            stream_.SetPosition(ends_[size_t(depth - 1)]);
            return nullptr;
        }

        uint8_t buf[HeaderSize] = {};
        const uint8_t* raw = Peek(stream_.Position(), buf);
        const uint32_t type = U32LE(raw), size = U32LE(raw + 4), version = U32LE(raw + 8);
        stream_.SetPosition(stream_.Position() + HeaderSize);
        sizes_[size_t(depth)] = size;
        if (res_.Version == 0) res_.Version = version;

        const uint64_t p = stream_.Position();
        const uint64_t end = p + size;
        if (end > MaxStreamPos) {
            res_.StoppedAt = p - HeaderSize;
            throw ERangeError("The section at offset " + std::to_string(p - HeaderSize) + " ends at byte "
                + std::to_string(end) + ", beyond the 4 GiB limit of a stream file; loading stopped.");
        }
        ends_[size_t(depth)] = end;
        res_.Covered = std::max(res_.Covered, p);

        bool isContainer = false;
        if (p + HeaderSize <= stream_.Size() && size >= HeaderSize) {
            uint8_t next[HeaderSize];
            isContainer = U32LE(Peek(p, next) + 8) == res_.Version;
        }

        TSecNode* node = tree_.AppendSilently(depth == std::min(opt_.Depth, MaxSecDepth) ? loose : nodes_[size_t(depth - 1)]);
        nodes_[size_t(depth)] = node;
        TSecRecord& rec = node->Rec;
        rec.SecType = type;
        rec.Size = size;
        rec.Version = version;
        rec.Offset = uint32_t(p);
        rec.IsContainer = isContainer;
        if (stream_.Size() != 0 && !isContainer && size != 0 && end <= stream_.Size()) {
            if (bytes_) {
                rec.Data = TMemoryStream::View(bytes_ + p, size);
                stream_.SetPosition(end);
            } else {
                stream_.ReadBody(rec.Data, size);
            }
            rec.HasData = true;
            res_.Covered = end;
        }

        if (rec.Version != res_.Version) {
            node->SetImageIndex(imgBadVersion);
            Flaw();
        } else if (rec.HasData) {
            node->SetImageIndex(imgData);
        } else if (rec.IsContainer) {
            node->SetImageIndex(imgContainer);
        } else {
            node->SetImageIndex(imgEmpty);
        }
        if (opt_.VersionOverride != 0) rec.Version = opt_.VersionOverride;

        if (isContainer) {
            while (stream_.Position() + HeaderSize <= end && stream_.Position() + HeaderSize <= stream_.Size()) {
                const uint64_t childAt = stream_.Position();
                TSecNode* child = ReadSection(depth + 1, loose);
                if (!child) continue;
                const uint64_t childEnd = uint64_t(child->Rec.Offset) + sizes_[size_t(depth + 1)];
                if (childEnd > end) ReportOverflow(child, childAt, childEnd, end);
            }
            // Bytes between the last child and the end of the body: fewer than a header, or what could
            // not be read as sections. They stay in the section, unless the section or its last child
            // runs past the end of the file: what is left of a section cut short by the end of the file
            // belongs to the file's tail.
            if (res_.Covered < end && end <= stream_.Size() && stream_.Position() <= end) {
                if (bytes_) {
                    tree_.SetGap(node, TKeptBytes::View(bytes_ + res_.Covered, size_t(end - res_.Covered)));
                } else {
                    std::vector<uint8_t> gap(size_t(end - res_.Covered));
                    stream_.SetPosition(res_.Covered);
                    stream_.Read(gap.data(), gap.size());
                    tree_.SetGap(node, std::move(gap));
                }
                res_.Covered = end;
            }
        }
        // A child that ran past this section's end was read whole; reading goes on after it, so no byte
        // is read twice.
        stream_.SetPosition(std::max<uint64_t>(stream_.Position(), end));

        if (opt_.Progress && (stream_.Position() >= nextProgress_ || stream_.Position() >= stream_.Size())) {
            const uint64_t total = stream_.Size();
            nextProgress_ = stream_.Position() + total / 200;
            const uint64_t pct = total ? (std::min(stream_.Position(), total) * 100 + total / 2) / total : 0;
            const int percent = int(std::min<uint64_t>(pct, 100));
            if (percent != lastPercent_) {
                lastPercent_ = percent;
                opt_.Progress(percent);
            }
        }
        return node;
    }

    void ReportOverflow(const TSecNode* child, uint64_t headerAt, uint64_t childEnd, uint64_t parentEnd)
    {
        Flaw();
        if (res_.Errors.size() >= TLoadResult::MaxErrors) {
            ++res_.ErrorsDropped;
            return;
        }
        res_.Errors.push_back("The section " + PathName(child) + " (header at byte " + GroupThousands(headerAt)
            + ") ends at byte " + GroupThousands(childEnd) + ", " + GroupThousands(childEnd - parentEnd)
            + " bytes past the end of its parent (byte " + GroupThousands(parentEnd) + ").");
    }
};

} // namespace

TLoadResult LoadSections(TSecTree& tree, TReadStream& stream, const TLoadOptions& options)
{
    TLoadResult result;
    result.Version = options.Version;
    TSecNode* loose = tree.NewLoose();
    try {
        TTreeSilence silence(tree);
        struct TBulk {
            TSecTree& tree;
            explicit TBulk(TSecTree& t)
                : tree(t)
            {
                tree.BeginBulk();
            }
            ~TBulk() { tree.EndBulk(); }
        } bulk(tree);
        TLoader(tree, stream, options, result).ReadAll(loose);
    } catch (const ERangeError& e) {
        result.Stopped = e.what();
    } catch (...) {
        tree.FreeLoose(loose);
        throw;
    }
    result.Loose = loose;
    return result;
}

} // namespace strandel
