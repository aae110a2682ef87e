#include "Diff.h"

#include "Decode.h"
#include "Values.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace strandel {

namespace {

// A 64-bit hash of bytes, eight at a time (FNV-1a is a byte at a time, too slow for a 40 MB body).
uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h)
{
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    h = (h ^ w ^ (uint64_t(n) << 56)) * K;
    return h ^ (h >> 31);
}

uint64_t Mix(uint64_t h, uint64_t v)
{
    h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 27);
}

// One document's nodes: pre-order indexes and the hash of every subtree (type, stamp, size, bytes and
// kept bytes of each node below, in order).
struct TSide {
    TApp& App;
    std::unordered_map<const TSecNode*, uint32_t> Index;
    std::vector<uint64_t> Hash; // by pre-order index

    explicit TSide(TApp& app)
        : App(app)
    {
        std::vector<const TSecNode*> order;
        order.reserve(app.Doc.Tree.Count());
        app.Doc.Tree.ForEach([&](const TSecNode* n) { order.push_back(n); });
        Index.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) Index.emplace(order[i], uint32_t(i));
        Hash.assign(order.size(), 0);
        // Children follow their parent in pre-order: backwards, every child is hashed before its parent.
        for (size_t i = order.size(); i-- > 0;) {
            const TSecNode* n = order[i];
            const TSecRecord& r = n->Rec;
            uint64_t h = Mix(Mix(Mix(0x243F6A8885A308D3ull, r.SecType), r.Version), r.Size);
            h = Mix(h, uint64_t(r.HasData) | uint64_t(r.IsContainer) << 1);
            if (r.HasData) h = HashBytes(r.Data.Memory(), r.Data.Size(), h);
            for (uint32_t k = 0; k < n->ChildCount(); ++k) h = Mix(h, Hash[Index.at(n->Child(k))]);
            if (const TKeptBytes* gap = app.Doc.Tree.Gap(n)) h = HashBytes(gap->data(), gap->size(), h);
            Hash[i] = h;
        }
    }
    uint64_t HashOf(const TSecNode* n) const { return Hash[Index.at(n)]; }
    size_t IndexOf(const TSecNode* n) const { return Index.at(n); }
};

using TNodes = std::vector<const TSecNode*>;

TNodes ChildrenOf(const TSecTree& tree, const TSecNode* n)
{
    TNodes out;
    if (!n) {
        for (uint32_t i = 0; i < tree.TopCount(); ++i) out.push_back(tree.Top(i));
    } else {
        for (uint32_t i = 0; i < n->ChildCount(); ++i) out.push_back(n->Child(i));
    }
    return out;
}

class TDiffer {
public:
    TDiffer(TApp& a, TApp& b)
        : a_(a)
        , b_(b)
    {
    }

    std::vector<TSectionDiff> Run()
    {
        Siblings(ChildrenOf(a_.App.Doc.Tree, nullptr), ChildrenOf(b_.App.Doc.Tree, nullptr));
        return std::move(out_);
    }

private:
    // Aligns two sibling lists. Equal subtrees are matched greedily in order: where the heads differ, the
    // nearer reappearance of either head in the other list decides which side has the insertion; where
    // neither reappears, the two are a substitution (paired when of one type). Positions of every hash are
    // looked up, so a list of 200,000 textures with a thousand changed is aligned in one pass.
    void Siblings(const TNodes& as, const TNodes& bs)
    {
        std::unordered_map<uint64_t, std::vector<uint32_t>> inA, inB;
        for (uint32_t i = 0; i < as.size(); ++i) inA[a_.HashOf(as[i])].push_back(i);
        for (uint32_t j = 0; j < bs.size(); ++j) inB[b_.HashOf(bs[j])].push_back(j);
        // The next place at or after from where a hash stands in a list; SIZE_MAX when none.
        auto next = [](const std::unordered_map<uint64_t, std::vector<uint32_t>>& in, uint64_t h, size_t from) {
            auto it = in.find(h);
            if (it == in.end()) return SIZE_MAX;
            auto p = std::lower_bound(it->second.begin(), it->second.end(), uint32_t(from));
            return p == it->second.end() ? SIZE_MAX : size_t(*p);
        };
        TNodes removed, added; // the run since the last match
        size_t i = 0, j = 0;
        while (i < as.size() || j < bs.size()) {
            if (i < as.size() && j < bs.size() && a_.HashOf(as[i]) == b_.HashOf(bs[j])) {
                Flush(removed, added);
                ++i, ++j;
                continue;
            }
            if (i == as.size()) {
                added.push_back(bs[j++]);
                continue;
            }
            if (j == bs.size()) {
                removed.push_back(as[i++]);
                continue;
            }
            const size_t inBAt = next(inB, a_.HashOf(as[i]), j); // a's head comes back in b there
            const size_t inAAt = next(inA, b_.HashOf(bs[j]), i); // b's head comes back in a there
            const size_t toB = inBAt == SIZE_MAX ? SIZE_MAX : inBAt - j;
            const size_t toA = inAAt == SIZE_MAX ? SIZE_MAX : inAAt - i;
            if (toB == SIZE_MAX && toA == SIZE_MAX) {
                removed.push_back(as[i++]);
                added.push_back(bs[j++]);
            } else if (toB <= toA) {
                while (j < inBAt) added.push_back(bs[j++]);
            } else {
                while (i < inAAt) removed.push_back(as[i++]);
            }
        }
        Flush(removed, added);
    }

