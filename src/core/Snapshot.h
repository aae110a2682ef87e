// A copy of a document's stream made a slice at a time: a window copies a big document between its
// events (to check it off its own thread) without holding them up. The copy reads the document as it
// is at each step: any change to the document between two steps spoils it, and the caller starts a
// new one (it never steps a copy of a document that has changed since).
#pragma once

#include "Document.h"
#include "MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strandel {

class TStreamSnapshot {
public:
    explicit TStreamSnapshot(const TDocument& doc);
    // Measures or writes on for about budget bytes (a section header counts 12 on both passes, a body
    // its length when written); true once the copy is whole. Bodies are copied in parts as the budget
    // allows.
    bool Step(size_t budget);
    bool Done() const { return phase_ == TPhase::Done; }
    // The whole copy, the bytes WriteStream gives; empty before it is done.
    TMemoryStream Take();

private:
    enum class TPhase { Measure, Write, Done };
    // Moves to the next node in pre-order, closing (gap after) each node whose subtree ends.
    template <class Close> const TSecNode* Advance(const TSecNode* n, Close&& close);

    const TDocument& doc_;
    TPhase phase_ = TPhase::Measure;
    const TSecNode* at_ = nullptr;       // the node to do next
    std::vector<const TSecNode*> open_;  // its ancestors, whose gaps follow their subtrees
    uint64_t total_ = 0;
    uint32_t bodyDone_ = 0;              // bytes of at_'s body written (its header first)
    bool headerDone_ = false;
    TMemoryStream out_;
    uint8_t* p_ = nullptr;
};

} // namespace strandel
