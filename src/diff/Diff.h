// Comparing two documents: their trees aligned section by section, and what differs in the sections that
// stand in both.
//
// Siblings are aligned as a text diff aligns lines: sections whose whole subtree is equal (type, bytes and
// everything below) are matched first, in order, by the shortest edit script; in each run between two
// matches, sections of the same type are paired in order and the rest are added or removed. So one
// section put in or taken out shows as that one section, not as every later sibling changed. A paired
// container is compared child by child; a paired data section reports its decoded rows that differ, or,
// where no decoder reads it (or its rows no longer line up), the byte ranges that differ.
#pragma once

#include "App.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

struct TRowDiff {
    std::string Name; // the row's name (FieldName of its key)
    std::string Old, New;
};

// A run of bytes of a body that differs: [Begin, End) in A's body; a body longer on one side adds the
// rest as one run (its end is the longer body's size).
struct TByteRun {
    uint32_t Begin = 0, End = 0;
};

struct TSectionDiff {
    enum TKind : uint8_t { Added, Removed, Changed };
    TKind Kind = Changed;
    // Pre-order indexes in A and B; SIZE_MAX on the side that lacks the section.
    size_t IndexA = SIZE_MAX, IndexB = SIZE_MAX;
    const TSecNode* A = nullptr;
    const TSecNode* B = nullptr;
    // Changed: the rows that differ, or the byte runs where the rows cannot say.
    std::vector<TRowDiff> Rows;
    std::vector<TByteRun> Bytes;
    // Changed: the sizes differ too (a body or a section header's size).
    bool SizeChanged = false;
};

// The differences of b from a, in the pre-order of a (added sections where they stand in b). The rows are
// decoded with each application's options.
std::vector<TSectionDiff> DiffDocuments(TApp& a, TApp& b);

// "added", "removed", "changed".
const char* DiffKindName(TSectionDiff::TKind kind);

} // namespace strandel
