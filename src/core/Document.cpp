/*
 * Turns a stream of bytes into the section tree and back, and derives each section's size and
 * offset from the tree in between. Loading fills Tree, takes the uncovered bytes as its tail and
 * puts the undo history back only if a digest of the tree is unchanged. After edits, one pass
 * computes sizes from the leaves up and a second lays out offsets in file order. The writers trust
 * those record sizes, so a changed tree has to be recalculated before it is written. The text
 * functions at the end only read what loading left behind.
 */
#include "Document.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "Errors.h"
#include "FileUtil.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace strandel {

// FileName, FileVersion and LoadedSize keep their values, and the view is not told, since Modified
// is assigned directly instead of through SetModified.
void TDocument::Clear()
{
    Tree.Clear();
    History.Clear();
    SizesFromFile = false;
    Modified = false;
    ParseError = false;
    LoadErrors.clear();
    LoadErrorsDropped = 0;
    LoadProblem.clear();
}

void TDocument::SetModified(bool on)
{
    // The view hears only of real changes, so marking an already modified document again costs
    // nothing.
    if (Modified == on) return;
    Modified = on;
    View->ModifiedChanged();
}

TLoadResult TDocument::Load(TReadStream& stream, TLoadOptions options, bool keepHistory)
{
    // A file read back after writing keeps the history when it comes back as the document was.
    const uint64_t before = keepHistory ? ShapeDigest() : 0;
    // The history leaves the document before the tree is emptied and waits in a local. If loading
    // throws, it goes with that local and the document is left with an empty history.
    THistory history = std::exchange(History, THistory());
    const bool sizesFromFile = SizesFromFile;

    Tree.Clear();
    SizesFromFile = true;
    Modified = false;
    ParseError = false;
    FileVersion = 0;
    LoadErrors.clear();
    LoadErrorsDropped = 0;
    LoadProblem.clear();

    LoadedSize = stream.Size();
    // Version, Depth and FlawedBefore are reset whatever the caller passed, because reading starts
    // afresh at the top level.
    options.Version = 0;
    options.Depth = 0;
    options.FlawedBefore = false;
    stream.SetPosition(0);
    TLoadResult r;
    {
        TTreeUpdate update(Tree);
        try {
            r = LoadSections(Tree, stream, options);
            // The loose sections become the tree's own here. The pointer is then cleared so that
            // the result handed back no longer refers to them.
            Tree.PutIn(r.Loose, nullptr, 0);
            r.Loose = nullptr;
            // Everything after what the sections took: kept as the document's tail. A read that
            // stopped at a section it cannot hold keeps that section and all after it as the tail, so
            // the document still writes every byte of the stream.
            const uint64_t keepFrom = r.Stopped.empty() ? r.Covered : r.StoppedAt;
            if (keepFrom < stream.Size() && stream.Bytes()) {
                Tree.Keep(stream.Bytes());
                // The tail is a view into the stream's bytes, not a copy, so the tree has to keep
                // those bytes first. With 1,000 bytes in the stream and 900 covered, the view
                // starts at 900 and is 100 bytes long.
                Tree.SetTail(TKeptBytes::View(stream.Bytes()->Data() + keepFrom, size_t(stream.Size() - keepFrom)));
            } else if (keepFrom < stream.Size()) {
                std::vector<uint8_t> tail(size_t(stream.Size() - keepFrom));
                stream.SetPosition(keepFrom);
                // A read may return fewer bytes than asked for; the tail shrinks to what arrived,
                // so no filler zeros are kept as if they were file content.
                tail.resize(stream.Read(tail.data(), tail.size()));
                Tree.SetTail(std::move(tail));
            }
        } catch (const std::bad_alloc&) {
            // bad_alloc does not derive from EStrandelError, so it is rethrown as an error that
            // handlers of that base class catch, with the file and its size in the text.
            throw EOutOfMemory("not enough memory to load " + (FileName.empty() ? std::string("the file") : FileName)
                + " (" + std::to_string(stream.Size()) + " bytes)");
        }
    }
    FileVersion = r.Version;
    ParseError = r.ParseError || !r.Stopped.empty();
    LoadErrors = std::move(r.Errors);
    r.Errors.clear();
    LoadErrorsDropped = r.ErrorsDropped;
    // FileVersion is part of the digest, so it must already hold the loaded version when the two
    // digests are compared.
    if (keepHistory && !ParseError && r.Stopped.empty() && ShapeDigest() == before) {
        History = std::move(history);
        History.MarkSaved();
        // With the history back, the document counts as the one from before the read: sizes that
        // had been recalculated are not relabelled as the file's own.
        SizesFromFile = sizesFromFile;
    }
    return r;
}