    // A run between matches: sections of one type paired in order, the rest taken out or put in. The
    // result keeps A's order, each added section after what stood before it in B.
    void Flush(TNodes& removed, TNodes& added)
    {
        std::vector<bool> paired(added.size(), false);
        size_t from = 0; // added sections before this one are reported
        for (const TSecNode* r : removed) {
            size_t k = from;
            while (k < added.size() && (paired[k] || added[k]->Rec.SecType != r->Rec.SecType)) ++k;
            if (k == added.size()) {
                Removed(r);
                continue;
            }
            for (; from < k; ++from)
                if (!paired[from]) Added(added[from]);
            paired[k] = true;
            from = k + 1;
            Changed(r, added[k]);
        }
        for (; from < added.size(); ++from)
            if (!paired[from]) Added(added[from]);
        removed.clear();
        added.clear();
    }

    void Removed(const TSecNode* n)
    {
        TSectionDiff d;
        d.Kind = TSectionDiff::Removed;
        d.A = n;
        d.IndexA = a_.IndexOf(n);
        out_.push_back(std::move(d));
    }
    void Added(const TSecNode* n)
    {
        TSectionDiff d;
        d.Kind = TSectionDiff::Added;
        d.B = n;
        d.IndexB = b_.IndexOf(n);
        out_.push_back(std::move(d));
    }

    void Changed(const TSecNode* na, const TSecNode* nb)
    {
        const TSecRecord &ra = na->Rec, &rb = nb->Rec;
        TSectionDiff d;
        d.Kind = TSectionDiff::Changed;
        d.A = na;
        d.B = nb;
        d.IndexA = a_.IndexOf(na);
        d.IndexB = b_.IndexOf(nb);
        d.SizeChanged = ra.Size != rb.Size;
        if (ra.Version != rb.Version)
            d.Rows.push_back({ "Version stamp", FormatNum(ra.Version, false), FormatNum(rb.Version, false) });
        const TKeptBytes* ga = a_.App.Doc.Tree.Gap(na);
        const TKeptBytes* gb = b_.App.Doc.Tree.Gap(nb);
        const size_t gapA = ga ? ga->size() : 0, gapB = gb ? gb->size() : 0;
        if (gapA != gapB || (gapA && std::memcmp(ga->data(), gb->data(), gapA) != 0))
            d.Rows.push_back({ "Kept bytes", std::to_string(gapA) + " bytes", std::to_string(gapB) + " bytes" });
        if (ra.HasData || rb.HasData) DataRows(na, nb, d);
        // A container reports its own header and kept bytes; what changed below it is its children's.
        const bool own = !d.Rows.empty() || !d.Bytes.empty() || (d.SizeChanged && ra.HasData);
        if (own) out_.push_back(std::move(d));
        if (na->ChildCount() || nb->ChildCount())
            Siblings(ChildrenOf(a_.App.Doc.Tree, na), ChildrenOf(b_.App.Doc.Tree, nb));
    }

    // The decoded rows that differ; the byte runs where no rows line up or the rows do not show the change
    // (an array shown as "skipped").
    void DataRows(const TSecNode* na, const TSecNode* nb, TSectionDiff& d)
    {
        const TMemoryStream &da = na->Rec.Data, &db = nb->Rec.Data;
        if (da.Size() == db.Size() && std::memcmp(da.Memory(), db.Memory(), da.Size()) == 0) return;
        const TValueList ra = DecodeRows(a_.App, const_cast<TSecNode*>(na)).Rows;
        const TValueList rb = DecodeRows(b_.App, const_cast<TSecNode*>(nb)).Rows;
        bool sameKeys = ra.size() == rb.size();
        for (size_t i = 0; sameKeys && i < ra.size(); ++i) sameKeys = ra.Key(i) == rb.Key(i);
        const size_t before = d.Rows.size();
        if (sameKeys && !ra.empty()) {
            for (size_t i = 0; i < ra.size(); ++i)
                if (ra.Value(i) != rb.Value(i))
                    d.Rows.push_back({ FieldName(ra.Key(i)), std::string(ra.Value(i)), std::string(rb.Value(i)) });
        }
        if (d.Rows.size() > before) return;
        // Runs of differing bytes; runs closer than 8 equal bytes are one run.
        const uint32_t common = std::min(da.Size(), db.Size());
        constexpr size_t MaxRuns = 1000;
        for (uint32_t k = 0; k < common && d.Bytes.size() < MaxRuns;) {
            if (da.Memory()[k] == db.Memory()[k]) {
                ++k;
                continue;
            }
            TByteRun run { k, k + 1 };
            for (uint32_t equal = 0; run.End < common && equal < 8; ++run.End)
                equal = da.Memory()[run.End] == db.Memory()[run.End] ? equal + 1 : 0;
            while (run.End > run.Begin + 1 && da.Memory()[run.End - 1] == db.Memory()[run.End - 1]) --run.End;
            d.Bytes.push_back(run);
            k = run.End;
        }
        if (da.Size() != db.Size() && d.Bytes.size() < MaxRuns) d.Bytes.push_back({ common, std::max(da.Size(), db.Size()) });
    }

    TSide a_, b_;
    std::vector<TSectionDiff> out_;
};

} // namespace

std::vector<TSectionDiff> DiffDocuments(TApp& a, TApp& b)
{
    return TDiffer(a, b).Run();
}

const char* DiffKindName(TSectionDiff::TKind kind)
{
    switch (kind) {
    case TSectionDiff::Added:
        return "added";
    case TSectionDiff::Removed:
        return "removed";
    case TSectionDiff::Changed:
        return "changed";
    }
    return "";
}

} // namespace strandel
