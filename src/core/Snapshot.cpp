/*
 * Writes a document's section tree into one buffer in slices, each Step doing about a budget's
 * worth. A first pass adds up the size, the buffer is allocated once, and a second pass fills it
 * through a raw pointer. Both passes move with Advance, which reports where subtrees end, so gaps
 * are counted and written alike. Take hands the buffer out after the last slice.
 */
#include "Snapshot.h"

#include "Errors.h"

#include <algorithm>
#include <cstring>

namespace strandel {

TStreamSnapshot::TStreamSnapshot(const TDocument& doc)
    : doc_(doc)
    , at_(doc.Tree.GetFirstNode())
{
}

template <class Close> const TSecNode* TStreamSnapshot::Advance(const TSecNode* n, Close&& close)
{
    const TSecTree& tree = doc_.Tree;
    const TSecNode* next = tree.GetNext(n);
    // The explicit stack lets the walk pause between steps. If A holds only B and C follows A at
    // the top level, A is pushed here; leaving B then closes B and A, since C has no parent.
    if (n->HasChildren()) {
        open_.push_back(n);
        return next;
    }
    // n's subtree ends here, and so do those of its open ancestors that are not the next node's.
    close(n);
    const TSecNode* parent = next ? next->Parent() : nullptr;
    while (!open_.empty() && open_.back() != parent) {
        close(open_.back());
        open_.pop_back();
    }
    return next;
}

bool TStreamSnapshot::Step(size_t budget)
{
    const TSecTree& tree = doc_.Tree;
    size_t spent = 0;
    if (phase_ == TPhase::Measure) {
        auto close = [&](const TSecNode* n) { total_ += tree.GapSize(n); };
        while (at_ && spent < budget) {
            total_ += HeaderSize + (at_->Rec.HasData ? at_->Rec.Size : 0);
            spent += HeaderSize;
            at_ = Advance(at_, close);
        }
        if (at_) return false;
        total_ += tree.Tail().size();
        // The sum is 64-bit, so it is tested before anything could wrap.
        if (total_ > MaxStreamPos) throw ERangeError("The document is larger than 4 GiB - 1 bytes and cannot be written.");
        out_.AllocateUninitialized(size_t(total_));
        p_ = out_.Writable();
        phase_ = TPhase::Write;
        at_ = tree.GetFirstNode();
        open_.clear();
    }
    // What measuring spent still counts here, so a step that used up its budget there writes no
    // node yet.
    if (phase_ == TPhase::Write) {
        auto close = [&](const TSecNode* n) {
            if (const TKeptBytes* gap = tree.Gap(n); gap && !gap->empty()) {
                std::memcpy(p_, gap->data(), gap->size());
                p_ += gap->size();
            }
        };
        while (at_ && spent < budget) {
            const TSecRecord& rec = at_->Rec;
            if (!headerDone_) {
                PutSectionHeader(p_, rec);
                p_ += HeaderSize;
                spent += HeaderSize;
                headerDone_ = true;
            }
            // This must match the measuring pass, where a Size without data adds no body bytes;
            // otherwise p_ would run past the buffer.
            if (rec.HasData) {
                // The header promises Size bytes: a shorter buffer is padded with zeros.
                const uint32_t part = uint32_t(std::min<uint64_t>(rec.Size - bodyDone_, std::max<size_t>(budget - std::min(budget, spent), 4096)));
                const uint32_t held = std::min(rec.Size, rec.Data.Size());
                const uint32_t copy = bodyDone_ < held ? std::min(part, held - bodyDone_) : 0;
                if (copy) std::memcpy(p_, rec.Data.Memory() + bodyDone_, copy);
                if (copy < part) std::memset(p_ + copy, 0, part - copy);
                p_ += part;
                bodyDone_ += part;
                spent += part;
                // With a budget of 4096, a 10,000-byte body goes out as 4096, 4096 and 1808 bytes
                // over three steps, its header only once.
                if (bodyDone_ < rec.Size) continue;
            }
            bodyDone_ = 0;
            headerDone_ = false;
            at_ = Advance(at_, close);
        }
        if (at_) return false;
        if (!tree.Tail().empty()) std::memcpy(p_, tree.Tail().data(), tree.Tail().size());
        phase_ = TPhase::Done;
    }
    return true;
}

TMemoryStream TStreamSnapshot::Take()
{
    return phase_ == TPhase::Done ? std::move(out_) : TMemoryStream();
}

} // namespace strandel