// ---------------------------------------------------------------- recalculation

void TDocument::CalcNodeSize(TSecNode* node)
{
    TSecRecord& rec = node->Rec;
    uint64_t size = 0;
    // Size leaves out the section's own header but counts those of its children: two children with
    // 20 and 8 bytes of data give 12 + 20 + 12 + 8 = 52. A section with neither data nor children
    // has just its gap.
    if (rec.HasData) {
        size = rec.Data.Size();
    } else if (node->HasChildren()) {
        for (TSecNode* c : *node) {
            CalcNodeSize(c);
            size += HeaderSize + c->Rec.Size;
            // Checked after each child, so the 64-bit sum cannot wrap and the cast to 32 bits
            // below loses nothing.
            if (size > MaxStreamPos) throw ERangeError("Section sizes add up to more than 4 GiB - 1 bytes.");
        }
    }
    // The kept bytes after the children are part of the body.
    size += Tree.GapSize(node);
    if (size > MaxStreamPos) throw ERangeError("Section sizes add up to more than 4 GiB - 1 bytes.");
    rec.Size = uint32_t(size);
}

uint64_t TDocument::Recalculate()
{
    SizesFromFile = false;
    uint64_t total = Tree.Tail().size();
    // Sizes of all top-level sections come first, because the walk below advances by them to find
    // the offsets.
    for (uint32_t i = 0; i < Tree.TopCount(); ++i) {
        TSecNode* n = Tree.Top(i);
        CalcNodeSize(n);
        total += HeaderSize + n->Rec.Size;
        if (total > MaxStreamPos) throw ERangeError("Section sizes add up to more than 4 GiB - 1 bytes.");
    }
    TTreeUpdate update(Tree);
    uint64_t pos = 0;
    Tree.WalkFileOrder(
        [&](TSecNode* n) {
            TSecRecord& rec = n->Rec;
            // Offset points at the body, just past the header. A first section with 20 bytes of
            // data gets offset 12; the next one's header starts at 32, so its offset is 44.
            pos += HeaderSize;
            // Only a node with both data and children (which no command makes) can push this past the limit.
            rec.Offset = uint32_t(std::min(pos, MaxStreamPos));
            // Only data moves the position here. A container's body is made up of its children and
            // its gap, which advance pos themselves; adding its Size too would count them twice.
            if (rec.HasData) pos += rec.Size;
            rec.IsContainer = n->HasChildren();
            n->SetImageIndex(rec.HasData ? imgData : rec.IsContainer ? imgContainer : imgEmpty);
            Tree.Changed(n);
        },
        [&](const TSecNode* n) { pos += Tree.GapSize(n); });
    return total;
}

void TDocument::UpdateSizes()
{
    const uint64_t total = Recalculate();
    View->SizesChanged(total);
}

void TDocument::RecalcSizes()
{
    MarkModified();
    UpdateSizes();
}

// ---------------------------------------------------------------- writing

void PutSectionHeader(uint8_t* p, const TSecRecord& rec)
{
    PutU32LE(p, rec.SecType);
    PutU32LE(p + 4, rec.Size);
    PutU32LE(p + 8, rec.Version);
}

namespace {
// Writes sections in file order: each node's header and data, then after its subtree its gap. The
// header promises Size bytes of data; a shorter buffer is padded with zeros.
struct TStreamWriter {
    const TSecTree& tree;
    uint64_t total = 0;
    uint8_t* p = nullptr;

