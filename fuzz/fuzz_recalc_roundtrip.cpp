// Loads the input, recalculates every section size, writes the document, loads the written bytes into a
// second document and compares the two.
//
// What must hold, and why:
//  - Writing the reloaded document gives exactly the bytes that were loaded (a load keeps every byte).
//  - The reloaded tree is the recalculated one, read in file order: each section's depth, position, type,
//    size, version, offset and data, the bytes kept after each container's last child (its gap) and the
//    bytes after the last section (the tail). The loader judges the written bytes by the rules it judged
//    the input by: a section is a container when its body begins with a header of the file's version,
//    which gives the same answer for the same body under the same version, so data stays data and
//    containers stay containers. Children that ran past their parent are enclosed by the recalculated
//    parent, and a container past the nesting limit keeps its body as its gap and reads back the same.
//    (ParseError, which such sections set, may be gone on the reload; it is not compared, nor is
//    IsContainer, which the recalculation clears on a container without children.)
//  - One re-interpretation is real: a section cut short by the end of the file keeps no data, so the
//    recalculation makes it empty and the bytes of its body are kept after it -- in its parent's gap
//    when the parent ends within the file, else in the tail. On the reload those bytes follow complete
//    sections, and when they begin with a header the loader reads there (any header inside a container;
//    at the top level one of the file's version), they become sections. So the trees must agree up to
//    the first gap or tail that was read as sections; there the reloaded document must have a section
//    starting at the first byte of those kept bytes, one level below the gap's container (at the top
//    level for the tail). What follows is covered by the byte comparison only. Such bytes may even hold
//    a header whose size runs past 4 GiB, which stops the reload; then it must have stopped within them.
//    Otherwise loading the written bytes never fails: every size fits its content.
//  - Without such a re-interpretation the two tree texts and file versions are equal, and the reloaded
//    document needs no further change: recalculating it again and writing it gives the same bytes.

#include "App.h"
#include "Errors.h"
#include "FuzzCommon.h"
#include "ReadStream.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace strandel;

namespace {

struct TDoc {
    fuzz::TSilentUi ui;
    TApp app { ui };
    TDoc() { fuzz::PrepareApp(app); }
};

uint32_t U32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SameBytes(const TMemoryStream& a, const TMemoryStream& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Memory(), b.Memory(), a.Size()) == 0);
}

bool SameBytes(const TKeptBytes* a, const TKeptBytes* b)
{
    const size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
    return na == nb && (na == 0 || std::memcmp(a->data(), b->data(), na) == 0);
}

std::string Where(const TApp& app, const TSecNode* n)
{
    return "node " + std::to_string(app.Doc.Tree.IndexOf(n)) + " (" + app.Caption(n) + ")";
}

// One step of the walk over a document in file order: a section's header (and data), the end of its
// subtree (where its gap stands), or the tail.
struct TEvent {
    enum TKind { Open, Close, Tail } Kind;
    const TSecNode* Node; // none for the tail
    uint64_t Pos; // byte of the written stream where the header, the gap or the tail begins
};

std::vector<TEvent> FileOrder(const TApp& app)
{
    std::vector<TEvent> events;
    uint64_t pos = 0;
    app.Doc.Tree.WalkFileOrder(
        [&](const TSecNode* n) {
            events.push_back({ TEvent::Open, n, pos });
            pos += HeaderSize + (n->Rec.HasData ? n->Rec.Size : 0);
        },
        [&](const TSecNode* n) {
            events.push_back({ TEvent::Close, n, pos });
            pos += app.Doc.Tree.GapSize(n);
        });
    events.push_back({ TEvent::Tail, nullptr, pos });
    return events;
}

const char* Differs(const TApp& a, const TEvent& x, const TApp& c, const TEvent& y)
{
    if (x.Kind != y.Kind) return "kind of step";
    if (x.Pos != y.Pos) return "position";
    if (x.Kind == TEvent::Tail) return SameBytes(&a.Doc.Tree.Tail(), &c.Doc.Tree.Tail()) ? nullptr : "tail";
    if (x.Node->Level() != y.Node->Level()) return "depth";
    if (x.Kind == TEvent::Close) return SameBytes(a.Doc.Tree.Gap(x.Node), c.Doc.Tree.Gap(y.Node)) ? nullptr : "gap";
    const TSecRecord& r = x.Node->Rec;
    const TSecRecord& s = y.Node->Rec;
    if (r.SecType != s.SecType) return "type";
    if (r.Size != s.Size) return "size";
    if (r.Version != s.Version) return "version";
    if (r.Offset != s.Offset) return "offset";
    if (r.HasData != s.HasData) return "HasData";
    if (r.HasData && !SameBytes(r.Data, s.Data)) return "data";
    return nullptr;
}

std::string Describe(const TApp& app, const TEvent& e)
{
    switch (e.Kind) {
    case TEvent::Open:
        return "header of " + Where(app, e.Node) + " at byte " + std::to_string(e.Pos);
    case TEvent::Close:
        return "end of " + Where(app, e.Node) + " at byte " + std::to_string(e.Pos);
    case TEvent::Tail:
        return "tail at byte " + std::to_string(e.Pos);
    }
    return {};
}