    // Measure and MeasureGap must count exactly the bytes that Put and PutGap write, since their
    // total is the size of the buffer and nothing checks p against its end.
    void Measure(const TSecNode* n) { total += HeaderSize + (n->Rec.HasData ? n->Rec.Size : 0); }
    void MeasureGap(const TSecNode* n) { total += tree.GapSize(n); }
    void Put(const TSecNode* n)
    {
        PutSectionHeader(p, n->Rec);
        p += HeaderSize;
        PutData(n);
    }
    void PutData(const TSecNode* n)
    {
        const TSecRecord& rec = n->Rec;
        if (rec.HasData) {
            // Size decides, not the buffer: with Size 10 and 6 bytes of data, 6 are copied and 4
            // zeros follow; data beyond Size is left out.
            uint32_t k = std::min(rec.Size, rec.Data.Size());
            if (k) std::memcpy(p, rec.Data.Memory(), k);
            if (k < rec.Size) std::memset(p + k, 0, rec.Size - k);
            p += rec.Size;
        }
    }
    void PutBytes(const TKeptBytes* b)
    {
        if (!b || b->empty()) return;
        std::memcpy(p, b->data(), b->size());
        p += b->size();
    }
    void PutGap(const TSecNode* n) { PutBytes(tree.Gap(n)); }

    TMemoryStream Allocate()
    {
        if (total > MaxStreamPos)
            throw ERangeError("The document is larger than 4 GiB - 1 bytes and cannot be written.");
        TMemoryStream out;
        // The memory starts with undefined content, so the writing pass has to fill every byte. p
        // points into this stream's buffer, which must stay in place until that pass is done.
        out.AllocateUninitialized(size_t(total));
        p = out.Writable();
        return out;
    }
};
} // namespace

TMemoryStream TDocument::WriteStream() const
{
    TStreamWriter w { Tree };
    Tree.WalkFileOrder([&](const TSecNode* n) { w.Measure(n); }, [&](const TSecNode* n) { w.MeasureGap(n); });
    w.total += Tree.Tail().size();
    TMemoryStream out = w.Allocate();
    Tree.WalkFileOrder([&](const TSecNode* n) { w.Put(n); }, [&](const TSecNode* n) { w.PutGap(n); });
    w.PutBytes(&Tree.Tail());
    return out;
}

void TDocument::WriteStreamTo(const std::function<void(std::string_view)>& put) const
{
    TStreamWriter w { Tree };
    // This first walk only adds up the length, so an oversized document is refused before put has
    // received anything.
    Tree.WalkFileOrder([&](const TSecNode* n) { w.Measure(n); }, [&](const TSecNode* n) { w.MeasureGap(n); });
    w.total += Tree.Tail().size();
    if (w.total > MaxStreamPos) throw ERangeError("The document is larger than 4 GiB - 1 bytes and cannot be written.");
    static const char zeros[4096] = {};
    auto bytes = [&](const TKeptBytes* b) {
        if (b && !b->empty()) put(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    };
    Tree.WalkFileOrder(
        [&](const TSecNode* n) {
            uint8_t header[HeaderSize];
            PutSectionHeader(header, n->Rec);
            // The header array lives only for this call, so put must use or copy the bytes before
            // it returns.
            put(std::string_view(reinterpret_cast<const char*>(header), HeaderSize));
            const TSecRecord& rec = n->Rec;
            if (!rec.HasData) return;
            const uint32_t k = std::min(rec.Size, rec.Data.Size());
            if (k) put(std::string_view(reinterpret_cast<const char*>(rec.Data.Memory()), k));
            // A body shorter than its size is written out with zeros, as WriteStream does.
            for (uint32_t left = rec.Size - k; left;) {
                // A shortfall of 10,000 bytes goes out as pieces of 4,096, 4,096 and 1,808.
                const uint32_t n = std::min<uint32_t>(left, sizeof zeros);
                put(std::string_view(zeros, n));
                left -= n;
            }
        },
        [&](const TSecNode* n) { bytes(Tree.Gap(n)); });
    bytes(&Tree.Tail());
}

TMemoryStream TDocument::WriteBody(const TSecNode* node) const
{
    TStreamWriter w { Tree };
    TSecTree::WalkSubtree(
        node, [&](const TSecNode* n) { w.Measure(n); }, [&](const TSecNode* n) { w.MeasureGap(n); });
    // Measure counted the node's own header, which the walk below leaves out by calling PutData
    // for that node.
    w.total -= HeaderSize;
    TMemoryStream out = w.Allocate();
    // The section's own header is not part of its body.
    TSecTree::WalkSubtree(
        node, [&](const TSecNode* n) { n == node ? w.PutData(n) : w.Put(n); }, [&](const TSecNode* n) { w.PutGap(n); });
    return out;
}

uint64_t TDocument::ShapeDigest() const
{
    // FNV-1a over every node's place and record fields.
    uint64_t h = 1469598103934665603ull;
    // Feeds all eight bytes of a value, lowest first, so zero bytes count too and each value takes
    // the same number of steps.
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    Tree.WalkFileOrder(
        [&](const TSecNode* n) {
            const TSecRecord& r = n->Rec;
            mix(r.SecType);
            // Two 32-bit fields share one value, Size in the upper half and Version in the lower,
            // so neither can disturb the other.
            mix(uint64_t(r.Size) << 32 | r.Version);
            mix(uint64_t(r.Offset) << 32 | n->ChildCount());
            // Bit 0 is the container flag, bit 1 the data flag, the icon starts at bit 2 and the
            // data length at bit 8.
            mix(uint64_t(r.IsContainer) | uint64_t(r.HasData) << 1 | uint64_t(n->ImageIndex()) << 2
                | uint64_t(r.Data.Size()) << 8);
            mix(Tree.GapSize(n));
        },
        [&](const TSecNode*) { mix(0xFFFF); });
    mix(Tree.Tail().size());
    mix(FileVersion);
    return h;
}

void TDocument::StampAll(uint32_t stamp)
{
    // The stamp has a fixed width in the header, so no size or offset changes. Setting the
    // modified flag and telling the view are left to the caller.
    Tree.ForEach([stamp](TSecNode* n) { n->Rec.Version = stamp; });
    FileVersion = stamp;
}

// ---------------------------------------------------------------- reports

std::string TDocument::FilesChangedOnDisk() const
{
    std::string text;
    // Bytes that did not come from a file, or were detached from it, report no change and add no
    // line.
    for (const auto& b : Tree.Kept())
        if (std::string why = b->ChangedOnDisk(); !why.empty())
            text += "\"" + b->Path() + "\" was changed by another program since it was opened: " + why + ".\n";
    return text;
}

std::vector<const TFileBytes*> TDocument::FilesCutShort() const
{
    // The pointers are borrowed from the tree's kept bytes and do not keep them alive, so they
    // must not be used once the tree has let those bytes go.
    std::vector<const TFileBytes*> out;
    for (const auto& b : Tree.Kept())
        if (b->Damaged()) out.push_back(b.get());
    return out;
}

std::string TDocument::LoadReport() const
{
    std::string text;
    // A blank line separates the problem from the list of errors; without errors the text just
    // ends its line.
    if (!LoadProblem.empty()) text = LoadProblem + (LoadErrors.empty() ? "\n" : "\n\n");
    for (const std::string& e : LoadErrors) text += e + "\n";
    if (LoadErrorsDropped) text += "... and " + GroupThousands(LoadErrorsDropped) + " more.\n";
    if (!LoadErrors.empty())
        text += "\nThe sections that follow such a section are read from its end, so every byte is kept, but the "
                "sizes in these headers disagree with each other.";
    else if (!text.empty())
        text += "\nWhat can be read is shown; every byte of the file is kept as it is.";
    return text;
}

std::string TDocument::KeptBytesNote() const
{
    const uint64_t tail = Tree.Tail().size();
    const uint64_t gaps = Tree.GapBytes();
    if (tail == 0 && gaps == 0) return {};
    std::string s;
    if (tail) s = ByteCount(tail) + " after the last section";
    // Both parts may appear, as in "2,048 bytes after the last section and 100 bytes after the
    // last child of 1 section"; "and" is added only when there is a tail.
    if (gaps) {
        if (!s.empty()) s += " and ";
        const size_t n = Tree.GapCount();
        s += ByteCount(gaps) + " after the last child of " + GroupThousands(n) + (n == 1 ? " section" : " sections");
    }
    return s + KeptAsTheyAre(tail + gaps);
}

} // namespace strandel