// Whether step x of the recalculated document is kept bytes (a gap or the tail) that a reload reads as
// sections: a whole header in a gap, a header the top level accepts in the tail.
bool ReadableKeptBytes(const TApp& a, const TEvent& x)
{
    if (x.Kind == TEvent::Close) {
        const TKeptBytes* gap = a.Doc.Tree.Gap(x.Node);
        return gap && gap->size() >= HeaderSize;
    }
    if (x.Kind == TEvent::Tail) {
        const TKeptBytes& tail = a.Doc.Tree.Tail();
        return tail.size() >= HeaderSize && (a.Doc.FileVersion == 0 || U32LE(tail.data() + 8) == a.Doc.FileVersion);
    }
    return false;
}

// Whether the reloaded document read the kept bytes of step x as the section that step y opens: it
// starts at their first byte, one level below the gap's container (at the top level for the tail).
bool KeptBytesReadAsSection(const TApp& a, const TEvent& x, const TEvent& y)
{
    if (!ReadableKeptBytes(a, x) || y.Kind != TEvent::Open || y.Pos != x.Pos) return false;
    return y.Node->Level() == (x.Kind == TEvent::Tail ? 0 : x.Node->Level() + 1);
}

// The first n lines of a tree text.
std::string_view FirstLines(std::string_view text, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) return text;
        at = lf + 1;
    }
    return text.substr(0, at);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SharedCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto first = std::make_unique<TDoc>();
    TApp& a = first->app;
    TMemoryStream written;
    try {
        TMemReadStream stream(data, size);
        a.LoadDocument(stream);
        a.RecalcSizes();
        written = a.Doc.WriteStream();
    } catch (const EStrandelError&) {
        return 0; // a load stopped by an error, or sizes that add up past 4 GiB: nothing to compare
    }

    auto second = std::make_unique<TDoc>();
    TApp& c = second->app;
    TMemReadStream reread(written.Memory(), written.Size());
    std::string loadError;
    try {
        c.LoadDocument(reread);
    } catch (const EStrandelError& e) {
        loadError = e.what();
    }
    // A section too big for a stream stops the load before it is added; it and all after it are kept as
    // the reloaded document's tail.
    const uint64_t errorAt = loadError.empty() ? UINT64_MAX : written.Size() - c.Doc.Tree.Tail().size();

    const std::vector<TEvent> ea = FileOrder(a);
    const std::vector<TEvent> ec = FileOrder(c);
    size_t opened = 0; // sections that were the same before the first difference
    size_t i = 0;
    for (; i < ea.size() && i < ec.size(); ++i) {
        const char* what = Differs(a, ea[i], c, ec[i]);
        if (what) {
            if (KeptBytesReadAsSection(a, ea[i], ec[i])) break;
            // The load stopped at a header it read from kept bytes (the steps of the sections still open
            // then are cut short).
            if (!loadError.empty() && ReadableKeptBytes(a, ea[i]) && ea[i].Pos <= errorAt) break;
            fuzz::Fail(std::string("the reloaded tree differs in the ") + what + ": " + Describe(a, ea[i])
                + ", reloaded as " + Describe(c, ec[i])
                + (loadError.empty() ? "" : "; the reload stopped: " + loadError));
        }
        if (ea[i].Kind == TEvent::Open) ++opened;
    }
    // The reloaded document writes every byte, also when the reload stopped at kept bytes it read as a
    // header (it keeps them, and all after them, as its tail).
    {
        TMemoryStream again = c.Doc.WriteStream();
        if (!SameBytes(again, written)) {
            fuzz::Fail("the reloaded document writes other bytes: " + std::to_string(again.Size()) + " for "
                + std::to_string(written.Size()) + ", first difference at byte "
                + std::to_string(
                    fuzz::FirstDifference(again.Memory(), again.Size(), written.Memory(), written.Size())));
        }
    }

    const std::string textA = a.TreeText();
    const std::string textC = c.TreeText();
    if (i < ea.size() || !loadError.empty()) {
        // Kept bytes were read as sections (or stopped the reload): the trees agree up to there.
        if (FirstLines(textA, opened) != FirstLines(textC, opened))
            fuzz::Fail("the tree texts differ before the kept bytes that were read as sections");
        return 0;
    }
    if (textA != textC) fuzz::Fail("the reloaded tree text differs");
    if (c.Doc.FileVersion != a.Doc.FileVersion) fuzz::Fail("the reloaded file version differs");

    try {
        c.RecalcSizes();
    } catch (const EStrandelError& e) {
        fuzz::Fail(std::string("recalculating the reloaded document fails: ") + e.what());
    }
    TMemoryStream third = c.Doc.WriteStream();
    if (!SameBytes(third, written)) fuzz::Fail("recalculating the reloaded document changes its bytes");
    return 0;
}
